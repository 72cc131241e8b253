// The pure parts of a segmented download: how a file is split into
// segments and which state files are taken back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/download_ex/download_ex.h"

namespace {
// Serializes each record as start, done and length, eight bytes each with the lowest byte first,
// the layout DownloadEx_ReadState is fed; one record makes 24 bytes.
std::string Records(const std::vector<ExSegmentRecord>& records) {
    std::string bytes;
    for (const ExSegmentRecord& r : records) {
        for (int64_t v : {r.start, r.done, r.length}) {
            for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    return bytes;
}

// The expected splits put 512 bytes at offset 0 and divide the rest, with the remainder on the
// last segment: 1000512 leaves 1000000, cut as 333333, 333333 and 333334. A setting of 1, or a
// total of 512 bytes or less, gives no records.
TEST(DownloadExSplitTest, SegmentsOfASplit) {
    struct Case {
        int64_t total;
        int64_t setting;
        std::vector<ExSegmentRecord> expected;
    } cases[] = {
        {1000512, 4, {{0, 0, 512}, {512, 0, 333333}, {333845, 0, 333333}, {667178, 0, 333334}}},
        {20000000,
         2,
         {{0, 0, 512},
          {512, 0, 6666496},
          {6666496 + 512, 0, 6666496},
          {2 * 6666496 + 512, 0, 6666496}}},
        {1000512, 1, {}},  // the only setting this system uses: no split
        {400, 4, {}},      // nothing beyond the first 512 bytes
    };
    for (const Case& c : cases) {
        ExSegmentRecord out[kExMaxSegments];
        // The count is the return value; only start and length are compared, and done is not
        // checked.
        int64_t n = DownloadEx_Split(c.total, c.setting, out, kExMaxSegments);
        ASSERT_EQ(n, static_cast<int64_t>(c.expected.size())) << c.total;
        for (int64_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].start, c.expected[i].start) << c.total << " " << i;
            EXPECT_EQ(out[i].length, c.expected[i].length) << c.total << " " << i;
        }
    }
}

TEST(DownloadExSplitTest, NeverMoreThanTheTaskHolds) {
    ExSegmentRecord out[kExMaxSegments];
    int64_t total = int64_t{5} << 32;  // would ask for 2561 segments of 8 MiB
    int64_t n = DownloadEx_Split(total, 2, out, kExMaxSegments);
    // The count stops at kExMaxSegments, yet the loop below shows the records still run back to
    // back from 0 and end exactly at total.
    ASSERT_EQ(n, kExMaxSegments);
    int64_t covered = 0;
    for (int64_t i = 0; i < n; ++i) {
        EXPECT_EQ(out[i].start, covered);
        covered += out[i].length;
    }
    EXPECT_EQ(covered, total);
}

// DownloadEx_ReadState answers the number of records taken, or -1 for a negative start, a zero
// length, a done past its segment, an overlap, or more bytes claimed than the partial file holds;
// a length of -1 is accepted, as the cases expect.
TEST(DownloadExStateTest, StateFilesThatAreTakenBack) {
    struct Case {
        const char* name;
        std::vector<ExSegmentRecord> records;
        int64_t fileSize;
        int64_t expected;
    } cases[] = {
        {"one open segment", {{0, 5000, 100000}}, 5000, 1},
        {"length to the end", {{0, 5000, -1}}, 5000, 1},
        {"split", {{0, 512, 512}, {512, 100, 1000}, {1512, 0, 1000}}, 700, 3},
        {"claims more than the file", {{0, 5000, 100000}}, 4999, -1},
        {"done past its segment", {{0, 2000, 1000}}, 5000, -1},
        {"overlap", {{0, 10, 1000}, {500, 10, 1000}}, 2000, -1},
        {"negative start", {{-5, 0, 100}}, 100, -1},
        {"empty segment", {{0, 0, 0}}, 100, -1},
    };
    for (const Case& c : cases) {
        std::string bytes = Records(c.records);
        ExSegmentRecord out[kExMaxSegments];
        EXPECT_EQ(DownloadEx_ReadState(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       static_cast<int64_t>(bytes.size()), c.fileSize, out,
                                       kExMaxSegments),
                  c.expected)
            << c.name;
    }
    // More than a task holds.
    std::vector<ExSegmentRecord> many;
    // Each record is valid alone and none overlap, so the -1 comes from the count alone.
    for (int64_t i = 0; i < kExMaxSegments + 1; ++i) many.push_back({i * 10, 0, 10});
    std::string bytes = Records(many);
    ExSegmentRecord out[kExMaxSegments];
    EXPECT_EQ(DownloadEx_ReadState(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<int64_t>(bytes.size()), 100000, out, kExMaxSegments),
              -1);
    // A cut last record is not read.
    bytes = Records({{0, 10, 100}}) + "abc";
    // 24 bytes plus 3 more: the whole record is read, the 3 trailing bytes are left out, and the
    // answer is 1.
    EXPECT_EQ(DownloadEx_ReadState(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<int64_t>(bytes.size()), 100, out, kExMaxSegments),
              1);
}
}  // namespace
