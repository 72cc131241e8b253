/*
 * Builds, once from a caller's table of rows, the parameter-type and direction lists that Get
 * hands out per method id. All the lists point into one zeroed array of variants that the table
 * owns and frees along with the list array.
 */
#include "network/download/method_signatures.h"

#include "platform/base/mem.h"

CSignatureTable::CSignatureTable(const MethodSignature* rows, int count)
    : m_count(count),
      m_values(static_cast<_tagVARIANT*>(
          Mem_Calloc(static_cast<uint64_t>(count) * 2 * kSignatureMaxParams, sizeof(_tagVARIANT)))),
      m_lists(static_cast<_tagDISPPARAMS*>(
          Mem_Calloc(static_cast<uint64_t>(count) * 2, sizeof(_tagDISPPARAMS)))) {
    // If either allocation fails, the table has no methods, so every Get returns 0.
    if (!m_values || !m_lists) {
        m_count = 0;
        return;
    }
    for (int m = 0; m < count; ++m) {
        _tagVARIANT* types = m_values + m * kSignatureMaxParams;
        // Types fill the first count*kSignatureMaxParams variants and directions the rest. With
        // count 3, method 1's types start at 16 and its directions at (3+1)*16 = 64.
        _tagVARIANT* directions = m_values + (count + m) * kSignatureMaxParams;
        int n = 0;
        // At most kSignatureMaxParams letters are taken, so a longer type text is cut; n is the
        // count that both lists report.
        for (const char* t = rows[m].types; *t && n < kSignatureMaxParams; ++t, ++n) {
            Variant_Clear(&types[n]);
            types[n].type = *t - '0';
            Variant_SetLong(&directions[n], rows[m].directions[n] == 'i' ? 1 : 0);
        }
        m_lists[m] = {n, types};
        m_lists[count + m] = {n, directions};
    }
}

CSignatureTable::~CSignatureTable() {
    Mem_Free(m_values);
    Mem_Free(m_lists);
}

int CSignatureTable::Get(int64_t id, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
                         _tagVARIANT* result) const {
    // With count 3, id 1 gives the types m_lists[1] and the directions m_lists[4].
    if (id < 0 || id >= m_count) return 0;
    if (types) *types = &m_lists[id];
    if (directions) *directions = &m_lists[m_count + id];
    if (result) Variant_SetLong(result, 1);
    return 1;
}
