#pragma once
// "SvgPlugin": the SVG image codec component. A document is read once when
// opened and rasterised anew at the size each "make_pixmap" asks for, so an
// element of a new size gets a sharp picture.
//
// Everything done on the document's bytes beyond reading its file runs in
// the SVG worker, a process of its own under the system's limits
// (svg_worker_client.h): its preparation for the renderer (svg_prepare.h:
// entities expanded, only elements and attributes kept, references
// counted, pictures written in) and the third-party renderer's work
// (librsvg on cairo). A document that crashes the renderer, recurses
// without bound, runs past its CPU time or needs more memory than its
// application has left ends only the worker, and the picture fails as a
// broken one does (one note to the host names it). The frame never waits
// for it: opening a document asks the worker for its size aside, and a
// drawing is asked for aside once the size is known; "make_pixmap" answers
// that the frame is being made (kCodecFramePending) until the frame loop
// brought the answer, then hands the drawing over. A document keeps what
// became of it: one that cannot be drawn fails at once, as does a drawing
// at a size as large as one that could not be drawn, until the worker's
// limits change. The size of a drawing is known from the document first,
// so its pixels are charged to the application before the drawing is asked
// for.
//
// The renderer is given elements and attributes only: character data
// reaches it as nothing, so text elements draw no characters. Pictures a
// document embeds by reference are read by the engine (the worker may open
// no file) through the virtual files (packages and memory files included)
// relative to the document's folder, once the worker's first answer to a
// request named them (by the worker's client, within the frame loop's
// turns, charged to the page while the request holds them:
// svg_worker_client.h), and handed to the worker with the document, which
// writes them in as data: addresses; the renderer is given
// no base address and may open no file. A reference that would leave the
// document's folder, or that is not a PNG picture, is dropped.
#include <cstdint>

#include "graphics/codec/codec_svg_known.h"
#include "graphics/codec/image_codec.h"
#include "graphics/codec/svg_prepare.h"

struct Bitmap;

struct SvgJob;

// The codec's image handle: the document as read, held (and charged to the
// application that opened it) for the drawings to come, and what became of
// it. The pictures it names are not held: they are read for each request
// (svg_worker_client.h).
struct SvgDocument {
    char* text;             // the file's bytes; null for a document refused
    int64_t length;
    uint64_t textCharged;   // what the bytes are charged (to chargedApp), with the rest
    SvgKnownFile file;      // the file as it was when it was read (codec_svg_known.h)
    int64_t width, height;  // the document's own size in whole pixels; 0 until measured
    char* name;             // the path it was read from (UTF-8), for the host's notes
    uint64_t key;           // the worker's key of the file's bytes
    int32_t chargedApp;
    uint64_t charged;
    SvgJob* job;                  // its measure, then the drawing asked last, while it waits
    int64_t jobWidth, jobHeight;  // that drawing's size
    bool measureFailed;           // the worker could not measure it
    uint64_t failedPixels;        // the fewest pixels of a drawing that could not be made; 0 none
    uint64_t failedUnder;         // the worker's limits' changes when those failed
    // The size its root element claims (codec_svg_size.h), known before the
    // worker measured it; 0 when the root is not plain enough to be sure.
    int64_t rootWidth, rootHeight;
    // A drawing whose pixels did not fit in what the application may still
    // hold: its size and bytes, not asked for again until they fit.
    int64_t noRoomW, noRoomH;
    uint64_t noRoomBytes;
};

// Registers the class "SvgPlugin"; 1.
int RegisterSvgPlugin();

// The document at path, its measure asked for aside (unless its file was
// measured as it is, codec_svg_known.h); null for a missing or unreadable
// file, and when its bytes do not fit in what the acting application may
// still hold: they are charged to it before they are read, and a file that
// does not fit is not read (the refusal is the ledger's). A document
// refused before the renderer sees it (too large, not XML, over a bound) is
// a document that cannot be drawn, told once to the host with why.
SvgDocument* SvgCodec_Begin(const WChar* path);
// What became of a drawing at the size asked for: with width, height and
// fit all non-zero, fit 3 (cover) and 2 (contain) scale the document
// evenly, any other fit stretches it to width x height; otherwise the
// document's own size. Asks for it aside when it was not asked for yet; a
// drawing of another size asked before is dropped. Ready hands the new
// 32-bit bitmap over in *out: unpainted pixels read 255, 255, 255, 0,
// colours stay premultiplied by alpha. Failed for sizes beyond the bitmap
// limits, a document that cannot be drawn and a drawing the worker could
// not make; no room when the pixels do not fit in the acting application's
// ceiling, or the worker waits for its room.
enum class SvgDrawn { kReady, kPending, kFailed, kNoRoom };
SvgDrawn SvgCodec_Draw(SvgDocument* document, int64_t width, int64_t height, int fit,
                       Bitmap** out);
// The size of the drawing SvgCodec_Draw would hand over at width, height
// and fit, for a caller that needs it before the drawing comes: from the
// document's measure, else from the size its root claims, else the measure
// is waited for (served first) until stop (may be null: never) says to
// stop. False when it is not known then, the document cannot be measured,
// or a drawing of that size would fail.
bool SvgCodec_DrawingSize(SvgDocument* document, int64_t width, int64_t height, int fit,
                          bool (*stop)(), int64_t* drawnWidth, int64_t* drawnHeight);
// The size of the drawing SvgCodec_Draw would hand over at width, height
// and fit for the document in the file at path, from its measure kept apart
// from it (codec_svg_known.h): nothing is read, drawn or asked for. False
// when no measure is kept for the file as it is now.
bool SvgCodec_KnownSize(const WChar* path, int64_t width, int64_t height, int fit,
                        int64_t* drawnWidth, int64_t* drawnHeight);
// Waits for what the document waits for (SvgWorker_Wait); false when stop
// said so first or nothing moves.
bool SvgCodec_Wait(SvgDocument* document, bool (*stop)());
// The same answered before they return, for callers that wait for the
// worker (tests, benchmarks): a measured document, or null for one that
// cannot be drawn; the drawing, or null.
SvgDocument* SvgCodec_Open(const WChar* path);
Bitmap* SvgCodec_Render(SvgDocument* document, int64_t width, int64_t height, int fit);
// Cairo's native-endian ARGB words (rows of stride bytes) into a new bitmap
// whose bytes read R, G, B, A; has-alpha when any alpha is below 255.
int SvgCodec_ToBitmap(Bitmap** bitmap, const uint8_t* pixels, int64_t stride, int64_t width,
                      int64_t height);
void SvgCodec_Close(SvgDocument* document);

// The folder of a path: everything up to and including its last "/" or "\"
// (searched back to the second unit), copied into folder (capacity units);
// the empty text when there is none or it does not fit.
void SvgCodec_Folder(const WChar* path, WChar* folder, int64_t capacity);
// The document the renderer is given (svg_prepare.h), prepared in the
// calling process with the pictures it names read relative to folder, as
// the worker prepares it: for tests, benchmarks and fuzz targets only (the
// engine's pictures are prepared by the worker). A new text (Mem_Free) and
// its length; null when the document is refused, with why (may be null)
// set to why as the host's note says it. The text need not end with a 0
// byte.
char* SvgCodec_Prepare(const char* text, int64_t length, const WChar* folder,
                       int64_t* newLength, const char** why = nullptr);
// The pictures a document in folder names, read for the worker from its
// list (list, listBytes: svg_wire.h's entries, found well formed) at once,
// as codec_svg_pictures.h reads them a reference at a time: each reference
// that stays in the folder and names a PNG picture within
// kSvgMaxPictureBytes with its bytes, the others as not there, as the
// worker is handed them (*pictures: Mem_Free, uncharged; null with length 0
// when the list is empty). The reading is metered and bounded: every
// reference looked up costs, and the pictures read may not pass
// kSvgMaxPicturesReadBytes (kTooMuch: the document is refused, its
// pictures pass kSvgMaxInlinedBytes).
enum class SvgPicturesRead { kRead, kTooMuch, kNoMemory };
SvgPicturesRead SvgCodec_ReadPictures(const WChar* folder, const uint8_t* list, int64_t listBytes,
                                      char** pictures, int64_t* picturesBytes);
