/*
 * Keeps the one bridge table the engine reads: it starts as the fixed defaults, and an installed
 * table is copied in, then its empty entries are refilled from fresh defaults.
 */
#include "platform/objc_bridge.h"

#include "platform/objc_bridge_device.h"

namespace {
const char* NoDocumentPath() { return ""; }

ObjCBridge Defaults() {
    ObjCBridge b{};
    ObjCDevice_Defaults(b);
    b.GetDocumentPath = NoDocumentPath;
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
    // The gaps come from newly built defaults, never from the table installed before, so an
    // earlier shell's entries do not survive a new install.
    ObjCBridge d = Defaults();
    g_bridge = table;
    ObjCDevice_FillGaps(g_bridge, d);
    Fill(g_bridge.GetDocumentPath, d.GetDocumentPath);
}

void ObjC_Reset() { g_bridge = Defaults(); }
