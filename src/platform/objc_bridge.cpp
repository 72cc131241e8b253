#include "platform/objc_bridge.h"

namespace {
const char* NoDocumentPath() { return ""; }
void* NoBeginPaint(void* bracket, const void*) { return bracket; }
void NoEndPaint(void*, const void*) {}
void NoFlip(int64_t, int64_t, int64_t, int64_t) {}
uint8_t* NoTextBitmap(const char*, int64_t, int64_t, void*) { return nullptr; }

ObjCBridge Defaults() {
    ObjCBridge b{};
    b.GetDocumentPath = NoDocumentPath;
    b.BeginPaint = NoBeginPaint;
    b.EndPaint = NoEndPaint;
    b.Flip = NoFlip;
    b.DrawTextBitmap = NoTextBitmap;
    return b;
}

ObjCBridge g_bridge = Defaults();

// Keeps a fixed answer wherever the installed table leaves an entry empty.
template <class F>
void Fill(F& entry, F fallback) {
    if (!entry) entry = fallback;
}
}  // namespace

const ObjCBridge& ObjC() { return g_bridge; }

void ObjC_Install(const ObjCBridge& table) {
    ObjCBridge d = Defaults();
    g_bridge = table;
    Fill(g_bridge.GetDocumentPath, d.GetDocumentPath);
    Fill(g_bridge.BeginPaint, d.BeginPaint);
    Fill(g_bridge.EndPaint, d.EndPaint);
    Fill(g_bridge.Flip, d.Flip);
    Fill(g_bridge.DrawTextBitmap, d.DrawTextBitmap);
}

void ObjC_Reset() { g_bridge = Defaults(); }
