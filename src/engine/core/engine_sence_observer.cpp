#include "engine/core/engine_sence_observer.h"

#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/core/http_task.h"
#include "engine/data/template.h"
#include "engine/navigation/navigation.h"
#include "engine/page/page_cache_path.h"
#include "engine/page/page_loader.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"

namespace {
// The element event that tells a template its data could not be fetched.
constexpr int kTemplateFailedEvent = 27;

// The element lets go of this observer (when it is still the one it waits
// for) and the observer of the element.
void Forget(SenceState* state) {
    const EngineElementOps& ops = EngineElements_Ops();
    if (state->target && ops.ClearTemplateObserver) {
        ops.ClearTemplateObserver(state->target, state->self);
    }
    state->target = nullptr;
}

CNavigation* Navigation() {
    CEngine* engine = CEngine::PeekInstance();
    return engine ? engine->m_navigation : nullptr;
}

// Template data arrived: the element is filled from the cached file.
void FillTemplate(SenceState* state) {
    CBaseSprite* target = state->target;
    if (!target) return;
    Forget(state);
    MemPtr<char> cache(PageCachePathUtf8(state->path));
    if (cache) ApplyTemplateData(state->data, cache.get(), target);
}

// The page file or its header files arrived: the page is loaded again. 2
// while more files are on their way (the observer stays for them).
int ReloadPage(SenceState* state) {
    CBaseSprite* root = nullptr;
    int result = LoadPage(&root, state->path, state->data, nullptr, state->self);
    if (result != 1) return result;
    CNavigation* navigation = Navigation();
    // A page the navigation no longer waits for stays ours to delete.
    if (!navigation || !navigation->OnPageLoaded(root)) EngineElements_Ops().Delete(root);
    return 1;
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
        // Copied before the old ones go: the texts handed in may be those.
        const char* path = Params_GetUtf8(params, 0);
        const char* data = Params_GetUtf8(params, 1);
        char* pathCopy = path ? Str_Dup(path) : nullptr;
        char* dataCopy = data ? Str_Dup(data) : nullptr;
        Mem_Free(state->path);
        Mem_Free(state->data);
        state->path = pathCopy;
        state->data = dataCopy;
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

int OnMessage(void* handle, int code, _tagDISPPARAMS*, _tagVARIANT*) {
    auto* state = static_cast<SenceState*>(handle);
    if (!state) return 1;
    if (code == kSenceTemplateEvent) {
        FillTemplate(state);
    } else if (code < kHttpTaskFailure) {
        if (ReloadPage(state) == 2) return 1;
    } else if (code == kSenceTemplateEvent + kHttpTaskFailure) {
        const EngineElementOps& ops = EngineElements_Ops();
        if (state->target && ops.SpriteEvent) {
            ops.SpriteEvent(state->target, kTemplateFailedEvent, nullptr);
        }
        Forget(state);
    } else if (CNavigation* navigation = Navigation()) {
        navigation->OnPageLoadFailed();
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
                              OnMessage, kMoldEngineOnly, u"Vestrel_SenceObserver", u"1.0.0");
}
