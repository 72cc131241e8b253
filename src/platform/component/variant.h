#pragma once
// Typed values and argument lists: how callers and components pass values to
// each other across the component interface. A method reads its parameters by
// position and checks each type before use; a value of another type counts as
// absent (0 or null), which the Params_ getters below do for it. Output
// parameters are written back into the caller's list.
#include <cstdint>

#include "platform/text/wstr.h"

enum VariantType : int32_t {
    kVarEmpty = 0,
    kVarLong = 1,       // 64-bit signed
    kVarInt = 2,        // 32-bit signed, low half of the value
    kVarDouble = 3,
    kVarBytes = 4,      // pointer and byte count (length); the caller's
    kVarWStr = 5,       // UTF-16 text; the caller's
    kVarObject = 6,     // opaque pointer or handle; nobody's
    kVarUtf8 = 7,       // UTF-8 text; the caller's
    kVarPair = 8,       // two integers: value and length
    kVarBool = 9,       // 32-bit, low half of the value
    kVarNumber = 10,    // integer that scripts receive as a number
    kVarUtf8Owned = 11, // UTF-8 text that the receiver frees
};

// One typed value, 24 bytes.
struct _tagVARIANT {
    int32_t type;
    union {
        int64_t llVal;   // kVarLong, first integer of kVarPair
        int32_t intVal;  // kVarInt, kVarBool, kVarNumber
        double dblVal;   // kVarDouble
        void* byref;     // kVarBytes, kVarObject
        WChar* wszVal;   // kVarWStr
        char* szVal;     // kVarUtf8, kVarUtf8Owned
    };
    int64_t length;  // byte count of kVarBytes, second integer of kVarPair; for
                     // kVarObject kObjectPlainNumber marks a plain number
};
static_assert(sizeof(_tagVARIANT) == 24, "a typed value is 24 bytes");

// A type-6 value that is a plain number, not a handle: a script's number
// where a handle is declared that names nothing the script may hand on. It
// travels as it came (a user value comes back to the script unchanged), but
// Params_GetObject answers null for it, so no receiver takes it for an
// address.
constexpr int64_t kObjectPlainNumber = 1;

// An argument list: count values in one block.
struct _tagDISPPARAMS {
    int64_t count;
    _tagVARIANT* values;
};

// Setters clear the whole value first, so no stale upper half is left.
void Variant_Clear(_tagVARIANT* v);
void Variant_SetLong(_tagVARIANT* v, int64_t value);
void Variant_SetInt(_tagVARIANT* v, int32_t value);
void Variant_SetDouble(_tagVARIANT* v, double value);
void Variant_SetBytes(_tagVARIANT* v, void* bytes, int64_t length);
void Variant_SetWStr(_tagVARIANT* v, const WChar* text);
void Variant_SetObject(_tagVARIANT* v, void* object);
// A type-6 plain number (kObjectPlainNumber).
void Variant_SetPlainNumber(_tagVARIANT* v, int64_t number);
void Variant_SetUtf8(_tagVARIANT* v, const char* text);
void Variant_SetPair(_tagVARIANT* v, int64_t first, int64_t second);
void Variant_SetBool(_tagVARIANT* v, bool value);

// The value at a position, or null outside the list (or for a null list).
_tagVARIANT* Params_At(const _tagDISPPARAMS* params, int64_t index);
// Each answers the value when the one at index has that type, else 0 / null.
int64_t Params_GetLong(const _tagDISPPARAMS* params, int64_t index);
int32_t Params_GetInt(const _tagDISPPARAMS* params, int64_t index);
// A handle: null for a plain number (kObjectPlainNumber) too.
void* Params_GetObject(const _tagDISPPARAMS* params, int64_t index);
// The type-6 value as it came, handle or plain number, for a receiver that
// only hands it back (a request's user value) and never reads through it.
void* Params_GetUserValue(const _tagDISPPARAMS* params, int64_t index);
const WChar* Params_GetWStr(const _tagDISPPARAMS* params, int64_t index);
const char* Params_GetUtf8(const _tagDISPPARAMS* params, int64_t index);
// True when the value at index exists and has the type.
bool Params_Is(const _tagDISPPARAMS* params, int64_t index, int32_t type);

// A list of count empty values in a block from Mem_Alloc (count 0: an empty
// list with no block); 1, or 0 when out of memory (the list stays empty).
int Params_Alloc(_tagDISPPARAMS* params, int64_t count);

// Frees the texts and buffers of values of types 4, 5 and 7 and the value
// block; the count becomes 0. 1, or 0 for a null list. The list record itself
// stays the caller's.
int Component_FreeParams(_tagDISPPARAMS* params);

// A new list (record and values from Mem_Alloc) that owns copies of every
// text and buffer, for handing to another thread; free it with
// Params_FreeCopy. Null when a value cannot be carried (types 0 and 11 and
// unknown types, a byte buffer without bytes) or memory runs out: a copy that
// would lose values is no copy at all.
_tagDISPPARAMS* Params_DeepCopy(const _tagDISPPARAMS* source);
// Component_FreeParams and the record; null is ignored.
void Params_FreeCopy(_tagDISPPARAMS* copy);
