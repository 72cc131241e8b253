#pragma once
// XCritSec: the recursive lock object of the download task managers. The
// owning thread may lock it again; every Lock is paired with an Unlock.
#include "platform/base/base_class.h"

struct Mutex;

class XCritSec : public BaseClass {
public:
    XCritSec();
    ~XCritSec() override;
    XCritSec(const XCritSec&) = delete;
    XCritSec& operator=(const XCritSec&) = delete;

    void Lock();
    void Unlock();

private:
    Mutex* m_mutex;
};

// Holds an XCritSec for a scope; null is nothing to hold.
class XCritSecHold {
public:
    explicit XCritSecHold(XCritSec* lock) : m_lock(lock) {
        if (m_lock) m_lock->Lock();
    }
    ~XCritSecHold() {
        if (m_lock) m_lock->Unlock();
    }
    XCritSecHold(const XCritSecHold&) = delete;
    XCritSecHold& operator=(const XCritSecHold&) = delete;

private:
    XCritSec* m_lock;
};
