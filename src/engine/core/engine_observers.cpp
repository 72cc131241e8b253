#include "engine/core/engine_observers.h"

#include <atomic>

#include "engine/analytics/analytics.h"
#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/core/engine_sence_observer.h"
#include "engine/core/http_task.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"

namespace {
// ---- "Vestrel_PipeObserver": image fetches and fetched pages ----
const char kPipeObserverHandle[] = "IPipeObserverObject";

void* PipeCreate(const WChar*) {
    return const_cast<char*>(kPipeObserverHandle);
}

int NothingToRelease(void*) {
    return 1;
}

int PipeOnMessage(void*, int code, _tagDISPPARAMS* params, _tagVARIANT*) {
    CEngine* engine = CEngine::PeekInstance();
    CHttpTask* task = engine ? engine->m_httpTask : nullptr;
    if (!task || !params || params->count < 1) return 1;
    // The value is an address that travelled through the network: only a
    // record the fetcher made and has not finished is taken.
    auto* record = static_cast<ImageFetch*>(Params_GetObject(params, 0));
    if (!CHttpTask::IsKnownRecord(record)) return 1;
    if (code == kHttpTaskImageEvent || code == kHttpTaskImageEvent + kHttpTaskFailure) {
        task->OnImageDone(record, code > kHttpTaskFailure ? 1 : 0);
    } else if (code == kHttpTaskPageEvent) {
        task->OnPageFetched(record);
    }
    return 1;
}

// ---- "Vestrel_CommObserver": messages to a bound page ----
// BindSprite takes the page root as a handle: the declared type lets a
// script's plugin call convert its element handle into one. A value that
// names no live element unbinds, and the bound element is looked up in the
// live-element set again whenever a message comes: it may have gone since.
_tagVARIANT g_bindTypeValue = {kVarObject, {0}, 0};
_tagVARIANT g_bindDirectionValue = {kVarLong, {1}, 0};
_tagDISPPARAMS g_bindTypes = {1, &g_bindTypeValue};
_tagDISPPARAMS g_bindDirections = {1, &g_bindDirectionValue};

bool IsLiveElement(const CBaseSprite* element) {
    CEngineState* engine = CEngineState::PeekInstance();
    return element && engine && engine->IsLiveSprite(element);
}

int BindSprite(void* handle, _tagDISPPARAMS* params, _tagVARIANT* result) {
    if (!params || params->count < 1) return 1;
    auto* observer = static_cast<CCommObserver*>(handle);
    auto* element = static_cast<CBaseSprite*>(Params_GetObject(params, 0));
    if (observer) observer->m_sprite = IsLiveElement(element) ? element : nullptr;
    if (result) Variant_SetLong(result, 1);
    return 1;
}

int BindSpriteTypes(void*, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
                    _tagVARIANT* result) {
    if (types) *types = &g_bindTypes;
    if (directions) *directions = &g_bindDirections;
    if (result) Variant_SetLong(result, 1);
    return 1;
}

const ComponentMethod kCommMethods[] = {
    {u"BindSprite", BindSprite, BindSpriteTypes},
    {nullptr, nullptr, nullptr},
};
constexpr int64_t kCommRows = 2;

void* CommCreate(const WChar*) {
    return new CCommObserver();
}

int CommRelease(void* handle) {
    delete static_cast<CCommObserver*>(handle);
    return 1;
}

int CommGetIDsOfNames(void* handle, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kCommMethods, kCommRows, handle, names, count, ids);
}

int CommGetParamTypes(void* handle, int64_t id, _tagDISPPARAMS** types,
                      _tagDISPPARAMS** directions, _tagVARIANT* result) {
    return MethodTable_GetParamTypes(kCommMethods, kCommRows, handle, id, types, directions,
                                     result);
}

int CommInvoke(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return MethodTable_Invoke(kCommMethods, kCommRows, handle, id, params, result);
}

int CommOnMessage(void* handle, int code, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* observer = static_cast<CCommObserver*>(handle);
    const EngineElementOps& ops = EngineElements_Ops();
    if (observer && observer->m_sprite && !IsLiveElement(observer->m_sprite)) {
        observer->m_sprite = nullptr;
    }
    if (observer && observer->m_sprite && ops.PluginEvent) {
        ops.PluginEvent(observer->m_sprite, code, params, result);
    }
    return 1;
}

// ---- "Vestrel_RequireObserver": a group of files ----
enum : int64_t { kSlotWaiting = 1, kSlotArrived = 2 };

// Slots are written by the observer's calls and read when a completion
// arrives; the states are atomic so every read sees every earlier write.
struct RequireState : public BaseClass {
    std::atomic<int64_t> count{0};
    std::atomic<int64_t> slots[kRequireSlots] = {};
    RequireNotify notify = {};
    CToy* self = nullptr;
};

void* RequireCreate(const WChar*) {
    return new RequireState();
}

int RequireRelease(void* handle) {
    delete static_cast<RequireState*>(handle);
    return 1;
}

int RequireInvoke(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* state = static_cast<RequireState*>(handle);
    if (!state) return 0;
    if (id == 1) {
        if (auto* notify = static_cast<RequireNotify*>(Params_GetObject(params, 0))) {
            state->notify = *notify;
        }
        if (Params_Is(params, 1, kVarObject)) {
            state->self = static_cast<CToy*>(Params_GetObject(params, 1));
        }
        if (result) Variant_SetLong(result, 1);
        return 1;
    }
    if (id == 2) {
        if (!result) return 1;
        int64_t index = state->count.load();
        if (index >= kRequireSlots) {
            Variant_SetLong(result, -1);
            return 1;
        }
        state->slots[index].store(kSlotWaiting);
        state->count.store(index + 1);
        Variant_SetLong(result, index);
        return 1;
    }
    return 0;
}

void Notify(const RequireNotify& notify, int eventId) {
    if (notify.kind == kNotifyComponent) {
        Component_SendMessage(static_cast<CToy*>(notify.target), eventId, nullptr, nullptr);
    } else if (notify.kind == kNotifySprite) {
        CEngine* engine = CEngine::PeekInstance();
        auto* element = static_cast<CBaseSprite*>(notify.target);
        const EngineElementOps& ops = EngineElements_Ops();
        if (engine && engine->IsLiveSprite(element) && ops.SpriteEvent) {
            ops.SpriteEvent(element, eventId, nullptr);
        }
    }
}

// Notifies and lets the group go; the state is gone once its own instance
// is released.
void Finish(RequireState* state, int eventId) {
    RequireNotify notify = state->notify;
    CToy* self = state->self;
    Notify(notify, eventId);
    if (self) Component_ReleaseObject(self);
}

int RequireOnMessage(void* handle, int code, _tagDISPPARAMS*, _tagVARIANT*) {
    auto* state = static_cast<RequireState*>(handle);
    if (!state) return 1;
    if (code >= kHttpTaskFailure) {
        Finish(state, static_cast<int>(state->notify.eventId + kHttpTaskFailure));
        return 1;
    }
    int64_t count = state->count.load();
    if (code < 0 || code >= count) return 1;
    state->slots[code].store(kSlotArrived);
    for (int64_t i = 0; i < count; ++i) {
        if (state->slots[i].load() != kSlotArrived) return 1;
    }
    Finish(state, static_cast<int>(state->notify.eventId));
    return 1;
}

}  // namespace

int RegisterEngineObservers() {
    // The page observer is the one a page holds (pluginGetObserver) and
    // passes to its requests; the others take the engine's own records.
    int ok = 1;
    ok &= Component_Register(u"Vestrel_PipeObserver", PipeCreate, NothingToRelease, nullptr,
                             nullptr, nullptr, PipeOnMessage, kMoldStatic | kMoldEngineOnly,
                             u"Vestrel_PipeObserver", u"1.0.0");
    ok &= Component_Register(u"Vestrel_CommObserver", CommCreate, CommRelease, CommGetIDsOfNames,
                             CommGetParamTypes, CommInvoke, CommOnMessage, 0,
                             u"Vestrel_CommObserver", u"1.0.0");
    ok &= Component_SetMethodTable(u"Vestrel_CommObserver", kCommMethods, kCommRows);
    ok &= Component_Register(u"Vestrel_RequireObserver", RequireCreate, RequireRelease, nullptr,
                             nullptr, RequireInvoke, RequireOnMessage, kMoldEngineOnly,
                             u"Vestrel_RequireObserver", u"1.0.0");
    ok &= RegisterSenceObserver();
    ok &= RegisterAnalyticsObserver();
    return ok;
}
