/*
 * Holds the one bridge table the engine calls through, and starts it with a fixed answer in every
 * entry. Defaults lets ObjCDevice_Defaults fill the device-port entries and then sets the
 * document-path, paint, font and plugin entries itself. ObjC_Install copies a shell's table and
 * puts a fixed answer back into each entry the shell left null, so callers of ObjC() can call any
 * entry without a null check. ObjC_Reset goes back to the fixed table.
 */
#include "platform/port/objc_bridge.h"

#include "platform/port/objc_bridge_device.h"

namespace {
const char* NoDocumentPath() { return ""; }
// Hands back the bracket it was given, so a caller that passed one gets the same pointer back to
// give to EndPaint.
void* NoBeginPaint(void* bracket, const void*) { return bracket; }
void NoEndPaint(void*, const void*) {}
void NoFlip(int64_t, int64_t, int64_t, int64_t) {}
uint8_t* NoTextBitmap(const char*, int64_t, int64_t, void*) { return nullptr; }
// Without a shell there are no fonts: nothing is made or measured.
void* NoFontCreate(int, const char*) { return nullptr; }
void NoFontRelease(void*) {}
int NoTextMetric(void*, const char16_t*, int) { return 0; }
int UnitFontScale() { return 1; }
const char* NoPluginExec(const char*, const char*, const char*, int64_t, const char*) {
    return "";
}

ObjCBridge Defaults() {
    ObjCBridge b{};
    ObjCDevice_Defaults(b);
    b.GetDocumentPath = NoDocumentPath;
    b.BeginPaint = NoBeginPaint;
    b.EndPaint = NoEndPaint;
    b.Flip = NoFlip;
    b.DrawTextBitmap = NoTextBitmap;
    b.FontCreate = NoFontCreate;
    b.FontRelease = NoFontRelease;
    b.GetTextWidth = NoTextMetric;
    b.GetTextHeight = NoTextMetric;
    b.GetFontScale = UnitFontScale;
    b.PluginExec = NoPluginExec;
    return b;
}

// Built during static initialization, so ObjC() has a complete table before any install.
ObjCBridge g_bridge = Defaults();

// Keeps a fixed answer wherever the installed table leaves an entry empty.
template <class F>
void Fill(F& entry, F fallback) {
    if (!entry) entry = fallback;
}
}  // namespace

const ObjCBridge& ObjC() { return g_bridge; }

void ObjC_Install(const ObjCBridge& table) {
    // The fixed answers are built first, because g_bridge is overwritten on the next line and can
    // no longer supply them.
    ObjCBridge d = Defaults();
    g_bridge = table;
    ObjCDevice_FillGaps(g_bridge, d);
    Fill(g_bridge.GetDocumentPath, d.GetDocumentPath);
    Fill(g_bridge.BeginPaint, d.BeginPaint);
    Fill(g_bridge.EndPaint, d.EndPaint);
    Fill(g_bridge.Flip, d.Flip);
    Fill(g_bridge.DrawTextBitmap, d.DrawTextBitmap);
    Fill(g_bridge.FontCreate, d.FontCreate);
    Fill(g_bridge.FontRelease, d.FontRelease);
    Fill(g_bridge.GetTextWidth, d.GetTextWidth);
    Fill(g_bridge.GetTextHeight, d.GetTextHeight);
    Fill(g_bridge.GetFontScale, d.GetFontScale);
    Fill(g_bridge.PluginExec, d.PluginExec);
}

void ObjC_Reset() { g_bridge = Defaults(); }
