#pragma once
// "SvgPlugin": the SVG image codec component. A document is parsed once when
// opened and rasterised anew at the size each "make_pixmap" asks for, so an
// element of a new size gets a sharp picture. Rendering is librsvg on cairo.
//
// Pictures a document embeds by reference are read through the virtual files
// (packages and memory files included) relative to the document's folder and
// handed to the renderer inline as data: addresses before it sees the
// document; the renderer itself is given no base address, so it loads nothing
// else from anywhere. A reference that would leave the document's folder, or
// that is not a PNG picture, is dropped. Every text the renderer is given
// has its text measured first (codec_svg_text.h): a document with more text
// than the renderer lays out in reasonable time fails as a broken one does.
#include <cstdint>

#include "graphics/codec/image_codec.h"

struct Bitmap;
struct _RsvgHandle;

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

// The codec's image handle.
struct SvgDocument {
    _RsvgHandle* handle;
    int64_t width, height;  // the document's own size in whole pixels, at least 1
};

// Registers the class "SvgPlugin"; 1.
int RegisterSvgPlugin();

// A parsed document, or null for a missing, unreadable or unparsable file and
// for a document without a size of at least one pixel each way.
SvgDocument* SvgCodec_Open(const WChar* path);
// A new 32-bit bitmap of the document at the size asked for: with width,
// height and fit all non-zero, fit 3 (cover) and 2 (contain) scale the
// document evenly, any other fit stretches it to width x height; otherwise the
// document's own size. Unpainted pixels read 255, 255, 255, 0; colours stay
// premultiplied by alpha. Null for sizes beyond the bitmap limits.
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
// Rewrites the picture references of a document (elements "image", with any
// prefix; attributes "href" and "xlink:href") into data: addresses read
// relative to folder. A document that declares entities of its own is read
// with them expanded (codec_svg_entities.h), whether or not it has pictures.
// A new text (Mem_Free) and its length when anything was rewritten or
// dropped or entities were expanded, null to use the document as it is.
// Null with a length of -1 refuses the document: its entities expand past
// kSvgMaxDocumentBytes, its pictures pass kSvgMaxInlinedBytes, its
// references kSvgMaxReferencedCopies, the text it lays out through
// references ("use", and "tref" spans) passes the bounds of
// codec_svg_text.h, or it may hold references and our reader cannot load it
// to count them. The text need not end with a 0 byte.
char* SvgCodec_InlinePictures(const char* text, int64_t length, const WChar* folder,
                              int64_t* newLength);
