#pragma once
// The work an SVG document needs before the renderer may be given it, the
// same wherever it runs: in the SVG worker for every picture the engine
// shows (svg_worker_main.cpp), and in the engine's process only for its
// tests, benchmarks and fuzz targets (SvgCodec_Prepare). What the renderer
// is given is made countable and holds nothing that names a file: the
// entities the document declares expanded (codec_svg_entities.h), its
// document element with elements and attributes only (no character data,
// comments, character data sections, declarations or processing
// instructions), the copies its references ("use") draw counted, and the
// pictures its picture elements (elements "image", with any prefix;
// attributes "href" and "xlink:href") name by reference written in as data:
// addresses or dropped. It reads no file: a picture is looked up in what its
// caller read for it.
//
// Built into the worker too, which links none of the engine's libraries:
// only the standard library, Mini-XML and the few sources of the platform
// layer the worker is built with (the allocator, strings, Base64, the XML
// reader and writer).
#include <cstdint>

// Largest document (after any container is removed) and largest picture a
// document may embed by reference.
constexpr int64_t kSvgMaxDocumentBytes = int64_t{8} << 20;
constexpr int64_t kSvgMaxPictureBytes = int64_t{8} << 20;
// Most bytes of embedded pictures (as data: addresses, one copy per element
// that names a picture) one document may carry to the renderer: each picture
// is read once, but many elements naming a large one would otherwise make
// the renderer hold and decode a copy per element.
constexpr int64_t kSvgMaxInlinedBytes = int64_t{16} << 20;
// Most bytes of the pictures a document names that are read for it: each
// picture it names is written in at least once, a third larger, so more
// would pass kSvgMaxInlinedBytes anyway.
constexpr int64_t kSvgMaxPicturesReadBytes = kSvgMaxInlinedBytes / 4 * 3;
// Most different pictures one document may name by reference: each is a
// file the engine looks for on the document's behalf.
constexpr int64_t kSvgMaxPictureReferences = 1024;
// Longest reference looked for: a longer one names no file of the virtual
// files (their paths are far shorter) and is dropped.
constexpr int64_t kSvgMaxReferenceBytes = 1024;
// Most element copies that references ("use") may add to what a document
// draws, counted through references of references: nested references
// multiply, and the renderer draws all of them at every size asked for.
constexpr int64_t kSvgMaxReferencedCopies = 20000;

// Why a document is not given to the renderer.
enum class SvgRefusal : uint32_t {
    kNone = 0,
    kTooLarge = 1,         // past kSvgMaxDocumentBytes
    kNotXml = 2,           // our reader does not load it
    kEntities = 3,         // its entities expand past kSvgMaxDocumentBytes
    kReferences = 4,       // its references draw past kSvgMaxReferencedCopies
    kPictures = 5,         // its pictures pass kSvgMaxInlinedBytes
    kManyPictures = 6,     // it names more than kSvgMaxPictureReferences pictures
    kNoMemory = 7,         // there was no memory to prepare it
};
constexpr uint32_t kSvgRefusalLast = 7;
// Why, as the host's note says it ("the SVG document cannot be drawn: ...").
const char* SvgRefusal_Why(SvgRefusal why);

// A document read for the renderer, its pictures not yet written in.
struct SvgPrepared;

// Reads length bytes of text (need not end with a 0 byte: the reading stays
// within length): entities expanded, our reader's tree of it with elements
// and attributes only, its references counted. Null when it is refused, with
// why.
SvgPrepared* SvgPrepare_Read(const char* text, int64_t length, SvgRefusal* why);
void SvgPrepare_Free(SvgPrepared* prepared);

// Each different picture reference the document's picture elements hold
// that could name a file in the document's folder (SvgPrepare_StaysInFolder,
// at most kSvgMaxReferenceBytes), once, in the order of the document; a
// NUL-terminated text. Answers how many, or -1 past kSvgMaxPictureReferences
// (each stops being called there).
using SvgReferenceFn = void (*)(void* user, const char* reference);
int64_t SvgPrepare_References(const SvgPrepared* prepared, SvgReferenceFn each, void* user);

// The picture a reference names, as its caller read it: true with its
// bytes, false when there is none (the reference is dropped). The bytes
// must stay as they are until the call given the lookup returns: they are
// written in as the text is made.
using SvgPictureLookup = bool (*)(void* user, const char* reference, const char** bytes,
                                  int64_t* length);
// The text the renderer is given (Mem_Free) and its length: each reference
// SvgPrepare_References lists rewritten into the data: address of the PNG
// picture lookup answers, every other reference dropped (a data: address
// stays as written). Null when it is refused (its pictures pass
// kSvgMaxInlinedBytes, it names too many, no memory), with why. The
// prepared document is spent either way: only SvgPrepare_Free remains.
char* SvgPrepare_Finish(SvgPrepared* prepared, SvgPictureLookup lookup, void* user,
                        int64_t* length, SvgRefusal* why);

// The same text with every picture reference dropped, refused as
// SvgPrepare_Finish would refuse it (lookup is asked for each picture's
// length only): a document's own size does not depend on the pictures it
// names, so it is read without their addresses.
char* SvgPrepare_FinishWithoutPictures(SvgPrepared* prepared, SvgPictureLookup lookup, void* user,
                                       int64_t* length, SvgRefusal* why);

// A reference that stays inside the document's folder: relative, no scheme
// or drive, no ".." component.
bool SvgPrepare_StaysInFolder(const char* reference);
// Whether bytes may be written in as a picture: a PNG picture within
// kSvgMaxPictureBytes.
bool SvgPrepare_IsPicture(const char* bytes, int64_t length);

// How many documents this process has read for the renderer (the engine's
// own pictures are read by the worker: its tests count that its process
// reads none).
int64_t SvgPrepare_ReadsInThisProcess();
