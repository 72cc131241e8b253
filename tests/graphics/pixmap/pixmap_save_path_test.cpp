// Where a page may save a picture: wherever io.open may write, that is
// anywhere on the application's drives except the files the engine keeps for
// itself, never out of the root; "file://" paths land in the current
// application's folder.
#include "graphics/pixmap/pixmap_save_path.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/pixmap/pixmap.h"
#include "support/vfs_root.h"

namespace {

std::u16string g_app;  // the current application's folder name, or empty

// As the page runtime maps: "file://a/b" -> "MODULE:\" [+ app + "\"] + "a\b".
int MapToApp(const WChar* path, WChar* out, int64_t capacity) {
    if (WStr_NICmp(path, u"file://", 7) != 0) return 0;
    std::u16string mapped = u"MODULE:\\";
    if (!g_app.empty()) mapped += g_app + u"\\";
    for (const WChar* p = path + 7; *p; ++p) mapped += *p == u'/' ? u'\\' : *p;
    if (static_cast<int64_t>(mapped.size()) >= capacity) return 0;
    for (size_t i = 0; i <= mapped.size(); ++i) out[i] = i < mapped.size() ? mapped[i] : 0;
    return 1;
}

class SavePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_app = u"app";
        Pixmap_SetPathMapper(MapToApp);
    }
    void TearDown() override { Pixmap_SetPathMapper(nullptr); }

    // The mapped path, or "refused".
    static std::u16string Map(const char16_t* path, int64_t capacity = 260) {
        WChar out[300];
        out[0] = u'x';
        if (!Pixmap_MapSavePath(path, out, capacity)) {
            EXPECT_EQ(out[0], 0);
            return u"refused";
        }
        return std::u16string(out);
    }

    testsupport::VfsRoot root_;
};

TEST_F(SavePathTest, EveryPlaceOnTheDrivesIsWritable) {
    const struct {
        const char16_t* path;
        const char16_t* mapped;
    } cases[] = {
        {u"file://photo.png", u"MODULE:\\app\\photo.png"},
        {u"FILE://a/b.jpg", u"MODULE:\\app\\a\\b.jpg"},
        {u"MODULE:\\app\\x.png", u"MODULE:\\app\\x.png"},
        {u"MODULE:\\other\\x.png", u"MODULE:\\other\\x.png"},
        {u"MODULE:\\x.png", u"MODULE:\\x.png"},
        {u"ORBITA:\\x.png", u"ORBITA:\\x.png"},
        {u"ORBITA:\\photos\\x.jpg", u"ORBITA:\\photos\\x.jpg"},  // the camera's own folder
        {u"ORBITA:\\module\\app\\x.png", u"ORBITA:\\module\\app\\x.png"},
        {u"ORBITA:\\frameworks\\x.png", u"ORBITA:\\frameworks\\x.png"},  // not the package's
        {u"DOWNLOAD:\\x.png", u"DOWNLOAD:\\x.png"},
        {u"USERDATA:\\a\\x.png", u"USERDATA:\\a\\x.png"},
        {u"CACHE:\\x.png", u"CACHE:\\x.png"},
        {u"DOWNLOAD:\\..x.png", u"DOWNLOAD:\\..x.png"},          // a name, not a step up
    };
    for (const auto& c : cases)
        EXPECT_EQ(Map(c.path), c.mapped) << testsupport::Narrow(c.path);
}

TEST_F(SavePathTest, TheEnginesFilesAndPlacesOutsideTheRootAreRefused) {
    const char16_t* refused[] = {
        // What the engine keeps for itself, and the folders holding it.
        u"ORBITA:\\framework.dat",
        u"ORBITA:\\framework\\x.png",
        u"ORBITA:\\FRAMEWORK\\x.png",
        u"ORBITA:\\bin.zip",
        u"MODULE:\\comrepository.xml",
        u"MODULE:\\",
        u"CACHE:\\etag.dat",
        // Out of the root, or nowhere on the drives.
        u"file://../../../x.png",
        u"MODULE:\\..\\..\\x.png",
        u"CACHE:\\a\\..\\x.png",  // no step up at all, as for io.open
        u"DOWNLOAD:\\a/../../../x.png",
        u"/tmp/x.png",
        u"x.png",
        u"",
    };
    for (const char16_t* path : refused)
        EXPECT_EQ(Map(path), u"refused") << testsupport::Narrow(path);
    EXPECT_EQ(Pixmap_MapSavePath(nullptr, nullptr, 0), 0);
}

TEST_F(SavePathTest, APathThatDoesNotFitIsRefusedNotCut) {
    const std::u16string longName = u"DOWNLOAD:\\" + std::u16string(300, u'a') + u".png";
    EXPECT_EQ(Map(longName.c_str()), u"refused");
    EXPECT_EQ(Map(u"DOWNLOAD:\\abc.png", 12), u"refused");
    EXPECT_EQ(Map(u"DOWNLOAD:\\abc.png", 18), u"DOWNLOAD:\\abc.png");
}

TEST_F(SavePathTest, WithoutAMapperNoFilePathIsWritable) {
    Pixmap_SetPathMapper(nullptr);
    EXPECT_EQ(Map(u"file://x.png"), u"refused");
    EXPECT_EQ(Map(u"MODULE:\\app\\x.png"), u"MODULE:\\app\\x.png");
}

}  // namespace
