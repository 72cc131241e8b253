/*
 * Registers two observer components for the page fetch paths. The Sence observer is set up with
 * two texts and a target element. A message then fills the target with template data, loads a page
 * and hands it to the navigation, or reports a failure, and afterwards releases the observer's own
 * object except while a load waits for more files. The Require observer hands out numbered slots
 * and marks each as its message arrives. Once every slot is in, or a failure comes, it notifies
 * the saved build target and releases itself.
 */
#include "support/fake_page_observers.h"

#include "engine/data/template.h"
#include "engine/navigation/navigation.h"
#include "engine/page/page_cache_path.h"
#include "engine/page/page_loader.h"
#include "engine/page/page_request.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"

namespace testsupport {

namespace {

// first and second are owned copies freed on release; self is the observer's own object, and
// target is the element whose template observer it is.
struct SenceState {
    char* first;
    char* second;
    CToy* self;
    CBaseSprite* target;
};

void* CreateSence(const WChar*) { return Mem_Calloc(1, sizeof(SenceState)); }

int ReleaseSence(void* handle) {
    auto* s = static_cast<SenceState*>(handle);
    Mem_Free(s->first);
    Mem_Free(s->second);
    Mem_Free(s);
    return 1;
}

int InvokeSence(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* s = static_cast<SenceState*>(handle);
    if (id == kObserverSetUp) {
        if (!params || params->count < 3) return 0;
        // Copies first: the texts handed in may be the ones replaced.
        char* first = Str_Dup(Params_GetUtf8(params, 0) ? Params_GetUtf8(params, 0) : "");
        char* second = Str_Dup(Params_GetUtf8(params, 1) ? Params_GetUtf8(params, 1) : "");
        Mem_Free(s->first);
        Mem_Free(s->second);
        s->first = first;
        s->second = second;
        // Argument 3 is optional; when absent, self keeps its old value.
        s->target = static_cast<CBaseSprite*>(Params_GetObject(params, 2));
        if (params->count > 3) s->self = static_cast<CToy*>(Params_GetObject(params, 3));
        if (result) Variant_SetLong(result, 1);
        return 1;
    }
    if (id == kObserverAddOrDetach) {
        // The element's link is cleared only while it still names this observer.
        if (s->target && s->target->m_templateObserver == s->self) s->target->m_templateObserver = nullptr;
        s->target = nullptr;
        return 1;
    }
    return 0;
}

void ForgetTarget(SenceState* s) {
    if (s->target && s->target->m_templateObserver == s->self) s->target->m_templateObserver = nullptr;
    s->target = nullptr;
}

CNavigation* Navigation() {
    CEngineState* engine = CEngineState::PeekInstance();
    return engine ? engine->m_navigation : nullptr;
}

int OnSenceMessage(void* handle, int code, _tagDISPPARAMS*, _tagVARIANT*) {
    auto* s = static_cast<SenceState*>(handle);
    CToy* self = s->self;
    if (code == kPageEventDataArrived) {
        if (s->target) {
            // The cache path is taken from first before the target is dropped; when no path
            // results, the target is still detached but nothing is applied.
            MemPtr<char> cache(PageCachePathUtf8(s->first));
            CBaseSprite* target = s->target;
            ForgetTarget(s);
            if (cache) ApplyTemplateData(s->second, cache.get(), target);
        }
    } else if (code < kPageEventFailed) {
        CBaseSprite* root = nullptr;
        int result = LoadPage(&root, s->first, s->second, nullptr, self);
        if (result == 2) return 1;  // more files on the way: stays alive
        if (result == 1) {
            CNavigation* navigation = Navigation();
            // The root is deleted when no navigation exists or it does not take the page.
            if (!navigation || !navigation->OnPageLoaded(root)) delete root;
        }
    } else if (code == kPageEventDataArrived + kPageEventFailed) {
        if (CBaseSprite* target = s->target) {
            ForgetTarget(s);
            target->OnSpriteEvent(kMsgTemplateFetchFailed, nullptr);
        }
    } else if (CNavigation* navigation = Navigation()) {
        navigation->OnPageLoadFailed();
    }
    if (self) Component_ReleaseObject(self);
    return 1;
}

constexpr int kSlots = 32;

struct RequireState {
    int64_t count;
    // Slot states: 0 unused, 1 waiting, 2 arrived.
    int64_t slots[kSlots];
    PageBuildTarget notify;
    CToy* self;
};

void* CreateRequire(const WChar*) {
    auto* s = static_cast<RequireState*>(Mem_Calloc(1, sizeof(RequireState)));
    return s;
}

int ReleaseRequire(void* handle) {
    Mem_Free(handle);
    return 1;
}

int InvokeRequire(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* s = static_cast<RequireState*>(handle);
    if (id == kObserverSetUp) {
        auto* target = static_cast<PageBuildTarget*>(Params_GetObject(params, 0));
        if (target) s->notify = *target;
        if (params && params->count > 1) s->self = static_cast<CToy*>(Params_GetObject(params, 1));
        if (result) Variant_SetLong(result, 1);
        return 1;
    }
    if (id == kObserverAddOrDetach) {
        if (!result) return 0;
        // Slot indexes run 0 to 31; a 33rd add gets -1 and no slot.
        if (s->count >= kSlots) {
            Variant_SetLong(result, -1);
        } else {
            s->slots[s->count] = 1;
            Variant_SetLong(result, s->count++);
        }
        return 1;
    }
    return 0;
}

void Notify(RequireState* s, int64_t event) {
    // Only a message target with an observer is notified; other target kinds get nothing.
    if (s->notify.kind == kPageTargetMessage && s->notify.observer)
        Component_SendMessage(s->notify.observer, static_cast<int>(event), nullptr, nullptr);
}

int OnRequireMessage(void* handle, int code, _tagDISPPARAMS*, _tagVARIANT*) {
    auto* s = static_cast<RequireState*>(handle);
    CToy* self = s->self;
    if (code >= kPageEventFailed) {
        Notify(s, s->notify.eventId + kPageEventFailed);
        if (self) Component_ReleaseObject(self);
        return 1;
    }
    // Message codes are slot indexes; a code past the slots added is ignored.
    if (code >= s->count) return 1;
    s->slots[code] = 2;
    // For example, with slots 0, 1 and 2, messages 0 and 2 leave slot 1 waiting; message 1 then
    // notifies eventId and releases.
    for (int64_t i = 0; i < s->count; ++i)
        if (s->slots[i] != 2) return 1;
    Notify(s, s->notify.eventId);
    if (self) Component_ReleaseObject(self);
    return 1;
}

}  // namespace

void RegisterFakePageObservers() {
    // Neither registers a name lookup; the invoke functions dispatch directly on the
    // kObserverSetUp and kObserverAddOrDetach ids.
    Component_Register(u"Vestrel_SenceObserver", CreateSence, ReleaseSence, nullptr, nullptr,
                       InvokeSence, OnSenceMessage, 0, u"Vestrel_SenceObserver", u"1.0.0");
    Component_Register(u"Vestrel_RequireObserver", CreateRequire, ReleaseRequire, nullptr, nullptr,
                       InvokeRequire, OnRequireMessage, 0, u"Vestrel_RequireObserver", u"1.0.0");
}

}  // namespace testsupport
