/*
 * Tests CPtrList, a list of untyped pointers that ends in a sentinel End. Indexed reads outside
 * the list answer null, and InsertAt clamps its index and returns the new count. The tests also
 * cover insert and erase through iterators, and a destructor that frees only the nodes.
 */
#include "platform/containers/ptr_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
int g_items[10];
void* Item(int i) { return &g_items[i]; }

// Copies the elements from head to tail through the iterators, so that each expectation states the
// whole order.
std::vector<void*> Walk(const CPtrList& list) {
    std::vector<void*> out;
    for (CPtrList::iterator it = list.Begin(); it != list.End(); ++it) out.push_back(*it);
    return out;
}
}  // namespace

TEST(PtrList, EmptyListAnswersNull) {
    CPtrList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_TRUE(list.Begin() == list.End());
    // On an empty list these removals do nothing, and Begin is End, so this Erase must leave the
    // sentinel in place.
    list.RemoveFront();
    list.RemoveAt(0);
    list.Erase(list.Begin());
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(PtrList, InsertAtClampsToHeadAndTail) {
    CPtrList list;
    EXPECT_EQ(list.Add(Item(1)), 1);
    EXPECT_EQ(list.InsertAt(-5, Item(0)), 2);
    // Index 99 clamps to the tail, giving 0, 1, 3. Index 2 below then lands before Item(3).
    EXPECT_EQ(list.InsertAt(99, Item(3)), 3);
    EXPECT_EQ(list.InsertAt(2, Item(2)), 4);
    EXPECT_NE(list.PushFront(Item(9)), nullptr);
    EXPECT_EQ(Walk(list), (std::vector<void*>{Item(9), Item(0), Item(1), Item(2), Item(3)}));
    EXPECT_EQ(list.GetHead(), Item(9));
    EXPECT_EQ(list.GetAt(4), Item(3));
    EXPECT_EQ(list.GetAt(5), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(PtrList, IteratorsInsertAndEraseAtTheirNode) {
    CPtrList list;
    for (int i = 0; i < 5; ++i) list.PushBack(Item(i));
    CPtrList::iterator it = list.Begin();
    ++it;
    ++it;  // at Item(2)
    EXPECT_EQ(*it, Item(2));
    list.InsertBefore(it, Item(7));
    EXPECT_EQ(Walk(list), (std::vector<void*>{Item(0), Item(1), Item(7), Item(2), Item(3), Item(4)}));

    // Erasing removes the node the iterator was copied from.
    CPtrList::iterator third = list.Begin();
    // Three steps from Begin pass Item(0), Item(1) and Item(7).
    ++third;
    ++third;
    ++third;
    EXPECT_EQ(*third, Item(2));
    list.Erase(third);
    EXPECT_EQ(Walk(list), (std::vector<void*>{Item(0), Item(1), Item(7), Item(3), Item(4)}));

    list.Erase(list.End());  // the sentinel is never removed
    EXPECT_EQ(list.GetCount(), 5);
    // In 0, 1, 7, 3, 4, index 2 is Item(7); RemoveFront then drops Item(0).
    list.RemoveAt(2);
    list.RemoveFront();
    EXPECT_EQ(Walk(list), (std::vector<void*>{Item(1), Item(3), Item(4)}));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.Begin() == list.End());
}

TEST(PtrList, DestructorFreesNodesNotElements) {
    auto* list = new CPtrList;
    ASSERT_NE(list, nullptr);
    // A hundred nodes share only ten element addresses, because duplicates are kept as separate
    // nodes.
    for (int i = 0; i < 100; ++i) list->PushFront(Item(i % 10));
    delete list;  // the leak checker sees any node left behind
    // The elements can still be written after the list is gone, because the list never owned them.
    g_items[0] = 1;
    EXPECT_EQ(g_items[0], 1);
}
