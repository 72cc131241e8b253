#include "script_api/binding/script_meter.h"

#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "platform/base/mem.h"
#include "script_api/binding/binding.h"

namespace {

// Memory is borrowed from the page's ceiling at least this much at a time:
// a parse that makes a million small nodes asks the ceiling a few hundred
// times, not a million.
constexpr uint64_t kBorrowStep = uint64_t{64} << 10;

bool Step(void* user, uint64_t units, int64_t bytes) {
    auto* m = static_cast<ScriptMeter*>(user);
    if (m->outOfTime || m->outOfMemory) return false;
    if (bytes > 0) {
        const auto more = static_cast<uint64_t>(bytes);
        if (m->used + more > m->charged) {
            const uint64_t need = m->used + more - m->charged;
            uint64_t borrow = need > kBorrowStep ? need : kBorrowStep;
            // Near the ceiling a whole step may not fit: what is needed is
            // asked alone before the work is refused.
            if (!ScriptCharge_Borrow(m->host, borrow)) {
                borrow = need;
                if (!ScriptCharge_Borrow(m->host, borrow)) {
                    m->outOfMemory = true;
                    return false;
                }
            }
            m->charged += borrow;
        }
        m->used += more;
    } else if (bytes < 0) {
        const auto less = static_cast<uint64_t>(-bytes);
        m->used -= less < m->used ? less : m->used;
    }
    const size_t step = units > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(units);
    if (LuaPort_WorkSpent(step)) {
        m->outOfTime = true;
        return false;
    }
    return true;
}

}  // namespace

void ScriptMeter_Init(ScriptMeter* meter, lua_State* L) {
    *meter = ScriptMeter{};
    meter->meter.step = Step;
    meter->meter.user = meter;
    meter->host = Binding_HostState(L);
    meter->outerPayer = Mem_SwapPayer(kMemNoPayer);
    meter->holdsPayer = true;
}

bool ScriptMeter_Stopped(const ScriptMeter* meter) {
    return meter->outOfTime || meter->outOfMemory;
}

void ScriptMeter_Finish(ScriptMeter* meter) {
    if (meter->charged) ScriptCharge_Return(meter->host, meter->charged);
    meter->charged = 0;
    meter->used = 0;
    if (meter->holdsPayer) Mem_SwapPayer(meter->outerPayer);
    meter->holdsPayer = false;
}

void ScriptMeter_RaiseIfStopped(lua_State* L, ScriptMeter* meter, const char* function,
                                const char* what) {
    ScriptMeter_Finish(meter);
    if (meter->outOfTime) LuaPort_CheckBudget(L);
    if (meter->outOfMemory)
        luaL_error(L, "%s: the %s does not fit in the page's memory", function, what);
}
