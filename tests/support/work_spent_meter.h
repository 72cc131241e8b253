#pragma once
// Stands in for the page's deadline in the elements' metered work
// (SpriteServices::workSpent) while it lives: it counts the units of work
// told, answers "spent" once more than its allowance has been told, and
// from then on, as the page runtime does once the deadline has passed. No
// clock is read. One at a time; the services come back as they were.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "sprites/services/sprite_services.h"

namespace testsupport {

class WorkSpentMeter {
public:
    explicit WorkSpentMeter(uint64_t allowance = UINT64_MAX) : allowance(allowance) {
        saved_ = SpriteServices_Get();
        SpriteServices services = saved_;
        services.workSpent = [](size_t units) { return Current()->Tell(units); };
        Current() = this;
        SpriteServices_Set(&services);
    }
    ~WorkSpentMeter() {
        SpriteServices_Set(&saved_);
        Current() = nullptr;
    }
    WorkSpentMeter(const WorkSpentMeter&) = delete;
    WorkSpentMeter& operator=(const WorkSpentMeter&) = delete;

    // Starts counting again with a new allowance.
    void Reset(uint64_t newAllowance) {
        allowance = newAllowance;
        told = 0;
        toldWhenSpent = 0;
        toldAfterSpent = 0;
        looks = 0;
        spent = false;
    }

    uint64_t allowance;
    uint64_t told = 0;            // every unit told
    uint64_t toldWhenSpent = 0;   // told up to and with the first "spent" answer
    uint64_t toldAfterSpent = 0;  // told after it: work that went on regardless
    int64_t looks = 0;
    bool spent = false;
    // Called as the first "spent" is answered, from inside the work.
    std::function<void()> onSpent;

private:
    static WorkSpentMeter*& Current() {
        static WorkSpentMeter* current = nullptr;
        return current;
    }
    bool Tell(size_t units) {
        ++looks;
        told += units;
        if (spent) {
            toldAfterSpent += units;
            return true;
        }
        if (told <= allowance) return false;
        spent = true;
        toldWhenSpent = told;
        if (onSpent) onSpent();
        return true;
    }

    SpriteServices saved_{};
};

}  // namespace testsupport
