/*
 * Tests TouchSet, which holds a kind and a fixed count of points, each an id with x and y.
 * SetPoint writes an index from 0 to count minus one and returns that point; other indexes and a
 * null set give null. Find searches ids from the last point backwards. Compare answers 0 only when
 * the kind, the count and every point of a match the point in b with the same id, and answers 1
 * otherwise.
 */
#include "platform/containers/touch_set.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/base/mem.h"

namespace {
struct P {
    int64_t id, x, y;
};

// Builds a set whose points take list order at indexes 0 upward; the MemPtr owns the result.
MemPtr<TouchSet> Make(int64_t kind, std::initializer_list<P> points) {
    MemPtr<TouchSet> set(TouchSet_Create(kind, static_cast<int64_t>(points.size())));
    int64_t i = 0;
    for (const P& p : points) TouchSet_SetPoint(set.get(), i++, p.id, p.x, p.y);
    return set;
}
}  // namespace

TEST(TouchSet, CreateSetAndFind) {
    MemPtr<TouchSet> set(TouchSet_Create(5, 3));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->kind, 5);
    EXPECT_EQ(set->reserved, 0);
    EXPECT_EQ(set->count, 3);
    // The returned pointer is the stored point inside the set's own array, not a copy.
    TouchPoint* p = TouchSet_SetPoint(set.get(), 1, 4, 100, 200);
    ASSERT_EQ(p, &set->Points()[1]);
    EXPECT_EQ(p->x, 100);
    EXPECT_EQ(p->y, 200);
    EXPECT_EQ(p->id, 4);
    EXPECT_EQ(TouchSet_SetPoint(set.get(), 3, 9, 1, 1), nullptr);  // index = count
    EXPECT_EQ(set->Points()[3].id, 0);                             // spare room untouched
    EXPECT_EQ(TouchSet_SetPoint(set.get(), -1, 9, 1, 1), nullptr);
    EXPECT_EQ(TouchSet_SetPoint(nullptr, 0, 9, 1, 1), nullptr);

    // Duplicate ids: the search runs from the last valid point backwards.
    TouchSet_SetPoint(set.get(), 0, 4, 1, 1);
    // The ids are now 4, 4 and 0, so the backward search stops at index 1, the later duplicate.
    EXPECT_EQ(TouchSet_Find(set.get(), 4), &set->Points()[1]);
    EXPECT_EQ(TouchSet_Find(set.get(), 0), &set->Points()[2]);  // zeroed point has id 0
    EXPECT_EQ(TouchSet_Find(set.get(), 8), nullptr);
    EXPECT_EQ(TouchSet_Find(nullptr, 4), nullptr);

    // A negative count and a count too large to allocate are refused, but a count of zero makes an
    // empty set.
    EXPECT_EQ(TouchSet_Create(0, -1), nullptr);
    MemPtr<TouchSet> none(TouchSet_Create(0, 0));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0);
    EXPECT_EQ(TouchSet_Create(0, INT64_MAX / 8), nullptr);
}

TEST(TouchSet, CompareMatchesByIdWithinTheTolerance) {
    MemPtr<TouchSet> a = Make(7, {{0, 100, 100}, {1, 200, 50}});
    struct Case {
        MemPtr<TouchSet> b;
        int64_t tolerance;
        int expected;
        const char* what;
    };
    // A match needs each coordinate difference strictly below the tolerance: 104 against 100 is 4,
    // which passes at 5, while 105 differs by exactly 5 and fails. Any tolerance below 1 is
    // treated as 1. The INT64_MIN case still fails even with the largest tolerance.
    Case cases[] = {
        {Make(7, {{0, 104, 96}, {1, 200, 50}}), 5, 0, "closer than the tolerance"},
        {Make(7, {{0, 105, 100}, {1, 200, 50}}), 5, 1, "difference equal to the tolerance"},
        {Make(7, {{0, 100, 95}, {1, 200, 50}}), 5, 1, "y equal to the tolerance"},
        {Make(7, {{1, 201, 50}, {0, 100, 101}}), 5, 0, "other order, matched by id"},
        {Make(7, {{0, 100, 100}, {1, 200, 50}}), 0, 0, "tolerance 0 acts as 1: identical"},
        {Make(7, {{0, 101, 100}, {1, 200, 50}}), 0, 1, "tolerance 0 acts as 1: one apart"},
        {Make(7, {{0, 100, 100}, {1, 200, 51}}), -4, 1, "negative tolerance acts as 1"},
        {Make(6, {{0, 100, 100}, {1, 200, 50}}), 5, 1, "other kind"},
        {Make(7, {{0, 100, 100}}), 5, 1, "other count"},
        {Make(7, {{0, 100, 100}, {2, 200, 50}}), 5, 1, "id missing in b"},
        {Make(7, {{0, INT64_MIN, 100}, {1, 200, 50}}), INT64_MAX, 1, "extreme coordinates"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TouchSet_Compare(a.get(), c.b.get(), c.tolerance), c.expected) << c.what;
    // Null on either side counts as a mismatch and returns 1.
    EXPECT_EQ(TouchSet_Compare(a.get(), a.get(), 1), 0);
    EXPECT_EQ(TouchSet_Compare(a.get(), nullptr, 1), 1);
    EXPECT_EQ(TouchSet_Compare(nullptr, a.get(), 1), 1);
}
