// An entry read into memory costs the bytes its data gives, never the size
// it claims: the buffer grows with the inflation, the meter hears of each
// growth before it is made, and a meter that refuses ends the read with
// everything it was told given back.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "support/vfs_root.h"

namespace {

// A meter that keeps count of the memory it is told of, refusing what would
// pass its limit (-1: none).
struct Counting {
    WorkMeter meter{};
    int64_t limit = -1;
    int64_t held = 0;
    int64_t most = 0;
    uint64_t units = 0;
};

bool Count(void* user, uint64_t units, int64_t bytes) {
    auto* c = static_cast<Counting*>(user);
    c->units += units;
    if (c->limit >= 0 && bytes > 0 && c->held + bytes > c->limit) return false;
    c->held += bytes;
    if (c->held > c->most) c->most = c->held;
    return true;
}

// Reads the named entry of the archive with the meter; its size, or 0.
int64_t Read(const std::u16string& archive, const std::u16string& name, Counting* counting,
             std::string* bytes) {
    counting->meter = WorkMeter{Count, counting};
    unsigned char* out = nullptr;
    const int64_t size =
        Zip_ExtractEntryToMemoryMetered(archive.c_str(), name.c_str(), &out, &counting->meter);
    if (bytes) bytes->assign(reinterpret_cast<const char*>(out), out ? static_cast<size_t>(size) : 0);
    Mem_Free(out);
    return size;
}

class ZipEntryMemory : public ::testing::Test {
protected:
    void SetUp() override {
        // A deflated entry of 600 KB of noise that claims 500 MB (a claim
        // the reader finds plausible: under a thousand times its stored
        // size), and a deflated text of 3 MB.
        ASSERT_EQ(testsupport::RunZipScript(root_, R"(
import random
random.seed(7)
noise = bytes(random.getrandbits(8) for _ in range(600 << 10))
claim = entry('claim.bin', noise, method=8)
class Claimed:
    def __len__(self):
        return 500 << 20
claim['data'] = Claimed()
text = b''.join(b'line %d of the text\n' % i for i in range(150000))
write('arc.zip', build([claim, entry('text.txt', text, method=8)]))
write('text.txt', text)
)"),
                  0);
    }
    testsupport::VfsRoot root_;
};

TEST_F(ZipEntryMemory, AClaimOfHundredsOfMegabytesCostsWhatTheDataGives) {
    Counting counting;
    EXPECT_EQ(Read(u"ORBITA:\\arc.zip", u"claim.bin", &counting, nullptr), 0);
    // The buffer doubled as the data came: never more than twice the data.
    EXPECT_GT(counting.most, 0);
    EXPECT_LE(counting.most, int64_t{2} * (600 << 10));
    EXPECT_EQ(counting.held, 0);
}

TEST_F(ZipEntryMemory, AWholeEntryEndsInABufferOfExactlyItsSize) {
    Counting counting;
    std::string bytes;
    const int64_t size = Read(u"ORBITA:\\arc.zip", u"text.txt", &counting, &bytes);
    EXPECT_EQ(bytes, root_.read("text.txt"));
    EXPECT_EQ(size, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(counting.held, size);
    EXPECT_EQ(counting.most, size);
    EXPECT_GE(counting.units, static_cast<uint64_t>(size));
}

TEST_F(ZipEntryMemory, AMeterThatRefusesEndsTheReadAndHearsItAllGivenBack) {
    Counting counting;
    counting.limit = 1 << 20;
    EXPECT_EQ(Read(u"ORBITA:\\arc.zip", u"text.txt", &counting, nullptr), 0);
    EXPECT_GT(counting.most, 0);
    EXPECT_LE(counting.most, counting.limit);
    EXPECT_EQ(counting.held, 0);
}

}  // namespace
