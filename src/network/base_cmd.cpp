/*
 * CBaseCmd's destructor frees its extra text and clears the pointer.
 */
#include "network/base_cmd.h"

#include "platform/mem.h"

CBaseCmd::~CBaseCmd() {
    Mem_Free(m_extraText);
    m_extraText = nullptr;
}
