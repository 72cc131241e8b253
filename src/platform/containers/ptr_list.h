#pragma once
// Doubly linked list of pointers around a sentinel node. The list never frees
// its elements. Iterators are value copies of a node: advancing takes the
// node the copy's next link names, and Erase removes the node the copy came
// from, so an iterator stays usable only while that node is in the list.
#include <cstdint>

#include "platform/base/base_class.h"

class CPtrList : public BaseClass {
public:
    class iterator : public BaseClass {
    public:
        iterator() = default;
        iterator(const iterator&) = default;
        iterator& operator=(const iterator&) = default;

        void* operator*() const { return element; }
        iterator& operator++();
        // Equal when element, next and previous links are equal.
        bool operator==(const iterator& other) const;
        bool operator!=(const iterator& other) const { return !(*this == other); }

        void* element = nullptr;
        iterator* next = nullptr;
        iterator* previous = nullptr;
    };

    CPtrList();
    ~CPtrList() override;
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;

    // The new node, or null when out of memory.
    iterator* PushBack(void* element);
    iterator* PushFront(void* element);
    // PushBack; answers the count.
    int64_t Add(void* element);
    // New node between the iterator's previous node and its node.
    iterator* InsertBefore(const iterator& position, void* element);
    // Head when index < 1, tail when index >= count; answers the count.
    int64_t InsertAt(int64_t index, void* element);

    iterator Begin() const { return *sentinel_.next; }
    iterator End() const { return sentinel_; }
    // Null on an empty list.
    void* GetHead() const { return sentinel_.next->element; }
    // Null when there is no node at index.
    void* GetAt(int64_t index) const;

    void Erase(const iterator& position);
    void RemoveFront();
    void RemoveAt(int64_t index);
    void RemoveAll();
    int64_t GetCount() const { return count_; }

private:
    iterator* LinkAfter(iterator* previous, void* element);
    void Unlink(iterator* node);
    iterator* NodeAt(int64_t index) const;

    iterator sentinel_;
    int64_t count_ = 0;
};
