/*
 * Sets up an engine test environment. The screen size is kept in file globals, which the platform
 * bridge reads through two small functions. Construction starts the component system and installs
 * the engine factory, and destruction undoes these steps in reverse order. RecordingElements
 * installs a table of element operations that only append an ElementCall to the one registered
 * recorder. The engine's requests then become a list that tests can read by operation name.
 */
#include "support/engine_env.h"

#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "platform/component/component.h"
#include "platform/containers/touch_set.h"
#include "platform/files/file.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/sys_info.h"

namespace testsupport {

namespace {
// These globals are read back by ScreenWidth and ScreenHeight, which SetScreen installs in the
// bridge.
int g_width = 480;
int g_height = 800;
int ScreenWidth() { return g_width; }
int ScreenHeight() { return g_height; }

// This points to the live RecordingElements. While it is null, every operation records nothing.
RecordingElements* g_recorder = nullptr;

void Record(const char* op, CBaseSprite* element, std::vector<int64_t> values,
            std::vector<std::string> texts = {}) {
    if (!g_recorder) return;
    ElementCall call;
    call.op = op;
    call.element = element;
    call.values = std::move(values);
    call.texts = std::move(texts);
    g_recorder->calls.push_back(std::move(call));
}

// Integers and texts of an argument list, in order.
void Unpack(const _tagDISPPARAMS* params, std::vector<int64_t>* values,
            std::vector<std::string>* texts) {
    if (!params) return;
    for (int64_t i = 0; i < params->count; ++i) {
        const _tagVARIANT& v = params->values[i];
        switch (v.type) {
            case kVarLong:
                values->push_back(v.llVal);
                break;
            case kVarInt:
                values->push_back(v.intVal);
                break;
            case kVarUtf8:
                // A null text is recorded as the literal "(null)", so the positions of the texts
                // still line up.
                texts->push_back(v.szVal ? v.szVal : "(null)");
                break;
            default:
                // The type stays readable from the recorded value: a variant of type 7 records
                // -1007.
                values->push_back(-1000 - v.type);  // a type the engine should not send
                break;
        }
    }
}

int SpriteEvent(CBaseSprite* element, int message, _tagDISPPARAMS* params) {
    // The message is always the first value, followed by the integer arguments in order.
    std::vector<int64_t> values{message};
    std::vector<std::string> texts;
    Unpack(params, &values, &texts);
    Record("SpriteEvent", element, values, texts);
    return 0;
}

int PluginEvent(CBaseSprite* element, int message, _tagDISPPARAMS* params, _tagVARIANT*) {
    std::vector<int64_t> values{message};
    std::vector<std::string> texts;
    Unpack(params, &values, &texts);
    Record("PluginEvent", element, values, texts);
    // PluginEvent answers 1 while SpriteEvent answers 0, and neither looks at the result variant.
    return 1;
}

void Pointer(CBaseSprite* root, int code, int x, int y) { Record("Pointer", root, {code, x, y}); }
void Key(CBaseSprite* root, int kind, int code) { Record("Key", root, {kind, code}); }
void TouchEvent(CBaseSprite* root, TouchSet* set) {
    // The values are laid out as kind, reserved and count, then one id, x and y per point. For
    // example, two points record 3 + 6 = 9 values.
    std::vector<int64_t> values{set->kind, set->reserved, set->count};
    for (int64_t i = 0; i < set->count; ++i) {
        values.push_back(set->Points()[i].id);
        values.push_back(set->Points()[i].x);
        values.push_back(set->Points()[i].y);
    }
    Record("TouchEvent", root, values);
}
void Gesture(CBaseSprite* root) { Record("Gesture", root, {}); }
void Tick(CBaseSprite* root, uint32_t now) { Record("Tick", root, {now}); }
void ScaleChanged(CBaseSprite* root, int flag) { Record("ScaleChanged", root, {flag}); }
void ReleaseCapture(CBaseSprite* root) { Record("ReleaseCapture", root, {}); }
void FreeCacheTree(CBaseSprite* element) { Record("FreeCacheTree", element, {}); }
void SetPosition(CBaseSprite* element, int64_t x, int64_t y) {
    Record("SetPosition", element, {x, y});
}
void MarkPageRoot(CBaseSprite* element) { Record("MarkPageRoot", element, {}); }
int ScreenRect(CBaseSprite* element, CanvasRect* out) {
    Record("ScreenRect", element, {});
    // Without a recorder the output is left untouched and 0 is returned.
    if (!g_recorder) return 0;
    *out = CanvasRect{g_recorder->screenRect[0], g_recorder->screenRect[1],
                      g_recorder->screenRect[2], g_recorder->screenRect[3]};
    return 1;
}
// Each element is reported as its own root.
CBaseSprite* Root(CBaseSprite* element) { return element; }
void ClearTemplateObserver(CBaseSprite* element, CToy*) {
    Record("ClearTemplateObserver", element, {});
}
}  // namespace

int64_t PackPointer(int x, int y) {
    // For example, x = 3 and y = 2 pack to 3 | 2 << 16 = 131075.
    return static_cast<int64_t>(x) | (static_cast<int64_t>(y) << 16);
}

int64_t VirtualFileSize(const char16_t* path) {
    FileHandle* file = File_Open(path, 0);
    if (!file) return -1;
    int64_t size = File_GetSize(file);
    File_Close(file);
    return size;
}

EngineEnv::EngineEnv(int width, int height) {
    // The bridge is set before the component system starts, so the screen size is reported from
    // the start.
    SetScreen(width, height);
    Component_Init();
    CEngine::InstallFactory();
    Sys_ClearExitRequest();
}

EngineEnv::~EngineEnv() {
    CEngine::DestroyInstance();
    Component_Shutdown();
    // Clearing the factory ensures that no later engine is built from this environment's factory.
    CEngineState::SetFactory(nullptr);
    Sys_ClearExitRequest();
}

CEngine* EngineEnv::engine() { return CEngine::GetInstance(); }

void EngineEnv::SetScreen(int width, int height) {
    g_width = width;
    g_height = height;
    // The current bridge is copied, so only the two screen functions are replaced and its other
    // entries stay as they were.
    ObjCBridge bridge = ObjC();
    bridge.GetScreenWidth = ScreenWidth;
    bridge.GetScreenHeight = ScreenHeight;
    ObjC_Install(bridge);
}

RecordingElements::RecordingElements() {
    // Only one recorder can be live, because constructing another one redirects every operation to
    // it.
    g_recorder = this;
    // The table is value-initialised, so every operation not assigned below is null.
    EngineElementOps ops{};
    ops.SpriteEvent = SpriteEvent;
    ops.PluginEvent = PluginEvent;
    ops.Pointer = Pointer;
    ops.Key = Key;
    ops.TouchEvent = TouchEvent;
    ops.Gesture = Gesture;
    ops.Tick = Tick;
    ops.ScaleChanged = ScaleChanged;
    ops.ReleaseCapture = ReleaseCapture;
    ops.FreeCacheTree = FreeCacheTree;
    ops.SetPosition = SetPosition;
    ops.MarkPageRoot = MarkPageRoot;
    ops.ScreenRect = ScreenRect;
    ops.Root = Root;
    ops.ClearTemplateObserver = ClearTemplateObserver;
    EngineElements_SetOps(ops);
}

RecordingElements::~RecordingElements() {
    // The default table is restored before the global is cleared.
    EngineElements_InstallDefault();
    g_recorder = nullptr;
}

CBaseSprite* RecordingElements::Element(int index) {
    static char handles[64];
    // The index is masked to 0 to 63, so indices 64 apart share a handle; for example, 1 and 65
    // give the same handle.
    return reinterpret_cast<CBaseSprite*>(&handles[index & 63]);
}

// Returns copies of the matching calls, in the order they were recorded.
std::vector<ElementCall> RecordingElements::Of(const std::string& op) const {
    std::vector<ElementCall> out;
    for (const ElementCall& call : calls) {
        if (call.op == op) out.push_back(call);
    }
    return out;
}

}  // namespace testsupport
