// Method tables: the static row lists that components answer their
// GetIDsOfNames, GetParamTypes and Invoke callbacks from.
#include "platform/component/component.h"

namespace {
// rowCount includes the null row, so with two methods and rowCount 3, ids 0 to 2 pass; callers
// then also require that row's callback to be set.
bool RowExists(const ComponentMethod* table, int64_t rowCount, int64_t id) {
    return table && id >= 0 && id < rowCount;
}
}  // namespace

int MethodTable_GetIDsOfNames(const ComponentMethod* table, int64_t rowCount, void*,
                              const WChar* names, int64_t nameCount, int64_t* ids) {
    if (!ids || !table || !names) return 0;
    int found = 0;
    const WChar* name = names;
    // The names lie end to end, each NUL-terminated: for "ab" and "cd" the second starts three
    // characters in. An unknown name leaves its ids slot unwritten, and the answer is 1 when any
    // name is found.
    for (int64_t k = 0; k < nameCount; ++k) {
        // The scan stops at the null row even when rowCount is larger.
        for (int64_t row = 0; row < rowCount && table[row].name; ++row) {
            if (WStr_Cmp(table[row].name, name) == 0) {
                ids[k] = row;
                found = 1;
                break;
            }
        }
        name += WStr_Len(name) + 1;
    }
    return found;
}

int MethodTable_Invoke(const ComponentMethod* table, int64_t rowCount, void* handle,
                       int64_t methodId, _tagDISPPARAMS* params, _tagVARIANT* result) {
    if (!RowExists(table, rowCount, methodId) || !table[methodId].invoke) return 0;
    return table[methodId].invoke(handle, params, result);
}

int MethodTable_GetParamTypes(const ComponentMethod* table, int64_t rowCount, void* handle,
                              int64_t methodId, _tagDISPPARAMS** types,
                              _tagDISPPARAMS** directions, _tagVARIANT* result) {
    if (!RowExists(table, rowCount, methodId) || !table[methodId].types) return 0;
    return table[methodId].types(handle, types, directions, result);
}
