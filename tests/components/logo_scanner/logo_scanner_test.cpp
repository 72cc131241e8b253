// The scanner components: preferences before and after starts, unknown keys,
// the model path kept inside the application root, and calls with too few
// arguments.
#include "components/logo_scanner/logo_scanner.h"

#include "components/barcode_scanner/barcode_scanner.h"
#include "components/component_fixture.h"
#include "platform/port/objc_bridge.h"

namespace {

// What reached the scanner stub.
std::vector<std::pair<int64_t, std::string>> g_told;

// SetUp clears the record, resets both scanners' state, installs the stub and only then registers
// both components, so each test starts from reset state.
class ScannerTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        g_told.clear();
        LogoScanner_Reset();
        BarcodeScanner_Reset();
        // The current bridge is copied so that only Scanner_Stub changes and every other bridge
        // entry is kept.
        ObjCBridge bridge = ObjC();
        // A null text is recorded as "(none)", which tells start calls apart from preference
        // calls. The stub answers with the value it was given.
        bridge.Scanner_Stub = [](int64_t value, const char* text) {
            g_told.emplace_back(value, text ? text : "(none)");
            return value;
        };
        ObjC_Install(bridge);
        ASSERT_EQ(RegisterLogoScannerComponent(), 1);
        ASSERT_EQ(RegisterBarcodeScannerComponent(), 1);
    }
};

}  // namespace

// Key names are compared exactly, so "Vibrate" gets "". SetPreferences answers 1 for the three
// known keys and 0 for "torch" or "x".
TEST_F(ScannerTest, LogoPreferencesFollowTheLastStartsType) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local scanner = pluginCreate("LogoScanner")
        local function get(key) return pluginInvoke(scanner, "GetPreferences", key) end
        check{
          {"vibrate before any start", function() return get("vibrate") end, {"false"}},
          {"start type 2", function() return pluginInvoke(scanner, "StartLogoScanner", 0, 5, 2) end, {1}},
          {"vibrate after type 2", function() return get("vibrate") end, {"true"}},
          {"front light after type 2", function() return get("front_light") end, {"true"}},
          {"beep", function() return get("play_beep") end, {"false"}},
          {"other key", function() return get("Vibrate") end, {""}},
          {"start type 3", function() return pluginInvoke(scanner, "StartLogoScanner", 0, 5, 3) end, {1}},
          {"vibrate after type 3", function() return get("vibrate") end, {"false"}},
          {"set vibrate", function() return pluginInvoke(scanner, "SetPreferences", "vibrate", "true") end, {1}},
          {"set front light", function() return pluginInvoke(scanner, "SetPreferences", "front_light", "TRUE") end, {1}},
          {"set beep", function() return pluginInvoke(scanner, "SetPreferences", "play_beep", "true") end, {1}},
          {"set other key", function() return pluginInvoke(scanner, "SetPreferences", "torch", "true") end, {0}},
        }
        local barcode = pluginCreate("BarcodeScanner")
        check{
          {"barcode start", function() return pluginInvoke(barcode, "StartBarcodeScanner", 0, 9) end, {1}},
          {"barcode vibrate", function() return pluginInvoke(barcode, "GetPreferences", "vibrate") end, {"false"}},
          {"barcode other key", function() return pluginInvoke(barcode, "GetPreferences", "x") end, {""}},
          {"barcode set beep", function() return pluginInvoke(barcode, "SetPreferences", "play_beep", "1") end, {1}},
          {"barcode set other key", function() return pluginInvoke(barcode, "SetPreferences", "x", "1") end, {0}},
        }
    )"),
              "");
    // The stub hears type 2 (not 3), the light and vibration values, and the barcode start.
    EXPECT_EQ(g_told, (std::vector<std::pair<int64_t, std::string>>{
                          {2, "(none)"}, {1, "vibrate"}, {0, "front_light"}, {9, "(none)"}}));
    // "TRUE" for front_light reached the stub as 0 while "true" for vibrate reached it as 1. The
    // stored state holds type 3 and value 5 from StartLogoScanner(0, 5, 3), even though the stub
    // heard only the type-2 start.
    EXPECT_EQ(LogoScanner_State().type, 3);
    EXPECT_EQ(LogoScanner_State().value, 5);
    // The 9 comes from the second argument of StartBarcodeScanner(0, 9).
    EXPECT_EQ(BarcodeScanner_State().value, 9);
}

TEST_F(ScannerTest, TheModelPathStaysInsideTheApplicationRoot) {
    CToy* scanner = Create(u"LogoScanner");
    _tagVARIANT result;
    // The three paths are a traversal out of the root behind the prefix, an absolute host path,
    // and an empty string.
    const char16_t* refused[] = {u"ORBITA:\\..\\..\\etc\\passwd", u"/etc/passwd", u""};
    for (const char16_t* path : refused) {
        ASSERT_EQ(Call(scanner, u"SetSVM", {componenttest::Wide(path)}, &result), 1);
        // A refused path still answers 1. Only the empty g_told afterwards shows that nothing was
        // passed on.
        EXPECT_EQ(result.llVal, 1);
    }
    EXPECT_TRUE(g_told.empty());
    ASSERT_EQ(
        Call(scanner, u"SetSVM", {componenttest::Wide(u"ORBITA:\\models\\logo.svm")}, &result), 1);
    ASSERT_EQ(g_told.size(), 1u);
    // The "ORBITA:" prefix is replaced by the root path and backslashes become slashes:
    // "ORBITA:\models\logo.svm" becomes root + "/models/logo.svm".
    EXPECT_EQ(g_told[0].second, root_.path() + "/models/logo.svm");
}

TEST_F(ScannerTest, TooFewArgumentsDoNothing) {
    using componenttest::Long;
    using componenttest::Object;
    using componenttest::Utf8;
    using componenttest::Wide;
    // Each entry pairs a method with arguments. Afterwards, type 0 (as left by LogoScanner_Reset)
    // and an empty g_told show that no start or stub call happened.
    ExpectTooFewArgumentsDoNothing(Create(u"LogoScanner"),
                                   {{u"StartLogoScanner", {Object(nullptr), Long(1)}},
                                    {u"SetSVM", {Wide(u"ORBITA:\\a.svm")}},
                                    {u"SetPreferences", {Utf8("vibrate"), Utf8("true")}},
                                    {u"GetPreferences", {Utf8("vibrate")}}});
    ExpectTooFewArgumentsDoNothing(Create(u"BarcodeScanner"),
                                   {{u"StartBarcodeScanner", {Object(nullptr), Long(1)}},
                                    {u"SetPreferences", {Utf8("vibrate"), Utf8("true")}},
                                    {u"GetPreferences", {Utf8("vibrate")}}});
    EXPECT_EQ(LogoScanner_State().type, 0);
    EXPECT_TRUE(g_told.empty());
}
