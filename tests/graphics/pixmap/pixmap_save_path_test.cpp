// Where a page may save a picture: the current application's folder and
// the shared drives, nothing else, with and without a current application.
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
};

TEST_F(SavePathTest, TheApplicationFolderAndTheSharedDrivesAreWritable) {
    EXPECT_EQ(Map(u"file://photo.png"), u"MODULE:\\app\\photo.png");
    EXPECT_EQ(Map(u"FILE://a/b.jpg"), u"MODULE:\\app\\a\\b.jpg");
    EXPECT_EQ(Map(u"MODULE:\\app\\x.png"), u"MODULE:\\app\\x.png");
    EXPECT_EQ(Map(u"DOWNLOAD:\\x.png"), u"DOWNLOAD:\\x.png");
    EXPECT_EQ(Map(u"USERDATA:\\a\\x.png"), u"USERDATA:\\a\\x.png");
    EXPECT_EQ(Map(u"CACHE:\\x.png"), u"CACHE:\\x.png");
    EXPECT_EQ(Map(u"DOWNLOAD:\\..x.png"), u"DOWNLOAD:\\..x.png");  // a name, not a step up
}

TEST_F(SavePathTest, EverythingElseIsRefused) {
    const char16_t* refused[] = {
        u"file://../other/x.png",
        u"file://a/../../x.png",
        u"MODULE:\\other\\x.png",
        u"MODULE:\\appx\\x.png",
        u"MODULE:\\comrepository.xml",
        u"MODULE:\\app\\..\\x.png",
        u"MODULE:\\app\\",
        u"MODULE:\\app",
        u"ORBITA:\\framework\\x.png",
        u"ORBITA:\\module\\x.png",
        u"ORBITA:\\x.png",
        u"SMS:\\x.png",
        u"download:\\x.png",
        u"DOWNLOAD:\\",
        u"DOWNLOAD:\\a/../../x.png",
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

TEST_F(SavePathTest, WithoutACurrentApplicationOrMapperNoModuleFileIsWritable) {
    g_app.clear();
    EXPECT_EQ(Map(u"file://x.png"), u"refused");  // it would be "MODULE:\x.png"
    EXPECT_EQ(Map(u"MODULE:\\x.png"), u"refused");
    EXPECT_EQ(Map(u"DOWNLOAD:\\x.png"), u"DOWNLOAD:\\x.png");
    Pixmap_SetPathMapper(nullptr);
    EXPECT_EQ(Map(u"file://x.png"), u"refused");
    EXPECT_EQ(Map(u"MODULE:\\app\\x.png"), u"refused");
    EXPECT_EQ(Map(u"CACHE:\\x.png"), u"CACHE:\\x.png");
}

}  // namespace
