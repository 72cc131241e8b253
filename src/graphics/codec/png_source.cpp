// Where PNG bytes come from: a memory buffer or a stream, and the libpng
// callbacks that move bytes and report errors.
#include "graphics/codec/png_internal.h"
#include "platform/base/mem.h"

namespace {

// Zeroing the stream after Close makes a second close do nothing and clears Read, so
// PngSource_Read then serves from the buffer.
void CloseStream(PngStream* stream) {
    if (stream->Close) stream->Close(stream->user);
    *stream = PngStream{};
}

}  // namespace

// Takes ownership of the stream: every failing path closes it. A size of -1 means the stream
// cannot tell its size.
PngSource* PngSource_FromStream(const PngStream& stream) {
    PngStream owned = stream;
    int64_t size = owned.Size ? owned.Size(owned.user) : -1;
    if (!owned.Read || size == 0) {
        CloseStream(&owned);
        return nullptr;
    }
    auto* source = static_cast<PngSource*>(Mem_Calloc(1, sizeof(PngSource)));
    if (!source) {
        CloseStream(&owned);
        return nullptr;
    }
    source->file = owned;
    source->size = size;
    // With an unknown size or one over kPngWholeFileLimit, reads pass straight through to the
    // stream.
    if (size < 0 || size > kPngWholeFileLimit) return source;
    // Small files are read in one go and decoded from memory.
    auto* buffer = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(size)));
    if (!buffer) return source;  // streamed instead
    int64_t got = 0;
    while (got < size) {
        int64_t n = owned.Read(owned.user, buffer + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    // A short read keeps what arrived: a 1000-byte file that yields 600 bytes decodes from 600,
    // and libpng reports truncation if it needs more.
    CloseStream(&source->file);
    if (got == 0) {
        Mem_Free(buffer);
        Mem_Free(source);
        return nullptr;
    }
    source->buffer = buffer;
    source->ownsBuffer = 1;
    source->size = got;
    return source;
}

// Borrows the caller's bytes: ownsBuffer stays zero from Mem_Calloc, so PngSource_Close does not
// free them, and they must outlive the source.
PngSource* PngSource_FromMemory(const void* data, int64_t size) {
    if (!data || size <= 0) return nullptr;
    auto* source = static_cast<PngSource*>(Mem_Calloc(1, sizeof(PngSource)));
    if (!source) return nullptr;
    source->buffer = static_cast<uint8_t*>(const_cast<void*>(data));
    source->size = size;
    return source;
}

int64_t PngSource_Read(PngSource* source, void* data, int64_t length) {
    if (!source || length < 0) return -1;
    if (source->file.Read) return source->file.Read(source->file.user, data, length);
    int64_t left = source->size - source->position;
    // The end of the buffer reads as -1, which Png_ReadFully treats as failure, just as it treats
    // 0.
    if (left <= 0) return -1;
    int64_t n = length < left ? length : left;
    Mem_Copy(data, source->buffer + source->position, static_cast<uint64_t>(n));
    source->position += n;
    return n;
}

void PngSource_Close(PngSource* source) {
    if (!source) return;
    CloseStream(&source->file);
    if (source->ownsBuffer) Mem_Free(source->buffer);
    Mem_Free(source);
}

// Loops over partial reads: eight bytes may come as five and then three.
bool Png_ReadFully(PngSource* source, uint8_t* data, int64_t length) {
    int64_t got = 0;
    while (got < length) {
        int64_t n = PngSource_Read(source, data + got, length - got);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

void Png_ReadCallback(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (!Png_ReadFully(source, data, static_cast<int64_t>(length))) png_error(png, "truncated");
}

void Png_WriteCallback(png_structp png, png_bytep data, png_size_t length) {
    auto* stream = static_cast<const PngStream*>(png_get_io_ptr(png));
    png_size_t done = 0;
    while (done < length) {
        // Partial writes are retried from where they stopped; zero or negative raises a libpng
        // error instead of looping forever.
        int64_t n = stream->Write(stream->user, data + done, static_cast<int64_t>(length - done));
        if (n <= 0) png_error(png, "short write");
        done += static_cast<png_size_t>(n);
    }
}

// Jumps to the setjmp in RunDecode or RunEncode, which then return 0.
void Png_ErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void Png_WarningCallback(png_structp, png_const_charp) {}

png_voidp Png_Malloc(png_structp, png_alloc_size_t size) { return Mem_Alloc(size); }

void Png_Free(png_structp, png_voidp block) { Mem_Free(block); }
