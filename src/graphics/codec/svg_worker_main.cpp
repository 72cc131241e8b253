// The SVG worker: the program in which the engine has its SVG documents
// drawn (svg_worker_client.h starts it). The third-party renderer is trusted
// here with every byte a page hands it, so it runs where what it does to
// itself ends with this process: a crash, a panic, a stack overflow, or the
// limits the engine sets on this process from outside (CPU time and address
// space, svg_worker_client.cpp) end the worker, never the engine, and the
// engine starts another for the next picture.
//
// Its input is its standard input, a socket to the engine (svg_wire.h); its
// answers go back on the same socket (given as standard output too). It
// reads no file once set up and writes nothing else: the renderer and what
// it loads lazily (every picture decoder, the filters' threads) are warmed up
// first, then the system-call filter (svg_sandbox.h) takes the rest away.
//
// Built without the sanitizers: an address-space limit cannot work under
// the address sanitizer's shadow memory.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/codec/svg_raster.h"
#include "graphics/codec/svg_sandbox.h"
#include "graphics/codec/svg_wire.h"

namespace {

constexpr int kSocket = 0;

// Exit codes the engine may see (it reports them by number).
constexpr int kExitUnsafe = 2;      // the filter could not be installed
constexpr int kExitMalformed = 3;   // the engine's request was not one
constexpr int kExitSocket = 4;      // an answer could not be written
constexpr int kExitNoTimer = 5;     // the CPU timer could not be made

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

void WarmUp() {
    LoadPictureDecoders();
    const std::string text = WarmUpDocument();
    _RsvgHandle* handle = SvgRaster_Parse(text.data(), text.size());
    int64_t width = 0, height = 0;
    if (handle && SvgRaster_Size(handle, &width, &height)) {
        uint8_t pixels[32 * 32 * 4];
        SvgRaster_Draw(handle, width, height, 32, 32, pixels);
        SvgRaster_Draw(handle, width, height, 7, 5, pixels);
    }
    SvgRaster_Free(handle);
}

// The last document parsed: a draw after a measure of the same document
// (as every picture is opened, then drawn) parses it once.
struct Parsed {
    std::string text;
    _RsvgHandle* handle = nullptr;
};

_RsvgHandle* ParseOnce(Parsed* last, std::string* document) {
    if (last->handle && last->text == *document) return last->handle;
    SvgRaster_Free(last->handle);
    last->handle = nullptr;
    last->text.clear();
    _RsvgHandle* handle = SvgRaster_Parse(document->data(), document->size());
    if (handle) {
        last->text.swap(*document);
        last->handle = handle;
    }
    return handle;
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

void Serve(timer_t timer) {
    Parsed last;
    SvgWireRequest request;
    std::string document;
    for (;;) {
        SvgWireRead read = SvgWire_ReadRequest(ReadAll, nullptr, &request, &document);
        if (read == SvgWireRead::kEnd) _exit(0);
        if (read != SvgWireRead::kRequest) _exit(kExitMalformed);
        if (!ArmCpuTimer(timer, request.cpuMs)) _exit(kExitNoTimer);
        SvgWireAnswer answer;
        answer.kind = request.kind;
        answer.status = kSvgWireNotADocument;
        _RsvgHandle* handle = ParseOnce(&last, &document);
        int64_t docWidth = 0, docHeight = 0;
        if (!handle || !SvgRaster_Size(handle, &docWidth, &docHeight)) {
            DisarmCpuTimer(timer);
            Answer(answer);
            continue;
        }
        if (request.kind == kSvgWireMeasure) {
            DisarmCpuTimer(timer);
            answer.status = kSvgWireOk;
            answer.width = docWidth;
            answer.height = docHeight;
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
        const bool drawn = drawing == SvgRasterDrawn::kDrawn;
        answer.status = drawn                                    ? kSvgWireOk
                        : drawing == SvgRasterDrawn::kStopped ? kSvgWireStopped
                                                                 : kSvgWireNoMemory;
        answer.width = request.width;
        answer.height = request.height;
        if (drawn)
            Answer(answer, pixels, length);
        else
            Answer(answer);
        free(pixels);
    }
}

}  // namespace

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
    setenv("RAYON_NUM_THREADS", "1", 1);
    signal(SIGXCPU, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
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
