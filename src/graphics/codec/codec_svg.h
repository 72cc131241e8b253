#pragma once
// "SvgPlugin": the SVG image codec component. A document is read and
// prepared once when opened and rasterised anew at the size each
// "make_pixmap" asks for, so an element of a new size gets a sharp picture.
//
// The rasterising is the third-party renderer's (librsvg on cairo), and it
// runs in the SVG worker, a process of its own under the system's limits
// (svg_worker_client.h): a document that crashes the renderer, recurses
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
// The renderer is given elements and attributes only (codec_svg_prepare.cpp):
// character data reaches it as nothing, so text elements draw no characters.
// Pictures a document embeds by reference are read through the virtual files
// (packages and memory files included) relative to the document's folder and
// handed to the renderer inline as data: addresses; the renderer is given no
// base address and may open no file. A reference that would leave the
// document's folder, or that is not a PNG picture, is dropped.
#include <cstdint>

#include "graphics/codec/image_codec.h"

struct Bitmap;

// Largest document (after any container is removed) and largest picture a
// document may embed by reference.
constexpr int64_t kSvgMaxDocumentBytes = int64_t{8} << 20;
constexpr int64_t kSvgMaxPictureBytes = int64_t{8} << 20;
// Most bytes of embedded pictures (as data: addresses, one copy per element
// that names a picture) one document may carry to the renderer: each picture
// is read once, but many elements naming a large one would otherwise make
// the renderer hold and decode a copy per element.
constexpr int64_t kSvgMaxInlinedBytes = int64_t{16} << 20;
// Most element copies that references ("use") may add to what a document
// draws, counted through references of references: nested references
// multiply, and the renderer draws all of them at every size asked for.
constexpr int64_t kSvgMaxReferencedCopies = 20000;

struct SvgJob;

// The codec's image handle: the document as the renderer is given it, held
// (and charged to the application that opened it) for the drawings to come,
// and what became of it.
struct SvgDocument {
    char* text;             // null for a document refused before the renderer saw it
    int64_t length;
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
};

// Registers the class "SvgPlugin"; 1.
int RegisterSvgPlugin();

// The document at path, its measure asked for aside; null for a missing or
// unreadable file (and when there is no memory for it). A document refused
// before the renderer sees it (too large, not XML, over a bound) is a
// document that cannot be drawn, told once to the host with why.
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
// The document the renderer is given, read relative to folder: the entities
// it declares expanded (codec_svg_entities.h), the document element with its
// elements and attributes only (no character data, comments, character data
// sections, declarations or processing instructions), and the references of
// its picture elements (elements "image", with any prefix; attributes "href"
// and "xlink:href") rewritten into data: addresses or dropped. A new text
// (Mem_Free) and its length; null when the document is refused: our reader
// does not load it, its entities expand past kSvgMaxDocumentBytes, its
// pictures pass kSvgMaxInlinedBytes or its references
// kSvgMaxReferencedCopies. The text need not end with a 0 byte. why (may be
// null) is set to why a document was refused.
char* SvgCodec_Prepare(const char* text, int64_t length, const WChar* folder,
                       int64_t* newLength, const char** why = nullptr);
