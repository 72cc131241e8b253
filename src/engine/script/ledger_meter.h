#pragma once
// The meter of long work on page input that the engine does for a page
// outside a script function's own meter (script_api's ScriptMeter): template
// data read while a page is built, the markup of a page being loaded, a task
// list a component reads. The memory the work takes is charged to the
// application acting when the meter is made (its kept pages make room first)
// for as long as the meter holds it, and the work looks at the frame's
// deadline whenever page time is counted (LuaPort_WorkSpent), so that it
// stops there inside the page's call; outside page code only the ceiling
// stops it. The caller hands Meter() to the work and, once what the work
// built is gone, lets the meter go (or Finish).
#include <cstdint>

#include "platform/base/work_meter.h"

class LedgerMeter {
public:
    LedgerMeter();
    ~LedgerMeter() { Finish(); }
    LedgerMeter(const LedgerMeter&) = delete;
    LedgerMeter& operator=(const LedgerMeter&) = delete;

    const WorkMeter* Meter() const { return &meter_; }
    // Gives back what the work was charged; again: nothing more.
    void Finish();
    // Whether the deadline or the ceiling stopped the work (then every later
    // step is refused too).
    bool OutOfTime() const { return outOfTime_; }
    bool OutOfMemory() const { return outOfMemory_; }
    bool Stopped() const { return outOfTime_ || outOfMemory_; }

private:
    static bool Step(void* user, uint64_t units, int64_t bytes);

    WorkMeter meter_;
    int32_t app_;
    uint64_t charged_ = 0;
    bool outOfTime_ = false;
    bool outOfMemory_ = false;
};
