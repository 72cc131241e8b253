#include "engine/page/module_path.h"

#include <gtest/gtest.h>

#include <string>

#include "support/current_app.h"
#include "support/vfs_root.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;

// The mapped path, "<0>" for a result of 0 with empty output, "<untouched>"
// for 0 with the output as it was.
std::string Map(const std::string& path, const char* app, int64_t capacity = 260) {
    // Prefilling with '#' lets Map tell an output the call never wrote (first unit still '#') from
    // one it emptied (first unit 0).
    std::u16string out(static_cast<size_t>(capacity), u'#');
    out.back() = 0;
    std::u16string wide = Wide(path);
    int r = MapModulePathForApp(wide.c_str(), app, &out[0], capacity);
    if (r == 1) return Narrow(out.c_str());
    // A result other than 1 with the '#' still in place means the path was not a file one and the
    // output was left alone; any other leftover text reports "<bad>".
    if (out[0] == u'#') return "<untouched>";
    return out[0] == 0 ? "<0>" : "<bad>";
}

TEST(MapModulePath, MapsFilePathsIntoTheApplicationFolder) {
    struct Case {
        const char* path;
        const char* app;
        const char* expected;
    } cases[] = {
        {"file://img/a.png", "shop", "MODULE:\\shop\\img\\a.png"},
        {"FILE://img/a.png", "shop", "MODULE:\\shop\\img\\a.png"},
        {"file://img/a.png", nullptr, "MODULE:\\img\\a.png"},
        {"file://img/a.png", "", "MODULE:\\img\\a.png"},
        {"MODULE:\\img\\a.png", "shop", "<untouched>"},
        {"http://x/a.png", "shop", "<untouched>"},
        // Nothing leaves the application's folder.
        {"file://../other/a.png", "shop", "<0>"},
        {"file://img/../../a.png", "shop", "<0>"},
        {"file://img\\..\\a.png", "shop", "<0>"},
        {"file://ORBITA:\\a.png", "shop", "<0>"},
        {"file://a.png", "..", "<0>"},
        {"file://a.png", "a/b", "<0>"},
        // Names with dots are fine.
        {"file://..a/b..c/.x", "shop", "MODULE:\\shop\\..a\\b..c\\.x"},
    };
    for (const Case& c : cases) EXPECT_EQ(Map(c.path, c.app), c.expected) << c.path;
}

TEST(MapModulePath, AResultThatDoesNotFitIsRefused) {
    // "MODULE:\" (8) + "ab" (2) + terminator = 11 units.
    EXPECT_EQ(Map("file://ab", nullptr, 11), "MODULE:\\ab");
    // "abc" needs 8 + 3 + 1 = 12 units, one over the capacity of 11, so the whole result is
    // refused rather than cut short.
    EXPECT_EQ(Map("file://abc", nullptr, 11), "<0>");
    // The folder adds "s\" (2 units): 8 + 2 + 2 + 1 = 13 > 11.
    EXPECT_EQ(Map("file://ab", "s", 11), "<0>");
}

TEST(MapModulePath, TheCurrentApplicationComesFromTheEngine) {
    WChar out[64] = {};
    {
        // The CurrentApp scope makes "news" the engine's application; after it closes, no
        // application is set, so the mapping at the end has no folder.
        testsupport::CurrentApp app("news");
        EXPECT_EQ(MapModulePathUtf8("file://a/b.lua", out, 64), 1);
        EXPECT_EQ(Narrow(out), "MODULE:\\news\\a\\b.lua");
        EXPECT_EQ(MapModulePathUtf8("", out, 64), 0);
        EXPECT_EQ(MapModulePathUtf8(nullptr, out, 64), 0);
    }
    EXPECT_EQ(MapModulePath(u"file://a", out, 64), 1);
    EXPECT_EQ(Narrow(out), "MODULE:\\a");
}

}  // namespace
