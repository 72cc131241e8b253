// The JPEG library's error manager, and its source and destination managers
// over the engine's files.
#include <jerror.h>

#include "graphics/codec/codec_jpeg.h"
#include "graphics/codec/codec_jpeg_internal.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"

namespace {

// Used for both source reads and destination writes; DestEmpty always writes exactly this many
// bytes.
constexpr size_t kIoBufferBytes = 4096;

// Drops every library message, warnings such as the truncation one included.
void SilentMessage(j_common_ptr) {}

struct JpegVfsSource {
    jpeg_source_mgr pub;
    FileHandle* file;
    JOCTET* buffer;
    boolean startOfFile;
};

// Reset at the start of each image, so an empty input can be told apart from a truncated one.
void SourceInit(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegVfsSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean SourceFill(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<JpegVfsSource*>(cinfo->src);
    int64_t n = File_Read(source->file, source->buffer, kIoBufferBytes);
    if (n <= 0) {
        // No bytes before the first fill means an empty input, which fails through the jump.
        if (source->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A truncated file decodes up to where its data ends.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A made-up end-of-image marker lets the decoder finish with the data it has; the buffer
        // has room for its two bytes.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        n = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = static_cast<size_t>(n);
    source->startOfFile = FALSE;
    return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = cinfo->src;
    // Example: a skip of 5000 with 1000 bytes buffered takes those 1000, refills up to 4096, then
    // advances 4000 within the new buffer.
    while (static_cast<size_t>(count) > source->bytes_in_buffer) {
        count -= static_cast<long>(source->bytes_in_buffer);
        SourceFill(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void SourceTerm(j_decompress_ptr) {}

struct JpegVfsDest {
    jpeg_destination_mgr pub;
    StdReplace* target;
    JOCTET* buffer;
};

void DestInit(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegVfsDest*>(cinfo->dest);
    // The image pool is freed at the end of each image, so the buffer is allocated again at each
    // init.
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kIoBufferBytes));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kIoBufferBytes;
}

// A short write exits through Jpeg_ErrorExit to EncodeInto, whose caller then aborts the replace.
void WriteOrFail(j_compress_ptr cinfo, const JOCTET* data, size_t count) {
    auto* dest = reinterpret_cast<JpegVfsDest*>(cinfo->dest);
    if (StdFile_Write(dest->target->stream, data, static_cast<int64_t>(count)) !=
        static_cast<int64_t>(count))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

boolean DestEmpty(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegVfsDest*>(cinfo->dest);
    // Called only when the buffer is full, so all of it is written.
    WriteOrFail(cinfo, dest->buffer, kIoBufferBytes);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kIoBufferBytes;
    return TRUE;
}

void DestTerm(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegVfsDest*>(cinfo->dest);
    // Only the filled part of the buffer is written.
    size_t used = kIoBufferBytes - dest->pub.free_in_buffer;
    if (used > 0) WriteOrFail(cinfo, dest->buffer, used);
}

// The permanent pool lasts until the struct is destroyed, so managers allocated here survive from
// image to image.
template <class T>
T* PermanentAlloc(j_common_ptr cinfo, size_t bytes) {
    return static_cast<T*>((*cinfo->mem->alloc_small)(cinfo, JPOOL_PERMANENT, bytes));
}

}  // namespace

void Jpeg_ErrorExit(j_common_ptr cinfo) {
    // Never returns into the library: the caller's recovery point frees
    // everything and fails.
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

jpeg_error_mgr* Jpeg_InitError(JpegError* error) {
    jpeg_std_error(&error->pub);
    error->pub.error_exit = Jpeg_ErrorExit;
    error->pub.output_message = SilentMessage;
    return &error->pub;
}

void JpegVfsSource_Init(j_decompress_ptr cinfo, FileHandle* file) {
    auto common = reinterpret_cast<j_common_ptr>(cinfo);
    // The manager is allocated once per struct and reused on later calls.
    if (!cinfo->src) {
        auto* source = PermanentAlloc<JpegVfsSource>(common, sizeof(JpegVfsSource));
        source->buffer = PermanentAlloc<JOCTET>(common, kIoBufferBytes);
        cinfo->src = &source->pub;
    }
    auto* source = reinterpret_cast<JpegVfsSource*>(cinfo->src);
    source->pub.init_source = SourceInit;
    source->pub.fill_input_buffer = SourceFill;
    source->pub.skip_input_data = SourceSkip;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = SourceTerm;
    // An empty buffer makes the first read call SourceFill.
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    source->file = file;
}

void JpegVfsDest_Init(j_compress_ptr cinfo, StdReplace* target) {
    if (!cinfo->dest) {
        cinfo->dest = &PermanentAlloc<JpegVfsDest>(reinterpret_cast<j_common_ptr>(cinfo),
                                                  sizeof(JpegVfsDest))
                           ->pub;
    }
    auto* dest = reinterpret_cast<JpegVfsDest*>(cinfo->dest);
    dest->pub.init_destination = DestInit;
    dest->pub.empty_output_buffer = DestEmpty;
    dest->pub.term_destination = DestTerm;
    // Writes go to the replace's stream through WriteOrFail.
    dest->target = target;
}
