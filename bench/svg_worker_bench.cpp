// bench-layer: graphics
// What drawing SVG pictures in the SVG worker costs against drawing them in
// the engine's own process: a gallery of 50 small icons (48 x 48: shapes,
// gradients, paths, strokes, references, one blurred shadow each tenth),
// each prepared, measured and drawn once at its size, as the picture cache
// asks for every picture once per size: the worker is handed each icon as
// its file holds it and prepares it itself, as the codec has it. The peer
// prepares each and has the library parse, measure and draw it in this
// process. Both sides draw the
// same pixels (checked first). Also reported: what one picture costs more
// through the worker, the gallery asked aside and brought by the frame
// loop's turns (as pages have it) with the turns it took, and the start of
// a new worker (after one ended).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_svg.h"
#include "graphics/codec/svg_library.h"
#include "graphics/codec/svg_raster.h"
#include "graphics/codec/svg_worker_client.h"
#include "platform/base/mem.h"

namespace {

constexpr int kIcons = 50;
constexpr int kSide = 48;
// The goal: what the worker adds to one icon, at most: fifty icons that
// appear at once still cost less than a frame more.
constexpr double kGoalSeconds = 0.0005;
// The goal of the icons asked aside: the frame turns (at 60 a second) until
// the whole gallery has come.
constexpr int64_t kGoalTurns = 30;

std::string Color(int i, int salt) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", (i * 53 + salt) % 256, (i * 97 + salt * 3) % 256,
                  (i * 151 + salt * 7) % 256);
    return text;
}

// Icon i of the gallery: one of five designs in its own colours.
std::string Icon(int i) {
    std::string body;
    const std::string a = Color(i, 11), b = Color(i, 101), c = Color(i, 201);
    switch (i % 5) {
        case 0:
            body = "<defs><linearGradient id=\"g\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"" +
                   a + "\"/><stop offset=\"1\" stop-color=\"" + b +
                   "\"/></linearGradient></defs><rect x=\"4\" y=\"4\" width=\"40\" height=\"40\" "
                   "rx=\"9\" fill=\"url(#g)\"/><path d=\"M14 25 l7 7 l13 -15\" fill=\"none\" "
                   "stroke=\"#fff\" stroke-width=\"4\" stroke-linecap=\"round\" "
                   "stroke-linejoin=\"round\"/>";
            break;
        case 1:
            body = "<circle cx=\"24\" cy=\"24\" r=\"20\" fill=\"" + a + "\" stroke=\"" + c +
                   "\" stroke-width=\"2\"/><path d=\"M24 10 L28 20 L39 20 L30 27 L33 38 L24 31 "
                   "L15 38 L18 27 L9 20 L20 20 Z\" fill=\"" + b + "\"/>";
            break;
        case 2:
            body = "<defs><radialGradient id=\"r\" cx=\".35\" cy=\".35\"><stop offset=\"0\" "
                   "stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"" + a +
                   "\"/></radialGradient><g id=\"dot\"><circle r=\"4\" fill=\"" + b +
                   "\"/></g></defs><rect width=\"48\" height=\"48\" rx=\"6\" fill=\"url(#r)\"/>"
                   "<use href=\"#dot\" x=\"14\" y=\"14\"/><use href=\"#dot\" x=\"34\" y=\"14\"/>"
                   "<use href=\"#dot\" x=\"24\" y=\"34\"/>";
            break;
        case 3:
            body = "<path d=\"M6 24 C 6 12, 18 6, 24 14 C 30 6, 42 12, 42 24 C 42 34, 30 40, 24 "
                   "44 C 18 40, 6 34, 6 24 Z\" fill=\"" + a + "\" stroke=\"" + c +
                   "\" stroke-width=\"1.5\"/><ellipse cx=\"17\" cy=\"19\" rx=\"4\" ry=\"2.5\" "
                   "fill=\"#fff\" fill-opacity=\".6\"/>";
            break;
        default:
            body = "<rect x=\"6\" y=\"10\" width=\"36\" height=\"28\" rx=\"3\" fill=\"" + a +
                   "\"/><polyline points=\"6,12 24,26 42,12\" fill=\"none\" stroke=\"" + b +
                   "\" stroke-width=\"3\"/><line x1=\"10\" y1=\"34\" x2=\"38\" y2=\"34\" "
                   "stroke=\"" + c + "\" stroke-dasharray=\"3 2\"/>";
            break;
    }
    if (i % 10 == 9)
        body = "<defs><filter id=\"s\"><feGaussianBlur stdDeviation=\"1.5\"/></filter></defs>"
               "<circle cx=\"26\" cy=\"26\" r=\"18\" fill=\"#000\" opacity=\".4\" "
               "filter=\"url(#s)\"/>" + body;
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
           "viewBox=\"0 0 48 48\">" + body + "</svg>";
}

std::string Prepared(const std::string& text) {
    int64_t length = 0;
    MemPtr<char> out(SvgCodec_Prepare(text.data(), static_cast<int64_t>(text.size()), u"", &length));
    return out ? std::string(out.get(), static_cast<size_t>(length)) : std::string();
}

// The icon drawn at kSide through the worker, as the codec does: handed
// over as written, prepared by the worker.
Bitmap* ThroughTheWorker(const std::string& text) {
    const std::string& document = text;
    const uint64_t key = SvgWorker_Key(text.data(), static_cast<int64_t>(text.size()));
    int64_t width = 0, height = 0;
    if (document.empty() ||
        SvgWorker_Measure(document.data(), static_cast<int64_t>(document.size()), key, "icon",
                          &width, &height) != SvgWorkerResult::kOk)
        return nullptr;
    Bitmap* bitmap = Bitmap_CreateWithDepth(kSide, kSide, 32);
    if (!bitmap) return nullptr;
    if (SvgWorker_Draw(document.data(), static_cast<int64_t>(document.size()), key, "icon", kSide,
                       kSide, bitmap->pixels, Bitmap_Stride(bitmap)) != SvgWorkerResult::kOk)
        return Bitmap_Destroy(bitmap);
    return bitmap;
}

// The icon drawn at kSide by the library in this process.
Bitmap* InThisProcess(const std::string& text) {
    const std::string document = Prepared(text);
    _RsvgHandle* handle = SvgRaster_Parse(document.data(), document.size());
    int64_t width = 0, height = 0;
    Bitmap* bitmap = nullptr;
    if (handle && SvgRaster_Size(handle, &width, &height)) {
        bitmap = Bitmap_CreateWithDepth(kSide, kSide, 32);
        if (bitmap && SvgRaster_Draw(handle, width, height, kSide, kSide, bitmap->pixels) !=
                          SvgRasterDrawn::kDrawn)
            bitmap = Bitmap_Destroy(bitmap);
    }
    SvgRaster_Free(handle);
    return bitmap;
}

// The icons asked for aside, as a page's first paint asks for its pictures
// (each measured, then drawn at kSide), and brought by the frame loop's
// turns alone; the turns it took.
int64_t Aside(const std::vector<std::string>& icons) {
    const std::vector<std::string>& documents = icons;
    std::vector<SvgJob*> jobs;
    auto settle = [&jobs](int64_t* turns) {
        for (bool waiting = true; waiting && *turns < 100000; ++*turns) {
            SvgWorker_Pump(true);
            waiting = false;
            for (SvgJob* job : jobs)
                waiting = waiting || SvgWorker_Answer(job, nullptr, nullptr) ==
                                         SvgWorkerResult::kPending;
        }
    };
    int64_t turns = 0;
    for (const std::string& document : documents)
        jobs.push_back(SvgWorker_Ask(document.data(), static_cast<int64_t>(document.size()), 0,
                                     "icon", 0, 0));
    settle(&turns);
    bool ok = true;
    for (size_t i = 0; i < jobs.size(); ++i) {
        ok = ok && SvgWorker_Answer(jobs[i], nullptr, nullptr) == SvgWorkerResult::kOk;
        SvgWorker_Forget(jobs[i]);
        jobs[i] = SvgWorker_Ask(documents[i].data(), static_cast<int64_t>(documents[i].size()), 0,
                                "icon", kSide, kSide);
    }
    settle(&turns);
    for (SvgJob* job : jobs) {
        ok = ok && SvgWorker_Answer(job, nullptr, nullptr) == SvgWorkerResult::kOk;
        SvgWorker_Forget(job);
    }
    return ok ? turns : -1;
}

bool Gallery(const std::vector<std::string>& icons, Bitmap* (*draw)(const std::string&)) {
    bool ok = true;
    for (const std::string& icon : icons) {
        Bitmap* bitmap = draw(icon);
        ok = ok && bitmap;
        Bitmap_Destroy(bitmap);
    }
    return ok;
}

// Whether both sides draw every icon alike.
bool SamePixels(const std::vector<std::string>& icons) {
    for (const std::string& icon : icons) {
        Bitmap* a = ThroughTheWorker(icon);
        Bitmap* b = InThisProcess(icon);
        const bool same = a && b &&
                          std::memcmp(a->pixels, b->pixels, size_t{kSide} * kSide * 4) == 0;
        Bitmap_Destroy(a);
        Bitmap_Destroy(b);
        if (!same) return false;
    }
    return true;
}

}  // namespace

int main() {
    if (!SvgLibrary_Load()) return 1;
    std::vector<std::string> icons;
    for (int i = 0; i < kIcons; ++i) icons.push_back(Icon(i));
    if (!SamePixels(icons)) {
        bench::DifferentOutputRow("SVG icons through the worker vs in the engine's process",
                                  "pixels differ");
        return 1;
    }

    bench::SideBySide pieces;
    const std::string worker = "50 icons through the SVG worker";
    const std::string inProcess = "50 icons in the engine's process";
    const std::string start = "a new SVG worker, and one icon";
    const std::string aside = "50 icons asked aside, brought by frame turns";
    int64_t mostTurns = 0;
    pieces.Add(worker, [&](int64_t n) {
        bool ok = true;
        for (int64_t i = 0; i < n; ++i) ok = Gallery(icons, ThroughTheWorker) && ok;
        return ok;
    });
    pieces.Add(aside, [&](int64_t n) {
        bool ok = true;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t turns = Aside(icons);
            ok = ok && turns > 0;
            if (turns > mostTurns) mostTurns = turns;
        }
        return ok;
    });
    pieces.Add(inProcess, [&](int64_t n) {
        bool ok = true;
        for (int64_t i = 0; i < n; ++i) ok = Gallery(icons, InThisProcess) && ok;
        return ok;
    });
    pieces.Add(
        start,
        [&](int64_t n) {
            bool ok = true;
            for (int64_t i = 0; i < n; ++i) {
                SvgWorker_Stop();
                Bitmap* bitmap = ThroughTheWorker(icons[0]);
                ok = ok && bitmap;
                Bitmap_Destroy(bitmap);
            }
            return ok;
        });
    const bool ok = pieces.Run(15, 0.2);
    pieces.Print();
    bench::Row("SVG: a gallery of 50 icons drawn once each, through the worker / in the "
               "engine's process",
               bench::FormatSeconds(pieces.Median(worker)),
               bench::FormatSeconds(pieces.Median(inProcess)),
               pieces.MedianRatio(worker, inProcess), "", false, pieces.Noisy(worker, inProcess));
    // Per icon: what the worker adds (the median over the rounds of the
    // difference of two timings side by side), against the icon's own cost
    // in this process.
    double more = (pieces.Median(worker) - pieces.Median(inProcess)) / kIcons;
    if (more < 0) more = 0;
    bench::Row("SVG: what the worker adds to one icon", bench::FormatSeconds(more),
               bench::FormatSeconds(pieces.Median(inProcess) / kIcons), -1,
               "<= " + bench::FormatSeconds(kGoalSeconds), more <= kGoalSeconds,
               pieces.Noisy(worker, inProcess));
    // Asked aside, the icons come as the frames go: a frame waits a slice at
    // most, and the gallery is whole within half a second of frames.
    bench::Row("SVG: a gallery of 50 icons asked aside and brought by the frame loop / waited "
               "for one by one",
               bench::FormatSeconds(pieces.Median(aside)),
               bench::FormatSeconds(pieces.Median(worker)),
               pieces.MedianRatio(aside, worker), "", false, pieces.Noisy(aside, worker));
    bench::Row("SVG: frame turns the gallery of 50 icons took at most", std::to_string(mostTurns),
               "-", -1, "<= " + std::to_string(kGoalTurns), mostTurns <= kGoalTurns, false);
    bench::Row("SVG: a new worker started (after one ended) and one icon drawn",
               bench::FormatSeconds(pieces.Median(start)), "-", -1, "", false);
    return ok ? 0 : 1;
}
