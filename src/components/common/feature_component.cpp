/*
 * Builds the parameter descriptions and dispatches calls for feature components from their tables
 * and signatures. FeatureMethodTypes turns each signature's letters into type and direction lists
 * once, and Get hands out pointers into them. FeatureMethods_Invoke checks the id and argument
 * count before calling the row's adapter. Also provides the handle slot create and release pair,
 * observer messaging guarded by a liveness check, and resolving a script path inside the
 * application root.
 */
#include "components/common/feature_component.h"

#include "platform/base/mem.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"

namespace {

// Any letter not listed maps to kVarEmpty.
int32_t TypeOfLetter(char letter) {
    switch (letter) {
        case '1':
            return kVarLong;
        case '2':
            return kVarInt;
        case '4':
            return kVarBytes;
        case '5':
            return kVarWStr;
        case '6':
            return kVarObject;
        case '7':
            return kVarUtf8;
        default:
            return kVarEmpty;
    }
}

// The direction entry of a parameter: the type and value of its letter.
_tagVARIANT DirectionOf(char letter) {
    _tagVARIANT entry;
    if (letter == 'b') {
        // A typed entry, not a long: it is kept as the table declares it.
        Variant_Clear(&entry);
        entry.type = kVarBytes;
        entry.llVal = 1;
    } else {
        // 'o' gives long 0; 'i' and any other letter give long 1.
        Variant_SetLong(&entry, letter == 'o' ? 0 : 1);
    }
    return entry;
}

// rows counts the terminator row, so 18 rows give 17 methods; no rows give 0.
int64_t MethodCount(const FeatureMethods& methods) {
    return methods.rows > 0 ? methods.rows - 1 : 0;
}

}  // namespace

FeatureMethodTypes::FeatureMethodTypes(const FeatureMethods& methods) {
    const int64_t count = MethodCount(methods);
    types_.resize(static_cast<size_t>(count));
    directions_.resize(static_cast<size_t>(count));
    for (int64_t m = 0; m < count; ++m) {
        const char* directions = methods.signatures[m].directions;
        for (const char* p = methods.signatures[m].params; p && *p; ++p) {
            _tagVARIANT type;
            Variant_Clear(&type);
            type.type = TypeOfLetter(*p);
            types_[m].push_back(type);
            // When the direction letters run out, the remaining parameters default to 'i' and the
            // pointer stops advancing. For example, "617" with "io" gives a third entry of 'i'.
            directions_[m].push_back(DirectionOf(directions && *directions ? *directions : 'i'));
            if (directions && *directions) ++directions;
        }
    }
    // The lists point into the vectors, which no longer change.
    for (int64_t m = 0; m < count; ++m) {
        const int64_t n = static_cast<int64_t>(types_[m].size());
        // A method with no parameters gets count 0 and a null pointer.
        typeLists_.push_back({n, n ? types_[m].data() : nullptr});
        directionLists_.push_back({n, n ? directions_[m].data() : nullptr});
    }
}

int FeatureMethodTypes::Get(int64_t id, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
                            _tagVARIANT* result) const {
    // Ids are bounded by the built lists, which match the method count.
    if (id < 0 || id >= static_cast<int64_t>(typeLists_.size())) return 0;
    if (types) *types = const_cast<_tagDISPPARAMS*>(&typeLists_[static_cast<size_t>(id)]);
    if (directions)
        *directions = const_cast<_tagDISPPARAMS*>(&directionLists_[static_cast<size_t>(id)]);
    if (result) Variant_SetLong(result, 1);
    return 1;
}

int FeatureMethods_Invoke(const FeatureMethods& methods, void* handle, int64_t id,
                          _tagDISPPARAMS* params, _tagVARIANT* result) {
    // A row without an adapter counts as unknown and returns 0.
    if (id < 0 || id >= MethodCount(methods) || !methods.table[id].invoke) return 0;
    // Too few arguments return 1 without calling, leaving the result untouched.
    if (Feature_ArgCount(params) < methods.signatures[id].needs) return 1;
    // The adapter's own return value is not passed on.
    methods.table[id].invoke(handle, params, result);
    return 1;
}

int Feature_OnMessage(void*, int, _tagDISPPARAMS*, _tagVARIANT*) {
    return 1;
}

int Feature_SendToObserver(CToy* observer, int message, _tagDISPPARAMS* list) {
    // A null or no longer live observer gets nothing and yields 0.
    if (!observer || !Component_IsLive(observer)) return 0;
    Component_SendMessage(observer, message, list, nullptr);
    return 1;
}

char* Feature_ResolvePath(const WChar* path, int64_t units, int64_t maxBytes) {
    // Units of zero or less return null before allocating.
    if (!path || units <= 0) return nullptr;
    auto* resolved = static_cast<WChar*>(Mem_Alloc(static_cast<uint64_t>(units) * sizeof(WChar)));
    if (!resolved) return nullptr;
    // The work buffer is freed whether or not resolution succeeded.
    char* text = Vfs_ResolvePath(path, resolved, units) ? WStr_ToUtf8Dup(resolved) : nullptr;
    Mem_Free(resolved);
    // With maxBytes 1023, 1000 ASCII characters pass as 1000 bytes, while 600 three-byte
    // characters make 1800 bytes and are dropped.
    if (text && Str_Len(text) > maxBytes) text = static_cast<char*>(Mem_Free(text));
    return text;
}

void* FeatureHandle_Create(const WChar*) {
    // Zeroed, so the object stays null until FeatureHandle_Object makes it.
    return Mem_Calloc(1, sizeof(FeatureHandle));
}

int FeatureHandle_Release(void* handle) {
    auto* slot = static_cast<FeatureHandle*>(handle);
    // A null handle is accepted and reports 1.
    if (!slot) return 1;
    delete slot->object;
    Mem_Free(slot);
    return 1;
}

void* Feature_PlainHandle(const WChar*) {
    // A non-null value that points at nothing; it must never be dereferenced or freed, which
    // Feature_NothingToRelease respects.
    return reinterpret_cast<void*>(uintptr_t{1});
}

int Feature_NothingToRelease(void*) {
    return 1;
}
