#pragma once
// What the feature components share. Each is a static class (every instance
// shares one handle) with a method table whose rows keep their ids on every
// platform; each method declares its parameter types (all read from the
// caller) and the least number of arguments it needs. A call with fewer
// arguments does nothing and leaves the result empty; every call of a known
// method reports success, whatever its arguments were.
//
// A component declares its rows and signatures once and registers through
// Feature_Register<its FeatureMethods>, which supplies the lookup, type and
// invoke callbacks over them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/base_class.h"
#include "platform/component/component.h"

// One method's declared parameters, one letter each: '1' long, '2' int,
// '4' bytes, '5' UTF-16 text, '6' object or handle, '7' UTF-8 text; how many
// arguments it needs at least; and, when some parameter is not simply read
// from the caller, one letter per parameter for its direction entry: 'i'
// read from the caller ({1, 1}), 'o' written back ({1, 0}), 'b' a buffer
// entry ({4, 1}), which callers treat as written back too. Without
// directions every parameter is read from the caller.
struct FeatureSignature {
    const char* params;
    int64_t needs;
    const char* directions = nullptr;
};

// A component's method table (ending with a row whose name is null; rows
// counts that row too) and one signature per named row.
struct FeatureMethods {
    const ComponentMethod* table;
    int64_t rows;
    const FeatureSignature* signatures;
};

// The methods of a table and its signatures, one for every named row.
template <size_t Rows, size_t Signatures>
constexpr FeatureMethods Feature_Methods(const ComponentMethod (&table)[Rows],
                                         const FeatureSignature (&signatures)[Signatures]) {
    static_assert(Rows == Signatures + 1, "one signature for every method");
    return {table, static_cast<int64_t>(Rows), signatures};
}

// The type and direction lists of every method, built once from the
// signatures and handed out by the component's GetParamTypes.
class FeatureMethodTypes {
public:
    explicit FeatureMethodTypes(const FeatureMethods& methods);
    FeatureMethodTypes(const FeatureMethodTypes&) = delete;
    FeatureMethodTypes& operator=(const FeatureMethodTypes&) = delete;

    // 1 with the lists of the method and the result set to long 1; 0 for an
    // unknown id.
    int Get(int64_t id, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
            _tagVARIANT* result) const;

private:
    std::vector<std::vector<_tagVARIANT>> types_;
    std::vector<std::vector<_tagVARIANT>> directions_;
    std::vector<_tagDISPPARAMS> typeLists_;
    std::vector<_tagDISPPARAMS> directionLists_;
};

// 0 for an unknown id; 1 without calling the method when fewer arguments
// than it needs were given; otherwise the method's call, reported as 1.
int FeatureMethods_Invoke(const FeatureMethods& methods, void* handle, int64_t id,
                          _tagDISPPARAMS* params, _tagVARIANT* result);

// The message callback of a feature component: every message is accepted.
int Feature_OnMessage(void* handle, int message, _tagDISPPARAMS* params, _tagVARIANT* result);

// Number of arguments a call was given (0 for no list).
inline int64_t Feature_ArgCount(const _tagDISPPARAMS* params) {
    return params && params->count > 0 ? params->count : 0;
}

template <const FeatureMethods& M>
int Feature_GetIDsOfNames(void* handle, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(M.table, M.rows, handle, names, count, ids);
}

template <const FeatureMethods& M>
int Feature_GetParamTypes(void*, int64_t id, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
                          _tagVARIANT* result) {
    static const FeatureMethodTypes lists(M);
    return lists.Get(id, types, directions, result);
}

template <const FeatureMethods& M>
int Feature_Invoke(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return FeatureMethods_Invoke(M, handle, id, params, result);
}

// Registers a static class with the given create and release callbacks over
// the methods; 1 when registered.
template <const FeatureMethods& M>
int Feature_Register(const WChar* name, ComponentCreateFn create, ComponentReleaseFn release,
                     const WChar* desc, const WChar* version) {
    return Component_Register(name, create, release, Feature_GetIDsOfNames<M>,
                              Feature_GetParamTypes<M>, Feature_Invoke<M>, Feature_OnMessage,
                              kMoldStatic, desc, version) &&
           Component_SetMethodTable(name, M.table, M.rows);
}

// The handle of a component that keeps one implementation object: a slot
// holding the object, made empty by create and filled by the first method
// call; release deletes the object and frees the slot.
struct FeatureHandle {
    BaseClass* object;
};

// Create and release callbacks over FeatureHandle.
void* FeatureHandle_Create(const WChar* className);
int FeatureHandle_Release(void* handle);

// The handle's object, made by make() on first use (null when the handle is
// null or the object cannot be made).
template <class T>
T* FeatureHandle_Object(void* handle, T* (*make)()) {
    auto* slot = static_cast<FeatureHandle*>(handle);
    if (!slot) return nullptr;
    if (!slot->object) slot->object = make();
    return static_cast<T*>(slot->object);
}

// Sends a message with an argument list to an observer a component kept,
// asking for no result, only while the observer is still a live instance (a
// page may have released it, and a script may hand any number as one); 1
// when sent.
int Feature_SendToObserver(CToy* observer, int message, _tagDISPPARAMS* list);

// A virtual path a script gave, resolved inside the application root in a
// buffer of units UTF-16 units and converted to UTF-8 of at most maxBytes
// bytes: a new text (Mem_Free), or null for a path that leaves the root or
// does not fit whole (a cut path would name another file).
char* Feature_ResolvePath(const WChar* path, int64_t units, int64_t maxBytes);

// The value that components without an object answer as their handle.
void* Feature_PlainHandle(const WChar* className);
int Feature_NothingToRelease(void* handle);
