/*
 * Tests CHashTable across its key kinds and checks its growth numbers, its walk order, how values
 * reach a free callback, and the CHashKey helper. The walk order is compared both directly and
 * through CRC32 checksums of the joined keys, so any change in hashing or rebuilding shows up. The
 * helpers collect keys with FirstEntry and NextEntry in walk order. RecordFree appends every value
 * handed to the callback to g_freed, which the fixture clears before each test. Values are
 * addresses of g_values slots, so comparisons are by address.
 */
#include "platform/containers/hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/text/crc32.h"
#include "platform/text/str.h"

namespace {
// Word keys are the pointer value itself, so integers are cast into pointer form.
const void* Word(intptr_t w) { return reinterpret_cast<const void*>(w); }

std::vector<std::string> TextKeysInOrder(CHashTable& t) {
    std::vector<std::string> keys;
    CHashTable::Iteration it;
    CHashTable::FirstEntry(&it, &t);
    const void* key;
    while (CHashTable::NextEntry(&it, &key) || key) keys.emplace_back(static_cast<const char*>(key));
    return keys;
}

// Converts each walked key pointer back into the integer it was built from.
std::vector<intptr_t> WordKeysInOrder(CHashTable& t) {
    std::vector<intptr_t> keys;
    CHashTable::Iteration it;
    CHashTable::FirstEntry(&it, &t);
    const void* key;
    while (CHashTable::NextEntry(&it, &key)) keys.push_back(reinterpret_cast<intptr_t>(key));
    return keys;
}

std::vector<void*> g_freed;
// Returns 1 and records each value passed, so tests can check which values were freed and in what
// order.
int RecordFree(void* value) {
    g_freed.push_back(value);
    return 1;
}

class HashTableFree : public ::testing::Test {
protected:
    void SetUp() override { g_freed.clear(); }
};

int g_values[16];
// Each slot has a distinct, stable address that serves as a value.
void* Value(int i) { return &g_values[i]; }
}  // namespace

// Bucket counts, masks and down-shifts through two rebuilds.
TEST(HashTable, GrowsFourfoldAtThreeEntriesPerBucket) {
    // Expected table state after `entries` keys have been inserted.
    struct Step {
        int entries;
        int64_t buckets, mask, downShift, threshold;
    };
    // The table starts at 4 buckets with a threshold of 12, three entries per bucket. On reaching
    // the threshold it grows fourfold: the mask becomes buckets minus 1, the down-shift drops by
    // 2, and the threshold becomes 3 × buckets (16 buckets give 48).
    const Step steps[] = {
        {0, 4, 3, 28, 12},    {11, 4, 3, 28, 12},    {12, 16, 15, 26, 48},
        {47, 16, 15, 26, 48}, {48, 64, 63, 24, 192}, {192, 256, 255, 22, 768},
    };
    CHashTable t(CHashTable::kKeyWord, nullptr);
    int inserted = 0;
    for (const Step& s : steps) {
        while (inserted < s.entries) t.SetAt(Word(++inserted), Value(0));
        EXPECT_EQ(t.GetCount(), s.entries);
        EXPECT_EQ(t.GetBucketCount(), s.buckets) << s.entries;
        EXPECT_EQ(t.GetMask(), s.mask) << s.entries;
        EXPECT_EQ(t.GetDownShift(), s.downShift) << s.entries;
        EXPECT_EQ(t.GetRebuildThreshold(), s.threshold) << s.entries;
    }
    // Every key must still be found after both rebuilds.
    for (int i = 1; i <= inserted; ++i) EXPECT_EQ(t.Lookup(Word(i)), Value(0)) << i;
}

// The walk order is part of the saved-store format; these tables come from an
// independent model of the bucket and rebuild rules.
TEST(HashTable, IterationOrderOfTextKeys) {
    struct Case {
        std::vector<std::string> inserted, walked;
    };
    const Case cases[] = {
        // Buckets 2, 0, 3, 2, 2: bucket 0 first, bucket 2 newest first, bucket 3 last.
        {{"alpha", "beta", "gamma", "delta", "epsilon"},
         {"beta", "epsilon", "delta", "alpha", "gamma"}},
        // The twelfth key rebuilds the table: chains come out reversed
        // ("k1" before the later "k10").
        {{"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10", "k11"},
         {"k0", "k1", "k10", "k2", "k11", "k3", "k4", "k5", "k6", "k7", "k8", "k9"}},
        {{"\xC3\xA9", "e", "\xFF", "z"}, {"\xC3\xA9", "e", "z", "\xFF"}},
    };
    // Kinds 0 and 2 are expected to walk each case in exactly the same order.
    for (int kind : {0, 2}) {
        for (const Case& c : cases) {
            CHashTable t(kind, nullptr);
            for (const std::string& k : c.inserted) t.SetAt(k.c_str(), Value(1));
            EXPECT_EQ(TextKeysInOrder(t), c.walked) << "kind " << kind;
        }
    }
}

TEST(HashTable, IterationOrderOfWordKeys) {
    CHashTable t(CHashTable::kKeyWord, nullptr);
    // The twelfth insert triggers a rebuild to 16 buckets, after which 13 is walked ahead of 12.
    for (intptr_t k = 1; k <= 13; ++k) t.SetAt(Word(k), Value(1));
    EXPECT_EQ(WordKeysInOrder(t),
              (std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12}));

    // Address-like keys through three rebuilds.
    CHashTable addresses(CHashTable::kKeyWord, nullptr);
    // Keys are spaced 16 apart from 0x10000; each key becomes a pointer-sized word.
    for (intptr_t i = 0; i < 100; ++i) addresses.SetAt(Word(0x10000 + 16 * i), Value(1));
    std::vector<intptr_t> walked = WordKeysInOrder(addresses);
    ASSERT_EQ(walked.size(), 100u);
    EXPECT_EQ(std::vector<intptr_t>(walked.begin(), walked.begin() + 10),
              (std::vector<intptr_t>{65600, 67008, 66864, 66720, 66576, 66432, 66288, 66000,
                                     66144, 65712}));
    std::string joined;
    for (intptr_t k : walked) joined += (joined.empty() ? "" : ",") + std::to_string(k);
    // Checks the whole order of all 100 keys with one CRC32 of the comma-joined list; any
    // reordering changes the checksum.
    EXPECT_EQ(Crc32_Update(0, joined.data(), static_cast<int64_t>(joined.size())), 0x1fef213au);
}

// Bytes above 0x7F count as signed: visible once the mask reaches bit 8.
TEST(HashTable, HighBytesHashAsSignedInLargeTables) {
    CHashTable t(CHashTable::kKeyText, nullptr);
    // 800 keys pass the threshold of 768 for 256 buckets, so the table ends at 1024 buckets.
    for (int i = 0; i < 800; ++i) t.SetAt(("k" + std::to_string(i) + "\xC3\xA9").c_str(), Value(1));
    ASSERT_EQ(t.GetBucketCount(), 1024);
    std::vector<std::string> walked = TextKeysInOrder(t);
    ASSERT_EQ(walked.size(), 800u);
    EXPECT_EQ(walked[0], "k621\xC3\xA9");
    EXPECT_EQ(walked[1], "k229\xC3\xA9");
    std::string joined;
    for (const std::string& k : walked) joined += (joined.empty() ? "" : "\n") + k;
    EXPECT_EQ(Crc32_Update(0, joined.data(), static_cast<int64_t>(joined.size())), 0x6c8eabd9u);
}

TEST(HashTable, EveryKeyKindFindsItsKeys) {
    // Copying kinds keep their own key: changing the caller's buffer later
    // changes nothing.
    char text[] = "name";
    CHashTable copied(CHashTable::kKeyText, nullptr);
    // SetAtGetKey returns the key as stored; for a copying kind that is the table's own copy.
    const void* stored = copied.SetAtGetKey(text, Value(1));
    EXPECT_NE(stored, static_cast<const void*>(text));
    text[0] = 'g';
    EXPECT_EQ(copied.Lookup("name"), Value(1));
    EXPECT_EQ(copied.Lookup("game"), nullptr);
    // Looking up a null key returns null.
    EXPECT_EQ(copied.Lookup(nullptr), nullptr);

    const char* kept = "kept";
    CHashTable byRef(CHashTable::kKeyTextRef, nullptr);
    // A Ref kind stores the caller's pointer itself, yet lookup matches by content from a separate
    // buffer.
    EXPECT_EQ(byRef.SetAtGetKey(kept, Value(2)), static_cast<const void*>(kept));
    EXPECT_EQ(byRef.Lookup(std::string("kept").c_str()), Value(2));

    CHashTable wide(CHashTable::kKeyWText, nullptr);
    wide.SetAt(u"\u4E2D\u6587", Value(3));
    wide.SetAt(u"x", Value(4));
    EXPECT_EQ(wide.Lookup(u"\u4E2D\u6587"), Value(3));
    // Wide text compares exactly, so case matters.
    EXPECT_EQ(wide.Lookup(u"X"), nullptr);
    const char16_t* wideKey = u"wide";
    CHashTable wideRef(CHashTable::kKeyWTextRef, nullptr);
    EXPECT_EQ(wideRef.SetAtGetKey(wideKey, Value(5)), static_cast<const void*>(wideKey));
    EXPECT_EQ(wideRef.Lookup(std::u16string(u"wide").c_str()), Value(5));

    // Five-word keys compare word by word; equal sums share a bucket.
    const uint32_t a[5] = {1, 2, 3, 4, 5}, b[5] = {5, 4, 3, 2, 1};
    uint32_t c[5] = {1, 2, 3, 4, 5};
    // Kind 5 takes keys of five 32-bit words.
    CHashTable words(5, nullptr);
    words.SetAt(a, Value(6));
    words.SetAt(b, Value(7));
    EXPECT_EQ(words.GetCount(), 2);
    // c matches a by content even though it is a different array.
    EXPECT_EQ(words.Lookup(c), Value(6));
    c[4] = 6;
    EXPECT_EQ(words.Lookup(c), nullptr);
    EXPECT_EQ(words.RemoveKey(b), 1);
    EXPECT_EQ(words.Lookup(b), nullptr);

    CHashTable ints(CHashTable::kKeyWord, nullptr);
    ints.SetAt(Word(0), Value(8));  // the word 0 is a key like any other
    EXPECT_EQ(ints.Lookup(Word(0)), Value(8));
}

TEST_F(HashTableFree, ReplacingAValueHandsTheOldOneBack) {
    CHashTable withFree(CHashTable::kKeyText, RecordFree);
    EXPECT_EQ(withFree.SetAt("k", Value(1)), nullptr);
    // With a callback, replacing a value returns null and hands the old value to the callback.
    EXPECT_EQ(withFree.SetAt("k", Value(2)), nullptr);
    EXPECT_EQ(g_freed, std::vector<void*>{Value(1)});
    // The value a key already holds is not freed under it.
    EXPECT_EQ(withFree.SetAt("k", Value(2)), nullptr);
    EXPECT_EQ(g_freed.size(), 1u);
    EXPECT_EQ(withFree.Lookup("k"), Value(2));

    CHashTable noFree(CHashTable::kKeyText, nullptr);
    noFree.SetAt("k", Value(1));
    // Without a callback, SetAt returns the replaced value to the caller. Storing the same value
    // again returns null.
    EXPECT_EQ(noFree.SetAt("k", Value(2)), Value(1));
    EXPECT_EQ(noFree.SetAt("k", Value(2)), nullptr);
    // Both calls return the same stored key, and the count stays 1.
    EXPECT_EQ(noFree.SetAtGetKey("k", Value(3)), noFree.SetAtGetKey("k", Value(3)));
    EXPECT_EQ(noFree.Lookup("k"), Value(3));
    EXPECT_EQ(noFree.GetCount(), 1);
}

TEST_F(HashTableFree, AddIfAbsentLeavesPresentKeysAlone) {
    CHashTable t(CHashTable::kKeyText, RecordFree);
    // Returns 1 when the key is added and 0 when it exists; the rejected value is neither stored
    // nor freed.
    EXPECT_EQ(t.AddIfAbsent("a", Value(1)), 1);
    EXPECT_EQ(t.AddIfAbsent("a", Value(2)), 0);
    EXPECT_EQ(t.Lookup("a"), Value(1));
    EXPECT_TRUE(g_freed.empty());
}

TEST_F(HashTableFree, RemovalFreesValuesThroughTheCallback) {
    {
        CHashTable t(CHashTable::kKeyText, RecordFree);
        t.SetAt("a", Value(1));
        t.SetAt("b", Value(2));
        // A null value is stored, and the count includes it.
        t.SetAt("c", nullptr);
        // A missing key returns 0 and frees nothing.
        EXPECT_EQ(t.RemoveKey("missing"), 0);
        EXPECT_EQ(t.GetCount(), 3);
        EXPECT_TRUE(g_freed.empty());
        EXPECT_EQ(t.RemoveKey("a"), 1);
        EXPECT_EQ(g_freed, std::vector<void*>{Value(1)});
        EXPECT_EQ(t.RemoveKey("c"), 1);  // a null value is not handed on
        EXPECT_EQ(g_freed.size(), 1u);
    }
    // The destructor empties the table.
    EXPECT_EQ(g_freed, (std::vector<void*>{Value(1), Value(2)}));

    // Real blocks with the stock callback; the leak checker sees any miss.
    CHashTable blocks(CHashTable::kKeyText, Mem_FreeCallback);
    // Keys 0 to 39 pass the threshold of 12 but not 48, so the table has 16 buckets. The value
    // replaced under "3" goes to Mem_FreeCallback like the rest.
    for (int i = 0; i < 40; ++i) blocks.SetAt(std::to_string(i).c_str(), Str_Dup("value"));
    blocks.SetAt("3", Str_Dup("again"));
    blocks.RemoveAll();
    EXPECT_EQ(blocks.GetCount(), 0);
    EXPECT_EQ(blocks.GetBucketCount(), 16);  // emptied, not shrunk
    blocks.SetAt("after", Str_Dup("x"));
    EXPECT_STREQ(static_cast<const char*>(blocks.Lookup("after")), "x");
}

TEST(HashTable, TheEntryJustWalkedMayBeRemoved) {
    // Create returns a heap-allocated table, owned by the caller and deleted at the end.
    CHashTable* t = CHashTable::Create(CHashTable::kKeyWord, nullptr);
    ASSERT_NE(t, nullptr);
    for (intptr_t k = 1; k <= 30; ++k) t->SetAt(Word(k), Value(1));
    CHashTable::Iteration it;
    CHashTable::FirstEntry(&it, t);
    const void* key;
    int walked = 0;
    while (CHashTable::NextEntry(&it, &key)) {
        ++walked;
        // Odd keys are removed right after being walked; the walk must still reach all 30 entries.
        if (reinterpret_cast<intptr_t>(key) % 2) t->RemoveKey(key);
    }
    // At the end of the walk, NextEntry returns false with the key set to null.
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(walked, 30);
    EXPECT_EQ(t->GetCount(), 15);
    delete t;
}

TEST(HashKey, HashIsTheCrcOfTheText) {
    CHashKey key("abc");
    EXPECT_STREQ(key.text, "abc");
    // The hash is the CRC32 of the text with seed 0.
    EXPECT_EQ(key.hash, Crc32_Update(0, "abc", 3));
    EXPECT_EQ(CHashKey::Hash(nullptr), 0u);
    // A hash of 0 compares the text alone; a non-zero hash must also equal the stored hash.
    EXPECT_TRUE(key.Equals("abc", 0));
    EXPECT_TRUE(key.Equals("abc", key.hash));
    EXPECT_FALSE(key.Equals("abd", 0));
    EXPECT_FALSE(key.Equals("abc", 12345));  // a wrong hash never matches

    CHashKey given("abc", 77);
    // A given hash is kept as it is, not recomputed.
    EXPECT_EQ(given.hash, 77u);

    CHashKey copy(key);
    // Copying a key duplicates its text into new storage.
    EXPECT_NE(copy.text, key.text);
    EXPECT_TRUE(copy.Equals("abc", 0));
    copy.Set(copy.text, 0);  // setting a key from its own text keeps it
    EXPECT_STREQ(copy.text, "abc");
}

TEST(HashKey, NullEqualsOnlyNull) {
    CHashKey none(nullptr, 99);
    EXPECT_EQ(none.text, nullptr);
    // With null text, the hash is 0 whatever was passed.
    EXPECT_EQ(none.hash, 0u);
    // A null key equals only null, and null equals no text, not even "".
    EXPECT_TRUE(none.Equals(nullptr, 0));
    EXPECT_FALSE(CHashKey("").Equals(nullptr, 0));  // "" also hashes to 0
    EXPECT_FALSE(CHashKey("x").Equals(nullptr, 0));
    EXPECT_FALSE(none.Equals("", 0));
}
