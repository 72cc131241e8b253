/*
 * Each setter clears both copies, makes one and converts it into the other; if either copy fails,
 * both are cleared again and 0 comes back.
 */
#include "engine/page/kt_string.h"

#include "platform/base/mem.h"
#include "platform/text/str.h"

CKTString::~CKTString() { Clear(); }

void CKTString::Clear() {
    m_utf8 = static_cast<char*>(Mem_Free(m_utf8));
    m_wide = static_cast<WChar*>(Mem_Free(m_wide));
}

int CKTString::Set(const char* utf8) {
    Clear();
    if (!utf8) return 1;
    m_utf8 = Str_Dup(utf8);
    m_wide = m_utf8 ? Str_Utf8ToWDup(m_utf8) : nullptr;
    if (m_utf8 && m_wide) return 1;
    Clear();
    return 0;
}

int CKTString::Set(const WChar* utf16) {
    Clear();
    if (!utf16) return 1;
    m_wide = WStr_Dup(utf16);
    m_utf8 = m_wide ? WStr_ToUtf8Dup(m_wide) : nullptr;
    if (m_utf8 && m_wide) return 1;
    Clear();
    return 0;
}

int CKTString::SetN(const char* utf8, int64_t count) {
    Clear();
    if (!utf8) return 1;
    // A negative count is taken as 0 and gives an empty text rather than a null one.
    if (count < 0) count = 0;
    // One byte more than count holds the terminator: a count of 3 allocates 4 bytes and copies 3,
    // so the source need not be terminated there.
    auto* copy = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(count) + 1));
    if (!copy) return 0;
    Mem_Copy(copy, utf8, static_cast<uint64_t>(count));
    copy[count] = 0;
    int done = Set(copy);
    Mem_Free(copy);
    return done;
}
