#include "sprites/act/sprite_act_ctrl.h"

#include "platform/base/mem.h"
#include "platform/containers/int_hash.h"
#include "platform/time/clock.h"
#include "sprites/act/sprite_act.h"

namespace {

constexpr uint64_t kBuckets = 7;

uint64_t KeyOf(const void* p) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

struct Collect {
    CSpriteAct** list;
    int64_t count;
};

void CollectVisit(uint64_t, void* value, void* user) {
    auto* c = static_cast<Collect*>(user);
    c->list[c->count++] = static_cast<CSpriteAct*>(value);
}

void SweepVisit(uint64_t key, void* value, void* user) {
    auto* act = static_cast<CSpriteAct*>(value);
    if (act->GetStatus() != kActEnded) return;
    IntHash_Set(static_cast<IntHash*>(user), key, nullptr);
    delete act;
}

void DeleteVisit(uint64_t, void* value, void*) {
    delete static_cast<CSpriteAct*>(value);
}

}  // namespace

CSpriteActCtrl::CSpriteActCtrl(CBaseSprite* page) : m_page(page), m_acts(IntHash_Create(kBuckets)) {}

CSpriteActCtrl::~CSpriteActCtrl() {
    if (!m_acts) return;
    IntHash_ForEach(m_acts, DeleteVisit, nullptr);
    IntHash_Free(m_acts);
}

int CSpriteActCtrl::Add(CSpriteAct* act) {
    if (!act) return 0;
    if (Find(act) == act) return 1;
    if (m_acts) IntHash_Set(m_acts, KeyOf(act), act);
    if (Find(act) != act) {
        delete act;
        return 0;
    }
    return 1;
}

CSpriteAct* CSpriteActCtrl::Find(const void* handle) const {
    if (!m_acts || !handle) return nullptr;
    return static_cast<CSpriteAct*>(IntHash_Lookup(m_acts, KeyOf(handle)));
}

int64_t CSpriteActCtrl::Count() const {
    return m_acts ? static_cast<int64_t>(m_acts->entryCount) : 0;
}

CSpriteAct** CSpriteActCtrl::Snapshot(int64_t* count) const {
    *count = 0;
    const int64_t n = Count();
    if (n <= 0) return nullptr;
    auto* list = static_cast<CSpriteAct**>(Mem_Calloc(static_cast<uint64_t>(n), sizeof(CSpriteAct*)));
    if (!list) return nullptr;
    Collect c{list, 0};
    IntHash_ForEach(m_acts, CollectVisit, &c);
    *count = c.count;
    return list;
}

void CSpriteActCtrl::Tick(uint32_t now) {
    if (!m_acts || m_busy) return;
    // Every element of the page that looked the controller up ticks it;
    // the animations step once per clock value.
    if (m_ticked && now == m_lastTick) return;
    m_ticked = true;
    m_lastTick = now;
    // Callbacks may create animations while the others step: the ones of
    // this moment step now, the new ones from the next tick. Nothing leaves
    // the table before the sweep below, so every listed animation is alive.
    ForEachListed([](CSpriteAct* act, uint32_t t, int64_t) { act->Step(t); }, now, 0);
    IntHash_ForEach(m_acts, SweepVisit, m_acts);
}

void CSpriteActCtrl::PauseAll() {
    ForEachListed([](CSpriteAct* act, uint32_t, int64_t) { act->Pause(); }, 0, 0);
}

void CSpriteActCtrl::ResumeAll() {
    ForEachListed([](CSpriteAct* act, uint32_t, int64_t) { act->Resume(); }, 0, 0);
}

void CSpriteActCtrl::EndAll(int64_t flag) {
    ForEachListed([](CSpriteAct* act, uint32_t, int64_t f) { act->End(f); }, 0, flag);
}

void CSpriteActCtrl::ForEachListed(void (*visit)(CSpriteAct*, uint32_t, int64_t), uint32_t now,
                                   int64_t flag) {
    // While the list is walked no tick may sweep (destroy) what it holds.
    ++m_busy;
    int64_t count = 0;
    CSpriteAct** list = Snapshot(&count);
    for (int64_t i = 0; i < count; ++i) visit(list[i], now, flag);
    Mem_Free(list);
    --m_busy;
}

void SpriteActCtrl_Tick(CSpriteActCtrl* controller, uint32_t now) {
    if (controller) controller->Tick(now);
}

void SpriteActCtrl_Destroy(CSpriteActCtrl* controller) {
    delete controller;
}
