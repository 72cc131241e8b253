#include "engine/core/engine_component.h"

#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "graphics/canvas/canvas.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"

const WChar kEngineComponentName[] = u"Vestrel";

int64_t Engine_MethodId(CToy* instance, const WChar* name) {
    int64_t id = -1;
    // A name is the consecutive-names list of one entry.
    if (!Component_GetIDsOfNames(instance, name, 1, &id)) return -1;
    return id;
}

namespace {
void SetResultOne(_tagVARIANT* result) {
    if (result) Variant_SetLong(result, 1);
}

// "Run" (type 5 start page): initialises the engine on first use and opens
// the page.
int MethodRun(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    if (params && params->count > 0) {
        if (CEngine* engine = CEngine::GetInstance()) engine->Run(Params_GetWStr(params, 0));
    }
    SetResultOne(result);
    return 1;
}

// "Close" (type 5 page URL).
int MethodClose(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    if (params && params->count > 0) {
        if (CEngine* engine = CEngine::PeekInstance()) engine->Close(Params_GetWStr(params, 0));
    }
    SetResultOne(result);
    return 1;
}

// "ExecuteLua" (type 7 function name, then its arguments): the page's script
// host fills the result.
int MethodExecuteLua(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    if (params && params->count > 0) {
        if (CEngine* engine = CEngine::GetInstance()) engine->ExecuteLua(params, result);
    }
    return 1;
}

// "InvalidateRect" (four type 1 values x, y, w, h).
int MethodInvalidateRect(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    if (params && params->count >= 4) {
        if (CEngine* engine = CEngine::PeekInstance()) {
            engine->InvalidateRect(CanvasRect{Params_GetLong(params, 0), Params_GetLong(params, 1),
                                              Params_GetLong(params, 2),
                                              Params_GetLong(params, 3)});
        }
    }
    SetResultOne(result);
    return 1;
}

// "SetCurAppName" (type 5 name).
int MethodSetCurAppName(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    if (params && params->count > 0) {
        if (CEngine* engine = CEngine::GetInstance()) {
            const WChar* name = Params_GetWStr(params, 0);
            MemPtr<char> utf8(name ? WStr_ToUtf8Dup(name) : nullptr);
            engine->SetCurAppName(utf8.get());
        }
    }
    SetResultOne(result);
    return 1;
}

// "Stop" (no arguments).
int MethodStop(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    if (CEngine* engine = CEngine::PeekInstance()) engine->Stop();
    SetResultOne(result);
    return 1;
}

// "ExecuteScript" (type 7 text, type 1 length [, a value that receives the
// text result as type 7]): the result is type 1 with the call's answer.
int MethodExecuteScript(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    int answer = 0;
    char* text = nullptr;
    if (CEngine* engine = CEngine::GetInstance()) {
        answer = engine->ExecuteScript(Params_GetUtf8(params, 0), Params_GetLong(params, 1), &text);
    }
    if (params && params->count >= 3) {
        // The written-back text belongs to the caller's list now.
        Variant_SetUtf8(&params->values[2], text);
    } else {
        Mem_Free(text);
    }
    if (result) Variant_SetLong(result, answer);
    return 1;
}

// "GetHCanvas" (a value that receives the screen canvas's drawing device).
int MethodGetHCanvas(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    CEngine* engine = CEngine::PeekInstance();
    if (engine && engine->m_canvas && params && params->count > 0) {
        Variant_SetObject(&params->values[0], engine->m_canvas->GetDevice());
    }
    SetResultOne(result);
    return 1;
}

const ComponentMethod kMethods[] = {
    {u"Run", MethodRun, nullptr},
    {u"Close", MethodClose, nullptr},
    {u"ExecuteLua", MethodExecuteLua, nullptr},
    {u"InvalidateRect", MethodInvalidateRect, nullptr},
    {u"SetCurAppName", MethodSetCurAppName, nullptr},
    {u"Stop", MethodStop, nullptr},
    {u"ExecuteScript", MethodExecuteScript, nullptr},
    {u"GetHCanvas", MethodGetHCanvas, nullptr},
    {nullptr, nullptr, nullptr},
};
constexpr int64_t kMethodRows = sizeof(kMethods) / sizeof(kMethods[0]);

void* Create(const WChar*) {
    // The engine is the singleton; the handle only marks the instance.
    return Mem_Alloc(1);
}

int Release(void* handle) {
    CEngine::DestroyInstance();
    Mem_Free(handle);
    return 1;
}

int GetIDsOfNames(void* handle, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kMethods, kMethodRows, handle, names, count, ids);
}

int Invoke(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return MethodTable_Invoke(kMethods, kMethodRows, handle, id, params, result);
}

int OnMessage(void*, int, _tagDISPPARAMS*, _tagVARIANT*) {
    return 1;
}
}  // namespace

int RegisterEngineComponent() {
    // Its methods take pointers ("ExecuteLua" an argument list, "GetHCanvas"
    // a place to write): the engine's own, never a page's.
    return Component_Register(kEngineComponentName, Create, Release, GetIDsOfNames, nullptr, Invoke,
                              OnMessage, kMoldStatic | kMoldEngineOnly,
                              u"Vestrel State Orchestra, the greatest orchestra of the world",
                              u"1.0.0");
}
