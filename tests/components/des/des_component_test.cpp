// The "DES" component from page scripts: the published answers and the
// standard's CBC example through its methods, output lengths, what gives an
// empty result, and calls with too few arguments.
#include "components/des/des_component.h"

#include "components/component_fixture.h"

namespace {

class DesComponentTest : public componenttest::ComponentTest {
protected:
    // Every test shares one page with the hex and unhex helpers and a global des instance made
    // here.
    void SetUp() override {
        ComponentTest::SetUp();
        ASSERT_EQ(RegisterDESComponent(), 1);
        page_ = NewHost();
        ASSERT_EQ(Run(page_, R"(
            function hex(s)
              return (s:gsub(".", function(c) return string.format("%02X", c:byte()) end))
            end
            function unhex(h)
              return (h:gsub("%x%x", function(x) return string.char(tonumber(x, 16)) end))
            end
            des = pluginCreate("DES")
        )"),
                  "");
    }
    CScript* page_ = nullptr;
};

}  // namespace

TEST_F(DesComponentTest, PublishedAnswersAndTheCbcExample) {
    // Mode 1 takes mode, data and key. The result carries a pad block, so only its first 8 bytes
    // are compared. The DES_Encrypt and DES_Decrypt checks with mode 2 show those calls give the
    // same results as the CBC methods.
    EXPECT_EQ(Run(page_, R"(
        local function ecb(key, plain)
          return hex(pluginInvoke(des, "DES_Encrypt", 1, unhex(plain), unhex(key)):sub(1, 8))
        end
        check{
          {"known answer", function() return ecb("133457799BBCDFF1", "0123456789ABCDEF") end,
           {"85E813540F0AB405"}},
          {"variable plaintext", function() return ecb("0101010101010101", "8000000000000000") end,
           {"95F8A5E5DD31D900"}},
        }
        local key, iv = unhex("0123456789ABCDEF"), unhex("1234567890ABCDEF")
        local text = "Now is the time for all "
        local cbc = pluginInvoke(des, "DES_CBC_Encrypt", text, key, iv)
        expect("cbc", hex(cbc:sub(1, 24)), "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6")
        expect("cbc pad block", #cbc, 32)
        expect("mode 2 is the same", pluginInvoke(des, "DES_Encrypt", 2, text, key, iv), cbc)
        check{
          {"cbc back", function() return pluginInvoke(des, "DES_CBC_Decrypt", cbc, key, iv) end, {text}},
          {"mode 2 back", function() return pluginInvoke(des, "DES_Decrypt", 2, cbc, key, iv) end, {text}},
        }
    )"),
              "");
}

TEST_F(DesComponentTest, LengthsRoundTripsAndEmptyResults) {
    // ECB length is n - n % 8 + 8: 0 gives 8, and 8 and 13 both give 16. The ecb0 and ecb9 blocks
    // keep only the first 8 bytes, so their last byte is 0 or 9, neither a pad length, and they
    // decrypt to "". Mode 3, a 5-byte key, a missing key and a 7-byte IV all give "". ECB ignores
    // even a 1-byte IV.
    EXPECT_EQ(Run(page_, R"(
        local key, iv = "8bytekey", "initvect"
        local zero = string.rep("\0", 8)
        for _, n in ipairs({0, 8, 13}) do
          local data = string.rep("x", n)
          local ecb = pluginInvoke(des, "DES_Encrypt", 1, data, key)
          expect("ecb length " .. n, #ecb, n - n % 8 + 8)
          expect("ecb back " .. n, pluginInvoke(des, "DES_Decrypt", 1, ecb, key), data)
          local cbc = pluginInvoke(des, "DES_Encrypt", 2, data, key, iv)
          expect("cbc back " .. n, pluginInvoke(des, "DES_Decrypt", 2, cbc, key, iv), data)
          expect("no IV is a zero IV " .. n, pluginInvoke(des, "DES_CBC_Encrypt", data, key),
                 pluginInvoke(des, "DES_CBC_Encrypt", data, key, zero))
        end
        -- A key longer than 8 bytes counts with its first 8.
        expect("long key", pluginInvoke(des, "DES_Encrypt", 1, "abc", key .. "more"),
               pluginInvoke(des, "DES_Encrypt", 1, "abc", key))

        -- Ciphertexts whose last plaintext byte is 0 or 9 are not padded.
        local ecb0 = pluginInvoke(des, "DES_Encrypt", 1, "1234567\0", key):sub(1, 8)
        local ecb9 = pluginInvoke(des, "DES_Encrypt", 1, "1234567\9", key):sub(1, 8)
        local good = pluginInvoke(des, "DES_Encrypt", 1, "abcdefgh", key)
        check{
          {"decrypt 0 bytes", function() return pluginInvoke(des, "DES_Decrypt", 1, "", key) end, {""}},
          {"decrypt 7 bytes", function() return pluginInvoke(des, "DES_Decrypt", 1, "1234567", key) end, {""}},
          {"last byte 0", function() return pluginInvoke(des, "DES_Decrypt", 1, ecb0, key) end, {""}},
          {"last byte 9", function() return pluginInvoke(des, "DES_Decrypt", 1, ecb9, key) end, {""}},
          {"encrypt mode 3", function() return pluginInvoke(des, "DES_Encrypt", 3, "abc", key) end, {""}},
          {"decrypt mode 3", function() return pluginInvoke(des, "DES_Decrypt", 3, good, key) end, {""}},
          {"5-byte key", function() return pluginInvoke(des, "DES_Encrypt", 1, "abc", "short") end, {""}},
          {"5-byte key back", function() return pluginInvoke(des, "DES_Decrypt", 1, good, "short") end, {""}},
          {"no key", function() return pluginInvoke(des, "DES_CBC_Encrypt", "abc") end, {""}},
          {"7-byte IV", function() return pluginInvoke(des, "DES_CBC_Encrypt", "abc", key, "1234567") end, {""}},
          {"7-byte IV back", function() return pluginInvoke(des, "DES_Decrypt", 2, good, key, "1234567") end, {""}},
          {"ECB ignores the IV", function() return pluginInvoke(des, "DES_Decrypt", 1, good, key, "1") end,
           {"abcdefgh"}},
        }
    )"),
              "");
}

TEST_F(DesComponentTest, TooFewArgumentsLeaveTheResultEmpty) {
    CToy* des = Create(u"DES");
    using componenttest::Bytes;
    using componenttest::Long;
    const std::string key = "8bytekey", data = "data";
    // Each row is a full call; the fixture removes the last argument, so the key (or the IV for
    // the CBC methods) goes missing.
    ExpectTooFewArgumentsDoNothing(des,
                                   {{u"DES_Encrypt", {Long(1), Bytes(data), Bytes(key)}},
                                    {u"DES_Decrypt", {Long(1), Bytes(data), Bytes(key)}},
                                    {u"DES_CBC_Encrypt", {Bytes(data), Bytes(key), Bytes(key)}},
                                    {u"DES_CBC_Decrypt", {Bytes(data), Bytes(key), Bytes(key)}}});
    // A result is the component's: valid until its next call.
    _tagVARIANT result;
    // Four bytes of data pad to one 8-byte block.
    ASSERT_EQ(Call(des, u"DES_Encrypt", {Long(1), Bytes(data), Bytes(key)}, &result), 1);
    EXPECT_EQ(result.type, kVarBytes);
    EXPECT_EQ(result.length, 8);
    // An argument of another type counts as absent.
    ASSERT_EQ(
        Call(des, u"DES_Encrypt", {Long(1), Bytes(data), componenttest::Utf8("8bytekey")}, &result),
        1);
    EXPECT_EQ(result.type, kVarBytes);
    EXPECT_EQ(result.length, 0);
    // Four parameters are declared, although the ECB calls above pass three.
    EXPECT_EQ(DeclaredCount(des, u"DES_Encrypt"), 4);
    // The unknown name fails in the lookup, so Call answers -1 without invoking.
    EXPECT_EQ(Call(des, u"DES_Nothing", {}, &result), -1);
}
