// Picture references: what a "src" or "dftsrc" text names, and the
// engine-wide failure picture.
#include "graphics/core/app_ledger.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/resource_path.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/text/str.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image/sprite_image_services.h"

namespace {

constexpr char kFileScheme[] = "file://";
constexpr int64_t kFileSchemeBytes = 7;
constexpr char kThumbnailScheme[] = "thumbnail://";
constexpr int64_t kThumbnailSchemeBytes = 12;

// Room for a mapped application path, terminator included.
constexpr int64_t kMappedUnits = 1024;

bool HasPrefix(const char* text, const char* prefix, int64_t bytes) {
    return Str_NICmp(text, prefix, bytes) == 0;
}

// The engine-wide failure picture.
struct FailurePicture {
    WChar* path = nullptr;
    CPixmapObserver* observer = nullptr;
    CEngineState* engine = nullptr;
};
FailurePicture g_failure;

// Ownership of a new text passes to the caller unless it equals current.
WChar* UnlessCurrent(WChar* path, const WChar* current) {
    if (path && current && WStr_Cmp(path, current) == 0) {
        Mem_Free(path);
        return nullptr;
    }
    return path;
}

// "http://" and "https://" addresses: the cache file of the address, with a download of a
// missing default picture.
WChar* ResolveRemote(const WChar* current, const char* address, CBaseSprite* owner, int force,
                     int isDefault) {
    if (!owner) return nullptr;
    CEngineState* engine = owner->GetEngine();
    CResourcePath resource(address, engine ? engine->m_appName : nullptr);
    const WChar* local = resource.GetLocalPath();
    if (!local) return nullptr;
    WChar* path = UnlessCurrent(WStr_Dup(local), current);
    if (!path || !isDefault || File_Exists(path)) return path;
    const SpriteImageServices& services = SpriteImage_Services();
    const bool downloads = !services.downloadImages || services.downloadImages() != 0;
    if ((force || downloads) && services.fetchImage) services.fetchImage(owner, address, path, 1);
    return path;
}

}  // namespace

bool CSpriteImage::IsVectorPath(const WChar* path) {
    const int64_t n = path ? WStr_Len(path) : 0;
    return n >= 4 && WStr_NICmp(path + n - 4, u".svg", 4) == 0;
}

WChar* CSpriteImage::ResolveImagePath(const WChar* current, const char* text, CBaseSprite* owner,
                                      int force, int isDefault) {
    if (!text) return nullptr;
    if (HasPrefix(text, kFileScheme, kFileSchemeBytes)) {
        MemPtr<WChar> wide(Str_Utf8ToWDup(text));
        PixmapPathMapper mapper = Pixmap_GetPathMapper();
        WChar mapped[kMappedUnits];
        if (!wide || !mapper || !mapper(wide.get(), mapped, kMappedUnits)) return nullptr;
        if (current && WStr_Cmp(mapped, current) == 0) return nullptr;
        if (File_Exists(mapped)) return WStr_Dup(mapped);
        CEngineState* engine = owner ? owner->GetEngine() : nullptr;
        CBaseSprite* root = engine ? engine->m_pageRoot : nullptr;
        if (!root) return nullptr;
        // A page fetched from a server finds its missing files beside it
        // on the server.
        const char* folder = root->m_data;
        if (Str_WebSchemeBytes(folder) > 0) {
            const char* rest = text + kFileSchemeBytes;
            MemPtr<char> address(static_cast<char*>(Mem_Alloc(Str_Len(folder) + Str_Len(rest) + 1)));
            if (!address) return nullptr;
            Str_Cpy(address.get(), folder);
            Str_Cat(address.get(), rest);
            return ResolveRemote(current, address.get(), owner, force, isDefault);
        }
        return WStr_Dup(mapped);
    }
    if (Str_WebSchemeBytes(text) > 0)
        return ResolveRemote(current, text, owner, force, isDefault);
    if (HasPrefix(text, kThumbnailScheme, kThumbnailSchemeBytes)) {
        const SpriteImageServices& services = SpriteImage_Services();
        if (!owner || !services.fetchThumbnail) return nullptr;
        MemPtr<char> local(services.fetchThumbnail(owner, text + kThumbnailSchemeBytes));
        if (!local || !local.get()[0]) return nullptr;
        return UnlessCurrent(Str_Utf8ToWDup(local.get()), current);
    }
    return UnlessCurrent(Str_Utf8ToWDup(text), current);
}

// ---- The failure picture ----

bool CSpriteImage::SetFailureImage(CEngineState* engine, const char* text) {
    // The new picture's path and record are made before the old one goes:
    // one the application's memory has no room for leaves the old picture.
    // A text that names no picture removes it, as an empty one does.
    WChar* path = nullptr;
    CPixmapObserver* observer = nullptr;
    if (text && text[0]) {
        const uint64_t refusals = AppLedger_Refusals().count;
        path = ResolveImagePath(nullptr, text, nullptr, 0, 0);
        if (!path && AppLedger_Refusals().count != refusals) return false;
        if (path) {
            observer = new CPixmapObserver();
            if (!observer) {
                Mem_Free(path);
                return false;
            }
        }
    }
    if (g_failure.observer) {
        CPixmapPool* pool = g_failure.engine ? g_failure.engine->m_pixmapPool : nullptr;
        if (pool) pool->ReleasePixmap(nullptr, g_failure.observer);
        delete g_failure.observer;
    }
    Mem_Free(g_failure.path);
    g_failure = FailurePicture{};
    if (!path) return true;
    g_failure.path = path;
    g_failure.observer = observer;
    g_failure.engine = engine;
    return true;
}

CPixmap* CSpriteImage::GetFailurePixmap(CEngineState* engine) {
    if (!g_failure.path || !g_failure.observer) return nullptr;
    if (!g_failure.engine) g_failure.engine = engine;
    CPixmapPool* pool = g_failure.engine ? g_failure.engine->m_pixmapPool : nullptr;
    if (!pool) return nullptr;
    if (!g_failure.observer->pixmap) pool->GetPixmap(g_failure.path, g_failure.observer);
    CPixmap* pixmap = g_failure.observer->pixmap;
    if (!pixmap) return nullptr;
    if (!pixmap->GetBitmap() && File_Exists(g_failure.path))
        pixmap->Load(g_failure.path, 0, 0, 0);
    return pixmap->GetBitmap() ? pixmap : nullptr;
}
