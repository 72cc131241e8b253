/*
 * Destroying a request owner frees the extra-headers text it owns.
 */
#include "network/pipe/base_cmd.h"

#include "platform/base/mem.h"

CBaseCmd::~CBaseCmd() {
    Mem_Free(m_extraText);
    m_extraText = nullptr;
}
