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
