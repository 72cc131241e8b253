/*
 * Instances stand between a template element and the fetch of its data. Invoke with id 1 records
 * the path, the data text, the target element and, when given, the instance itself; id 2 detaches
 * the target. A message with the template event, or with that event plus the failure code,
 * detaches the target, after sending it element event 27 on failure. Any message then releases the
 * recorded instance.
 */
#include "engine/engine_sence_observer.h"

#include "engine/engine.h"
#include "engine/engine_element_ops.h"
#include "engine/http_task.h"
#include "platform/component.h"
#include "platform/mem.h"
#include "platform/str.h"

namespace {
// The element event that tells a template its data could not be fetched.
constexpr int kTemplateFailedEvent = 27;

// Clears the element's own link to the observer while the target is still known, then drops the
// target.
void Forget(SenceState* state) {
    const EngineElementOps& ops = EngineElements_Ops();
    if (state->target && ops.ClearTemplateObserver) ops.ClearTemplateObserver(state->target);
    state->target = nullptr;
}

void* Create(const WChar*) {
    return new SenceState();
}

int Release(void* handle) {
    delete static_cast<SenceState*>(handle);
    return 1;
}

int Invoke(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* state = static_cast<SenceState*>(handle);
    if (!state) return 0;
    if (id == 1) {
        if (!params || params->count < 3) return 0;
        // The earlier texts are freed first, so a repeated id 1 call keeps only the latest copies.
        Mem_Free(state->path);
        Mem_Free(state->data);
        const char* path = Params_GetUtf8(params, 0);
        const char* data = Params_GetUtf8(params, 1);
        state->path = path ? Str_Dup(path) : nullptr;
        state->data = data ? Str_Dup(data) : nullptr;
        // The element is only pointed to, not owned; Forget is what unhooks it.
        state->target = static_cast<CBaseSprite*>(Params_GetObject(params, 2));
        if (Params_Is(params, 3, kVarObject)) {
            state->self = static_cast<CToy*>(Params_GetObject(params, 3));
        }
        if (result) Variant_SetLong(result, 1);
        return 1;
    }
    if (id == 2) {
        Forget(state);
        return 1;
    }
    return 0;
}

// Returns 1 for every code, also when there is no state.
int OnMessage(void* handle, int code, _tagDISPPARAMS*, _tagVARIANT*) {
    auto* state = static_cast<SenceState*>(handle);
    if (!state) return 1;
    if (code == kSenceTemplateEvent) {
        Forget(state);
    } else if (code == kSenceTemplateEvent + kHttpTaskFailure) {
        const EngineElementOps& ops = EngineElements_Ops();
        if (state->target && ops.SpriteEvent) {
            ops.SpriteEvent(state->target, kTemplateFailedEvent, nullptr);
        }
        Forget(state);
    }
    // The state goes with its own instance.
    if (CToy* self = state->self) Component_ReleaseObject(self);
    return 1;
}
}  // namespace

SenceState::~SenceState() {
    Mem_Free(path);
    Mem_Free(data);
}

int RegisterSenceObserver() {
    return Component_Register(u"Vestrel_SenceObserver", Create, Release, nullptr, nullptr, Invoke,
                              OnMessage, 0, u"Vestrel_SenceObserver", u"1.0.0");
}
