/*
 * Tests the prioritized hook lists: each handler is registered with a priority into one of several
 * process-wide lists, and a dispatch walks that list from the highest priority, calling handlers
 * until one answers nonzero. Every Handler logs its calls into the fixture's shared log, so the
 * tests compare the order of names. The fixture removes what it added in TearDown, so each test
 * starts with empty lists. Further tests cover which list each dispatch reaches, how a packed code
 * is split, removal during a walk, and posting from another thread while entries come and go.
 */
#include "platform/threads/hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/containers/touch_set.h"
#include "platform/threads/thread.h"

namespace {
struct Call {
    std::string who;
    int code;
    int64_t a, b;
};

// One handler's identity and answer; calls are recorded in order.
struct Handler {
    std::string name;
    int answer = 0;
    std::vector<Call>* log = nullptr;
    // When set, Record removes this entry through remove during the call, which tests removal in
    // the middle of a dispatch.
    HookEntry* removeOnCall = nullptr;
    void (*remove)(HookEntry*) = nullptr;
};

// Logs the call under the handler's name before any removal, then returns the handler's answer,
// where a nonzero answer ends the dispatch.
int Record(void* user, int code, int64_t a, int64_t b) {
    auto* h = static_cast<Handler*>(user);
    h->log->push_back({h->name, code, a, b});
    if (h->removeOnCall) h->remove(h->removeOnCall);
    return h->answer;
}

std::vector<std::string> Names(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.who);
    return out;
}

// The lists are process-wide: every test removes what it added.
class Hooks : public ::testing::Test {
protected:
    void TearDown() override {
        // Each entry is removed through its own list's remove function, stored beside it when it
        // was added.
        for (auto& [entry, remove] : added_) remove(entry);
    }
    HookEntry* Add(HookEntry* (*add)(int64_t, HookHandler, void*), void (*remove)(HookEntry*),
                   int64_t priority, Handler& h) {
        h.log = &calls_;
        HookEntry* e = add(priority, Record, &h);
        added_.push_back({e, remove});
        return e;
    }
    HookEntry* AddEvent(int64_t priority, Handler& h) {
        return Add(Hook_AddEvent, Hook_RemoveEvent, priority, h);
    }

    std::vector<Call> calls_;
    std::vector<std::pair<HookEntry*, void (*)(HookEntry*)>> added_;
};
}  // namespace

TEST_F(Hooks, DescendingPriorityStableAmongEquals) {
    // Equal priorities keep registration order, so "first 0" comes before "second 0".
    Handler first{"first 0"}, high{"1"}, second{"second 0"}, top{"5"}, low{"-3"};
    AddEvent(0, first);
    AddEvent(1, high);
    AddEvent(0, second);
    AddEvent(-3, low);
    AddEvent(5, top);
    EXPECT_EQ(Hook_DispatchEvent(13, 0, 0), 1);
    EXPECT_EQ(Names(calls_), (std::vector<std::string>{"5", "1", "first 0", "second 0", "-3"}));
}

TEST_F(Hooks, FirstNonZeroAnswerStopsTheDispatch) {
    Handler a{"a"}, b{"b", 7}, c{"c"};
    AddEvent(3, a);
    AddEvent(2, b);
    AddEvent(1, c);
    // b's nonzero answer stops the walk before c, yet the dispatch itself still answers 1.
    EXPECT_EQ(Hook_DispatchEvent(4, 1, 0), 1);
    EXPECT_EQ(Names(calls_), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Hooks, DispatchAnswersOneWithNoHandlers) {
    EXPECT_EQ(Hook_DispatchSystem(5, 0, 0), 1);
    EXPECT_EQ(Hook_DispatchObject(nullptr), 1);
    EXPECT_EQ(Hook_DispatchEvent(13, 0, 0), 1);
    EXPECT_EQ(Hook_PostPacked(262, 0), 1);
}

TEST_F(Hooks, EachListCarriesItsOwnEvents) {
    Handler key{"key"}, pointer{"pointer"}, touch{"touch"}, event{"event"};
    Add(Hook_AddKey, Hook_RemoveKey, 0, key);
    Add(Hook_AddSystem, Hook_RemoveSystem, 0, pointer);
    Add(Hook_AddObject, Hook_RemoveObject, 0, touch);
    AddEvent(0, event);
    TouchSet set{5, 0, 0};
    TouchSet* touchSet = &set;
    // The system dispatch reaches only the handler added with Hook_AddSystem, and the value 10 |
    // 20 << 16 arrives unchanged as a.
    Hook_DispatchSystem(7, 10 | 20 << 16, 0);
    // The object dispatch passes the set's address as a, 0 as b, and the fixed code checked below.
    Hook_DispatchObject(touchSet);
    // The event code in the low 16 bits, the first value in the high 16.
    Hook_PostPacked(262u | 3u << 16, 0x123456789);
    Hook_PostPacked(0xFFFF0105u, -1);
    // Four calls and none from the key handler: none of these dispatches reaches the key list.
    ASSERT_EQ(calls_.size(), 4u);
    EXPECT_EQ(calls_[0].who, "pointer");
    EXPECT_EQ(calls_[0].code, 7);
    EXPECT_EQ(calls_[0].a, 10 | 20 << 16);
    EXPECT_EQ(calls_[1].who, "touch");
    EXPECT_EQ(calls_[1].code, 18);
    EXPECT_EQ(calls_[1].a, reinterpret_cast<intptr_t>(touchSet));
    EXPECT_EQ(calls_[1].b, 0);
    EXPECT_EQ(calls_[2].who, "event");
    EXPECT_EQ(calls_[2].code, 262);
    EXPECT_EQ(calls_[2].a, 3);
    EXPECT_EQ(calls_[2].b, 0x123456789);
    EXPECT_EQ(calls_[3].code, 0x105);
    EXPECT_EQ(calls_[3].a, 0xFFFF);  // unsigned
}

TEST_F(Hooks, RemovingIgnoresStrangersAndStopsCalls) {
    Handler a{"a"}, b{"b"};
    HookEntry* ea = AddEvent(0, a);
    Add(Hook_AddSystem, Hook_RemoveSystem, 0, b);
    // Removing through the wrong list leaves the entry in place, as the dispatch below shows;
    // removing null is ignored.
    Hook_RemoveSystem(ea);  // belongs to the event list
    Hook_RemoveEvent(nullptr);
    Hook_DispatchEvent(1, 0, 0);
    EXPECT_EQ(Names(calls_), std::vector<std::string>{"a"});
    Hook_RemoveEvent(ea);
    // Dropped from the fixture's record, since the entry is already removed.
    added_.erase(added_.begin());
    Hook_DispatchEvent(1, 0, 0);
    EXPECT_EQ(calls_.size(), 1u);
}

// A handler may remove itself or a later entry while the list is walked; the
// removed one is never called again and nothing is read after it is freed.
TEST_F(Hooks, HandlersMayRemoveEntriesDuringDispatch) {
    Handler self{"self"}, killer{"killer"}, victim{"victim"}, last{"last"};
    HookEntry* es = AddEvent(4, self);
    HookEntry* ek = AddEvent(3, killer);
    HookEntry* ev = AddEvent(2, victim);
    AddEvent(1, last);
    // self removes itself and killer removes victim before victim is called; the walk must skip
    // victim and still reach last.
    self.removeOnCall = es;
    self.remove = Hook_RemoveEvent;
    killer.removeOnCall = ev;
    killer.remove = Hook_RemoveEvent;
    Hook_DispatchEvent(13, 0, 0);
    EXPECT_EQ(Names(calls_), (std::vector<std::string>{"self", "killer", "last"}));
    // On the next dispatch killer removes itself, so the dispatch after it calls only last.
    killer.removeOnCall = ek;  // now itself
    calls_.clear();
    Hook_DispatchEvent(13, 0, 0);
    Hook_DispatchEvent(13, 0, 0);
    EXPECT_EQ(Names(calls_), (std::vector<std::string>{"killer", "last", "last"}));
    // Already removed: the fixture's removal finds nothing and ignores them.
}

namespace {
std::atomic<int> g_posted{0};
// Counts only code 262, so any other event reaching the event list does not change the total.
int CountPost(void*, int code, int64_t, int64_t) {
    if (code == 262) ++g_posted;
    return 0;
}
int Ignore(void*, int, int64_t, int64_t) { return 0; }

void* PostMany(void*) {
    // Each post packs code 262 with a first value of 2 into the low and high 16 bits.
    for (int i = 0; i < 2000; ++i) Hook_PostPacked(262u | 2u << 16, i);
    return nullptr;
}
}  // namespace

// Network threads post while the main thread registers and removes.
TEST_F(Hooks, PostingFromAnotherThreadWhileTheListChanges) {
    g_posted = 0;
    HookEntry* counter = Hook_AddEvent(0, CountPost, nullptr);
    ThreadHandle poster = Thread_Create(PostMany, nullptr);
    ASSERT_NE(poster, 0u);
    // Ignore answers 0, so while an added entry is present it never stops a post from reaching the
    // counter.
    for (int i = 0; i < 2000; ++i) Hook_RemoveEvent(Hook_AddEvent(i % 3, Ignore, nullptr));
    Thread_Join(poster);
    Hook_RemoveEvent(counter);
    // All 2000 posts reached the counter, none lost or doubled while the list changed.
    EXPECT_EQ(g_posted.load(), 2000);
}
