#include <gtest/gtest.h>

#include <string>

#include "network/cache/file_container.h"
#include "network/cache/http_cache.h"
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/files/file.h"
#include "platform/text/md5.h"
#include "platform/time/clock.h"
#include "support/fake_clock.h"
#include "support/vfs_root.h"

namespace {
std::string Le(uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}
std::string Record(const std::string& key, const std::string& value) {
    return Le(key.size(), 8) + key + Le(value.size(), 8) + value;
}
}  // namespace

TEST(HttpCacheFiles, LoadOnlyTheirOwnMagicAndWholeRecords) {
    testsupport::VfsRoot root;
    // Magic only: nothing, no error.
    root.write("cache2/etag.dat", Le(kHttpCacheEntityTagMagic, 4));
    // The entity-tag magic in the last-modified file: foreign.
    root.write("cache2/lastmodified.dat",
               Le(kHttpCacheEntityTagMagic, 4) + Record("CACHE:\\a.txt", "Mon"));
    // Empty keys and values are skipped, a later record replaces an earlier
    // one, and a record running past the end stops the walk.
    root.write("cache2/maxage.dat", Le(kHttpCacheExpiryMagic, 4) + Record("k1", "10") +
                                        Record("", "x") + Record("k2", "") + Record("k1", "11") +
                                        Record("k3", "12") + Le(1000, 8) + "short");
    CHttpCache cache;
    EXPECT_EQ(cache.m_entityTags->GetCount(), 0);
    EXPECT_EQ(cache.m_lastModified->GetCount(), 0);
    EXPECT_EQ(cache.m_expiry->GetCount(), 2);
    EXPECT_STREQ(cache.GetExpiry("k1"), "11");
    EXPECT_STREQ(cache.GetExpiry("k3"), "12");
    EXPECT_EQ(cache.GetExpiry("k2"), nullptr);
}

TEST(HttpCacheFiles, SurviveARestartByteForByte) {
    testsupport::VfsRoot root;
    {
        CHttpCache cache;
        cache.SetLastModified("CACHE:\\a.txt", "Sat, 01 Jan 2000 00:00:00 GMT");
        cache.SetEntityTag("CACHE:\\a.txt", "\"v1\"");
        cache.SetEntityTag("CACHE:\\a.txt", "\"v2\"");
        cache.SetEntityTag("CACHE:\\b.txt", nullptr);  // ignored
        cache.SaveAll();
        EXPECT_EQ(cache.m_lastModified, nullptr);  // saving frees the table
    }
    EXPECT_EQ(root.read("cache2/etag.dat"),
              Le(kHttpCacheEntityTagMagic, 4) + Record("CACHE:\\a.txt", "\"v2\""));
    CHttpCache again;
    EXPECT_STREQ(again.GetEntityTag("CACHE:\\a.txt"), "\"v2\"");
    EXPECT_STREQ(again.GetLastModified("CACHE:\\a.txt"), "Sat, 01 Jan 2000 00:00:00 GMT");
    EXPECT_EQ(again.GetEntityTag("CACHE:\\b.txt"), nullptr);
    again.RemoveEntityTag("CACHE:\\a.txt");
    again.RemoveLastModified("CACHE:\\a.txt");
    EXPECT_EQ(again.GetEntityTag("CACHE:\\a.txt"), nullptr);
    EXPECT_EQ(again.GetLastModified("CACHE:\\a.txt"), nullptr);
}

TEST(HttpCacheClock, SkewFromTheFirstDateAndExpiryFromMaxAge) {
    testsupport::VfsRoot root;
    testsupport::FakeClock clock;
    CHttpCache cache;
    int64_t tickSeconds = Sys_GetTickMs() / 1000u;
    // Unknown month: no skew.
    cache.SetSkewFromDate("Sun, 06 Foo 2005 08:49:37 GMT");
    EXPECT_EQ(cache.GetSkew(), 0);
    // A day in 1994 counts as 0 seconds: the skew is minus the tick.
    cache.SetSkewFromDate("Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(cache.GetSkew(), -tickSeconds);
    // Once known, later dates do not move it.
    cache.SetSkewFromDate("Mon, 03 Jan 2000 00:00:10 GMT");
    EXPECT_EQ(cache.GetSkew(), -tickSeconds);

    CHttpCache fresh;
    fresh.SetSkewFromDate("Mon, 03 Jan 2000 00:00:10 GMT");
    EXPECT_EQ(fresh.GetSkew(), 2 * 86400 + 10 - tickSeconds);
    clock.advance(5000);
    fresh.SetExpiry("CACHE:\\p.txt", "60");
    // Server seconds now (2 days + 10 s + 5 s) plus 60.
    EXPECT_STREQ(fresh.GetExpiry("CACHE:\\p.txt"), std::to_string(2 * 86400 + 75).c_str());
    fresh.SetExpiry("CACHE:\\p.txt", nullptr);
    EXPECT_STREQ(fresh.GetExpiry("CACHE:\\p.txt"), std::to_string(2 * 86400 + 15).c_str());
}

// A server may announce any max-age: the expiry saturates instead of
// wrapping into the past.
TEST(HttpCacheClock, HugeMaxAgesSaturate) {
    testsupport::VfsRoot root;
    testsupport::FakeClock clock;
    CHttpCache cache;
    cache.SetSkewFromDate("Mon, 03 Jan 2000 00:00:10 GMT");
    const std::string max = std::to_string(INT64_MAX);
    struct Case {
        const char* maxAge;
        std::string expiry;
    } cases[] = {
        {"9223372036854775807", max},
        {"9223372036854775800", max},
        {"99999999999999999999999", max},
    };
    for (const Case& c : cases) {
        cache.SetExpiry("CACHE:\\p.txt", c.maxAge);
        EXPECT_EQ(cache.GetExpiry("CACHE:\\p.txt"), c.expiry) << c.maxAge;
    }
}

// Each batch of changes reaches the disk when it is saved, without a clean
// stop: a crash loses at most the batch in progress.
TEST(HttpCacheFiles, ChangedTablesAreSavedAfterEachBatch) {
    testsupport::VfsRoot root;
    CHttpCache cache;
    cache.SetEntityTag("CACHE:\\a.txt", "\"v1\"");
    EXPECT_FALSE(root.exists("cache2/etag.dat"));
    EXPECT_EQ(cache.SaveChanged(), 1);
    EXPECT_EQ(root.read("cache2/etag.dat"),
              Le(kHttpCacheEntityTagMagic, 4) + Record("CACHE:\\a.txt", "\"v1\""));
    EXPECT_FALSE(root.exists("cache2/lastmodified.dat"));  // unchanged tables are not written
    EXPECT_NE(cache.m_entityTags, nullptr);                // and the table stays in use
    cache.SetLastModified("CACHE:\\a.txt", "Sat, 01 Jan 2000 00:00:00 GMT");
    cache.RemoveEntityTag("CACHE:\\a.txt");
    EXPECT_EQ(cache.SaveChanged(), 1);
    {
        CHttpCache restarted;  // as after a crash: the other was never destroyed
        EXPECT_EQ(restarted.GetEntityTag("CACHE:\\a.txt"), nullptr);
        EXPECT_STREQ(restarted.GetLastModified("CACHE:\\a.txt"), "Sat, 01 Jan 2000 00:00:00 GMT");
    }
    // No temporary file is left beside the tables.
    for (const std::string& name : root.list("cache2"))
        EXPECT_EQ(name.find('~'), std::string::npos) << name;
}

TEST(HttpCacheClock, DateFieldsAreReadInOrder) {
    struct Case {
        const char* date;
        int64_t seconds;
    } cases[] = {
        {"Sat, 01 Jan 2000 00:00:00 GMT", 0},
        {"Sat, 01 Jan 2000 01:02:03 GMT", 3723},
        {"Tue, 01 Feb 2000 00:00:00 GMT", 31 * 86400},
        {"Tue, 01 feb 2000 00:00:00 GMT", -1},  // month names are case-sensitive
        {"nonsense", -1},
        {nullptr, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(HttpCache_ParseDate(c.date), c.seconds) << (c.date ? c.date : "null");
}

TEST(FileContainer, IsReadBackByTheWholeFileReader) {
    testsupport::VfsRoot root;
    ASSERT_EQ(FileContainer_Write(u"CACHE:\\app\\page.txt", "abc", 3), 1);
    std::string stored = root.read("cache2/app/page.txt");
    ASSERT_EQ(stored.size(), 23u);
    unsigned char digest[16];
    Md5_Buffer("abc", 3, digest);
    EXPECT_EQ(stored.substr(0, 4), std::string("\x50\x4B\x07\x08", 4));
    EXPECT_EQ(stored.substr(4, 16), std::string(reinterpret_cast<char*>(digest), 16));
    EXPECT_EQ(stored.substr(20), "abc");
    char* text = nullptr;
    ASSERT_EQ(File_ReadAll(u"CACHE:\\app\\page.txt", &text), 3);
    EXPECT_STREQ(text, "abc");
    Mem_Free(text);
}

TEST(FileContainer, CarriesACompressedBodyWithItsTrailer) {
    testsupport::VfsRoot root;
    // "hello hello hello" as gzip, followed by the trailer the client adds.
    ASSERT_EQ(testsupport::RunPython(root,
                                     "import gzip\n"
                                     "open('body.gz','wb').write(gzip.compress(b'hello hello hello')"
                                     "+b'\\x50\\x4b\\x09\\x0a')\n"),
              0);
    std::string body = root.read("body.gz");
    ASSERT_EQ(FileContainer_Write(u"CACHE:\\z.txt", body.data(), body.size()), 1);
    std::string stored = root.read("cache2/z.txt");
    unsigned char digest[16];
    Md5_Buffer(body.data(), body.size(), digest);
    EXPECT_EQ(stored.substr(4, 16), std::string(reinterpret_cast<char*>(digest), 16));
    char* text = nullptr;
    ASSERT_EQ(File_ReadAll(u"CACHE:\\z.txt", &text), 17);
    EXPECT_STREQ(text, "hello hello hello");
    Mem_Free(text);
}

TEST(FileContainer, RefusesEmptyBodiesAndPathsOutsideTheRoot) {
    testsupport::VfsRoot root;
    root.write("cache2/keep.txt", "old");
    EXPECT_EQ(FileContainer_Write(u"CACHE:\\keep.txt", "", 0), 0);
    EXPECT_EQ(root.read("cache2/keep.txt"), "old");
    EXPECT_EQ(FileContainer_Write(u"CACHE:\\..\\..\\escape.txt", "x", 1), 0);
    EXPECT_EQ(FileContainer_Write(u"/tmp/escape.txt", "x", 1), 0);
    EXPECT_EQ(FileContainer_WriteRaw(u"CACHE:\\image\\a.png", "\x89PNG", 4), 1);
    EXPECT_EQ(root.read("cache2/image/a.png"), "\x89PNG");
}
