#pragma once
// Holds an application a given number of bytes short of where the engine's
// charges are refused (its ceiling less the reserve left to its scripts,
// graphics/core/app_ledger.h), with a charge of its own given back when it
// goes: what is made meanwhile meets the ceiling at that room. An
// application already past that point is left as it is.
#include <cstdint>

#include "graphics/core/app_ledger.h"

namespace testsupport {

class AppRoom {
public:
    AppRoom(int32_t app, uint64_t room) : app_(app) {
        // What the application's script states charged ahead of their blocks
        // is no use yet: given back first, or it would be room besides.
        AppLedger_SettleAhead(app);
        const uint64_t limit = AppLedger_Ceiling() - kAppLedgerReserve;
        const uint64_t held = AppLedger_Bytes(app);
        filler_ = held + room < limit ? limit - held - room : 0;
        AppLedger_AddBytes(app_, static_cast<int64_t>(filler_));
    }
    ~AppRoom() { AppLedger_AddBytes(app_, -static_cast<int64_t>(filler_)); }
    AppRoom(const AppRoom&) = delete;
    AppRoom& operator=(const AppRoom&) = delete;

private:
    int32_t app_;
    uint64_t filler_ = 0;
};

}  // namespace testsupport
