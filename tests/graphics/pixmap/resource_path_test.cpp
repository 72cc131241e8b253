/*
 * Tests how CResourcePath builds cache file names and how Image_CodecForExtension picks a codec. A
 * cache path is "CACHE:\", then the application name as a folder if one is given, then "image\"
 * for image addresses, then the MD5 of the address in hex, then the image's own extension or
 * ".txt". A null address gives null paths.
 */
#include "graphics/pixmap/resource_path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/md5.h"
#include "platform/text/str.h"
#include "support/vfs_root.h"

namespace {

// Hashes the bytes of text and returns the 32 hex digits the expected cache names contain. The
// array has one spare byte for the end of the string.
std::string Md5Hex(const std::string& text) {
    unsigned char digest[16];
    Md5_Buffer(text.data(), static_cast<int64_t>(text.size()), digest);
    char hex[33];
    Str_HexEncode(digest, 16, hex);
    return hex;
}

TEST(ResourcePath, CachePathsByKind) {
    const std::string png = "http://host/news/a.png";
    const std::string jpg = "http://host/b.JPG";
    const std::string query = "http://host/c.png?size=2";
    const std::string page = "http://host/page";
    struct Case {
        std::string address;
        const char* app;
        std::string expected;
    } cases[] = {
        {png, "news", "CACHE:\\news\\image\\" + Md5Hex(png) + ".png"},
        {jpg, nullptr, "CACHE:\\image\\" + Md5Hex(jpg) + ".JPG"},  // kept as written
        {query, nullptr, "CACHE:\\" + Md5Hex(query) + ".txt"},     // not an image
        {page, "app", "CACHE:\\app\\" + Md5Hex(page) + ".txt"},
    };
    for (const Case& c : cases) {
        CResourcePath path(c.address.c_str(), c.app);
        ASSERT_NE(path.GetCachePath(), nullptr);
        EXPECT_EQ(std::string(path.GetCachePath()), c.expected);
        // Equal pointers show the path is built once and the same buffer comes back on later
        // calls.
        EXPECT_EQ(path.GetCachePath(), path.GetCachePath());  // made once
        EXPECT_EQ(testsupport::Narrow(path.GetLocalPath()), c.expected);
    }
    CResourcePath none(nullptr, "app");
    EXPECT_EQ(none.GetCachePath(), nullptr);
    EXPECT_EQ(none.GetLocalPath(), nullptr);
}

TEST(ResourcePath, PrefixAndLongApplicationNames) {
    CResourcePath::SetPrefixLength(12);
    CResourcePath image("http://host/x/y.gif", nullptr);
    EXPECT_EQ(std::string(image.GetCachePath()), "CACHE:\\image\\" + Md5Hex("x/y.gif") + ".gif");
    CResourcePath page("http://host/x/y", nullptr);  // only images leave the prefix out
    EXPECT_EQ(std::string(page.GetCachePath()), "CACHE:\\" + Md5Hex("http://host/x/y") + ".txt");
    CResourcePath shortAddress("a.gif", nullptr);  // not longer than the prefix: whole
    EXPECT_EQ(std::string(shortAddress.GetCachePath()), "CACHE:\\image\\" + Md5Hex("a.gif") + ".gif");
    CResourcePath::SetPrefixLength(0);

    // At most 50 bytes of the name, ending on a whole character.
    std::string name = std::string(49, 'n') + "\xE4\xB8\xAD";  // 49 bytes + one 3-byte character
    CResourcePath cut("u", name.c_str());
    // Adding the 3-byte character gives 49 + 3 = 52 bytes, which is over 50. The name is therefore
    // cut to the 49 'n' bytes.
    EXPECT_EQ(std::string(cut.GetCachePath()), "CACHE:\\" + std::string(49, 'n') + "\\" + Md5Hex("u") + ".txt");
}

TEST(ResourcePath, ImageExtensions) {
    struct Case {
        const char* extension;
        const char16_t* codec;
    } cases[] = {{".png", u"Default"}, {".JPEG", u"CodecJpeg"}, {".jpg", u"CodecJpeg"},
                 {".Gif", u"CodecGif"}, {".svg", u"CodecSvg"},  {".bmp", nullptr},
                 {"png", nullptr},      {nullptr, nullptr}};
    for (const Case& c : cases) {
        // The extension needs its leading dot, since "png" gives null. Case is ignored, and ".png"
        // maps to "Default".
        const WChar* codec = Image_CodecForExtension(c.extension);
        if (c.codec)
            EXPECT_EQ(std::u16string(codec), c.codec);
        else
            EXPECT_EQ(codec, nullptr);
    }
}

}  // namespace
