// The emoticon table: its file format, and the two lookups.
#include "graphics/face/face_image_pool.h"

#include <gtest/gtest.h>

#include <string>

#include "support/vfs_root.h"

namespace {

std::u16string Name(const WChar* name) {
    return name ? std::u16string(name) : u"(none)";
}

TEST(FaceImagePool, ReadsOneEntryPerLineWithASemicolon) {
    CFaceImagePool pool(nullptr);
    const std::string conf =
        "0xF0,0x9F,0x98,0x84;smile\n"    // the four key bytes, then the name
        "0xd8,0x3d,0xde,0x0a;blush\r\n"  // a CR belongs to no name
        "0x26,0x3a,0x0,0x0;sun\n"        // zeros after the key
        "0x126,0x27,0x10,0x1;low\n"      // only the low byte of each number
        "no semicolon here\n"            // ignored
        "0xF0,0x9F,0x98,0x84;second\n"   // the first of two equal keys wins
        ";nameless key\n"                // no number before the ";": ignored
        "0x27,0x0,0x0,0x0;\n"            // no name: ignored
        "0xe2,0x9c;short\n";             // missing numbers are 0
    EXPECT_EQ(pool.LoadText(conf.data(), static_cast<int64_t>(conf.size())), 6);
    ASSERT_EQ(pool.GetCount(), 6);
    const uint8_t smile[4] = {0xF0, 0x9F, 0x98, 0x84};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pool.GetAt(0)->key), 4),
              std::string(reinterpret_cast<const char*>(smile), 4));
    EXPECT_EQ(Name(pool.GetAt(0)->name), u"smile");
    EXPECT_EQ(Name(pool.GetAt(1)->name), u"blush");
    EXPECT_EQ(pool.GetAt(3)->key[0], 0x26);
    EXPECT_EQ(pool.GetAt(3)->key[3], 0x01);
    EXPECT_EQ(pool.GetAt(5)->key[2], 0);

    EXPECT_EQ(Name(pool.FindByKey("\xF0\x9F\x98\x84")), u"smile");
    EXPECT_EQ(Name(pool.FindByKey("\xD8\x3D\xDE\x0A")), u"blush");
    // The query is compared over its own length: a shorter query is a prefix.
    EXPECT_EQ(Name(pool.FindByKey("\x26\x3A")), u"sun");
    EXPECT_EQ(Name(pool.FindByKey("\xF0\x9F")), u"smile");
    EXPECT_EQ(pool.FindByKey("\xF0\x9F\x98\x85"), nullptr);
    EXPECT_EQ(pool.FindByKey(""), nullptr);
    EXPECT_EQ(pool.FindByKey(nullptr), nullptr);

    ASSERT_NE(pool.FindByName(u"blu"), nullptr);
    EXPECT_EQ(Name(pool.FindByName(u"blu")->name), u"blush");
    EXPECT_EQ(pool.FindByName(u"blushing"), nullptr);
    EXPECT_EQ(pool.FindByExactName(u"blu", 3), nullptr);
    ASSERT_NE(pool.FindByExactName(u"sunny", 3), nullptr);
    EXPECT_EQ(Name(pool.FindByExactName(u"sunny", 3)->name), u"sun");
}

TEST(FaceImagePool, LoadsTheTableFromTheRootAndToleratesItsAbsence) {
    testsupport::VfsRoot root;
    CFaceImagePool pool(nullptr);
    EXPECT_EQ(pool.Load(), 0) << "no file";
    root.write("faceImage.conf", "");
    EXPECT_EQ(pool.Load(), 0) << "an empty file";
    root.write("faceImage.conf", "0xF0,0x9F,0x98,0x8A;smile\n0x26,0x3a,0x0,0x0;sun");
    EXPECT_EQ(pool.Load(), 2) << "the last line needs no line feed";
    EXPECT_EQ(Name(pool.FindByKey("\x26\x3A")), u"sun");
}

}  // namespace
