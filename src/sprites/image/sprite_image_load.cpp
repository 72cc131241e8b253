// Loading: which picture an image draws, how it gets into the cache (plain,
// scaled copy or rasterised vector picture) and what happens when it is
// missing.
#include "graphics/bitmap/bitmap.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/resource_path.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image/sprite_image_services.h"
#include "sprites/image/sprite_image_sight.h"

namespace {

// Element area above which large pictures are kept as scaled copies.
constexpr int64_t kPreScaleArea = 6400;
// Scaling flags of the copies: smooth, plus keep-aspect for autosize.
constexpr int kResizeFlags = 4;

constexpr char kFileScheme[] = "file://";
constexpr WChar kDataScheme[] = u"data:";
// An SVG document given as a data: address: the SVG codec reads files of
// its own (".svg") only.
constexpr WChar kDataSvg[] = u"data:image/svg";
// The most of a data: address's head a note names it by.
constexpr int64_t kNotedHeadBytes = 96;

bool HasPrefix(const WChar* path, const WChar* prefix) {
    const int64_t n = WStr_Len(prefix);
    return WStr_Len(path) >= n && WStr_NICmp(path, prefix, n) == 0;
}

// The decoder's fit mode for each style.
int64_t LoadModeOf(int style) {
    static const int64_t kModes[kImageStyleCount] = {0, 2, 1, 3, 0, 0, 1, 1};
    return style >= 0 && style < kImageStyleCount ? kModes[style] : 0;
}

// path followed by "-" and each number: the key of a rasterised vector
// picture. A new text, or null.
WChar* SizedKey(const WChar* path, const int64_t* numbers, int count) {
    const int64_t units = WStr_Len(path);
    auto* key = static_cast<WChar*>(Mem_Alloc((units + count * 22 + 1) * sizeof(WChar)));
    if (!key) return nullptr;
    WStr_Cpy(key, path);
    for (int i = 0; i < count; ++i) {
        WChar number[24];
        WStr_Cat(key, u"-");
        WStr_Cat(key, WStr_FromInt(numbers[i], number, 10));
    }
    return key;
}

WChar* ResizeKey(const WChar* path) {
    const int64_t units = WStr_Len(path);
    auto* key = static_cast<WChar*>(Mem_Alloc((units + 8) * sizeof(WChar)));
    if (!key) return nullptr;
    WStr_Cpy(key, path);
    WStr_Cat(key, u"?resize");
    return key;
}

bool SizeIs(const CPixmap* pixmap, int64_t w, int64_t h) {
    const Bitmap* bitmap = pixmap->GetBitmap();
    return bitmap && bitmap->width == w && bitmap->height == h;
}

bool Downloads() {
    const SpriteImageServices& services = SpriteImage_Services();
    return !services.downloadImages || services.downloadImages() != 0;
}

// A file the cache may drop: on the cache drive, with no way out of it.
// A file that is there and holds nothing.
bool IsEmptyFile(const WChar* path) {
    FileStamp stamp;
    return File_Exists(path) && File_Stamp(path, &stamp) && stamp.size == 0;
}

bool IsCacheFile(const WChar* path) {
    if (WStr_NICmp(path, u"CACHE:\\", 7) != 0) return false;
    for (const WChar* p = path; *p; ++p) {
        if (p[0] == u'.' && p[1] == u'.' && (p == path || p[-1] == u'\\' || p[-1] == u'/') &&
            (p[2] == 0 || p[2] == u'\\' || p[2] == u'/'))
            return false;
    }
    return true;
}

}  // namespace

bool CSpriteImage::WantsPreScale() const {
    const int style = GetStyle();
    if (!HasState(kImagePreScale)) return false;
    if (style != kImageStyleMaxSize && style != kImageStyleAutoSize) return false;
    if (m_srcRect[0] || m_srcRect[1] || m_srcRect[2] || m_srcRect[3] || m_rotation) return false;
    return m_rect.w * m_rect.h > kPreScaleArea;
}

char* CSpriteImage::RemoteAddress() const {
    if (!m_srcText) return nullptr;
    if (Str_WebSchemeBytes(m_srcText) > 0) return Str_Dup(m_srcText);
    if (Str_NICmp(m_srcText, kFileScheme, 7) != 0) return nullptr;
    // A reference into the application of a page that came from a server.
    CBaseSprite* root = m_engine ? m_engine->m_pageRoot : nullptr;
    const char* folder = root ? root->m_data : nullptr;
    if (Str_WebSchemeBytes(folder) == 0) return nullptr;
    const char* rest = m_srcText + 7;
    auto* address = static_cast<char*>(Mem_Alloc(Str_Len(folder) + Str_Len(rest) + 1));
    if (!address) return nullptr;
    Str_Cpy(address, folder);
    Str_Cat(address, rest);
    return address;
}

bool CSpriteImage::FetchMissing(CPixmap* pixmap, const WChar* path) {
    if (pixmap->GetLoadCount() != 1) return false;  // asked once per path and load attempt
    // A fetch that failed is asked again only once "src" names the picture
    // again.
    if (pixmap->IsFetchFailed()) return false;
    // A file that is there is not missing: what it holds is the picture's
    // answer (one fetched that cannot be decoded is not fetched again). An
    // empty one is no server's answer: a fetch writes none.
    if (File_Exists(path) && !IsEmptyFile(path)) return false;
    if (m_defaultPath && WStr_Cmp(path, m_defaultPath) == 0) return false;
    if (GetDisp() == kImageDispNormal && !Downloads()) {
        pixmap->ResetLoadCount();  // the next paint asks again
        return true;
    }
    MemPtr<char> address(RemoteAddress());
    if (!address) return false;
    CResourcePath resource(address.get(), m_engine ? m_engine->m_appName : nullptr);
    const WChar* local = resource.GetLocalPath();
    // Only the picture of the current source is fetched, into its own file.
    if (!local || WStr_Cmp(local, path) != 0) return false;
    const SpriteImageServices& services = SpriteImage_Services();
    if (!services.fetchImage) return false;
    services.fetchImage(this, address.get(), local, 1);
    return true;
}

void CSpriteImage::PictureReady(CPixmap* pixmap, const WChar* path, bool preScale, int flags,
                                CPixmapObserver* observer) {
    m_frameTime = 0;
    if (pixmap->GetFrameInfo() > 0) {
        // An animation: OnTick reads its next frame when it is due.
        m_frameTime = Sys_GetTickMs() + static_cast<uint32_t>(pixmap->GetFrameInfo());
        if (m_frameTime == 0) m_frameTime = 1;
        m_flags |= kSpriteFlagActive;
        UpdateOwnTicks();
        return;
    }
    UpdateOwnTicks();
    if (!preScale || pixmap->IsDerived() || IsVectorPath(path) || SizeIs(pixmap, m_rect.w, m_rect.h))
        return;
    if (CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr)
        pool->GetResized(path, m_rect.w, m_rect.h, flags, observer);
}

void CSpriteImage::NotePicture(const WChar* path, const char* what) {
    MemPtr<char> picture(WStr_ToUtf8Dup(path));
    if (!picture) return;
    // A data: address is its picture's bytes: the note names it by its head
    // (up to its data), so that what is said fits the note.
    if (HasPrefix(path, kDataScheme)) {
        char* text = picture.get();
        const char* comma = Str_Chr(text, ',');
        int64_t head = comma ? comma - text + 1 : Str_Len(text);
        const bool cut = head > kNotedHeadBytes || (comma && comma[1]);
        if (head > kNotedHeadBytes) head = kNotedHeadBytes;
        // Never inside a character.
        while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80) --head;
        if (cut) {
            MemPtr<char> named(static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(head) + 4)));
            if (!named) return;
            Mem_Copy(named.get(), text, static_cast<uint64_t>(head));
            Mem_Copy(named.get() + head, "...", 4);
            picture.reset(named.release());
        }
    }
    const char* name = m_name ? m_name->text : nullptr;
    char note[512];
    Str_NFormat(note, sizeof note, "the picture of <%s%s%s%s> %s", GetTagName(),
                name ? " name=\"" : "", name ? name : "", name ? "\"" : "", what);
    HostNotes_Once(picture.get(), 0, note);
}

void CSpriteImage::NoteMissing(const WChar* path) {
    // A picture of the application itself that is not there: the host hears
    // which (one that is fetched is not missing, only not here yet).
    // A data: address is never missing: its bytes are in it.
    if (File_Exists(path) || HasPrefix(path, kDataScheme)) return;
    MemPtr<char> remote(RemoteAddress());
    if (remote) return;
    NotePicture(path, "is missing");
}

void CSpriteImage::NoteUnfetched(const WChar* path) {
    // Named by its address (its cache file is the engine's own).
    MemPtr<char> address(RemoteAddress());
    MemPtr<WChar> named(address ? Str_Utf8ToWDup(address.get()) : nullptr);
    NotePicture(named ? named.get() : path,
                "could not be fetched: the server did not answer it, or the network is off; "
                "setting src again asks again");
}

void CSpriteImage::NoteUndecodable(const CPixmap* pixmap, const WChar* path) {
    // A codec that keeps its failure told why itself (an SVG document's).
    if (!pixmap->IsFailed() || pixmap->IsKept()) return;
    if (HasPrefix(path, kDataSvg)) {
        NotePicture(path, "cannot be decoded: an SVG picture is read from a file of its own "
                          "(.svg), not from a data: address");
        return;
    }
    if (IsEmptyFile(path)) {
        NotePicture(path, "cannot be decoded: its file is empty");
        return;
    }
    NotePicture(path, "cannot be decoded: it is not a PNG, JPEG, GIF or SVG picture the engine "
                      "reads, or it is damaged");
}

void CSpriteImage::LoadSize(bool vector, int64_t* width, int64_t* height, int64_t* mode) const {
    *width = m_rect.w;
    *height = m_rect.h;
    *mode = LoadModeOf(GetStyle());
    if (m_sight) {
        if (vector && m_sight->zoom != 0) {
            *width = m_sight->zoomedW;
            *height = m_sight->zoomedH;
        }
        *mode = 2;
    }
}

bool CSpriteImage::SourceOf(int64_t w, int64_t h, CanvasRect* source) const {
    CanvasRect whole{0, 0, w, h};
    if (m_srcRect[0] || m_srcRect[1] || m_srcRect[2] || m_srcRect[3]) {
        const CanvasRect part{w * m_srcRect[0] / 100, h * m_srcRect[1] / 100,
                              w * m_srcRect[2] / 100, h * m_srcRect[3] / 100};
        whole = SpriteRect_Intersect(whole, part);
        // A part that leaves nothing of the picture draws nothing.
        if (SpriteRect_IsEmpty(whole)) return false;
    }
    *source = whole;
    return true;
}

bool CSpriteImage::LoadInto(const WChar* path, CPixmapObserver* observer) {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    if (!path || !pool) return false;
    bool preScale = WantsPreScale();
    const int style = GetStyle();
    const int flags = kResizeFlags | (style == kImageStyleAutoSize ? 1 : 0);
    const bool vector = IsVectorPath(path);
    // The size and style a vector picture was taken for by this observer.
    int64_t* held = observer == &m_shownObserver     ? m_shownSized
                    : observer == &m_pendingObserver ? m_pendingSized
                                                     : nullptr;

    // A scaled copy whose pixels went is dropped, to be made again.
    if (observer->pixmap && observer->pixmap->IsDerived() && !observer->pixmap->GetBitmap())
        ReleasePicture(observer);
    else if (observer->pixmap)
        pool->TouchPixmap(observer);

    bool taken = false;
    if (!observer->pixmap) {
        if (vector) {
            // Rasterised per size and style, or per sight element.
            const int64_t sized[3] = {m_rect.w, m_rect.h, style};
            const int64_t unique[1] = {static_cast<int64_t>(reinterpret_cast<intptr_t>(this))};
            MemPtr<WChar> key(m_sight ? SizedKey(path, unique, 1) : SizedKey(path, sized, 3));
            if (key) pool->GetPixmap(key.get(), observer);
            if (!observer->pixmap) return false;
            if (held) {
                for (int i = 0; i < 3; ++i) held[i] = m_sight ? -1 : sized[i];
            }
        } else if (preScale) {
            MemPtr<WChar> key(ResizeKey(path));
            CPixmap* copy = key ? pool->FindPixmap(key.get()) : nullptr;
            if (copy) {
                const uint32_t made = copy->GetFlags() & kPixmapDerivedMask;
                if (made == (kPixmapDerived | static_cast<uint32_t>(flags)) &&
                    SizeIs(copy, m_rect.w, m_rect.h))
                    pool->GetPixmap(key.get(), observer);
                else
                    preScale = false;
            }
        }
        // The cache refuses new pictures once the paint's budget is spent.
        if (!observer->pixmap && !pool->GetPixmap(path, observer)) return false;
        taken = true;
    }

    CPixmap* pixmap = observer->pixmap;
    if (pixmap->GetBitmap()) {
        if (taken) PictureReady(pixmap, path, preScale, flags, observer);
        return observer->pixmap && observer->pixmap->GetBitmap();
    }

    int64_t width = 0, height = 0, mode = 0;
    if (m_sight) m_sight->vector = vector ? 1 : 0;
    LoadSize(vector, &width, &height, &mode);
    // A vector picture is drawn at the size it was taken for, which its key
    // names: a drawing on its way when the element was resized still comes.
    if (vector && !m_sight && held && held[0] >= 0) {
        width = held[0];
        height = held[1];
        mode = LoadModeOf(static_cast<int>(held[2]));
    }
    // Every opening of a picture's file takes its place in the paint's
    // window, whenever its entry was made: one whose file came later (a
    // fetch) is opened in its turn as a new one is. What a state answers at
    // once (a fetch under way, a drawing aside, a kept or known failure, a
    // file missing as it was) opens nothing.
    const bool opens = !pixmap->IsLoading() && !pixmap->IsDrawing() && !pixmap->IsKept() &&
                       !pixmap->IsFailed() && !pixmap->AwaitsFile();
    if (opens && !pool->AdmitOpen(observer)) return false;
    if (!pixmap->Load(path, width, height, mode)) {
        // Being drawn aside (the frame loop brings it and the page is drawn
        // again), or here but too large for the room there is (read again
        // when drawn again): never fetched anew.
        if (pixmap->IsDrawing() || pixmap->IsNoRoom()) return false;
        if (pixmap->GetLoadCount() == 1 && pixmap->IsFetchFailed()) {
            NoteUnfetched(path);
        } else if (pixmap->GetLoadCount() == 1) {
            NoteMissing(path);
            // A picture asked for (its file missing, or empty as a cache
            // file emptied between runs is) is no failure to decode.
            if (!FetchMissing(pixmap, path)) NoteUndecodable(pixmap, path);
            return false;
        }
        FetchMissing(pixmap, path);
        return false;
    }
    PictureReady(pixmap, path, preScale, flags, observer);
    return observer->pixmap && observer->pixmap->GetBitmap();
}

CPixmap* CSpriteImage::GetPixmap(CanvasRect* source) {
    if (!m_shownPath && m_defaultPath && File_Exists(m_defaultPath)) {
        m_shownPath = WStr_Dup(m_defaultPath);
        m_shownIsVector = IsVectorPath(m_shownPath);
    }
    CPixmap* before = m_shownObserver.pixmap;

    if (m_pendingPath && !m_shownPath) {
        m_shownPath = m_pendingPath;
        m_shownIsVector = IsVectorPath(m_shownPath);
        m_pendingPath = nullptr;
        TakePending();
    } else if (m_pendingPath && LoadInto(m_pendingPath, &m_pendingObserver)) {
        // The new picture is ready: it replaces the shown one.
        Mem_Free(m_shownPath);
        m_shownPath = m_pendingPath;
        m_shownIsVector = IsVectorPath(m_shownPath);
        m_pendingPath = nullptr;
        TakePending();
        SetState(kImageLoadFailed, false);
    } else if (!m_pendingPath) {
        RedrawAtSize();
    }

    LoadInto(m_shownPath, &m_shownObserver);
    if (m_shownObserver.pixmap != before) OnPixmapChanged();

    CPixmap* shown = m_shownObserver.pixmap;
    CPixmap* pending = m_pendingPath ? m_pendingObserver.pixmap : nullptr;
    const bool shownReady = shown && shown->GetBitmap();
    const bool pendingFailed = pending && pending->IsFailed();
    if (!shown && pendingFailed)
        SetState(kImageLoadFailed, true);
    else if (shownReady && !m_pendingPath)
        SetState(kImageLoadFailed, false);
    else if ((shown && shown->IsFailed()) || pendingFailed)
        SetState(kImageLoadFailed, true);

    if (HasState(kImageLoadFailed) && (!shownReady || (pending && !pending->GetBitmap()))) {
        if (CPixmap* failure = GetFailurePixmap(m_engine)) {
            const Bitmap* bitmap = failure->GetBitmap();
            *source = CanvasRect{0, 0, bitmap->width, bitmap->height};
            return failure;
        }
    }
    if (!shownReady) return nullptr;

    const Bitmap* bitmap = shown->GetBitmap();
    return SourceOf(bitmap->width, bitmap->height, source) ? shown : nullptr;
}

void CSpriteImage::TakePending() {
    ReleasePicture(&m_shownObserver);
    if (CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr)
        pool->MoveObserver(&m_pendingObserver, &m_shownObserver);
    for (int i = 0; i < 3; ++i) m_shownSized[i] = m_pendingSized[i];
}

void CSpriteImage::RedrawAtSize() {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    CPixmap* shown = m_shownObserver.pixmap;
    // The picture of the element's size and style now, as LoadInto keys it.
    CPixmap* current = shown;
    if (pool && shown && m_shownIsVector && m_shownPath && !m_sight) {
        const int64_t sized[3] = {m_rect.w, m_rect.h, GetStyle()};
        MemPtr<WChar> key(SizedKey(m_shownPath, sized, 3));
        if (!key) return;  // asked again at the next paint
        current = pool->FindPixmap(key.get());
    }
    if (current == shown) {
        // Drawn for this size: a drawing for another one is not wanted.
        if (m_pendingObserver.pixmap) ReleasePicture(&m_pendingObserver);
        return;
    }
    if (!shown->GetBitmap()) {
        // Nothing drawn to show meanwhile. The first drawing, on its way,
        // comes first (resized at every frame, the element would otherwise
        // never show one); what else became of it is taken anew at this size.
        if (m_pendingObserver.pixmap) ReleasePicture(&m_pendingObserver);
        if (!shown->IsDrawing()) ReleasePicture(&m_shownObserver);
        return;
    }
    // The last drawing stays shown. One on its way for a size the element
    // had since comes first (then this size is asked for); what else became
    // of one for another size is not wanted.
    CPixmap* redraw = m_pendingObserver.pixmap;
    if (redraw && redraw != current && !redraw->IsDrawing()) ReleasePicture(&m_pendingObserver);
    LoadInto(m_shownPath, &m_pendingObserver);
    // Shown once it came, or once it failed: the element then shows what a
    // picture drawn at once at that size would.
    redraw = m_pendingObserver.pixmap;
    if (redraw && (redraw->GetBitmap() || redraw->IsFailed())) TakePending();
}

void CSpriteImage::RefreshImage(int deleteFile) {
    if (m_shownObserver.pixmap && m_shownObserver.pixmap->IsDerived() &&
        m_shownObserver.pixmap->GetBitmap())
        ReleasePicture(&m_shownObserver);
    SetState(kImagePreScale, false);
    CanvasRect source;
    GetPixmap(&source);
    CPixmap* shown = m_shownObserver.pixmap;
    if (m_shownPath && shown) {
        // Only a cached download may go: never a file of an application.
        if (deleteFile && IsCacheFile(m_shownPath) &&
            ProtectedPath_ResolveForPageWrite(m_shownPath, nullptr, 0))
            File_Delete(m_shownPath);
        if (shown->GetBitmap()) {
            shown->Unload();
            ReleasePicture(&m_shownObserver);
        } else if (shown->IsKept() || shown->IsDrawing() || shown->AwaitsFile()) {
            // What was kept of it (a failure, a drawing under way) is of the
            // file as it was: the picture is asked for anew.
            shown->Unload();
        } else {
            shown->ResetLoadCount();
        }
    }
    SightClean(1);
    m_frameTime = 0;
    UpdateOwnTicks();
    if (m_engine) m_engine->RequestFullRepaint();
}
