/*
 * Wraps the component calls that the page runtime makes to its observers and to the network pipe.
 * Each creator makes an instance and sets it up by invoking a method with an array of variants. A
 * guard holds the instance and releases it on any early return, so a caller gets either a ready
 * instance or null. Integer answers are read from whichever numeric variant the component wrote.
 */
#include "engine/page/page_request.h"

#include "engine/page/page_cache_path.h"
#include "engine/page/page_loader.h"
#include "platform/component/component.h"
#include "platform/component/variant.h"
#include "platform/text/str.h"

namespace {

// Releases an instance unless it was kept.
struct InstanceGuard {
    CToy* toy = nullptr;
    ~InstanceGuard() {
        if (toy) Component_ReleaseObject(toy);
    }
    // Handing the instance out clears the guard, so its destructor no longer releases it and the
    // caller owns it.
    CToy* Keep() {
        CToy* kept = toy;
        toy = nullptr;
        return kept;
    }
};

// A long variant is read as 64 bits, and int, number and bool variants through intVal; any other
// type, such as an untouched result, gives the fallback.
int64_t IntegerResult(const _tagVARIANT& v, int64_t fallback) {
    if (v.type == kVarLong) return v.llVal;
    if (v.type == kVarInt || v.type == kVarNumber || v.type == kVarBool) return v.intVal;
    return fallback;
}

}  // namespace

bool PageRequest_IsWebAddress(const char* text) { return Str_WebSchemeBytes(text) > 0; }

int PageRequest_CachePath(const char* url, WChar* out, int64_t capacity) {
    return PageCachePath(url, out, capacity);
}

int PageRequest_SetUpSenceObserver(CToy* observer, const char* first, const char* second,
                                   void* target) {
    if (!observer) return 0;
    // Four arguments in this order: null texts go as empty strings, and the observer passes itself
    // last.
    _tagVARIANT args[4];
    Variant_SetUtf8(&args[0], first ? first : "");
    Variant_SetUtf8(&args[1], second ? second : "");
    Variant_SetObject(&args[2], target);
    Variant_SetObject(&args[3], observer);
    _tagDISPPARAMS params{4, args};
    _tagVARIANT result;
    Variant_Clear(&result);
    return Component_Invoke(observer, kObserverSetUp, &params, &result) ? 1 : 0;
}

CToy* PageRequest_NewSenceObserver(const char* first, const char* second, void* target) {
    InstanceGuard observer;
    if (!Component_CreateObject(u"Vestrel_SenceObserver", nullptr, &observer.toy) || !observer.toy)
        return nullptr;
    // A refused set-up returns null, and the guard releases the new instance.
    if (!PageRequest_SetUpSenceObserver(observer.toy, first, second, target)) return nullptr;
    return observer.Keep();
}

CToy* PageRequest_NewRequireObserver(const PageBuildTarget* target) {
    InstanceGuard observer;
    if (!target || !Component_CreateObject(u"Vestrel_RequireObserver", nullptr, &observer.toy) ||
        !observer.toy)
        return nullptr;
    _tagVARIANT args[2];
    // The record goes as a plain pointer, and the observer copies it, so the caller's record may
    // be a local.
    Variant_SetObject(&args[0], const_cast<PageBuildTarget*>(target));
    Variant_SetObject(&args[1], observer.toy);
    _tagDISPPARAMS params{2, args};
    _tagVARIANT result;
    Variant_Clear(&result);
    if (!Component_Invoke(observer.toy, kObserverSetUp, &params, &result)) return nullptr;
    return observer.Keep();
}

int64_t PageRequest_AddRequiredFile(CToy* require, const char* name) {
    _tagVARIANT arg;
    Variant_SetUtf8(&arg, name ? name : "");
    _tagDISPPARAMS params{1, &arg};
    _tagVARIANT result;
    // Cleared first, so a failed invoke or an unwritten result reads as 0 through the fallback.
    Variant_Clear(&result);
    Component_Invoke(require, kObserverAddOrDetach, &params, &result);
    return IntegerResult(result, 0);
}

int PageRequest_Get(const char* url, const WChar* cachePath, CToy* observer, int eventId) {
    InstanceGuard pipe;
    if (!url || !Component_CreateObject(u"HttpPipe", nullptr, &pipe.toy) || !pipe.toy) return 0;
    int64_t ids[1] = {-1};
    // The pipe's method id is looked up by name; an id left at -1 means the lookup gave nothing.
    if (!Component_GetIDsOfNames(pipe.toy, u"AppendCommand", 1, ids) || ids[0] < 0) return 0;
    _tagVARIANT args[8];
    Variant_SetLong(&args[0], 0);  // GET
    Variant_SetUtf8(&args[1], url);
    Variant_SetBytes(&args[2], nullptr, 0);
    Variant_SetWStr(&args[3], cachePath);
    Variant_SetObject(&args[4], observer);
    Variant_SetInt(&args[5], eventId);
    Variant_SetObject(&args[6], nullptr);
    Variant_SetInt(&args[7], 1);  // answer at once from a cache file that is there
    _tagDISPPARAMS params{8, args};
    _tagVARIANT result;
    Variant_Clear(&result);
    // A failed invoke and a result below 1 both answer 0; any result of 1 or more means the
    // command was queued.
    if (!Component_Invoke(pipe.toy, ids[0], &params, &result)) return 0;
    // The command belongs to the network now; this instance is not needed
    // for it to complete.
    return IntegerResult(result, 0) >= 1 ? 1 : 0;
}
