// The components layer's start-up: the feature components take the places of
// the engine's stand-ins in the built-in order, with their texts, and answer
// their methods; taking the registrars back gives the stand-ins again.
#include "components/feature_components.h"

#include <gtest/gtest.h>

#include "engine/core/builtin_components.h"
#include "platform/component/component.h"
#include "support/vfs_root.h"

// Install runs twice before the built-ins are registered, and the count of 15 is still expected,
// so the second install adds no extra entries.
TEST(FeatureComponents, InstalledInTheBuiltInOrder) {
    testsupport::VfsRoot root;
    ASSERT_EQ(Component_Init(), 1);
    Components_Install();
    Components_Install();  // twice changes nothing
    EXPECT_EQ(BuiltinComponents_RegisterAll(), 15);
    const struct {
        int64_t index;
        const char16_t *name, *desc;
    } rows[] = {
        {0, u"LogoScanner", u"LogoScanner"},
        {2, u"mediaplayer", u"MediaPlayer"},
        {5, u"WebBrowser", u"WebBrowser"},
        {8, u"DES", u"this is a DES addin"},
        {9, u"MapView", nullptr},
        {10, u"VoiceInput", u"VoiceInput"},
        {11, u"BarcodeScanner", u"BarcodeScanner"},
        {12, u"UmsAgent", u"This is a UmsAgent addin"},
        {13, u"Bestpay", u"Bestpay"},
        {14, u"AppManager", u"AppManager"},
    };
    for (const auto& row : rows) {
        ComponentInfo info = {};
        // Indices are positions in the built-in order. The rows skip 1, 3, 4, 6 and 7, which this
        // test leaves unchecked.
        ASSERT_EQ(Component_GetInfoByIndex(row.index, &info), 1);
        EXPECT_EQ(std::u16string(info.name), row.name);
        // "MapView" has neither description nor version.
        EXPECT_EQ(info.desc ? std::u16string(info.desc) : u"", row.desc ? row.desc : u"");
        // A version of "1.0.0" is expected exactly when a description is expected. For row 9
        // ("MapView", null description), both compare as empty strings.
        EXPECT_EQ(info.version ? std::u16string(info.version) : u"", row.desc ? u"1.0.0" : u"");
        EXPECT_EQ(info.isStatic, 1);
        // Each answers its methods, where the stand-in knew none.
        CToy* toy = nullptr;
        ASSERT_EQ(Component_CreateObject(row.name, nullptr, &toy), 1);
        int64_t id = -1;
        // Indices 0 and 11 (LogoScanner and BarcodeScanner) match no branch and fall through to
        // "GetPreferences".
        const char16_t* method = row.index == 8    ? u"DES_Encrypt"
                                 : row.index == 12 ? u"SendEvent"
                                 : row.index == 13 ? u"PostMsg"
                                 : row.index == 14 ? u"AppManager_RunApp"
                                 : row.index == 10 ? u"GetInputText"
                                 : row.index == 5  ? u"OpenUrl"
                                 : row.index == 2  ? u"GetPlayerInfo"
                                 : row.index == 9  ? u"showMap"
                                                   : u"GetPreferences";
        // The failure label narrows each of the first three UTF-16 units to a char, which only
        // reads well for ASCII names.
        EXPECT_EQ(Component_GetIDsOfNames(toy, method, 1, &id), 1)
            << std::string(row.name, row.name + 3);
        Component_ReleaseObject(toy);
    }
    // Shutdown and then BuiltinComponents_Reset come before the second Init. Components_Install is
    // not called again, so only the engine's own registrations are present.
    Component_Shutdown();
    BuiltinComponents_Reset();

    ASSERT_EQ(Component_Init(), 1);
    BuiltinComponents_RegisterAll();
    CToy* toy = nullptr;
    ASSERT_EQ(Component_CreateObject(u"DES", nullptr, &toy), 1);
    int64_t id = -1;
    // Creating "DES" still succeeds here, but the method lookup answers 0.
    EXPECT_EQ(Component_GetIDsOfNames(toy, u"DES_Encrypt", 1, &id), 0);
    Component_Shutdown();
}
