#pragma once
// The ImageCodec interface, what every image codec component shares: the
// class registration (flags 5: static and image codec; description = name;
// version "1.0.0"), the "make_pixmap" argument layout, and the bounds on
// what a decoded image may make the engine allocate.
//
// Methods of a codec, by row: "types_of_support" (5 path -> 1: 1 or 0),
// "open_image" (5 path -> 6 image handle or null), "make_pixmap" (6 handle,
// 6 Bitmap** that receives the frame, 6 int64_t* frame info, 2 width,
// 2 height, 2 fit -> 1: 1 or 0, or one of the answers below), "close_image"
// (6 handle -> 1: 1). A frame info above 0 is the delay in ms before the
// next frame; -1 or 0 a still image.
//
// A codec may make its frames aside (the SVG codec has them drawn by the
// SVG worker): "make_pixmap" then answers at once, and the frame loop's
// turn (ImageCodec_PumpAside) brings the answer, which the image's next
// "make_pixmap" hands over. Such an image keeps what became of its frame,
// so that asking again costs nothing until something changed. Such a codec
// may also answer "frame_size" (6 handle, 6 int64_t[2] that receives width
// and height, 6 pointer to a stop function, 2 width, 2 height, 2 fit -> 1: 1
// or 0): the size of the frame before it comes.
#include <cstdint>

#include "graphics/codec/svg_worker_client.h"
#include "platform/component/component.h"

struct Bitmap;

// Most pixels one decoded image may have (an 8192 x 4096 picture, as for
// PNG); a small file that claims more is refused before buffers are made.
constexpr int64_t kCodecMaxPixels = int64_t{1} << 25;

// Fit modes of "make_pixmap".
enum : int { kFitStretch = 1, kFitContain = 2, kFitCover = 3 };

// Answers of "make_pixmap" besides 0 (no frame) and 1 (the frame).
enum : int64_t {
    kCodecFramePending = 2,  // being made aside: asked again once the frame loop brought it
    kCodecFrameFailed = 3,   // the image cannot be made, and the image keeps it so
    kCodecFrameNoRoom = 4,   // no room for it now: the image asks again when there is
};

// Registers a codec class over its method table (rows counted with the null
// row). 1 registered.
int ImageCodec_Register(const WChar* name, ComponentGetIDsOfNamesFn getIDsOfNames,
                        ComponentGetParamTypesFn getParamTypes, ComponentInvokeFn invoke);

// The type function of every codec row: declares no parameters; 1.
int ImageCodec_NoParamTypes(void* handle, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
                            _tagVARIANT* result);

// Whether the file at path starts with the given bytes.
bool ImageCodec_FileStartsWith(const WChar* path, const void* signature, int64_t length);
// Whether the text from the last "." of path equals the extension, ignoring
// ASCII case (extension with its dot, e.g. u".svg").
bool ImageCodec_HasExtension(const WChar* path, const WChar* extension);
// Whether width x height is a size a codec may produce (both at least 1,
// within the bitmap limits and kCodecMaxPixels).
bool ImageCodec_SizeAllowed(int64_t width, int64_t height);

// The frame loop's turn for frames made aside: at the frame's start
// (frameStart) it may wait a small slice of the frame for them, after the
// paint it only hands over what the paint asked for. Answers how many
// frames came (or failed) in this turn: their images are drawn again.
int ImageCodec_PumpAside(bool frameStart);
// Waits for frames made aside until one comes (true), or stop (may be null:
// never) answers true first, or nothing is being made (false). Frames asked
// while an ImageCodecUrgency lives are made first.
using ImageCodecStop = bool (*)();
bool ImageCodec_WaitAside(ImageCodecStop stop);
using ImageCodecUrgency = SvgWorkerUrgency;
// Ends what is made aside for an engine that stops: the frames nobody holds
// any more are dropped.
void ImageCodec_StopAside();

// The "make_pixmap" arguments, each read as null or 0 when absent or of
// another type.
struct MakePixmapArgs {
    void* image;
    Bitmap** bitmap;
    int64_t* frameInfo;
    int32_t width, height, fit;
};
MakePixmapArgs ImageCodec_MakePixmapArgs(const _tagDISPPARAMS* params);

// Expands to the three table callbacks of one codec: Name##_GetIDs,
// Name##_GetTypes and Name##_Invoke over table (rows counted with the null row).
#define IMAGE_CODEC_TABLE_CALLBACKS(Name, table)                                               \
    int Name##_GetIDs(void* h, const WChar* names, int64_t count, int64_t* ids) {               \
        return MethodTable_GetIDsOfNames(table, sizeof(table) / sizeof(table[0]), h, names,     \
                                         count, ids);                                           \
    }                                                                                           \
    int Name##_GetTypes(void* h, int64_t id, _tagDISPPARAMS** t, _tagDISPPARAMS** d,            \
                        _tagVARIANT* r) {                                                       \
        return MethodTable_GetParamTypes(table, sizeof(table) / sizeof(table[0]), h, id, t, d, \
                                         r);                                                    \
    }                                                                                           \
    int Name##_Invoke(void* h, int64_t id, _tagDISPPARAMS* p, _tagVARIANT* r) {                 \
        return MethodTable_Invoke(table, sizeof(table) / sizeof(table[0]), h, id, p, r);        \
    }
