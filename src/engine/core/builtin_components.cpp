#include "engine/core/builtin_components.h"

#include "engine/core/engine_component.h"
#include "graphics/codec/codec_gif.h"
#include "graphics/codec/codec_jpeg.h"
#include "graphics/codec/codec_svg.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"

namespace {
struct BuiltinClass {
    const WChar* name;
    uint64_t flags;
    const WChar* desc;
    const WChar* version;
    ComponentRegistrar registrar;  // this layer's own, or the one installed
};

// Shared by the three codec rows, so they differ from the others only in their registrar.
constexpr uint64_t kCodecFlags = kMoldStatic | kMoldCodec | kMoldEngineOnly;

// The order is the order of registration, and for the codecs the order in
// which the image loader tries them.
BuiltinClass g_classes[] = {
    {u"LogoScanner", kMoldStatic, u"LogoScanner", u"1.0.0", nullptr},
    {u"Vestrel", kMoldStatic | kMoldEngineOnly, nullptr, nullptr, RegisterEngineComponent},
    {u"mediaplayer", kMoldStatic, u"MediaPlayer", u"1.0.0", nullptr},
    {u"HttpPipe", kMoldStatic, nullptr, u"1.0.0", nullptr},
    {u"CodecJpeg", kCodecFlags, nullptr, u"1.0.0", RegisterCodecJpeg},
    {u"WebBrowser", kMoldStatic, u"WebBrowser", u"1.0.0", nullptr},
    {u"SvgPlugin", kCodecFlags, nullptr, u"1.0.0", RegisterSvgPlugin},
    {u"GifPlugin", kCodecFlags, nullptr, u"1.0.0", RegisterGifPlugin},
    {u"DES", kMoldStatic, u"this is a DES addin", u"1.0.0", nullptr},
    {u"MapView", kMoldStatic, nullptr, nullptr, nullptr},
    {u"VoiceInput", kMoldStatic, u"VoiceInput", u"1.0.0", nullptr},
    {u"BarcodeScanner", kMoldStatic, u"BarcodeScanner", u"1.0.0", nullptr},
    {u"UmsAgent", kMoldStatic, u"This is a UmsAgent addin", u"1.0.0", nullptr},
    {u"Bestpay", kMoldStatic, u"Bestpay", u"1.0.0", nullptr},
    {u"AppManager", kMoldStatic, u"AppManager", u"1.0.0", nullptr},
};

// What the built-in registrars were before any was installed.
ComponentRegistrar g_own[sizeof(g_classes) / sizeof(g_classes[0])];
// Set by the first SaveOwn; from then on g_own is never written again.
bool g_ownSaved = false;

void SaveOwn() {
    // Only the first call copies; a later copy would take registrars already installed and lose
    // the compiled-in ones.
    if (g_ownSaved) return;
    for (size_t i = 0; i < sizeof(g_classes) / sizeof(g_classes[0]); ++i) {
        g_own[i] = g_classes[i].registrar;
    }
    g_ownSaved = true;
}

void* StandInCreate(const WChar*) {
    return Mem_Alloc(1);
}

// Frees the marker made by StandInCreate and always reports success.
int StandInRelease(void* handle) {
    Mem_Free(handle);
    return 1;
}
}  // namespace

int BuiltinComponents_SetRegistrar(const WChar* className, ComponentRegistrar registrar) {
    if (!className) return 0;
    // Copies before the first change, so g_own still holds the compiled-in registrar.
    SaveOwn();
    for (size_t i = 0; i < sizeof(g_classes) / sizeof(g_classes[0]); ++i) {
        if (WStr_Cmp(g_classes[i].name, className) != 0) continue;
        g_classes[i].registrar = registrar ? registrar : g_own[i];
        return 1;
    }
    return 0;
}

void BuiltinComponents_Reset() {
    SaveOwn();
    for (size_t i = 0; i < sizeof(g_classes) / sizeof(g_classes[0]); ++i) {
        // With nothing installed this copies back the same values, so a Reset before any
        // SetRegistrar changes nothing.
        g_classes[i].registrar = g_own[i];
    }
}

int BuiltinComponents_RegisterAll() {
    int registered = 0;
    for (const BuiltinClass& c : g_classes) {
        int ok = c.registrar ? c.registrar()
                             : Component_Register(c.name, StandInCreate, StandInRelease, nullptr,
                                                  nullptr, nullptr, nullptr, c.flags, c.desc,
                                                  c.version);
        // One failing row does not stop the rest: with all 15 rows succeeding the result is 15,
        // with one failing it is 14.
        registered += ok ? 1 : 0;
    }
    return registered;
}
