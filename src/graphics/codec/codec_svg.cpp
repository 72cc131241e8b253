#include "graphics/codec/codec_svg.h"

#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_svg_size.h"
#include "graphics/codec/svg_worker_client.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/files/file.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"

namespace {

static_assert(kCodecMaxPixels <= static_cast<int64_t>(kSvgWireMostPixels),
              "every drawing the codec may ask for passes the worker's bounds");

// ---- the component's methods ----

int TypesOfSupport(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    Variant_SetLong(result, ImageCodec_HasExtension(Params_GetWStr(params, 0), u".svg") ? 1 : 0);
    return 1;
}

int OpenImage(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    Variant_SetObject(result, SvgCodec_Begin(Params_GetWStr(params, 0)));
    return 1;
}

int MakePixmap(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    MakePixmapArgs args = ImageCodec_MakePixmapArgs(params);
    // The size applies only when all three arrive as they should.
    bool sized = params && params->count >= 6 && Params_Is(params, 3, kVarInt) &&
                 Params_Is(params, 4, kVarInt) && Params_Is(params, 5, kVarInt);
    if (!sized) args.width = args.height = args.fit = 0;
    if (!args.image || !args.bitmap) {
        Variant_SetLong(result, 0);
        return 1;
    }
    Bitmap* bitmap = nullptr;
    const SvgDrawn drawn = SvgCodec_Draw(static_cast<SvgDocument*>(args.image), args.width,
                                         args.height, args.fit, &bitmap);
    int64_t answer = kCodecFrameFailed;
    switch (drawn) {
        case SvgDrawn::kReady:
            if (args.frameInfo) *args.frameInfo = -1;
            *args.bitmap = bitmap;
            answer = 1;
            break;
        case SvgDrawn::kPending: answer = kCodecFramePending; break;
        case SvgDrawn::kNoRoom: answer = kCodecFrameNoRoom; break;
        case SvgDrawn::kFailed: answer = kCodecFrameFailed; break;
    }
    Variant_SetLong(result, answer);
    return 1;
}

// (6 image, 6 int64_t[2] that receives width and height, 6 pointer to a
// stop function or null, 2 width, 2 height, 2 fit) -> 1: 1 with the size of
// the drawing "make_pixmap" would hand over, else 0 (SvgCodec_DrawingSize).
int FrameSize(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* size = static_cast<int64_t*>(Params_GetObject(params, 1));
    const auto* stop = static_cast<bool (**)()>(Params_GetObject(params, 2));
    int64_t w = 0, h = 0;
    const bool known =
        size && SvgCodec_DrawingSize(static_cast<SvgDocument*>(Params_GetObject(params, 0)),
                                     Params_GetInt(params, 3), Params_GetInt(params, 4),
                                     Params_GetInt(params, 5), stop ? *stop : nullptr, &w, &h);
    if (known) {
        size[0] = w;
        size[1] = h;
    }
    Variant_SetLong(result, known ? 1 : 0);
    return 1;
}

// (8 path, 6 int64_t[2] that receives width and height, 2 width, 2 height,
// 2 fit) -> 1: 1 with the size of the drawing "make_pixmap" would hand over
// for the file as it is, from its measure kept apart from it, else 0
// (SvgCodec_KnownSize).
int KnownFrameSize(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    auto* size = static_cast<int64_t*>(Params_GetObject(params, 1));
    int64_t w = 0, h = 0;
    const bool known =
        size && SvgCodec_KnownSize(Params_GetWStr(params, 0), Params_GetInt(params, 2),
                                   Params_GetInt(params, 3), Params_GetInt(params, 4), &w, &h);
    if (known) {
        size[0] = w;
        size[1] = h;
    }
    Variant_SetLong(result, known ? 1 : 0);
    return 1;
}

int CloseImage(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    SvgCodec_Close(static_cast<SvgDocument*>(Params_GetObject(params, 0)));
    Variant_SetLong(result, 1);
    return 1;
}

const ComponentMethod kSvgMethods[] = {
    {u"types_of_support", TypesOfSupport, ImageCodec_NoParamTypes},
    {u"open_image", OpenImage, ImageCodec_NoParamTypes},
    {u"make_pixmap", MakePixmap, ImageCodec_NoParamTypes},
    {u"close_image", CloseImage, ImageCodec_NoParamTypes},
    {u"frame_size", FrameSize, ImageCodec_NoParamTypes},
    {u"known_frame_size", KnownFrameSize, ImageCodec_NoParamTypes},
    {nullptr, nullptr, nullptr},
};
IMAGE_CODEC_TABLE_CALLBACKS(Svg, kSvgMethods)

}  // namespace

int RegisterSvgPlugin() {
    ImageCodec_Register(u"SvgPlugin", Svg_GetIDs, Svg_GetTypes, Svg_Invoke);
    return 1;
}

namespace {

void NoteRefused(const char* name, const char* why) {
    char note[320];
    Str_NFormat(note, sizeof note,
                "the SVG document cannot be drawn: %s; the picture shows as failed", why);
    HostNotes_Once(name && *name ? name : "an SVG picture", 0, note);
}

// What reading a document's file holds, charged to the acting application
// before it is held: a file that does not fit is not read.
struct ReadCharge {
    int32_t app;
    uint64_t charged = 0;
};

bool ChargeRead(void* user, uint64_t, int64_t bytes) {
    auto* read = static_cast<ReadCharge*>(user);
    if (bytes > 0 && !AppLedger_Charge(read->app, static_cast<uint64_t>(bytes))) return false;
    if (bytes < 0) AppLedger_Uncharge(read->app, static_cast<uint64_t>(-bytes));
    read->charged += static_cast<uint64_t>(bytes);
    return true;
}

// A document, charged to the application that opens it: its file's bytes
// (may be null, for one refused; textCharged of their charge taken already)
// and the name it is told by.
SvgDocument* NewDocument(char* text, int64_t length, uint64_t textCharged, MemPtr<char>* name,
                         uint64_t key) {
    const int32_t app = AppLedger_Acting();
    const uint64_t charge = sizeof(SvgDocument);
    if (!AppLedger_Charge(app, charge)) return nullptr;
    auto* document = static_cast<SvgDocument*>(Mem_Calloc(1, sizeof(SvgDocument)));
    if (!document) {
        AppLedger_Uncharge(app, charge);
        return nullptr;
    }
    document->text = text;
    document->length = length;
    document->textCharged = textCharged;
    document->name = name->release();
    document->key = key;
    document->chargedApp = app;
    document->charged = charge + textCharged;
    document->failedUnder = SvgWorker_LimitsChanges();
    return document;
}

void Drop(SvgDocument* document) {
    SvgWorker_Forget(document->job);
    document->job = nullptr;
}

// The document is refused: what it held goes, and asked again it fails at
// once, without a request.
void Refuse(SvgDocument* document) {
    Drop(document);
    const uint64_t held = document->textCharged;
    document->text = static_cast<char*>(Mem_Free(document->text));
    document->length = 0;
    document->textCharged = 0;
    AppLedger_Uncharge(document->chargedApp, held);
    document->charged -= held;
    document->measureFailed = true;
}

// Failures kept from before the worker's limits changed are tried again.
void FreshLimits(SvgDocument* document) {
    const uint64_t changes = SvgWorker_LimitsChanges();
    if (document->failedUnder == changes) return;
    document->failedUnder = changes;
    document->measureFailed = false;
    document->failedPixels = 0;
}

// Asks the worker for the document at width x height (0 x 0: its own size).
// The pictures it names are read for each request and go with its answer:
// kept by every document a page shows, they would hold the page's memory
// for drawings that may never be asked, and documents still to be drawn
// would wait for room that never comes.
SvgJob* Ask(const SvgDocument* document, int64_t width, int64_t height) {
    return SvgWorker_Ask(document->text, document->length, document->key, document->name, width,
                         height);
}

// The document's own size: known, asked for, or failed.
SvgDrawn Measure(SvgDocument* document) {
    if (document->width > 0) return SvgDrawn::kReady;
    if (document->measureFailed || !document->text) return SvgDrawn::kFailed;
    for (;;) {
        if (!document->job) {
            document->job = Ask(document, 0, 0);
            document->jobWidth = document->jobHeight = 0;
            if (!document->job) return SvgDrawn::kNoRoom;
        }
        int64_t width = 0, height = 0;
        switch (SvgWorker_Answer(document->job, &width, &height)) {
            case SvgWorkerResult::kPending: return SvgDrawn::kPending;
            case SvgWorkerResult::kNoRoom: return SvgDrawn::kNoRoom;
            case SvgWorkerResult::kOk:
                Drop(document);
                document->width = width;
                document->height = height;
                SvgKnown_Keep(document->file, width, height);
                return SvgDrawn::kReady;
            case SvgWorkerResult::kRefused:
                // Told to the host by the worker's client.
                Refuse(document);
                return SvgDrawn::kFailed;
            default:
                Drop(document);
                document->measureFailed = true;
                return SvgDrawn::kFailed;
        }
    }
}

bool TargetSize(int64_t documentW, int64_t documentH, int64_t width, int64_t height, int fit,
                int64_t* targetW, int64_t* targetH) {
    const double docW = static_cast<double>(documentW);
    const double docH = static_cast<double>(documentH);
    *targetW = documentW;
    *targetH = documentH;
    if (width != 0 && height != 0 && fit != 0) {
        if (fit == kFitCover || fit == kFitContain) {
            double sx = width / docW, sy = height / docH;
            double s = fit == kFitCover ? (sx > sy ? sx : sy) : (sx < sy ? sx : sy);
            double w = docW * s, h = docH * s;
            if (!(w < 1e9 && h < 1e9)) return false;
            *targetW = static_cast<int64_t>(w);
            *targetH = static_cast<int64_t>(h);
        } else {
            *targetW = width;
            *targetH = height;
        }
    }
    return ImageCodec_SizeAllowed(*targetW, *targetH);
}

void FindAlpha(Bitmap* bitmap) {
    bitmap->hasAlpha = 0;
    const int64_t stride = Bitmap_Stride(bitmap);
    for (int64_t y = 0; y < bitmap->height && !bitmap->hasAlpha; ++y) {
        const uint8_t* p = bitmap->pixels + y * stride;
        for (int64_t x = 0; x < bitmap->width; ++x)
            if (p[x * 4 + 3] != 255) {
                bitmap->hasAlpha = 1;
                break;
            }
    }
}

}  // namespace

SvgDocument* SvgCodec_Begin(const WChar* path) {
    if (!path) return nullptr;
    MemPtr<char> name(WStr_ToUtf8Dup(path));
    if (!name) return nullptr;
    // The file as it is before it is read: one written meanwhile is not
    // taken for the one measured.
    const SvgKnownFile file = SvgKnown_File(path);
    char* text = nullptr;
    int64_t length = 0;
    ReadCharge read{AppLedger_Acting()};
    {
        // The document's bytes are charged by the read as it holds them,
        // before it makes them, never by default too (mem.h). Nothing more
        // is done with them here: the worker prepares them.
        MemNoCharge counted;
        const WorkMeter meter{ChargeRead, &read};
        length = File_ReadAllMetered(path, kSvgMaxDocumentBytes, &text, nullptr, &meter);
    }
    MemPtr<char> hold(text);
    // What the read holds is the document's charge from now on (given back
    // with it, or below).
    struct GiveBack {
        ReadCharge* read;
        ~GiveBack() { AppLedger_Uncharge(read->app, read->charged); }
    } giveBack{&read};
    if (length == kFileReadTooLong) {
        // Kept as a document that cannot be drawn: asked again, it fails at
        // once, without reading it again.
        SvgDocument* refused = NewDocument(nullptr, 0, 0, &name, 0);
        if (refused) {
            refused->measureFailed = true;
            NoteRefused(refused->name, SvgRefusal_Why(SvgRefusal::kTooLarge));
        }
        return refused;
    }
    if (length <= 0) return nullptr;
    const uint64_t key = SvgWorker_Key(text, length);
    if (length >= 8 && std::memcmp(text, "\x89PNG\r\n\x1a\n", 8) == 0) {
        // A PNG picture under an SVG name is read as one (pixmap.h): it is
        // no document to refuse, nor to hand to the worker.
        SvgDocument* refused = NewDocument(nullptr, 0, 0, &name, key);
        if (refused) refused->measureFailed = true;
        return refused;
    }
    SvgDocument* document = NewDocument(hold.get(), length, read.charged, &name, key);
    if (!document) return nullptr;
    hold.release();
    read.charged = 0;
    document->file = file;
    SvgCodec_RootSize(document->text, document->length, &document->rootWidth,
                      &document->rootHeight);
    // Its file was measured as it is: its size is known without the worker.
    if (SvgKnown_Find(file, &document->width, &document->height)) return document;
    // A document that ended a worker when it was measured is not given to
    // another (told once, by the worker's memory).
    if (SvgWorker_EndedBefore(key, document->name)) {
        document->measureFailed = true;
        return document;
    }
    if (Measure(document) == SvgDrawn::kNoRoom) {
        SvgCodec_Close(document);
        return nullptr;
    }
    return document;
}

SvgDrawn SvgCodec_Draw(SvgDocument* document, int64_t width, int64_t height, int fit,
                       Bitmap** out) {
    if (out) *out = nullptr;
    if (!document || !document->text || !out) return SvgDrawn::kFailed;
    FreshLimits(document);
    const SvgDrawn measured = Measure(document);
    if (measured != SvgDrawn::kReady) return measured;
    int64_t targetW = 0, targetH = 0;
    if (!TargetSize(document->width, document->height, width, height, fit, &targetW, &targetH))
        return SvgDrawn::kFailed;
    const uint64_t pixels = static_cast<uint64_t>(targetW) * static_cast<uint64_t>(targetH);
    // More pixels never cost less than a drawing that could not be made.
    if (document->failedPixels && pixels >= document->failedPixels) return SvgDrawn::kFailed;
    if (document->job && (document->jobWidth != targetW || document->jobHeight != targetH))
        Drop(document);
    if (!document->job) {
        // A drawing whose pixels did not fit waits until they do: asked
        // again at every paint, it answers at once until the room is there.
        const int32_t app = AppLedger_Acting();
        if (document->noRoomBytes && document->noRoomW == targetW &&
            document->noRoomH == targetH && !AppLedger_Fits(app, document->noRoomBytes))
            return SvgDrawn::kNoRoom;
        // The pixels are made, and charged to the application, before the
        // drawing is asked for: a drawing that does not fit is never made.
        document->job = Ask(document, targetW, targetH);
        if (!document->job) {
            SvgWorker_NoteNoRoom(document->name, targetW, targetH);
            document->noRoomW = targetW;
            document->noRoomH = targetH;
            document->noRoomBytes = static_cast<uint64_t>(Bitmap_StrideFor(targetW, 32)) *
                                    static_cast<uint64_t>(targetH);
            return SvgDrawn::kNoRoom;
        }
        document->noRoomBytes = 0;
        document->jobWidth = targetW;
        document->jobHeight = targetH;
    }
    switch (SvgWorker_Answer(document->job, nullptr, nullptr)) {
        case SvgWorkerResult::kPending: return SvgDrawn::kPending;
        case SvgWorkerResult::kNoRoom: return SvgDrawn::kNoRoom;
        case SvgWorkerResult::kOk: {
            Bitmap* bitmap = SvgWorker_TakeDrawing(document->job);
            Drop(document);
            if (!bitmap) return SvgDrawn::kFailed;
            FindAlpha(bitmap);
            *out = bitmap;
            return SvgDrawn::kReady;
        }
        case SvgWorkerResult::kRefused:
            Refuse(document);
            return SvgDrawn::kFailed;
        default:
            Drop(document);
            if (!document->failedPixels || pixels < document->failedPixels)
                document->failedPixels = pixels;
            return SvgDrawn::kFailed;
    }
}

bool SvgCodec_DrawingSize(SvgDocument* document, int64_t width, int64_t height, int fit,
                          bool (*stop)(), int64_t* drawnWidth, int64_t* drawnHeight) {
    if (!document || !document->text || !drawnWidth || !drawnHeight) return false;
    FreshLimits(document);
    int64_t docW = document->width, docH = document->height;
    if (docW <= 0 && !document->measureFailed && document->rootWidth > 0) {
        docW = document->rootWidth;
        docH = document->rootHeight;
    }
    while (docW <= 0) {
        const SvgDrawn measured = Measure(document);
        if (measured == SvgDrawn::kReady) {
            docW = document->width;
            docH = document->height;
        } else if (measured != SvgDrawn::kPending || (stop && stop()) ||
                   !SvgCodec_Wait(document, stop)) {
            // A wait the stop ends already is not begun: not even a slice.
            return false;
        }
    }
    int64_t targetW = 0, targetH = 0;
    if (!TargetSize(docW, docH, width, height, fit, &targetW, &targetH)) return false;
    const uint64_t pixels = static_cast<uint64_t>(targetW) * static_cast<uint64_t>(targetH);
    if (document->failedPixels && pixels >= document->failedPixels) return false;
    *drawnWidth = targetW;
    *drawnHeight = targetH;
    return true;
}

bool SvgCodec_KnownSize(const WChar* path, int64_t width, int64_t height, int fit,
                        int64_t* drawnWidth, int64_t* drawnHeight) {
    int64_t docW = 0, docH = 0;
    if (!path || !drawnWidth || !drawnHeight || !SvgKnown_Find(SvgKnown_File(path), &docW, &docH))
        return false;
    return TargetSize(docW, docH, width, height, fit, drawnWidth, drawnHeight);
}

bool SvgCodec_Wait(SvgDocument* document, bool (*stop)()) {
    return document && document->job && SvgWorker_Wait(document->job, stop);
}

SvgDocument* SvgCodec_Open(const WChar* path) {
    SvgWorkerUrgency now;
    SvgDocument* document = SvgCodec_Begin(path);
    while (document && Measure(document) == SvgDrawn::kPending)
        if (!SvgCodec_Wait(document, nullptr)) break;
    if (document && document->width <= 0) {
        SvgCodec_Close(document);
        return nullptr;
    }
    return document;
}

Bitmap* SvgCodec_Render(SvgDocument* document, int64_t width, int64_t height, int fit) {
    SvgWorkerUrgency now;
    for (;;) {
        Bitmap* bitmap = nullptr;
        switch (SvgCodec_Draw(document, width, height, fit, &bitmap)) {
            case SvgDrawn::kReady: return bitmap;
            case SvgDrawn::kPending:
                if (!SvgCodec_Wait(document, nullptr)) return nullptr;
                break;
            default: return nullptr;
        }
    }
}

int SvgCodec_ToBitmap(Bitmap** bitmap, const uint8_t* pixels, int64_t stride, int64_t width,
                      int64_t height) {
    if (!bitmap || !pixels) return 0;
    Bitmap* out = Bitmap_CreateWithDepth(width, height, 32);
    if (!out) return 0;
    int64_t outStride = Bitmap_Stride(out);
    out->hasAlpha = 0;
    for (int64_t y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(pixels + y * stride);
        uint8_t* p = out->pixels + y * outStride;
        for (int64_t x = 0; x < width; ++x, p += 4) {
            uint32_t word = in[x];
            p[0] = static_cast<uint8_t>(word >> 16);
            p[1] = static_cast<uint8_t>(word >> 8);
            p[2] = static_cast<uint8_t>(word);
            p[3] = static_cast<uint8_t>(word >> 24);
            if (p[3] != 255) out->hasAlpha = 1;
        }
    }
    *bitmap = out;
    return 1;
}

void SvgCodec_Close(SvgDocument* document) {
    if (!document) return;
    SvgWorker_Forget(document->job);
    Mem_Free(document->text);
    Mem_Free(document->name);
    AppLedger_Uncharge(document->chargedApp, document->charged);
    Mem_Free(document);
}
