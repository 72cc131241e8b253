#include "graphics/core/app_ledger.h"

#include "graphics/core/app_maker.h"

#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {

struct Application {
    char* name = nullptr;  // owned; null: the unnamed application
    uint64_t bytes = 0;
    int64_t elements = 0;
    int64_t holders = 0;
};

// Slot 0 is the unnamed application; a slot whose application holds nothing
// and is not current is taken again by the next new name, so names that a
// page invents one after another do not pile up. The table lives as long as
// the process.
Application g_unnamed;
Application* g_slots = &g_unnamed;
int32_t g_count = 1;

// One more slot, or -1 when out of memory.
int32_t Grow() {
    void* grown = Mem_Alloc(sizeof(Application) * static_cast<uint64_t>(g_count + 1));
    if (!grown) return -1;
    auto* slots = static_cast<Application*>(grown);
    for (int32_t i = 0; i < g_count; ++i) slots[i] = g_slots[i];
    slots[g_count] = Application();
    if (g_slots != &g_unnamed) Mem_Free(g_slots);
    g_slots = slots;
    return g_count++;
}

int32_t g_current = 0;
int64_t g_released = 0;
AppReleaseFn g_release = nullptr;
bool g_releasing = false;

Application* At(int32_t app) {
    return app >= 0 && app < g_count ? &g_slots[app] : nullptr;
}

bool Idle(const Application& a) { return a.bytes == 0 && a.elements == 0 && a.holders == 0; }

}  // namespace

void AppLedger_SetCurrent(const char* name) {
    if (!name || !*name) {
        g_current = 0;
        return;
    }
    int32_t free = -1;
    for (int32_t i = 1; i < g_count; ++i) {
        if (g_slots[i].name && Str_ICmp(g_slots[i].name, name) == 0) {
            g_current = i;
            return;
        }
        if (free < 0 && Idle(g_slots[i]) && i != g_current) free = i;
    }
    char* copy = Str_Dup(name);
    if (free < 0) free = Grow();
    if (!copy || free < 0) {
        Mem_Free(copy);
        g_current = 0;
        return;
    }
    Mem_Free(g_slots[free].name);
    g_slots[free] = Application();
    g_slots[free].name = copy;
    g_current = free;
}

int32_t AppLedger_Current() { return g_current; }

namespace {
int32_t g_maker = kAppNoMaker;
}  // namespace

int32_t AppLedger_Maker() { return At(g_maker) ? g_maker : g_current; }

int32_t AppLedger_SetMaker(int32_t app) {
    const int32_t before = g_maker;
    g_maker = app;
    return before;
}

void AppLedger_AddHolder(int32_t app, int64_t delta) {
    if (Application* a = At(app)) a->holders += delta;
}

void AppLedger_AddBytes(int32_t app, int64_t delta) {
    Application* a = At(app);
    if (!a) return;
    if (delta < 0 && static_cast<uint64_t>(-delta) > a->bytes)
        a->bytes = 0;
    else
        a->bytes += static_cast<uint64_t>(delta);
}

uint64_t AppLedger_Bytes(int32_t app) {
    const Application* a = At(app);
    return a ? a->bytes : 0;
}

void AppLedger_AddElements(int32_t app, int64_t delta) {
    if (app == kAppReleased) {
        g_released += delta;
    } else if (Application* a = At(app)) {
        a->elements += delta;
    }
}

int64_t AppLedger_Elements(int32_t app) {
    if (app == kAppReleased) return g_released;
    const Application* a = At(app);
    return a ? a->elements : 0;
}

void AppLedger_SetReleaser(AppReleaseFn release) { g_release = release; }

bool AppLedger_ReleaseKept(int32_t app) {
    if (!g_release || g_releasing || !At(app)) return false;
    g_releasing = true;
    bool released = g_release(app);
    g_releasing = false;
    return released;
}
