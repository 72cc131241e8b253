/*
 * Wraps a platform mutex made at construction and destroyed and freed at destruction; Lock and
 * Unlock forward to it.
 */
#include "network/http/xcrit_sec.h"

#include "platform/base/mem.h"
#include "platform/threads/lock.h"

XCritSec::XCritSec() : m_mutex(Mutex_Create()) {}

XCritSec::~XCritSec() {
    if (!m_mutex) return;
    Mutex_Destroy(m_mutex);
    Mem_Free(m_mutex);
}

void XCritSec::Lock() { Mutex_Lock(m_mutex); }

void XCritSec::Unlock() { Mutex_Unlock(m_mutex); }
