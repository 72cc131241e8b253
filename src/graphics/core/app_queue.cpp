#include "graphics/core/app_queue.h"

#include "platform/threads/lock.h"

AppQuota::AppQuota(int64_t perApp) : perApp_(perApp > 0 ? perApp : 1), lock_(Mutex_Create()) {}

AppQuota::~AppQuota() {
    Mem_Free(counts_);
    if (lock_) {
        Mutex_Destroy(lock_);
        Mem_Free(lock_);
    }
}

int64_t* AppQuota::Counter(int32_t app, bool grow) {
    const int64_t index = app < 0 ? 0 : int64_t{app} + 1;
    if (index < slots_) return &counts_[index];
    if (!grow) return nullptr;
    // Slots are small numbers handed out from 0 (app_ledger.cpp).
    int64_t slots = slots_ ? slots_ : 8;
    while (slots <= index) slots *= 2;
    // The counts are the keeper's own, whichever application asked first.
    auto* counts = static_cast<int64_t*>(
        Mem_ReallocUncharged(counts_, static_cast<uint64_t>(slots) * sizeof(int64_t)));
    if (!counts) return nullptr;
    for (int64_t i = slots_; i < slots; ++i) counts[i] = 0;
    counts_ = counts;
    slots_ = slots;
    return &counts_[index];
}

bool AppQuota::Take(int32_t app, uint64_t bytes) {
    CLock hold(lock_);
    int64_t* count = Counter(app, true);
    if (!count || *count >= perApp_) return false;
    if (!Charge(app, bytes)) return false;
    ++*count;
    return true;
}

bool AppQuota::Charge(int32_t app, uint64_t bytes) {
    if (app < 0 || bytes == 0) return true;
    // Work kept for a page is what its scripts asked for, and counts as
    // their memory does: up to the whole ceiling. The room a native charge
    // leaves below it is what lets a page at its ceiling go on, and going
    // on is setting its next timer.
    const uint64_t ceiling = AppLedger_Ceiling();
    uint64_t held = AppLedger_Bytes(app);
    if (held > ceiling || bytes > ceiling - held) {
        AppLedger_SettleAhead(app);
        held = AppLedger_Bytes(app);
    }
    if (held > ceiling || bytes > ceiling - held) return false;
    AppLedger_AddBytes(app, static_cast<int64_t>(bytes));
    return true;
}

void AppQuota::Give(int32_t app, uint64_t bytes) {
    CLock hold(lock_);
    if (int64_t* count = Counter(app, false)) {
        if (*count > 0) --*count;
    }
    AppLedger_Uncharge(app, bytes);
}

void AppQuota::Restore(int32_t app, uint64_t bytes) {
    CLock hold(lock_);
    if (int64_t* count = Counter(app, false)) ++*count;
    if (app >= 0 && bytes) AppLedger_AddBytes(app, static_cast<int64_t>(bytes));
}

int64_t AppQuota::Count(int32_t app) const {
    CLock hold(lock_);
    const int64_t index = app < 0 ? 0 : int64_t{app} + 1;
    return index < slots_ ? counts_[index] : 0;
}
