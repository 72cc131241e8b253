// The "AppManager" component: fixed answers, addresses opened through the
// bridge, installed applications, sharing with the thumbnail kept inside the
// application root, the method without an interface slot, and calls with too
// few arguments.
#include "components/app_manager/app_manager.h"

#include "components/component_fixture.h"
#include "platform/port/objc_bridge.h"

namespace {

// Holds, in order, every URL the bridge's open entry received. It shows that RunApp passes refused
// addresses through as well.
std::vector<std::string> g_opened;
// Holds each bridge Share call as "url|title|image|text|timeline", with "(none)" for a null image.
std::vector<std::string> g_shares;

class AppManagerTest : public componenttest::ComponentTest {
protected:
    // The recorders are cleared before the bridge is installed so that calls from an earlier test
    // can't show up. The bridge starts from the current ObjC() table and replaces three entries.
    // The component is registered only after the install.
    void SetUp() override {
        ComponentTest::SetUp();
        g_opened.clear();
        g_shares.clear();
        ObjCBridge bridge = ObjC();
        bridge.AppManager_OpenURL = [](const char* url) {
            g_opened.push_back(url);
            return std::string(url).rfind("http", 0) == 0 ? 1 : 0;
        };
        // Three distinct answers, so the tests can tell a null answer ("none") apart from the
        // empty text (any id but "weibo").
        bridge.AppManager_IsAppInstalled = [](const char* id) -> const char* {
            if (std::string(id) == "weibo") return "true";
            if (std::string(id) == "none") return nullptr;
            return "";
        };
        bridge.AppManager_Share = [](const char* url, const char* title, const char* image,
                                     const char* text, int timeline) {
            g_shares.push_back(std::string(url) + "|" + title + "|" + (image ? image : "(none)") +
                               "|" + text + "|" + std::to_string(timeline));
        };
        ObjC_Install(bridge);
        ASSERT_EQ(RegisterAppManagerComponent(), 1);
    }
};

}  // namespace

TEST_F(AppManagerTest, AnswersFromAScript) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local m = pluginCreate("AppManager")
        local function call(name, ...) return pluginInvoke(m, "AppManager_" .. name, ...) end
        check{
          {"install", function() return call("InstallAppEx", "a.apk") end, {1}},
          {"install silent", function() return call("InstallAppSilent", "a.apk") end, {1}},
          {"uninstall", function() return call("UnInstallApp", "a") end, {1}},
          {"run opened", function() return call("RunApp", "http://example.org/a") end, {1}},
          {"run refused", function() return call("RunApp", "app://x") end, {0}},
          {"shortcut", function() return call("CreateShortcut", "a") end, {0}},
          {"remove shortcut", function() return call("RemoveShortcut", "a") end, {0}},
          {"inner shortcut", function() return call("CreateInnerShortcut", "a", "b", "c") end, {0}},
          {"remove inner shortcut", function() return call("RemoveInnerShortcut", "a") end, {0}},
          {"shortcut exists", function() return call("ShortcutExists", "a") end, {0}},
          {"set-top box id", function() return call("GetStbId") end, {""}},
          {"installed info", function() return call("GetInstalledAppInfo") end, {""}},
          {"installed", function() return call("GetInstalledAppInfoById", "weibo") end, {"true"}},
          {"missing", function() return call("GetInstalledAppInfoById", "qq") end, {""}},
          {"open file", function() return call("OpenFile", "a.txt") end, {0}},
          {"share with four texts", function() return call("DealWithShare", "a", "b", "c", "d") end, {0}},
          {"share with six texts", function() return call("DealWithShare", "a", "b", "c", "d", "e", "f") end, {0}},
          {"open by application", function() return call("OpenFileByApplication", "app", "a.txt") end, {0}},
          {"patch with 3", function() return call("applyPatchToOldApk", "a", "b", "c") end, {0}},
        }
    )"),
              "");
    // Both URLs reach the bridge unchanged, including the one the stub refused.
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://example.org/a", "app://x"}));
}

TEST_F(AppManagerTest, InstalledAnswersAreTextsEvenWhenEmpty) {
    CToy* m = Create(u"AppManager");
    using componenttest::Utf8;
    _tagVARIANT result;
    // "qq" gets the bridge's empty text, which comes back as a non-null UTF-8 "".
    ASSERT_EQ(Call(m, u"AppManager_GetInstalledAppInfoById", {Utf8("qq")}, &result), 1);
    EXPECT_EQ(result.type, kVarUtf8);  // the empty text, not an empty result
    ASSERT_NE(result.szVal, nullptr);
    EXPECT_STREQ(result.szVal, "");
    // A null answer from the bridge keeps the UTF-8 type but leaves szVal null.
    ASSERT_EQ(Call(m, u"AppManager_GetInstalledAppInfoById", {Utf8("none")}, &result), 1);
    EXPECT_EQ(result.type, kVarUtf8);
    EXPECT_EQ(result.szVal, nullptr);  // the bridge gave none
    ASSERT_EQ(Call(m, u"AppManager_GetInstalledAppInfo", {}, &result), 1);
    EXPECT_EQ(result.type, kVarUtf8);
    EXPECT_EQ(result.szVal, nullptr);
    // GetStbId answers a wide string, unlike the UTF-8 answers above.
    ASSERT_EQ(Call(m, u"AppManager_GetStbId", {}, &result), 1);
    EXPECT_EQ(result.type, kVarWStr);
}

TEST_F(AppManagerTest, SharedThumbnailsStayInsideTheApplicationRoot) {
    CToy* m = Create(u"AppManager");
    using componenttest::Long;
    using componenttest::Utf8;
    using componenttest::Wide;
    _tagVARIANT result;
    // The "ORBITA:" prefix maps onto root_.path(), with backslashes turned into slashes. An empty
    // path, a ".." path that climbs out of the root, and an absolute path each give a null image,
    // recorded as "(none)". The share still happens and still answers 1.
    const std::pair<const char16_t*, std::string> cases[] = {
        {u"ORBITA:\\pics\\thumb.png", root_.path() + "/pics/thumb.png"},
        {u"", "(none)"},
        {u"ORBITA:\\..\\..\\etc\\passwd", "(none)"},
        {u"/etc/passwd", "(none)"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a size of 1 proves exactly one share per call.
        g_shares.clear();
        ASSERT_EQ(Call(m, u"AppManager_ShareWebByWX",
                       {Utf8("http://a.b/"), Utf8("title"), Wide(c.first), Utf8("text"), Long(1)},
                       &result),
                  1);
        EXPECT_EQ(result.llVal, 1);
        ASSERT_EQ(g_shares.size(), 1u);
        EXPECT_EQ(g_shares[0], "http://a.b/|title|" + c.second + "|text|1");
    }
}

TEST_F(AppManagerTest, TooFewArgumentsDoNothing) {
    using componenttest::Long;
    using componenttest::Utf8;
    using componenttest::Wide;
    CToy* m = Create(u"AppManager");
    // Each row gives the full argument list with the declared types (DealWithShare mixes wide and
    // UTF-8 texts); the fixture drops the last argument.
    ExpectTooFewArgumentsDoNothing(
        m, {{u"AppManager_InstallAppEx", {Wide(u"a")}},
            {u"AppManager_InstallAppSilent", {Wide(u"a")}},
            {u"AppManager_UnInstallApp", {Wide(u"a")}},
            {u"AppManager_RunApp", {Wide(u"http://a")}},
            {u"AppManager_CreateShortcut", {Wide(u"a")}},
            {u"AppManager_RemoveShortcut", {Wide(u"a")}},
            {u"AppManager_CreateInnerShortcut", {Wide(u"a"), Wide(u"b"), Wide(u"c")}},
            {u"AppManager_RemoveInnerShortcut", {Wide(u"a")}},
            {u"AppManager_ShortcutExists", {Wide(u"a")}},
            {u"AppManager_GetInstalledAppInfoById", {Utf8("weibo")}},
            {u"AppManager_OpenFile", {Wide(u"a")}},
            {u"AppManager_DealWithShare", {Wide(u"a"), Wide(u"b"), Utf8("c"), Utf8("d")}},
            {u"AppManager_ShareWebByWX",
             {Utf8("u"), Utf8("t"), Wide(u"ORBITA:\\p.png"), Utf8("d"), Long(0)}},
            {u"AppManager_OpenFileByApplication", {Utf8("a"), Wide(u"b")}},
            {u"AppManager_applyPatchToOldApk", {Utf8("a"), Utf8("b"), Utf8("c")}}});
    // None of the shortened calls reached the bridge.
    EXPECT_TRUE(g_opened.empty());
    EXPECT_TRUE(g_shares.empty());
    // With two of its three texts, the patch leaves the result empty; with three it answers 0.
    _tagVARIANT result;
    ASSERT_EQ(Call(m, u"AppManager_applyPatchToOldApk", {Utf8("a"), Utf8("b")}, &result), 1);
    EXPECT_EQ(result.type, kVarEmpty);
    ASSERT_EQ(Call(m, u"AppManager_applyPatchToOldApk", {Utf8("a"), Utf8("b"), Utf8("c")}, &result),
              1);
    // This is the answer a full call gives. It shows that the empty result above comes from the
    // missing argument.
    EXPECT_EQ(result.type, kVarLong);
    EXPECT_EQ(result.llVal, 0);
}
