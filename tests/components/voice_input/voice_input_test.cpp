// The "VoiceInput" component: the fixed answers of a platform without speech
// input, the recognised text cut to the buffer, and calls with too few
// arguments.
#include "components/voice_input/voice_input.h"

#include "components/component_fixture.h"
#include "platform/port/objc_bridge.h"

namespace {

const char* g_recognised = nullptr;

class VoiceInputTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        g_recognised = nullptr;
        ObjCBridge bridge = ObjC();
        bridge.VoiceInput_GetText = [] { return g_recognised; };
        ObjC_Install(bridge);
        ASSERT_EQ(RegisterVoiceInputComponent(), 1);
    }
};

}  // namespace

TEST_F(VoiceInputTest, FixedAnswersAndTheRecognisedText) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        voice = pluginCreate("VoiceInput")
        check{
          {"start", function() return pluginInvoke(voice, "StartVoiceInput", "zh", "prompt") end, {1}},
          {"no text here", function() return pluginInvoke(voice, "GetInputText") end, {""}},
        }
    )"),
              "");
    // A recogniser's text longer than the buffer is cut on a character boundary.
    std::string text = "a";
    for (int i = 0; i < 100; ++i) text += "语";  // 3 bytes each
    g_recognised = text.c_str();
    EXPECT_EQ(Eval(page, "#pluginInvoke(voice, 'GetInputText')"), "253");
    g_recognised = "";
    EXPECT_EQ(Eval(page, "pluginInvoke(voice, 'GetInputText')"), "");

    CToy* toy = Create(u"VoiceInput");
    _tagVARIANT result;
    ASSERT_EQ(
        Call(toy, u"StartVoiceInput", {componenttest::Utf8("a"), componenttest::Long(1)}, &result),
        1);
    EXPECT_EQ(result.llVal, 0);  // the second text is not a text
}

TEST_F(VoiceInputTest, TooFewArgumentsDoNothing) {
    using componenttest::Utf8;
    ExpectTooFewArgumentsDoNothing(Create(u"VoiceInput"),
                                   {{u"StartVoiceInput", {Utf8("a"), Utf8("b")}}});
}
