/*
 * Links nodes in a ring through a sentinel whose next is the head and whose previous is the tail,
 * so an empty list is the sentinel pointing at itself and no insertion or removal needs a null
 * check. Every insertion goes through LinkAfter and every removal through Unlink, which keep
 * count_ in step.
 */
#include "platform/containers/ptr_list.h"

CPtrList::iterator& CPtrList::iterator::operator++() {
    // Copies the node the next link names; a default iterator, with no next, stays unchanged.
    if (next) *this = *next;
    return *this;
}

bool CPtrList::iterator::operator==(const iterator& other) const {
    return element == other.element && next == other.next && previous == other.previous;
}

CPtrList::CPtrList() {
    sentinel_.next = &sentinel_;
    sentinel_.previous = &sentinel_;
}

CPtrList::~CPtrList() { RemoveAll(); }

CPtrList::iterator* CPtrList::LinkAfter(iterator* previous, void* element) {
    iterator* node = new iterator;
    if (!node) return nullptr;
    node->element = element;
    node->previous = previous;
    node->next = previous->next;
    previous->next->previous = node;
    previous->next = node;
    ++count_;
    return node;
}

void CPtrList::Unlink(iterator* node) {
    // The sentinel is never removed, so RemoveFront on an empty list does nothing.
    if (node == &sentinel_) return;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    --count_;
    delete node;
}

CPtrList::iterator* CPtrList::NodeAt(int64_t index) const {
    if (index < 0) return nullptr;
    iterator* node = sentinel_.next;
    for (int64_t i = 0; i < index && node != &sentinel_; ++i) node = node->next;
    return node == &sentinel_ ? nullptr : node;
}

CPtrList::iterator* CPtrList::PushBack(void* element) {
    return LinkAfter(sentinel_.previous, element);
}

CPtrList::iterator* CPtrList::PushFront(void* element) { return LinkAfter(&sentinel_, element); }

int64_t CPtrList::Add(void* element) {
    PushBack(element);
    return count_;
}

CPtrList::iterator* CPtrList::InsertBefore(const iterator& position, void* element) {
    // A default iterator, with no previous link, inserts at the tail.
    iterator* previous = position.previous ? position.previous : sentinel_.previous;
    return LinkAfter(previous, element);
}

int64_t CPtrList::InsertAt(int64_t index, void* element) {
    // Indexes 1..count-1 insert before the node now at that index, so index 2 of five nodes makes
    // the new element index 2.
    if (index < 1)
        PushFront(element);
    else if (index >= count_)
        PushBack(element);
    else
        LinkAfter(NodeAt(index)->previous, element);
    return count_;
}

void* CPtrList::GetAt(int64_t index) const {
    iterator* node = NodeAt(index);
    return node ? node->element : nullptr;
}

void CPtrList::Erase(const iterator& position) {
    if (!position.previous) return;
    // Removes the node after the copy's previous link, which is the node the copy came from while
    // it is still linked.
    Unlink(position.previous->next);
}

void CPtrList::RemoveFront() { Unlink(sentinel_.next); }

void CPtrList::RemoveAt(int64_t index) {
    iterator* node = NodeAt(index);
    if (node) Unlink(node);
}

void CPtrList::RemoveAll() {
    while (count_ > 0) RemoveFront();
}
