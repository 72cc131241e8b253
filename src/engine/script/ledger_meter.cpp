/*
 * Meters a page's long native work against the application acting when the meter is made. Each
 * step charges growth, gives back shrinkage and checks the frame's deadline; Finish returns
 * whatever is still charged.
 */
#include "engine/script/ledger_meter.h"

#include "engine/script/lua_port.h"
#include "graphics/core/app_ledger.h"

LedgerMeter::LedgerMeter() : meter_{Step, this}, app_(AppLedger_Acting()) {}

void LedgerMeter::Finish() {
    AppLedger_Uncharge(app_, charged_);
    charged_ = 0;
}

bool LedgerMeter::Step(void* user, uint64_t units, int64_t bytes) {
    auto* m = static_cast<LedgerMeter*>(user);
    if (m->Stopped()) return false;
    if (bytes > 0) {
        const auto more = static_cast<uint64_t>(bytes);
        // Each refused charge releases the application's kept pages and tries again; with nothing
        // left to release, the step stops as out of memory.
        while (!AppLedger_Charge(m->app_, more)) {
            if (!AppLedger_ReleaseKept(m->app_)) {
                m->outOfMemory_ = true;
                return false;
            }
        }
        m->charged_ += more;
    } else if (bytes < 0) {
        const auto less = static_cast<uint64_t>(-bytes);
        // Gives back at most what this meter charged, so charged_ never wraps below zero.
        const uint64_t back = less < m->charged_ ? less : m->charged_;
        AppLedger_Uncharge(m->app_, back);
        m->charged_ -= back;
    }
    if (LuaPort_WorkSpent(units > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(units))) {
        m->outOfTime_ = true;
        return false;
    }
    return true;
}
