/*
 * Owns a zeroed byte block and, from the first Backup call on, a second object of equal size that
 * receives copies of it.
 */
#include "platform/containers/ptr_fall.h"

CPtrFall::CPtrFall(int64_t n) : size_(n < 0 ? 0 : n) {
    block_ = static_cast<uint8_t*>(Mem_Calloc(1, static_cast<uint64_t>(size_)));
    if (!block_) size_ = 0;
}

CPtrFall::~CPtrFall() {
    Mem_Free(block_);
    delete backup_;
}

CPtrFall* CPtrFall::Backup() {
    if (!backup_) backup_ = new CPtrFall(size_);
    if (!backup_ || backup_->size_ != size_) return nullptr;
    Mem_Copy(backup_->block_, block_, static_cast<uint64_t>(size_));
    return backup_;
}
