#include "platform/text/record_sort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Keyed {
    int key;
    int order;  // where the record stood before the sort
};

struct Counted {
    int64_t compares = 0;
};

int CompareKeyed(const void* a, const void* b, void* context) {
    if (context) ++static_cast<Counted*>(context)->compares;
    const int x = static_cast<const Keyed*>(a)->key, y = static_cast<const Keyed*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::vector<Keyed> Numbered(const std::vector<int>& keys) {
    std::vector<Keyed> records;
    for (size_t i = 0; i < keys.size(); ++i) records.push_back({keys[i], static_cast<int>(i)});
    return records;
}

bool SameRecords(const std::vector<Keyed>& a, const std::vector<Keyed>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].order != b[i].order) return false;
    return true;
}

// Orders a page could make: sorted, reversed, all equal, few distinct keys
// (many ties), random, and the organ pipe.
std::vector<std::vector<int>> Orders(int n) {
    std::mt19937 random(7);
    std::vector<int> sorted, reversed, equal, few, any, pipe;
    for (int i = 0; i < n; ++i) {
        sorted.push_back(i);
        reversed.push_back(n - i);
        equal.push_back(5);
        few.push_back(static_cast<int>(random() % 4));
        any.push_back(static_cast<int>(random() % 100000));
        pipe.push_back(i < n / 2 ? i : n - i);
    }
    return {sorted, reversed, equal, few, any, pipe};
}

}  // namespace

// The order is binary insertion's, ties reversed included, for every size
// around the merge widths.
TEST(RecordSort, OrdersAsBinaryInsertion) {
    for (int n : {0, 1, 2, 3, 5, 8, 13, 16, 17, 100, 1000, 1025}) {
        for (const std::vector<int>& keys : Orders(n)) {
            std::vector<Keyed> merged = Numbered(keys), inserted = Numbered(keys);
            ASSERT_TRUE(Sort_Records(merged.data(), n, sizeof(Keyed), CompareKeyed, nullptr,
                                     nullptr, 0));
            Sort_Insertion(inserted.data(), n, sizeof(Keyed), CompareKeyed, nullptr);
            EXPECT_TRUE(SameRecords(merged, inserted)) << n;
        }
    }
}

// Whatever the order, n log n comparisons: 40,000 records take at most
// 40,000 * 16. Binary insertion compares as few times, but moves up to n
// records per insertion: the bytes moved, which the meter is told of with
// the comparisons, stay n log n too (every pass of a merge moves each
// record once).
TEST(RecordSort, TakesNLogNComparisonsWhateverTheOrder) {
    const int n = 40000;
    const auto bound = static_cast<int64_t>(n * std::ceil(std::log2(n)));
    WorkMeter meter{[](void* user, uint64_t units, int64_t) {
                        *static_cast<uint64_t*>(user) += units;
                        return true;
                    },
                    nullptr};
    for (const std::vector<int>& keys : Orders(n)) {
        std::vector<Keyed> records = Numbered(keys);
        Counted counted;
        uint64_t units = 0;
        meter.user = &units;
        ASSERT_TRUE(Sort_Records(records.data(), n, sizeof(Keyed), CompareKeyed, &counted,
                                 &meter, 1));
        EXPECT_LE(counted.compares, bound);
        EXPECT_GE(units, static_cast<uint64_t>(counted.compares));
        EXPECT_LE(units, static_cast<uint64_t>(bound) * (1 + 2 * sizeof(Keyed)));
        for (int i = 1; i < n; ++i) ASSERT_LE(records[i - 1].key, records[i].key);
    }
}

// The meter hears of the work as it goes, and a meter that answers false
// stops the sort at once with every record still there.
TEST(RecordSort, AMeterSeesTheWorkAndCanStopIt) {
    struct Seen {
        uint64_t units = 0;
        int calls = 0;
        int stopAt = 0;  // the call that answers false (0: none)
    };
    WorkMeter meter{[](void* user, uint64_t units, int64_t) {
                        auto* seen = static_cast<Seen*>(user);
                        seen->units += units;
                        return ++seen->calls != seen->stopAt;
                    },
                    nullptr};
    const int n = 4096;
    std::vector<int> keys = Orders(n)[4];
    {
        Seen seen;
        meter.user = &seen;
        std::vector<Keyed> records = Numbered(keys);
        Counted counted;
        ASSERT_TRUE(Sort_Records(records.data(), n, sizeof(Keyed), CompareKeyed, &counted,
                                 &meter, 10));
        // Every comparison at 10 units, and the bytes moved on top.
        EXPECT_GE(seen.units, static_cast<uint64_t>(counted.compares) * 10);
        EXPECT_GE(seen.calls, counted.compares / 256);
    }
    // Stopped while the records are merged into the scratch copy, and while
    // they are merged back.
    for (int stopAt : {12, 22}) {
        Seen seen;
        seen.stopAt = stopAt;
        meter.user = &seen;
        std::vector<Keyed> records = Numbered(keys);
        Counted counted;
        EXPECT_FALSE(Sort_Records(records.data(), n, sizeof(Keyed), CompareKeyed, &counted,
                                  &meter, 10));
        EXPECT_EQ(seen.calls, stopAt);
        EXPECT_LE(counted.compares, stopAt * 256);
        // The same records, each once.
        std::vector<int> count(n, 0);
        for (const Keyed& r : records) ++count[r.order];
        for (int c : count) ASSERT_EQ(c, 1) << stopAt;
    }
}
