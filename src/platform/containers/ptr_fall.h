#pragma once
// A zeroed block with a backup copy made on demand (the gesture recogniser
// hands a page a copy of the touch set while it keeps the live one).
#include <cstdint>

#include "platform/base/base_class.h"

class CPtrFall : public BaseClass {
public:
    // A zeroed block of n bytes (a negative n counts as 0); no backup yet.
    explicit CPtrFall(int64_t n);
    ~CPtrFall() override;
    CPtrFall(const CPtrFall&) = delete;
    CPtrFall& operator=(const CPtrFall&) = delete;

    // Creates the backup on first use, copies the block into it, returns it;
    // null when out of memory.
    CPtrFall* Backup();

    uint8_t* GetBlock() const { return block_; }
    int64_t GetSize() const { return size_; }

private:
    uint8_t* block_;
    int64_t size_;
    CPtrFall* backup_ = nullptr;
};
