#include "graphics/pixmap/pixmap.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/image_codec.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap_man.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/file.h"
#include "platform/files/mem_file.h"
#include "platform/text/base64.h"
#include "platform/text/str.h"

namespace {

constexpr WChar kDataImagePrefix[] = u"data:image/";
constexpr int64_t kDataImagePrefixUnits = 11;

// Calls a codec method by name; false when the instance does not know it.
bool InvokeByName(CToy* codec, const WChar* method, _tagDISPPARAMS* params, _tagVARIANT* result) {
    int64_t id = -1;
    if (!codec || !Component_GetIDsOfNames(codec, method, 1, &id)) return false;
    Component_Invoke(codec, id, params, result);
    return true;
}

// The first codec that takes the file at path (its types_of_support), or
// null.
CToy* CodecFor(const WChar* path) {
    int64_t cursor = 0, id = -1;
    CToy* codec = nullptr;
    while (Component_FindNextWithMethod(&cursor, kMoldCodec, u"types_of_support", &codec, &id)) {
        _tagVARIANT argument, answer{};
        Variant_SetWStr(&argument, path);
        _tagDISPPARAMS params{1, &argument};
        Component_Invoke(codec, id, &params, &answer);
        if (answer.type == kVarLong && answer.llVal != 0) return codec;
    }
    return nullptr;
}

// Decodes the base64 data of a data address into a memory file held by the
// guard; the guard's name, or null.
const WChar* PublishDataAddress(const WChar* address, MemFileGuard* guard) {
    MemPtr<char> text(WStr_ToUtf8Dup(address));
    const char* data = text ? Str_Str(text.get(), "base64,") : nullptr;
    if (!data) return nullptr;
    data += 7;
    int64_t length = 0;
    unsigned char* bytes = Base64_Decode(data, Str_Len(data), &length);
    if (!bytes) return nullptr;
    const WChar* name = MemFileGuard_Publish(guard, bytes, length, 0);
    if (!name) Mem_Free(bytes);
    return name;
}

}  // namespace

CPixmap::CPixmap(CEngineState* engine) : engine_(engine) {
    if (engine_ && engine_->m_pixmapMan) engine_->m_pixmapMan->Add(this);
}

CPixmap::~CPixmap() {
    Unload();
    Mem_Free(path_);
    if (engine_ && engine_->m_pixmapMan) engine_->m_pixmapMan->Remove(this);
}

bool CPixmap::FindCodec(const WChar* path) {
    CToy* codec = CodecFor(path);
    if (!codec) return false;
    codec_ = codec;
    return true;
}

Bitmap* CPixmap::DecodeFrame(const WChar* path, int64_t width, int64_t height, int64_t mode,
                             int64_t* answer) {
    *answer = 0;
    if (!codec_ && !FindCodec(path)) return nullptr;
    if (!codecImage_) {
        SeeFile(path);
        _tagVARIANT argument, opened{};
        Variant_SetWStr(&argument, path);
        _tagDISPPARAMS params{1, &argument};
        InvokeByName(codec_, u"open_image", &params, &opened);
        if (opened.type == kVarObject) codecImage_ = opened.byref;
    }
    if (!codecImage_) return nullptr;
    Bitmap* frame = nullptr;
    _tagVARIANT arguments[6], result{};
    Variant_SetObject(&arguments[0], codecImage_);
    Variant_SetObject(&arguments[1], &frame);
    Variant_SetObject(&arguments[2], &frameInfo_);
    Variant_SetInt(&arguments[3], static_cast<int32_t>(width));
    Variant_SetInt(&arguments[4], static_cast<int32_t>(height));
    Variant_SetInt(&arguments[5], static_cast<int32_t>(mode));
    _tagDISPPARAMS params{6, arguments};
    InvokeByName(codec_, u"make_pixmap", &params, &result);
    if (result.type == kVarLong) *answer = result.llVal;
    if (*answer != 1) {
        frameInfo_ = 0;
        return nullptr;
    }
    return frame;
}

void CPixmap::KeepPath(const WChar* path) {
    if (path == path_ || (path_ && WStr_Cmp(path_, path) == 0)) return;
    if (WChar* copy = WStr_Dup(path)) {
        Mem_Free(path_);
        path_ = copy;
    }
}

void CPixmap::ApplyColorFilter() {
    if (!engine_ || !bitmap_) return;
    uint32_t filter = engine_->m_colorizeValue;
    if (filter) Bitmap_Colorize(bitmap_, (filter & 0xFFFFFF) == 0xFFFFFF ? 0x1000000 : filter & 0xFFFFFF);
    const uint8_t* red = Pixmap_GetLevelLUT(engine_, 0);
    const uint8_t* green = Pixmap_GetLevelLUT(engine_, 1);
    const uint8_t* blue = Pixmap_GetLevelLUT(engine_, 2);
    if (red || green || blue) Bitmap_ApplyLut(bitmap_, red, green, blue);
}

void CPixmap::SeeFile(const WChar* path) {
    if (File_Stamp(path, &opened_))
        seen_ = FileSeen::kReal;
    else
        seen_ = File_Exists(path) ? FileSeen::kFixed : FileSeen::kMissing;
}

bool CPixmap::FileChanged(const WChar* path) const {
    FileStamp now;
    switch (seen_) {
        case FileSeen::kReal: return !(File_Stamp(path, &now) && now == opened_);
        case FileSeen::kMissing: return File_Exists(path) != 0;
        default: return false;
    }
}

bool CPixmap::WaitsForFile() const {
    if (bitmap_ || !path_ || (flags_ & kPixmapLoading)) return false;
    return (seen_ == FileSeen::kReal || seen_ == FileSeen::kMissing) && KeepsFailure();
}

void CPixmap::ForgetFailure() {
    if (flags_ & kPixmapKept) CloseCodecImage();
    flags_ &= ~(kPixmapAwaitsFile | kPixmapKept | kPixmapFailed);
    seen_ = FileSeen::kNone;
    loadCount_ = 0;
}

void CPixmap::FollowFile() {
    CPixmapMan* man = engine_ ? engine_->m_pixmapMan : nullptr;
    if (!man) return;
    if (WaitsForFile())
        man->Await(this);
    else
        man->Leave(this);
}

int CPixmap::Load(const WChar* path, int64_t width, int64_t height, int64_t mode) {
    if (!path) path = path_;
    if (!path) return 0;
    if (path_ && WStr_Cmp(path_, path) != 0) {
        loadCount_ = 0;
        // What was seen of another file says nothing of this one.
        if (flags_ & kPixmapAwaitsFile) flags_ &= ~(kPixmapAwaitsFile | kPixmapFailed);
    }
    ++loadCount_;
    if (flags_ & kPixmapLoading) return 0;
    // Whatever this load finds, the manager knows whether the pixmap now
    // waits for its file.
    struct Follow {
        CPixmap* pixmap;
        ~Follow() { pixmap->FollowFile(); }
    } follow{this};

    // A file that gave no picture (or was not there) gives none as long as
    // it stays as it was: the answer is the same, and nothing is read. A
    // failure the codec keeps is the codec's to answer (at once) as long as
    // the file stays as it was. A file written anew since is read as a
    // picture asked for the first time.
    const bool kept = (flags_ & kPixmapKept) && (flags_ & kPixmapFailed) && codecImage_;
    if ((flags_ & kPixmapAwaitsFile) || kept) {
        if (FileChanged(path)) {
            ForgetFailure();
            loadCount_ = 1;
        } else if (!kept) {
            return 0;
        }
    }

    // The decoded bytes of a data address live in a memory file for exactly
    // the length of this load. A codec image that keeps its own state is
    // asked without its file.
    MemFileGuard guard{};
    struct ReleaseGuard {
        MemFileGuard* guard;
        ~ReleaseGuard() { MemFileGuard_Release(guard); }
    } releaseGuard{&guard};
    const WChar* asked = path;
    const bool asideHeld = codecImage_ && (flags_ & (kPixmapDrawing | kPixmapKept)) != 0;
    if (!asideHeld && WStr_NCmp(path, kDataImagePrefix, kDataImagePrefixUnits) == 0) {
        path = PublishDataAddress(path, &guard);
        if (!path) return 0;
    }
    // Each file read is seen first, so that one written while it was read
    // is known as written anew.
    auto readFile = [&] {
        SeeFile(path);
        return Bitmap_LoadFile(path);
    };

    // A picture that does not fit in its application's memory is no broken
    // file: it is read again when it is next drawn.
    const uint64_t refused = AppLedger_Refusals().count;
    int64_t answer = 0;
    Bitmap* fresh = DecodeFrame(path, width, height, mode, &answer);
    flags_ &= ~(kPixmapNoRoom | kPixmapDrawing | kPixmapKept);
    bool read = false;
    if (!fresh && answer == kCodecFrameFailed && !asideHeld) {
        // The codec refused the file as it opened it: it may be a picture of
        // another kind under the codec's name, read as the PNG reader reads
        // what no codec took. Once: the codec keeps its refusal below.
        fresh = readFile();
        read = true;
        if (fresh || AppLedger_Refusals().count != refused) {
            CloseCodecImage();
            answer = 0;
        }
    }
    if (!fresh && answer >= kCodecFramePending && answer <= kCodecFrameNoRoom) {
        // The codec keeps the image's state: no file is read in its place,
        // and the next load asks it again at no cost.
        KeepPath(path);
        if (answer == kCodecFramePending) {
            flags_ = (flags_ & ~kPixmapFailed) | kPixmapDrawing;
        } else if (answer == kCodecFrameFailed) {
            flags_ |= kPixmapFailed | kPixmapKept;
        } else {
            flags_ = (flags_ & ~kPixmapFailed) | kPixmapNoRoom | kPixmapKept;
        }
        return 0;
    }
    if (!fresh && !read) fresh = readFile();
    if (!fresh) {
        if (AppLedger_Refusals().count != refused) {
            flags_ |= kPixmapNoRoom;
            // The codec image is read from its start next time.
            CloseCodecImage();
        } else {
            // No picture in the file as it was, or no file: the same until
            // it changes.
            KeepPath(asked);
            flags_ |= kPixmapAwaitsFile;
            if (seen_ != FileSeen::kMissing) flags_ |= kPixmapFailed;
        }
        return 0;
    }
    if (bitmap_ != fresh) Bitmap_Destroy(bitmap_);
    bitmap_ = fresh;
    KeepPath(path);
    ApplyColorFilter();
    flags_ &= ~(kPixmapFailed | kPixmapFetchFailed);
    return 1;
}

int CPixmap::LoadNow(const WChar* path, int64_t width, int64_t height, int64_t mode,
                     WaitStop stop) {
    ImageCodecUrgency now;
    for (;;) {
        if (Load(path, width, height, mode)) return 1;
        if (!IsDrawing()) return 0;
        // Once the waiting ends, what arrived meanwhile is still taken.
        if (!ImageCodec_WaitAside(stop)) return Load(path, width, height, mode);
    }
}

int CPixmap::AsideSize(int64_t width, int64_t height, int64_t mode, WaitStop stop,
                       int64_t* frameWidth, int64_t* frameHeight) {
    if (!codec_ || !codecImage_ || !(flags_ & kPixmapDrawing)) return 0;
    int64_t size[2] = {0, 0};
    _tagVARIANT arguments[6], answer{};
    Variant_SetObject(&arguments[0], codecImage_);
    Variant_SetObject(&arguments[1], size);
    Variant_SetObject(&arguments[2], &stop);
    Variant_SetInt(&arguments[3], static_cast<int32_t>(width));
    Variant_SetInt(&arguments[4], static_cast<int32_t>(height));
    Variant_SetInt(&arguments[5], static_cast<int32_t>(mode));
    _tagDISPPARAMS params{6, arguments};
    if (!InvokeByName(codec_, u"frame_size", &params, &answer)) return 0;
    if (answer.type != kVarLong || answer.llVal != 1) return 0;
    *frameWidth = size[0];
    *frameHeight = size[1];
    return 1;
}

int CPixmap::KnownSize(const WChar* path, int64_t width, int64_t height, int64_t mode,
                       int64_t* frameWidth, int64_t* frameHeight) {
    if (!path || WStr_NCmp(path, kDataImagePrefix, kDataImagePrefixUnits) == 0) return 0;
    // The first codec that takes the path answers, as it would read it.
    CToy* codec = CodecFor(path);
    if (!codec) return 0;
    int64_t size[2] = {0, 0};
    _tagVARIANT arguments[5], known{};
    Variant_SetWStr(&arguments[0], path);
    Variant_SetObject(&arguments[1], size);
    Variant_SetInt(&arguments[2], static_cast<int32_t>(width));
    Variant_SetInt(&arguments[3], static_cast<int32_t>(height));
    Variant_SetInt(&arguments[4], static_cast<int32_t>(mode));
    _tagDISPPARAMS sized{5, arguments};
    if (!InvokeByName(codec, u"known_frame_size", &sized, &known) || known.type != kVarLong ||
        known.llVal != 1)
        return 0;
    *frameWidth = size[0];
    *frameHeight = size[1];
    return 1;
}

void CPixmap::CloseCodecImage() {
    if (codec_ && codecImage_) {
        _tagVARIANT argument, answer{};
        Variant_SetObject(&argument, codecImage_);
        _tagDISPPARAMS params{1, &argument};
        InvokeByName(codec_, u"close_image", &params, &answer);
    }
    codec_ = nullptr;
    codecImage_ = nullptr;
}

int CPixmap::Unload() {
    bitmap_ = Bitmap_Destroy(bitmap_);
    CloseCodecImage();
    frameInfo_ = 0;
    loadCount_ = 0;
    flags_ &= ~(kPixmapDerivedMask | kPixmapFailed | kPixmapNoRoom | kPixmapDrawing | kPixmapKept |
                kPixmapAwaitsFile | kPixmapFetchFailed);
    seen_ = FileSeen::kNone;
    FollowFile();
    return 1;
}

int CPixmap::Purge(int texturesOnly) {
    if (texturesOnly || !path_ || IsDerived())
        Bitmap_ReleaseTexture(bitmap_);
    else if (bitmap_ ||
             !(flags_ & (kPixmapDrawing | kPixmapKept | kPixmapAwaitsFile | kPixmapFetchFailed)))
        Unload();
    return 1;
}

void CPixmap::SetLoading(bool on) {
    if (on) {
        // A new file comes for the path: what was kept of the old one (a
        // drawing under way, a failure) is not its answer.
        if (flags_ & (kPixmapDrawing | kPixmapKept)) {
            CloseCodecImage();
            flags_ &= ~(kPixmapDrawing | kPixmapKept | kPixmapFailed | kPixmapNoRoom);
        }
        if (flags_ & kPixmapAwaitsFile) flags_ &= ~(kPixmapAwaitsFile | kPixmapFailed);
        flags_ = (flags_ & ~kPixmapFetchFailed) | kPixmapLoading;
    } else {
        flags_ &= ~kPixmapLoading;
    }
    FollowFile();
}

void CPixmap::SetFailed(bool on) {
    if (on)
        flags_ |= kPixmapFailed | kPixmapFetchFailed;
    else
        flags_ &= ~(kPixmapFailed | kPixmapFetchFailed);
}

CPixmap* CPixmap::CreateScaled(const char* key, int64_t width, int64_t height, int flags) {
    if (IsDerived() || !bitmap_) return nullptr;
    Bitmap* scaled = Bitmap_Scale(bitmap_, width, height, flags);
    if (!scaled) return nullptr;
    auto* copy = new CPixmap(engine_);
    if (!copy) {
        Bitmap_Destroy(scaled);
        return nullptr;
    }
    copy->bitmap_ = scaled;
    copy->flags_ = kPixmapDerived + (static_cast<uint32_t>(flags) & 0xFFFF);
    copy->path_ = key ? Str_Utf8ToWDup(key) : nullptr;
    return copy;
}

Bitmap* CPixmap::CopyRect(const CPixmap* source, int64_t x, int64_t y, int64_t w, int64_t h,
                          uint32_t transform, const CPixmap* mask) {
    Unload();
    if (!source) return nullptr;
    bitmap_ = Bitmap_CopyRegion(source->bitmap_, x, y, w, h, transform,
                                mask ? mask->bitmap_ : nullptr);
    return bitmap_;
}

// After the pixels changed, the GL copy is stale. Only the texture goes: the
// changed pixels are the image now, even for a pixmap read from a file.
void CPixmap::PixelsChanged() { Bitmap_ReleaseTexture(bitmap_); }

int CPixmap::Blend(const CPixmap* other) {
    if (!bitmap_ || !other || !other->bitmap_) return 0;
    if (!Bitmap_StretchBlit(bitmap_, 0, 0, bitmap_->width, bitmap_->height, other->bitmap_, 255))
        return 0;
    PixelsChanged();
    return 1;
}

int CPixmap::BlendFrom(const CPixmap* other, int64_t x, int64_t y, int64_t w, int64_t h,
                       int alpha) {
    if (!bitmap_ || !other || !other->bitmap_) return 0;
    if (!Bitmap_StretchBlit(bitmap_, x, y, w, h, other->bitmap_, alpha)) return 0;
    PixelsChanged();
    return 1;
}

int CPixmap::Fill(uint32_t argb, int planes) {
    if (!Bitmap_Fill(bitmap_, argb, planes)) return 0;
    PixelsChanged();
    return 1;
}

int CPixmap::SetAlphaMask(int64_t x, int64_t y, const uint8_t* mask, int64_t w, int64_t h,
                          int mode) {
    if (!Bitmap_SetAlphaMask(bitmap_, x, y, mask, w, h, mode)) return 0;
    PixelsChanged();
    return 1;
}

int CPixmap::Create(int64_t width, int64_t height) {
    Bitmap* fresh = Bitmap_CreateWithDepth(width, height, 0);
    if (!fresh) return 0;
    Bitmap_Destroy(bitmap_);
    bitmap_ = fresh;
    // A codec may hand out its image as the frame (JPEG does): that bitmap
    // is gone now, so the codec image is closed and the next load opens the
    // file again instead of handing back what was freed.
    CloseCodecImage();
    frameInfo_ = 0;
    return 1;
}

uint8_t* CPixmap::GetAlphaMask() const { return Bitmap_GetAlphaMask(bitmap_); }

int CPixmap::Rotate(int64_t degrees) { return Bitmap_Rotate(bitmap_, degrees); }

CPixmap* CPixmap::Clone() const {
    if (!bitmap_) return nullptr;
    Bitmap* copy = Bitmap_CopyRegion(bitmap_, 0, 0, bitmap_->width, bitmap_->height, 1, nullptr);
    if (!copy) return nullptr;
    auto* clone = new CPixmap(engine_);
    if (!clone) {
        Bitmap_Destroy(copy);
        return nullptr;
    }
    clone->bitmap_ = copy;
    return clone;
}

int CPixmap::CreateFromBitmap(const Bitmap* bitmap) {
    Unload();
    bitmap_ = Bitmap_Clone(bitmap);
    return bitmap_ ? 1 : 0;
}

namespace {
// Saves through the JPEG codec: "save_file" without options, "save_file_opt"
// with {width, height, mode, quality}.
int SaveThroughJpegCodec(Bitmap* bitmap, const WChar* path, const int64_t* options) {
    if (!bitmap || !path) return 0;
    CToy* codec = nullptr;
    if (!Component_CreateObject(u"CodecJpeg", nullptr, &codec)) return 0;
    _tagVARIANT arguments[6], answer{};
    Variant_SetObject(&arguments[0], bitmap);
    Variant_SetWStr(&arguments[1], path);
    for (int i = 0; options && i < 4; ++i) Variant_SetLong(&arguments[2 + i], options[i]);
    _tagDISPPARAMS params{options ? 6 : 2, arguments};
    InvokeByName(codec, options ? u"save_file_opt" : u"save_file", &params, &answer);
    // The class is static: this instance shares the one handle, and letting
    // it go keeps the instance list from growing with every save.
    Component_ReleaseObject(codec);
    return answer.type == kVarLong ? static_cast<int>(answer.llVal) : 0;
}
}  // namespace

int CPixmap::SaveAsJpeg(const WChar* path) const {
    return SaveThroughJpegCodec(bitmap_, path, nullptr);
}

int CPixmap::SaveAsJpegOpt(const WChar* path, int64_t width, int64_t height, int64_t mode,
                           int64_t quality) const {
    const int64_t options[4] = {width, height, mode, quality};
    return SaveThroughJpegCodec(bitmap_, path, options);
}

int CPixmap::SaveToFile(const WChar* path) const { return Bitmap_SavePng(bitmap_, path); }

int CPixmap::SaveScaledPng(const WChar* path, int64_t width, int64_t height, int flags) const {
    return Bitmap_SaveScaledPng(bitmap_, path, width, height, flags);
}
