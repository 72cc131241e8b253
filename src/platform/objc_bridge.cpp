#include "platform/objc_bridge.h"

namespace {
const char* NoDocumentPath() { return ""; }
// Without a shell there are no fonts: nothing is made, measured or drawn.
void* NoFontCreate(int, const char*) { return nullptr; }
void NoFontRelease(void*) {}
int NoTextMetric(void*, const char16_t*, int) { return 0; }
uint8_t* NoTextBitmap(const char*, int, int, void*) { return nullptr; }
int UnitFontScale() { return 1; }

ObjCBridge Defaults() {
    ObjCBridge b{};
    b.GetDocumentPath = NoDocumentPath;
    b.FontCreate = NoFontCreate;
    b.FontRelease = NoFontRelease;
    b.GetTextWidth = NoTextMetric;
    b.GetTextHeight = NoTextMetric;
    b.DrawTextBitmap = NoTextBitmap;
    b.GetFontScale = UnitFontScale;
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
    Fill(g_bridge.FontCreate, d.FontCreate);
    Fill(g_bridge.FontRelease, d.FontRelease);
    Fill(g_bridge.GetTextWidth, d.GetTextWidth);
    Fill(g_bridge.GetTextHeight, d.GetTextHeight);
    Fill(g_bridge.DrawTextBitmap, d.DrawTextBitmap);
    Fill(g_bridge.GetFontScale, d.GetFontScale);
}

void ObjC_Reset() { g_bridge = Defaults(); }
