// The SVG worker: the program in which the engine has its SVG documents
// prepared and drawn (svg_worker_client.h starts it). The document's
// preparation (svg_prepare.h) and the third-party renderer are trusted
// here with every byte a page hands them, so they run where what they do to
// themselves ends with this process: a crash, a panic, a stack overflow, a
// loop, or the limits the engine sets on this process from outside (CPU
// time and address space, svg_worker_client.cpp) end the worker, never the
// engine, and the engine starts another for the next picture.
//
// Its input is its standard input, a socket to the engine (svg_wire.h); its
// answers go back on the same socket (given as standard output too). It
// reads no file once set up and writes nothing else: the renderer and what
// it loads lazily (every picture decoder, the filters' threads) are warmed up
// first, then the system-call filter (svg_sandbox.h) takes the rest away.
//
// Built without the sanitizers: an address-space limit cannot work under
// the address sanitizer's shadow memory.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "graphics/codec/svg_raster.h"
#include "graphics/codec/svg_sandbox.h"
#include "graphics/codec/svg_wire.h"
#include "graphics/codec/svg_worker_document.h"
#include "platform/base/mem.h"

namespace {

constexpr int kSocket = 0;

// Exit codes the engine may see (it reports them by number).
constexpr int kExitUnsafe = 2;      // the filter could not be installed
constexpr int kExitMalformed = 3;   // the engine's request was not one
constexpr int kExitSocket = 4;      // an answer could not be written
constexpr int kExitNoTimer = 5;     // the CPU timer could not be made
static_assert(kSvgWireExitNoMemory != kExitUnsafe && kSvgWireExitNoMemory != kExitMalformed &&
                  kSvgWireExitNoMemory != kExitSocket && kSvgWireExitNoMemory != kExitNoTimer,
              "the engine tells an end for want of memory by its own status");

// Allocations refused since the worker started (the allocator's functions
// below count them): a request that saw one fail and then failed, or ended
// the process, failed for want of memory, whatever the renderer or its
// libraries made of it (a parse error, a panic, an abort).
std::atomic<uint64_t> g_refused{0};
// Those seen when the request being served began.
std::atomic<uint64_t> g_refusedBefore{0};

bool RefusedInRequest() { return g_refused.load() != g_refusedBefore.load(); }

// The process ends for want of memory when it ends on a signal after an
// allocation was refused in its request; otherwise the signal ends it as it
// would have.
void OnFatalSignal(int sig) {
    if (RefusedInRequest()) _exit(kSvgWireExitNoMemory);
    // Handled once (the action was reset): raised again, it ends the process
    // when the handler returns.
    raise(sig);
}

// A stack of its own for the handler, which a stack overflow needs.
alignas(16) char g_signalStack[64 * 1024];

void HandleFatalSignals() {
    stack_t stack{};
    stack.ss_sp = g_signalStack;
    stack.ss_size = sizeof g_signalStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGABRT, SIGTRAP, SIGSEGV, SIGBUS, SIGILL}) sigaction(sig, &action, nullptr);
}

bool ReadAll(void*, uint8_t* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = read(kSocket, out + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(const uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(kSocket, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void Answer(const SvgWireAnswer& answer, const uint8_t* pixels = nullptr, size_t length = 0) {
    uint8_t header[kSvgWireAnswerBytes];
    SvgWire_PutAnswer(answer, header);
    if (!WriteAll(header, sizeof header) || (pixels && !WriteAll(pixels, length)))
        _exit(kExitSocket);
}

// A 2 x 2 PNG picture, for the warm-up.
const char kWarmUpPicture[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwHwSZ"
    "GAgxAEfKB/lnWW63AAAAAElFTkSuQmCC";

// A document that takes the renderer through what it loads or starts on
// first use: the picture decoder (and its module list), the filters' thread
// pool, gradients, patterns, masks and clips. Not the text layout's fonts:
// the engine hands the renderer no characters, and a text element without
// any lays nothing out.
std::string WarmUpDocument() {
    return std::string(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" "
               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"32\" height=\"32\">"
               "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
               "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
               "<radialGradient id=\"r\"><stop offset=\"0\" stop-color=\"#fff\"/>"
               "<stop offset=\"1\" stop-color=\"#000\"/></radialGradient>"
               "<pattern id=\"p\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\">"
               "<rect width=\"2\" height=\"2\" fill=\"green\"/></pattern>"
               "<filter id=\"f\"><feGaussianBlur stdDeviation=\"2\"/><feOffset dx=\"1\"/>"
               "</filter><mask id=\"m\"><rect width=\"16\" height=\"16\" fill=\"#fff\"/></mask>"
               "<clipPath id=\"c\"><circle cx=\"16\" cy=\"16\" r=\"12\"/></clipPath></defs>"
               "<rect width=\"32\" height=\"32\" fill=\"url(#g)\" filter=\"url(#f)\"/>"
               "<circle cx=\"16\" cy=\"16\" r=\"8\" fill=\"url(#r)\" mask=\"url(#m)\"/>"
               "<rect width=\"32\" height=\"32\" fill=\"url(#p)\" clip-path=\"url(#c)\"/>"
               "<image width=\"4\" height=\"4\" xlink:href=\"data:image/png;base64,") +
           kWarmUpPicture + "\"/><text x=\"2\" y=\"20\"/></svg>";
}

// The renderer decodes the pictures a document embeds (GIF, BMP, another
// SVG document, ...) with decoders that are modules of their own, each
// opened from its file the first time a picture of its kind is met: after
// the filter that is never, and such a picture would draw nothing. So every
// decoder there is is opened here, whether or not a document will need it.
void LoadPictureDecoders() {
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f; f = f->next) {
        gchar* name = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data));
        GError* error = nullptr;
        GdkPixbufLoader* loader = name ? gdk_pixbuf_loader_new_with_type(name, &error) : nullptr;
        if (error) g_error_free(error);
        error = nullptr;
        if (loader) {
            // Closed without a byte: it answers that it has no picture.
            gdk_pixbuf_loader_close(loader, &error);
            if (error) g_error_free(error);
            g_object_unref(loader);
        }
        g_free(name);
    }
    g_slist_free(formats);
}

// The last document prepared and parsed, as it came (its bytes and
// pictures, and what it was prepared for): a draw after a measure of the
// same small document (as every picture is opened, then drawn) prepares and
// parses it once. A large one is not kept between requests (LetGo).
struct Parsed {
    std::string document, pictures;
    bool withPictures = false;
    SvgWorkerUse use = SvgWorkerUse::kDrawing;
    bool kept = false;  // document and pictures are kept to be known again
    _RsvgHandle* handle = nullptr;
};

void Refuse(SvgWireAnswer* answer, SvgRefusal why) {
    if (why == SvgRefusal::kNoMemory) {
        answer->status = kSvgWireNoMemory;
        return;
    }
    answer->status = kSvgWireRefused;
    answer->reason = static_cast<uint32_t>(why);
}

// The most bytes of the last document and its pictures (and of the
// buffers requests were read into) the worker keeps between requests: the
// engine grants its address space beyond what it holds between pictures,
// and the workers of one application share one room, so what a large
// request took is let go before the next; a small one is kept parsed for
// the drawing that follows its measure.
constexpr size_t kKeptBytes = size_t{256} << 10;

void Forget(Parsed* last) {
    SvgRaster_Free(last->handle);
    last->handle = nullptr;
    last->kept = false;
    std::string().swap(last->document);
    std::string().swap(last->pictures);
}

// The document prepared for the renderer (svg_worker_document.h) for use
// and parsed by it: its handle, or null with the answer that says why (a
// refusal, the list of pictures it names into list, no memory, not a
// document). The bytes of a large request are let go once it is prepared,
// and the prepared text once it is parsed: the parse and the drawing then
// reuse the memory they took, where new memory would cost the worker's
// CPU time as it is first touched.
_RsvgHandle* Prepare(Parsed* last, const SvgWireRequest& request, SvgWorkerUse use,
                     std::string* document, std::string* pictures, SvgWireAnswer* answer,
                     std::string* list) {
    SvgRefusal why = SvgRefusal::kNone;
    char* text = nullptr;
    int64_t textBytes = 0;
    switch (SvgWorkerDocument_PrepareFor(use, document->data(), document->size(),
                                         request.withPictures, pictures->data(), pictures->size(),
                                         &text, &textBytes, list, &why)) {
        case SvgWorkerPrepared::kRefused:
            Refuse(answer, why);
            return nullptr;
        case SvgWorkerPrepared::kNeedsPictures:
            answer->status = kSvgWireNeedsPictures;
            answer->payloadBytes = list->size();
            return nullptr;
        case SvgWorkerPrepared::kReady: break;
    }
    const bool keep = document->capacity() + pictures->capacity() <= kKeptBytes;
    if (keep) {
        last->document.swap(*document);
        last->pictures.swap(*pictures);
    } else {
        std::string().swap(*document);
        std::string().swap(*pictures);
    }
    _RsvgHandle* handle = SvgRaster_Parse(text, static_cast<size_t>(textBytes));
    Mem_Free(text);
    if (handle) {
        last->withPictures = request.withPictures;
        last->use = use;
        last->kept = keep;
        last->handle = handle;
    } else {
        Forget(last);
    }
    return handle;
}

// The warm-up's document, prepared as every document is (the reader and
// the writer's first use), then parsed and drawn.
void WarmUp() {
    LoadPictureDecoders();
    std::string text = WarmUpDocument(), none, list;
    SvgWireRequest request;
    request.kind = kSvgWireMeasure;
    request.withPictures = true;
    SvgWireAnswer answer;
    Parsed last;
    _RsvgHandle* handle =
        Prepare(&last, request, SvgWorkerUse::kDrawing, &text, &none, &answer, &list);
    int64_t width = 0, height = 0;
    if (handle && SvgRaster_Size(handle, &width, &height)) {
        uint8_t pixels[32 * 32 * 4];
        SvgRaster_Draw(handle, width, height, 32, 32, pixels);
        SvgRaster_Draw(handle, width, height, 7, 5, pixels);
    }
    Forget(&last);
}

_RsvgHandle* PrepareOnce(Parsed* last, const SvgWireRequest& request, std::string* document,
                         std::string* pictures, SvgWireAnswer* answer, std::string* list) {
    // A measure reads the document's own size, which the pictures it names
    // do not change: they are not written in for it. Without pictures the
    // text is the drawing's, kept for it.
    const SvgWorkerUse use = request.kind == kSvgWireMeasure && !pictures->empty()
                                 ? SvgWorkerUse::kSize
                                 : SvgWorkerUse::kDrawing;
    if (last->handle && last->kept && last->withPictures == request.withPictures &&
        last->use == use && last->document == *document && last->pictures == *pictures)
        return last->handle;
    Forget(last);
    try {
        return Prepare(last, request, use, document, pictures, answer, list);
    } catch (const std::bad_alloc&) {
        Forget(last);
        answer->status = kSvgWireNoMemory;
        return nullptr;
    }
}

// What a request took beyond what is kept goes back to the system: before
// its answer, so that the engine, which reads what the worker holds as it
// asks again, finds it gone (a drawing's pixels go once they are sent).
void LetGo(Parsed* last, std::string* document, std::string* pictures, std::string* list) {
    if (!last->kept) Forget(last);
    const size_t spare = document->capacity() + pictures->capacity() + list->capacity();
    if (spare <= kKeptBytes && last->handle) return;
    std::string().swap(*document);
    std::string().swap(*pictures);
    std::string().swap(*list);
    // What was freed goes back to the system, not only to the allocator.
    malloc_trim(0);
}

// The CPU timer of one request: its signal ends the process (the engine
// reads the signal as the time limit).
bool ArmCpuTimer(timer_t timer, uint32_t ms) {
    timespec used{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return false;
    itimerspec when{};
    when.it_value.tv_sec = used.tv_sec + ms / 1000;
    when.it_value.tv_nsec = used.tv_nsec + static_cast<long>(ms % 1000) * 1000000L;
    if (when.it_value.tv_nsec >= 1000000000L) {
        when.it_value.tv_sec += 1;
        when.it_value.tv_nsec -= 1000000000L;
    }
    return timer_settime(timer, TIMER_ABSTIME, &when, nullptr) == 0;
}

void DisarmCpuTimer(timer_t timer) {
    itimerspec none{};
    timer_settime(timer, 0, &none, nullptr);
}

// A document refused, or not taken by the renderer, having met a refused
// allocation failed for want of memory (one the reader or the renderer
// could not read for memory is no broken document). A drawing the renderer
// stopped says so already.
void TellNoMemory(SvgWireAnswer* answer) {
    if (!RefusedInRequest() ||
        (answer->status != kSvgWireNotADocument && answer->status != kSvgWireRefused))
        return;
    answer->status = kSvgWireNoMemory;
    answer->reason = 0;
}

void Serve(timer_t timer) {
    Parsed last;
    SvgWireRequest request;
    std::string document, pictures, list;
    for (;;) {
        g_refusedBefore.store(g_refused.load());
        SvgWireRead read = SvgWire_ReadRequest(ReadAll, nullptr, &request, &document, &pictures);
        if (read == SvgWireRead::kEnd) _exit(0);
        if (read == SvgWireRead::kNoMemory) {
            // The request was read to its end without the room to hold it:
            // it waits for room as any other that had no memory.
            SvgWireAnswer answer;
            answer.kind = request.kind;
            answer.status = kSvgWireNoMemory;
            LetGo(&last, &document, &pictures, &list);
            Answer(answer);
            continue;
        }
        if (read != SvgWireRead::kRequest) _exit(kExitMalformed);
        if (!ArmCpuTimer(timer, request.cpuMs)) _exit(kExitNoTimer);
        SvgWireAnswer answer;
        answer.kind = request.kind;
        answer.status = kSvgWireNotADocument;
        list.clear();
        _RsvgHandle* handle = PrepareOnce(&last, request, &document, &pictures, &answer, &list);
        int64_t docWidth = 0, docHeight = 0;
        if (!handle || !SvgRaster_Size(handle, &docWidth, &docHeight)) {
            DisarmCpuTimer(timer);
            TellNoMemory(&answer);
            if (answer.status == kSvgWireNeedsPictures) {
                Answer(answer, reinterpret_cast<const uint8_t*>(list.data()), list.size());
                LetGo(&last, &document, &pictures, &list);
            } else {
                LetGo(&last, &document, &pictures, &list);
                Answer(answer);
            }
            continue;
        }
        if (request.kind == kSvgWireMeasure) {
            DisarmCpuTimer(timer);
            answer.status = kSvgWireOk;
            answer.width = docWidth;
            answer.height = docHeight;
            LetGo(&last, &document, &pictures, &list);
            Answer(answer);
            continue;
        }
        // Within kSvgWireMostPixels by the request's check.
        const size_t length = size_t{request.width} * request.height * 4;
        auto* pixels = static_cast<uint8_t*>(malloc(length));
        const SvgRasterDrawn drawing =
            pixels ? SvgRaster_Draw(handle, docWidth, docHeight, static_cast<int>(request.width),
                                    static_cast<int>(request.height), pixels)
                   : SvgRasterDrawn::kNoSurface;
        DisarmCpuTimer(timer);
        // A drawing the renderer finished after an allocation was refused is
        // not the document's drawing (what it could not make, a filter's
        // surface, it left out): it failed for want of memory.
        const bool drawn = drawing == SvgRasterDrawn::kDrawn && !RefusedInRequest();
        answer.status = drawn                                    ? kSvgWireOk
                        : drawing == SvgRasterDrawn::kDrawn   ? kSvgWireNoMemory
                        : drawing == SvgRasterDrawn::kStopped ? kSvgWireStopped
                                                                 : kSvgWireNoMemory;
        answer.width = request.width;
        answer.height = request.height;
        TellNoMemory(&answer);
        LetGo(&last, &document, &pictures, &list);
        if (drawn)
            Answer(answer, pixels, length);
        else
            Answer(answer);
        free(pixels);
        if (length > kKeptBytes) malloc_trim(0);
    }
}

}  // namespace

// ---- temporary files, in the worker's own memory ----
// Some of the picture decoders the renderer loads (XPM, XBM) write the bytes
// they are given to a temporary file and read the picture back from it; the
// filter lets the worker open no file, so such a picture embedded in a
// document would draw nothing. The worker answers the library's call for a
// temporary file with a number that names no open file, and the C library's
// call that opens a stream on that number with a stream over a buffer of its
// own memory (within its address-space limit like any other). Both are the
// worker's own definitions of those functions, exported (the build says so)
// so that the decoders, modules loaded by name, bind to them; every other
// stream is opened by the C library's own.
namespace {

// Numbers far above any descriptor the worker holds (its descriptors are
// few: the socket, its standard files, what the libraries keep open).
constexpr int kFirstNumber = 0x3FFF0000;
// Numbers handed out and not yet opened as streams (a decoder opens its
// stream right after it asks for the file).
constexpr int kPending = 16;

std::mutex g_lock;
int g_pending[kPending];
int g_next = 0;

// A file in memory: its bytes and where the stream is.
struct MemoryFile {
    char* bytes = nullptr;
    size_t length = 0, capacity = 0, at = 0;
};

ssize_t ReadFile(void* cookie, char* out, size_t size) {
    auto* file = static_cast<MemoryFile*>(cookie);
    if (file->at >= file->length) return 0;
    const size_t n = file->length - file->at < size ? file->length - file->at : size;
    std::memcpy(out, file->bytes + file->at, n);
    file->at += n;
    return static_cast<ssize_t>(n);
}

ssize_t WriteFile(void* cookie, const char* in, size_t size) {
    auto* file = static_cast<MemoryFile*>(cookie);
    if (size > SIZE_MAX / 2 - file->at) return -1;
    const size_t end = file->at + size;
    if (end > file->capacity) {
        size_t capacity = file->capacity ? file->capacity : 4096;
        while (capacity < end) capacity *= 2;
        auto* grown = static_cast<char*>(std::realloc(file->bytes, capacity));
        if (!grown) return -1;
        file->bytes = grown;
        file->capacity = capacity;
    }
    if (file->at > file->length) std::memset(file->bytes + file->length, 0, file->at - file->length);
    std::memcpy(file->bytes + file->at, in, size);
    file->at = end;
    if (end > file->length) file->length = end;
    return static_cast<ssize_t>(size);
}

int SeekFile(void* cookie, off64_t* offset, int whence) {
    auto* file = static_cast<MemoryFile*>(cookie);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(file->at)
                         : whence == SEEK_END ? static_cast<off64_t>(file->length)
                                              : -1;
    if (base < 0 || *offset < -base) return -1;
    file->at = static_cast<size_t>(base + *offset);
    *offset = static_cast<off64_t>(file->at);
    return 0;
}

int CloseFile(void* cookie) {
    auto* file = static_cast<MemoryFile*>(cookie);
    std::free(file->bytes);
    delete file;
    return 0;
}

// Whether number was handed out and waits for its stream; it is taken.
bool TakePending(int number) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (int& pending : g_pending) {
        if (pending != 0 && pending == number) {
            pending = 0;
            return true;
        }
    }
    return false;
}

using FdOpen = FILE* (*)(int, const char*);
// The C library's own, found as the program starts.
const FdOpen g_fdopen = reinterpret_cast<FdOpen>(dlsym(RTLD_NEXT, "fdopen"));

}  // namespace

extern "C" gint g_file_open_tmp(const gchar*, gchar** name_used, GError** error) {
    int number = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        number = kFirstNumber + g_next % 0xFFFF;
        // The oldest number never opened is forgotten first.
        g_pending[g_next % kPending] = number;
        ++g_next;
    }
    // A name that names nothing: the decoder removes "its file" by it.
    if (name_used) *name_used = g_strdup("/nonexistent/svg-worker-memory-file");
    (void)error;
    return number;
}

extern "C" FILE* fdopen(int number, const char* mode) {
    if (number >= kFirstNumber && TakePending(number)) {
        auto* file = new (std::nothrow) MemoryFile;
        if (!file) {
            errno = ENOMEM;
            return nullptr;
        }
        cookie_io_functions_t io{ReadFile, WriteFile, SeekFile, CloseFile};
        FILE* stream = fopencookie(file, mode, io);
        if (!stream) delete file;
        return stream;
    }
    if (!g_fdopen) {
        errno = ENOSYS;
        return nullptr;
    }
    return g_fdopen(number, mode);
}

// ---- the allocator, counting what it refuses ----
// The worker's own definitions of the C library's allocation functions
// (exported: the renderer, its libraries and the decoders it loads bind to
// them), each the library's own allocator under its other name, so that an
// allocation refused at the address-space limit is known (OnFatalSignal,
// TellNoMemory). Blocks are freed by the library's own free.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

void* Counted(void* block, size_t size) {
    if (!block && size) g_refused.fetch_add(1);
    return block;
}

}  // namespace

extern "C" void* malloc(size_t size) { return Counted(__libc_malloc(size), size); }

extern "C" void* calloc(size_t count, size_t size) {
    return Counted(__libc_calloc(count, size), count && size ? 1 : 0);
}

extern "C" void* realloc(void* block, size_t size) {
    return Counted(__libc_realloc(block, size), size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = Counted(__libc_memalign(alignment, size), size);
    if (!block && size) return ENOMEM;
    *out = block;
    return 0;
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) {
    return Counted(__libc_memalign(alignment, size), size);
}

extern "C" void* memalign(size_t alignment, size_t size) {
    return Counted(__libc_memalign(alignment, size), size);
}

int main() {
    // Nothing of the engine's but the socket: whatever else it had open and
    // not marked to close is closed before the renderer runs.
    syscall(SYS_close_range, 3u, ~0u, 0u);
    // No core file of a crash in the renderer: the engine tells the crash.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // One allocator arena and one filter thread: each further thread would
    // reserve address space the limit then cannot give the drawing.
    mallopt(M_ARENA_MAX, 1);
    // Large blocks (a document, its pictures, their addresses, the
    // renderer's copies, decoded pictures) come from the heap, where a
    // block a request freed is reused by its next allocation: memory the
    // process takes anew costs CPU time as it is first touched (on some
    // machines more than the drawing itself), so a request touches about
    // the most it holds at once, not all it ever allocated. The heap is not
    // trimmed as blocks are freed, only once the request is answered
    // (LetGo): what a request took does not stay in the worker's address
    // space.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    setenv("RAYON_NUM_THREADS", "1", 1);
    signal(SIGXCPU, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    HandleFatalSignals();
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);

    timer_t timer{};
    sigevent expiry{};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGXCPU;
    if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &expiry, &timer) != 0) return kExitNoTimer;

    WarmUp();
    // The engine reads what was said before the greeting to tell why a
    // worker did not start; afterwards nothing the renderer says is wanted.
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, 2);
        close(quiet);
    }
    if (!SvgSandbox_Enter()) return kExitUnsafe;
    SvgWireAnswer ready;
    ready.kind = kSvgWireReady;
    Answer(ready);
    Serve(timer);
    return 0;
}
