/*
 * Fills and reads the 24-byte typed values and manages argument lists. Setters zero a value, then
 * write its type and payload. Getters check the type at a position and answer 0 or null on a
 * mismatch. The allocate, free and deep-copy functions own the value blocks. Component_FreeParams
 * frees the payloads of the text and byte types, so such values in a list it frees must point at
 * Mem_Alloc memory; Params_DeepCopy builds a list like that, which can outlive the caller's.
 */
#include "platform/component/variant.h"

#include "platform/base/mem.h"
#include "platform/text/str.h"

void Variant_Clear(_tagVARIANT* v) {
    // Zeroes all 24 bytes, type included. A cleared value then reads as kVarEmpty, and the union
    // carries nothing over from a wider earlier payload.
    if (v) Mem_Set(v, 0, sizeof *v);
}

void Variant_SetLong(_tagVARIANT* v, int64_t value) {
    if (!v) return;
    Variant_Clear(v);
    v->type = kVarLong;
    v->llVal = value;
}

void Variant_SetInt(_tagVARIANT* v, int32_t value) {
    if (!v) return;
    Variant_Clear(v);
    v->type = kVarInt;
    v->intVal = value;
}

void Variant_SetDouble(_tagVARIANT* v, double value) {
    if (!v) return;
    Variant_Clear(v);
    v->type = kVarDouble;
    v->dblVal = value;
}

void Variant_SetBytes(_tagVARIANT* v, void* bytes, int64_t length) {
    if (!v) return;
    Variant_Clear(v);
    v->type = kVarBytes;
    v->byref = bytes;
    v->length = length;
}

void Variant_SetWStr(_tagVARIANT* v, const WChar* text) {
    if (!v) return;
    Variant_Clear(v);
    v->type = kVarWStr;
    v->wszVal = const_cast<WChar*>(text);
}

void Variant_SetObject(_tagVARIANT* v, void* object) {
    if (!v) return;
    Variant_Clear(v);
    v->type = kVarObject;
    v->byref = object;
}

void Variant_SetPlainNumber(_tagVARIANT* v, int64_t number) {
    if (!v) return;
    // Goes through Variant_SetObject so the value is type 6, then the length field marks it as a
    // plain number. The number is stored as pointer bits, so 42 lands in byref as address 42.
    Variant_SetObject(v, reinterpret_cast<void*>(static_cast<intptr_t>(number)));
    v->length = kObjectPlainNumber;
}

void Variant_SetUtf8(_tagVARIANT* v, const char* text) {
    if (!v) return;
    Variant_Clear(v);
    v->type = kVarUtf8;
    v->szVal = const_cast<char*>(text);
}

void Variant_SetPair(_tagVARIANT* v, int64_t first, int64_t second) {
    if (!v) return;
    Variant_Clear(v);
    v->type = kVarPair;
    v->llVal = first;
    // The second integer goes in the length field rather than the union, so both integers are held
    // at once.
    v->length = second;
}

void Variant_SetBool(_tagVARIANT* v, bool value) {
    if (!v) return;
    Variant_Clear(v);
    v->type = kVarBool;
    v->intVal = value ? 1 : 0;
}

_tagVARIANT* Params_At(const _tagDISPPARAMS* params, int64_t index) {
    // A null list, a list without a block, or an index outside 0..count-1 gives null. Every getter
    // below relies on this check before it indexes values directly.
    if (!params || !params->values || index < 0 || index >= params->count) return nullptr;
    return &params->values[index];
}

bool Params_Is(const _tagDISPPARAMS* params, int64_t index, int32_t type) {
    const _tagVARIANT* v = Params_At(params, index);
    return v && v->type == type;
}

int64_t Params_GetLong(const _tagDISPPARAMS* params, int64_t index) {
    return Params_Is(params, index, kVarLong) ? params->values[index].llVal : 0;
}

int32_t Params_GetInt(const _tagDISPPARAMS* params, int64_t index) {
    return Params_Is(params, index, kVarInt) ? params->values[index].intVal : 0;
}

void* Params_GetObject(const _tagDISPPARAMS* params, int64_t index) {
    if (!Params_Is(params, index, kVarObject)) return nullptr;
    const _tagVARIANT& v = params->values[index];
    // A type-6 value marked as a plain number answers null here, while Params_GetUserValue returns
    // the same bits unchanged.
    return v.length == kObjectPlainNumber ? nullptr : v.byref;
}

void* Params_GetUserValue(const _tagDISPPARAMS* params, int64_t index) {
    return Params_Is(params, index, kVarObject) ? params->values[index].byref : nullptr;
}

const WChar* Params_GetWStr(const _tagDISPPARAMS* params, int64_t index) {
    return Params_Is(params, index, kVarWStr) ? params->values[index].wszVal : nullptr;
}

const char* Params_GetUtf8(const _tagDISPPARAMS* params, int64_t index) {
    return Params_Is(params, index, kVarUtf8) ? params->values[index].szVal : nullptr;
}

int Params_Alloc(_tagDISPPARAMS* params, int64_t count) {
    if (!params) return 0;
    params->count = 0;
    params->values = nullptr;
    // The list is emptied before any allocation, so every failing path below leaves count 0 and
    // values null. A count of 0 or less is success with no block.
    if (count <= 0) return 1;
    // Rejects counts whose byte size, count times 24, would wrap a 64-bit size.
    if (static_cast<uint64_t>(count) > UINT64_MAX / sizeof(_tagVARIANT)) return 0;
    params->values = static_cast<_tagVARIANT*>(Mem_Calloc(count, sizeof(_tagVARIANT)));
    if (!params->values) return 0;
    params->count = count;
    return 1;
}

int Component_FreeParams(_tagDISPPARAMS* params) {
    if (!params) return 0;
    for (int64_t i = 0; params->values && i < params->count; ++i) {
        _tagVARIANT& v = params->values[i];
        // byref, wszVal and szVal share one address in the union, so a single Mem_Free releases
        // whichever payload a type 4, 5 or 7 value holds. Other types own nothing here.
        if (v.type == kVarBytes || v.type == kVarWStr || v.type == kVarUtf8) Mem_Free(v.byref);
    }
    Mem_Free(params->values);
    params->values = nullptr;
    params->count = 0;
    return 1;
}

namespace {
// Copies one value into an empty slot; false when it cannot be carried.
bool CopyValue(const _tagVARIANT& from, _tagVARIANT* to) {
    switch (from.type) {
        case kVarBytes: {
            // An empty or null byte buffer cannot be carried, so the whole copy fails rather than
            // hold a zero-length block.
            if (from.length < 1 || !from.byref) return false;
            void* bytes = Mem_Alloc(static_cast<uint64_t>(from.length));
            if (!bytes) return false;
            Mem_Copy(bytes, from.byref, static_cast<uint64_t>(from.length));
            Variant_SetBytes(to, bytes, from.length);
            return true;
        }
        case kVarWStr: {
            if (!from.wszVal) return false;
            WChar* text = WStr_Dup(from.wszVal);
            if (!text) return false;
            Variant_SetWStr(to, text);
            return true;
        }
        case kVarUtf8: {
            if (!from.szVal) return false;
            char* text = Str_Dup(from.szVal);
            if (!text) return false;
            Variant_SetUtf8(to, text);
            return true;
        }
        case kVarLong:
        case kVarInt:
        case kVarDouble:
        case kVarObject:
        case kVarPair:
        case kVarBool:
        case kVarNumber:
            *to = from;
            return true;
        default:  // empty, receiver-owned text and unknown types have no safe copy
            return false;
    }
}
}  // namespace

_tagDISPPARAMS* Params_DeepCopy(const _tagDISPPARAMS* source) {
    if (!source) return nullptr;
    auto* copy = static_cast<_tagDISPPARAMS*>(Mem_Calloc(1, sizeof(_tagDISPPARAMS)));
    if (!copy) return nullptr;
    // A source with a null block counts as empty, whatever its count says.
    int64_t count = source->values ? source->count : 0;
    // When the value block cannot be allocated, the record is released and the copy fails.
    if (!Params_Alloc(copy, count)) return static_cast<_tagDISPPARAMS*>(Mem_Free(copy));
    for (int64_t i = count - 1; i >= 0; --i) {
        // Slots not yet filled are still zero from Mem_Calloc, which is type 0. Params_FreeCopy on
        // a partly filled copy therefore frees only the texts and buffers already duplicated.
        if (!CopyValue(source->values[i], &copy->values[i])) {
            Params_FreeCopy(copy);
            return nullptr;
        }
    }
    return copy;
}

void Params_FreeCopy(_tagDISPPARAMS* copy) {
    if (!copy) return;
    // Frees the values and their owned payloads first, then the record that Params_DeepCopy
    // allocated.
    Component_FreeParams(copy);
    Mem_Free(copy);
}
