// The engine's script-facing operations: calls into the page's script host,
// chunks run in the engine's own host, and error reports to the network
// component's report address.
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/core/engine_internal.h"
#include "engine/script/script.h"
#include "engine/script/script_internal.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"

namespace {
const WChar kPipeClass[] = u"HttpPipe";

// The script host asks the engine and the elements through these, so a
// table installed later (tests) is seen at once.
void DeleteElement(CBaseSprite* element) {
    if (EngineElements_Ops().Delete) EngineElements_Ops().Delete(element);
}

void PrefetchElement(CBaseSprite* element) {
    if (EngineElements_Ops().Prefetch) EngineElements_Ops().Prefetch(element);
}

void ReportScriptError(const char* text) {
    if (CEngine* engine = CEngine::PeekInstance()) engine->ReportError(text);
}

void ScreenToDesign(CBaseSprite* element, int32_t rect[4]) {
    if (EngineElements_Ops().ScreenToDesign) EngineElements_Ops().ScreenToDesign(element, rect);
}

double GlobalScale() {
    return EngineElements_Ops().GlobalScale ? EngineElements_Ops().GlobalScale() : 1.0;
}
}  // namespace

void Engine_InstallScriptServices() {
    // What others installed (the page runtime's module paths) stays.
    ScriptHostServices services = scripthost::Services();
    services.deleteElement = DeleteElement;
    services.prefetchElement = PrefetchElement;
    services.reportError = ReportScriptError;
    services.screenToDesign = ScreenToDesign;
    services.globalScale = GlobalScale;
    ScriptHost_SetServices(&services);
}

int CEngine::ExecuteLua(_tagDISPPARAMS* params, _tagVARIANT* result) {
    const EngineElementOps& ops = EngineElements_Ops();
    CScript* host = m_pageRoot && ops.PageScript ? ops.PageScript(m_pageRoot) : nullptr;
    if (!host) return 0;
    // The host fills a result list; the component's result is its one entry.
    _tagDISPPARAMS results{result ? 1 : 0, result};
    return host->ExecuteLua(params, &results);
}

int CEngine::ExecuteScript(const char* text, int64_t length, char** out) {
    if (out) *out = nullptr;
    if (!text) return 0;
    if (!m_script) m_script = new CScript(nullptr);
    if (!m_script) return 0;
    // The length bounds the text; a length that does not fit it is not
    // trusted beyond the text's own end.
    int64_t available = static_cast<int64_t>(std::strlen(text));
    if (length <= 0 || length > available) length = available;
    MemPtr<char> chunk(static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length) + 1)));
    if (!chunk) return 0;
    Mem_Copy(chunk.get(), text, static_cast<uint64_t>(length));
    chunk.get()[length] = 0;
    const char* answer = nullptr;
    int ran = m_script->LoadScript(chunk.get(), &answer);
    if (out && answer) *out = Str_Dup(answer);
    return ran;
}

void CEngine::ReportError(const char* text) {
    if (!text || !*text) return;
    CToy* pipe = Component_FindObject(kPipeClass, nullptr);
    if (!pipe) return;
    _tagVARIANT address;
    Variant_Clear(&address);
    _tagDISPPARAMS none{0, nullptr};
    Component_Invoke(pipe, Engine_MethodId(pipe, u"GetReportErrorURL"), &none, &address);
    if (address.type != kVarUtf8 || !address.szVal) return;
    _tagVARIANT values[8];
    Variant_SetLong(&values[0], 1);  // POST
    Variant_SetUtf8(&values[1], address.szVal);
    Variant_SetBytes(&values[2], const_cast<char*>(text), static_cast<int64_t>(std::strlen(text)));
    Variant_SetWStr(&values[3], u"");  // no local file
    Variant_SetObject(&values[4], nullptr);
    Variant_SetInt(&values[5], 0);
    Variant_SetObject(&values[6], nullptr);
    Variant_SetLong(&values[7], 0);
    _tagDISPPARAMS params{8, values};
    _tagVARIANT result;
    Variant_Clear(&result);
    Component_Invoke(pipe, Engine_MethodId(pipe, u"AppendCommand"), &params, &result);
}
