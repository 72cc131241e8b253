// Script functions whose work grows with the texts, tables and archives a
// page hands them work through them a piece at a time, metered: one call
// stops at the frame's deadline inside the call, and the pieces give the
// answers the whole work gives.
#include <string>

#include "engine/page/page_runtime.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "platform/base/mem.h"
#include "platform/text/base64.h"
#include "platform/text/md5.h"
#include "platform/text/str.h"
#include "script_api/element_fixture.h"
#include "sprites/services/sprite_services.h"
#include "support/fake_clock.h"

namespace {

using librarytest::ElementTest;

// Elements' setters look at the deadline through the services the page
// runtime installs as the engine starts.
class LongWorkTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        saved_ = SpriteServices_Get();
        PageRuntime_InstallSpriteServices();
    }
    void TearDown() override {
        SpriteServices_Set(&saved_);
        ElementTest::TearDown();
    }

    SpriteServices saved_{};
};

// Every look at the clock finds 1 ms gone and the budget is 50 ms: a call
// stops after some fifty looks. The watchdog is off, so the calls' own looks
// must find the deadline. The data is made within the default budget first.
TEST_F(LongWorkTest, OneCallOverPageDataStopsAtTheDeadline) {
    root_.write("userdata/made.txt", "");
    ASSERT_EQ(testsupport::RunZipScript(root_, R"(
with zipfile.ZipFile('userdata/bomb.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('big.bin', b'\0' * (64 << 20))
with zipfile.ZipFile('userdata/many.zip', 'w') as z:
    for i in range(60000):
        z.writestr('e%d' % i, b'')
)"),
              0);
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    LuaPort_SetWatchdog(false);
    LuaPort_BeginFrame();
    ASSERT_EQ(Run(page_, R"(
        text = string.rep("0123456789abcdef", 2^20)
        coded = string.rep("QUJD", 2^22)
    )"),
              "");
    ScriptLimits limits;
    limits.callTimeMs = 50;
    ScriptLimits_Set(limits);
    const struct {
        const char* name;
        const char* call;
    } cases[] = {
        {"GetStringMD5 of 16 MB", "GetStringMD5(text)"},
        {"DecodeString of 16 MB", "DecodeString(text, 'key')"},
        {"Base64Encode of 16 MB", "Base64Encode(text)"},
        {"Base64Decode of 16 MB", "Base64Decode(coded)"},
        {"GetStringLen of 16 MB", "GetStringLen(text)"},
        {"zipExtractFile of 64 MB from 64 KB",
         "zipExtractFile('USERDATA:\\\\bomb.zip', 'big.bin', 'USERDATA:\\\\big.bin')"},
        {"ProcessUnzip of 64 MB from 64 KB",
         "(function() unzipping = BeginUnzip('USERDATA:\\\\bomb.zip', 'USERDATA:\\\\out') "
         "GoToUnzipNextFile(unzipping) return ProcessUnzip(unzipping) end)()"},
        {"zipOpenDirectory of 60,000 entries", "zipOpenDirectory('USERDATA:\\\\many.zip', '*')"},
        {"the return key of an edit box named in 16 MB",
         "SetSpriteProperty(CreateSprite('edit', root), 'returntype', text)"},
        {"the input options of an edit box named in 16 MB",
         "SetSpriteProperty(CreateSprite('edit', root), 'option', text)"},
        {"the font style of an element named in 16 MB",
         "SetSpriteProperty(CreateSprite('node', root), 'font-style', text)"},
        {"the axis font style of a chart named in 16 MB",
         "SetSpriteProperty(CreateSprite('chart1', root), 'axis-font-style', text)"},
        {"a text area's text set to 16 MB",
         "SetSpriteProperty(CreateSprite('textarea', root), 'text', text)"},
        {"a text area given 16 MB", "SetSpriteEditText(CreateSprite('textarea', root), text)"},
        {"an edit box given 16 MB", "SetSpriteEditText(CreateSprite('edit', root), text)"},
    };
    for (const auto& c : cases) {
        LuaPort_BeginFrame();
        const std::string result = Run(page_, std::string("done = nil local r = ") + c.call + " done = true");
        EXPECT_NE(result.find("script call ran out of time (50 ms)"), std::string::npos)
            << c.name << ": " << result;
        LuaPort_BeginFrame();
        EXPECT_EQ(Eval(page_, "tostring(done)"), "nil") << c.name;
    }
    // A stopped extraction wrote nothing.
    EXPECT_FALSE(root_.exists("userdata/big.bin"));
    EXPECT_FALSE(root_.exists("userdata/out/big.bin"));
    LuaPort_SetWatchdog(true);
    ScriptLimits_Set(ScriptLimits{});
    LuaPort_BeginFrame();
    EXPECT_EQ(Run(page_, "EndUnzip(unzipping)"), "");
}

// The pieces answer as the whole work: Base64 across pieces (with "=" inside
// the text, which only the last group pads), UTF-16 lengths with characters
// of two and three bytes across pieces and a 0 byte part way, digests, and
// the XOR decoding given back by itself.
TEST_F(LongWorkTest, PiecesAnswerAsTheWholeWork) {
    lua_State* L = page_->GetState();
    // Lengths around the pieces of 48 KB.
    for (size_t length : {size_t{0}, size_t{1}, size_t{49151}, size_t{49152}, size_t{49153},
                          size_t{3 * 49152 + 7}}) {
        std::string bytes;
        for (size_t i = 0; i < length; ++i) bytes += static_cast<char>((i * 7919) % 251);
        // A text to decode with padding in groups that end pieces.
        std::string coded;
        for (size_t i = 0; i < length; ++i) coded += "AB=C"[i % 4];
        for (size_t i = 49148; i + 4 <= coded.size(); i += 49152) coded.replace(i, 4, "Qw==");
        std::string text;
        while (text.size() < length) text += "a\xC3\xA9\xE4\xB8\xAD";
        text.resize(length);
        if (length > 100) text[length - 50] = '\0';

        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, "bytes");
        lua_pushlstring(L, coded.data(), coded.size());
        lua_setglobal(L, "coded");
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, "text");

        MemPtr<char> encoded(Base64_Encode(bytes.data(), static_cast<int64_t>(bytes.size())));
        int64_t decodedLength = 0;
        MemPtr<unsigned char> decoded(
            Base64_Decode(coded.data(), static_cast<int64_t>(coded.size()), &decodedLength));
        const std::string wantDecoded(reinterpret_cast<const char*>(decoded.get()),
                                      static_cast<size_t>(decodedLength));
        lua_pushstring(L, encoded.get());
        lua_setglobal(L, "wantEncoded");
        lua_pushlstring(L, wantDecoded.data(), wantDecoded.size());
        lua_setglobal(L, "wantDecoded");
        const int64_t units = Str_Utf8ToWBuf(text.data(), static_cast<int64_t>(text.size()), nullptr, 0);
        unsigned char digest[16];
        char hex[33] = {};
        if (Md5_Buffer(bytes.data(), Str_Len(bytes.c_str()), digest)) Str_HexEncode(digest, 16, hex);

        EXPECT_EQ(Run(page_, "check{\n"
                             "  {'encoded', function() return Base64Encode(bytes) == wantEncoded end, {true}},\n"
                             "  {'decoded', function() return Base64Decode(coded) == wantDecoded end, {true}},\n"
                             "  {'units', function() return GetStringLen(text) end, {" +
                                 std::to_string(units) +
                                 "}},\n"
                                 "  {'digest', function() return GetStringMD5(bytes) end, {'" +
                                 std::string(hex) +
                                 "'}},\n"
                                 "  {'xor twice', function() return DecodeString(DecodeString(bytes, 'k\\1y'), "
                                 "'k\\1y') == bytes end, {true}},\n"
                                 "}"),
                  "")
            << "length " << length;
    }
}

}  // namespace
