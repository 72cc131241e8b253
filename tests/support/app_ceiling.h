#pragma once
// An application of the test's own under a ceiling of the test's, for the
// life of the object: the ledger's ceiling set and the named application
// current (what the engine makes is charged to it); the previous ceiling
// comes back and no application is current once it goes. With every
// allocation charged besides, the engine's default charge as it runs pages
// (AppLedger_ChargeAllocations) holds meanwhile, its hooks taken off after.
#include <cstdint>

#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"

namespace testsupport {

class AppCeiling {
public:
    AppCeiling(const char* name, uint64_t ceiling, bool everyAllocation = false)
        : everyAllocation_(everyAllocation) {
        if (everyAllocation_) AppLedger_ChargeAllocations();
        AppLedger_SetCeiling(ceiling);
        AppLedger_SetCurrent(name);
        app_ = AppLedger_Current();
    }
    ~AppCeiling() {
        AppLedger_SetCurrent(nullptr);
        AppLedger_SetCeiling(previous_);
        if (everyAllocation_) Mem_SetChargeHooks(MemChargeHooks{});
    }
    AppCeiling(const AppCeiling&) = delete;
    AppCeiling& operator=(const AppCeiling&) = delete;

    int32_t app() const { return app_; }

private:
    const uint64_t previous_ = AppLedger_Ceiling();
    const bool everyAllocation_;
    int32_t app_ = -1;
};

}  // namespace testsupport
