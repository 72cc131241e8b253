// The SVG worker: pictures are drawn in a process of its own, exactly as
// the library draws them, and what the library does wrong on a page's
// document (a panic, a stack overflow, minutes of one draw, more memory than
// the application has left) ends only that process: the picture fails, the
// host hears which, and the next picture is drawn by a new worker.
#include "graphics/codec/svg_worker_client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_svg.h"
#include "graphics/codec/image_codec.h"
#include "graphics/codec/png_codec.h"
#include "graphics/codec/svg_wire.h"
#include "graphics/codec/svg_sandbox.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "platform/text/base64.h"
#include "platform/text/crc32.h"
#include "support/app_ceiling.h"
#include "support/app_room.h"
#include "support/image_fixtures.h"
#include "support/svg_documents.h"
#include "support/svg_in_process.h"
#include "support/temp_root.h"
#include "support/vfs_root.h"

namespace {

using testsupport::SvgBitmap;

std::vector<std::string>& Notes() {
    static std::vector<std::string> notes;
    return notes;
}
void Keep(const char* text) { Notes().push_back(text); }

std::string NotesText() {
    std::string all;
    for (const std::string& note : Notes()) all += note + "\n";
    return all;
}

// A PNG of width x height pixels that do not compress (a fixed sequence of
// bytes), with alpha: about four bytes a pixel, as a photograph can be.
std::string NoisePng(int width, int height, uint32_t seed) {
    Bitmap* bitmap = Bitmap_CreateWithDepth(width, height, 32);
    if (!bitmap) return std::string();
    uint32_t x = seed * 2654435761u + 1;
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->pixels + y * Bitmap_Stride(bitmap);
        for (int64_t i = 0; i < int64_t{width} * 4; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            row[i] = static_cast<uint8_t>(x);
        }
    }
    bitmap->hasAlpha = 1;
    uint8_t* data = nullptr;
    int64_t size = 0;
    std::string png;
    if (Png_EncodeMemory(bitmap, &data, &size)) png.assign(reinterpret_cast<char*>(data), size);
    Mem_Free(data);
    Bitmap_Destroy(bitmap);
    return png;
}

// A 40 x 40 icon of colour fill naming the pictures a and b, each drawn at
// 20 x 20.
std::string IconNaming(const char* fill, const std::string& a, const std::string& b) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                       "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"40\">"
                       "<rect width=\"40\" height=\"40\" fill=\"") +
           fill + "\"/><image x=\"0\" y=\"0\" width=\"20\" height=\"20\" xlink:href=\"" + a +
           "\"/><image x=\"20\" y=\"20\" width=\"20\" height=\"20\" xlink:href=\"" + b +
           "\"/></svg>";
}

// The CPU time a process has used, in ms (-1 when it cannot be read).
int64_t CpuMsOf(int pid) {
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
    return int64_t{used.tv_sec} * 1000 + used.tv_nsec / 1000000;
}

// Busy loops beside the test, as many as asked, ended and joined as it
// goes out of scope.
class BusyLoops {
public:
    explicit BusyLoops(unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
            });
    }
    ~BusyLoops() {
        stop_.store(true);
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

class SvgWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        limits_ = SvgWorker_GetLimits();
        HostNotes_Forget();
        previous_ = HostNotes_SetWatch(Keep);
        Notes().clear();
        root_.write("dot.png", testsupport::SvgDotPng());
    }
    void TearDown() override {
        HostNotes_SetWatch(previous_);
        SvgWorker_SetLimits(limits_);
        SvgWorker_SetProgram(nullptr);
    }
    // The picture's path in the virtual files, as the notes name it.
    static std::u16string PathOf(const std::string& name) {
        return u"ORBITA:\\" + std::u16string(name.begin(), name.end());
    }
    // Opens and draws name (fit and size as the codec takes them); null
    // when it does not open or draw.
    SvgBitmap Draw(const std::string& name, const std::string& text, int64_t width = 0,
                   int64_t height = 0, int fit = 0) {
        root_.write(name, text);
        SvgDocument* document = SvgCodec_Open(PathOf(name).c_str());
        if (!document) return nullptr;
        SvgBitmap bitmap(SvgCodec_Render(document, width, height, fit));
        SvgCodec_Close(document);
        return bitmap;
    }
    // What the renderer is given for text.
    static std::string Prepared(const std::string& text) {
        int64_t length = 0;
        MemPtr<char> out(SvgCodec_Prepare(text.data(), static_cast<int64_t>(text.size()),
                                          u"ORBITA:\\", &length));
        return out ? std::string(out.get(), static_cast<size_t>(length)) : std::string();
    }
    // An ordinary picture draws, right after whatever came before.
    void ExpectAnOrdinaryPictureDraws(const char* after) {
        const testsupport::SvgRow shapes = testsupport::SvgOrdinaryRows().front();
        SvgBitmap have = Draw("after.svg", shapes.document);
        SvgBitmap want = testsupport::SvgDrawnInProcess(shapes.document);
        ASSERT_NE(have, nullptr) << "after " << after;
        EXPECT_TRUE(testsupport::SvgSamePixels(have.get(), want.get())) << "after " << after;
    }

    testsupport::VfsRoot root_;
    SvgWorkerLimits limits_;
    HostNoteWatch previous_ = nullptr;
};

// The worker's pixels are the library's own, at every size and fit the codec
// asks for, and one worker draws them all.
TEST_F(SvgWorkerTest, OrdinaryPicturesDrawAsTheLibraryDrawsThem) {
    struct Size {
        int64_t width, height;
        int fit;
    } sizes[] = {{0, 0, 0}, {40, 40, kFitContain}, {96, 20, kFitStretch}, {30, 30, kFitCover}};
    const SvgWorkerCounts before = SvgWorker_GetCounts();
    for (const testsupport::SvgRow& row : testsupport::SvgOrdinaryRows()) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(size.width) + "x" +
                         std::to_string(size.height) + " fit " + std::to_string(size.fit));
            SvgBitmap have = Draw("ordinary.svg", row.document, size.width, size.height, size.fit);
            ASSERT_NE(have, nullptr);
            // The library in this process, given what the worker was given.
            SvgBitmap want =
                testsupport::SvgDrawnInProcess(Prepared(row.document), have->width, have->height);
            ASSERT_NE(want, nullptr);
            EXPECT_GT(testsupport::SvgPaintedPixels(want.get()), have->width * have->height / 20);
            EXPECT_TRUE(testsupport::SvgSamePixels(have.get(), want.get()));
            EXPECT_EQ(have->hasAlpha, want->hasAlpha);
            // And given the document as written, when it names no file.
            if (std::string(row.name) != "embedded picture") {
                SvgBitmap asWritten = testsupport::SvgDrawnInProcess(row.document, have->width,
                                                                     have->height);
                EXPECT_TRUE(testsupport::SvgSamePixels(have.get(), asWritten.get()));
            }
        }
    }
    // The embedded picture is there: its green inside, transparent white
    // nowhere (the document paints every pixel).
    SvgBitmap embedded = Draw("embedded.svg", testsupport::SvgOrdinaryRows()[3].document);
    ASSERT_NE(embedded, nullptr);
    const uint8_t* p = embedded->pixels + 15 * Bitmap_Stride(embedded.get()) + 20 * 4;
    EXPECT_EQ(std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]),
              "0,200,0");
    const SvgWorkerCounts after = SvgWorker_GetCounts();
    EXPECT_LE(after.started - before.started, 1) << "one worker draws every ordinary picture";
    EXPECT_EQ(after.ended, before.ended);
    EXPECT_TRUE(Notes().empty()) << NotesText();
}

// Pictures a document embeds as data: addresses are decoded in the worker
// by the same decoders as in the engine's process: GIF, BMP and another SVG
// document too, whose decoders are modules the library opens on first use.
TEST_F(SvgWorkerTest, EmbeddedPicturesDrawAsTheLibraryDrawsThem) {
    for (const testsupport::SvgRow& row : testsupport::SvgEmbeddedRows()) {
        SCOPED_TRACE(row.name);
        SvgBitmap have = Draw("embedding.svg", row.document);
        ASSERT_NE(have, nullptr);
        SvgBitmap want = testsupport::SvgDrawnInProcess(Prepared(row.document));
        ASSERT_NE(want, nullptr);
        EXPECT_TRUE(testsupport::SvgSamePixels(have.get(), want.get()));
        // The picture is there: its middle is not the document's grey.
        const uint8_t* p = have->pixels + 24 * Bitmap_Stride(have.get()) + 28 * 4;
        EXPECT_NE(std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]),
                  "238,238,238");
    }
    EXPECT_TRUE(Notes().empty()) << NotesText();
}

// Each picture's address is written in where its reference was, whatever
// the document's own text holds: text that looks like what the preparation
// writes before the addresses take their place is kept as the document has
// it.
TEST_F(SvgWorkerTest, PicturesAreWrittenInWhateverTheDocumentsTextHolds) {
    const std::string dot = testsupport::SvgDotPng();
    MemPtr<char> encoded(Base64_Encode(dot.data(), static_cast<int64_t>(dot.size())));
    ASSERT_NE(encoded, nullptr);
    const std::string address = std::string("data:image/png;base64,") + encoded.get();
    const size_t width = std::min<size_t>(address.size(), 128);
    std::string padded = "#svg-picture-0";
    padded.append(width - padded.size() - 1, '-');
    padded += "#";
    for (const std::string& own :
         {std::string("#svg-picture-0#"), padded, std::string("#svg-picture-7#"),
          std::string("#svg-picture-#"), std::string("plain")}) {
        SCOPED_TRACE(own);
        const std::string document =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" height=\"8\">"
            "<rect id=\"" + own + "\" width=\"8\" height=\"8\"/>"
            "<image width=\"4\" height=\"4\" xlink:href=\"dot.png\"/></svg>";
        const std::string text = Prepared(document);
        EXPECT_NE(text.find("id=\"" + own + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("xlink:href=\"" + address + "\""), std::string::npos) << text;
    }
}

// Each document that stopped the engine when the library ran inside it now
// ends only the worker: the picture fails, one note names it and says why,
// and the next picture is drawn by the next worker.
TEST_F(SvgWorkerTest, HostileDocumentsEndOnlyTheWorker) {
    int row = 0;
    for (const testsupport::SvgRow& hostile : testsupport::SvgHostileRows()) {
        SCOPED_TRACE(hostile.name);
        const bool memory = std::string(hostile.kind) == "memory";
        // For the large document a drawing may take 32 MB in the worker: its
        // own surface does not fit (as past an application's ceiling).
        SvgWorkerLimits limits = limits_;
        if (memory) limits.mostBytes = uint64_t{32} << 20;
        SvgWorker_SetLimits(limits);
        const std::string name = "hostile" + std::to_string(++row) + ".svg";
        const SvgWorkerCounts before = SvgWorker_GetCounts();
        Notes().clear();
        SvgBitmap drawn = Draw(name, hostile.document);
        EXPECT_EQ(drawn, nullptr);
        ASSERT_EQ(Notes().size(), 1u) << NotesText();
        const std::string& note = Notes().front();
        EXPECT_EQ(note.rfind("ORBITA:\\" + name + ": the SVG renderer ", 0), 0u) << note;
        EXPECT_NE(note.find("the picture shows as failed"), std::string::npos) << note;
        const SvgWorkerCounts after = SvgWorker_GetCounts();
        if (memory) {
            EXPECT_NE(note.find("no memory"), std::string::npos) << note;
        } else if (std::string(hostile.kind) == "heavy") {
            // Whichever limit it meets first: its time ends the worker, its
            // memory stops the renderer with an error of its own.
            EXPECT_TRUE(after.ended == before.ended + 1 ||
                        note.find("stopped with an error") != std::string::npos)
                << note;
        } else {
            EXPECT_EQ(after.ended, before.ended + 1) << "the worker ended";
            if (std::string(hostile.kind) == "time")
                EXPECT_NE(note.find("ran out of its CPU time"), std::string::npos) << note;
        }
        ExpectAnOrdinaryPictureDraws(hostile.name);
    }
}

// A drawing whose own pixels fit in what the worker may take, but whose
// filter's surfaces do not: the renderer stops with an error of its own and
// the worker goes on. That is no drawing (the pixels it leaves are not the
// picture): the picture fails, told once, as a drawing past the limit does.
TEST_F(SvgWorkerTest, ADrawingTheRendererStopsFailsAndTheWorkerGoesOn) {
    const testsupport::SvgRow large = testsupport::SvgHostileRows().back();
    ASSERT_STREQ(large.kind, "memory");
    SvgWorkerLimits limits = limits_;
    // 32 MB of pixels at 4096 x 2048, and 4 MB more.
    limits.mostBytes = uint64_t{36} << 20;
    SvgWorker_SetLimits(limits);
    const SvgWorkerCounts before = SvgWorker_GetCounts();
    SvgBitmap drawn = Draw("stopped.svg", large.document, 4096, 2048, kFitStretch);
    EXPECT_EQ(drawn, nullptr);
    ASSERT_EQ(Notes().size(), 1u) << NotesText();
    EXPECT_EQ(Notes()[0].rfind("ORBITA:\\stopped.svg: the SVG renderer stopped with an error", 0),
              0u)
        << NotesText();
    EXPECT_EQ(SvgWorker_GetCounts().ended, before.ended) << "the worker went on";
    ExpectAnOrdinaryPictureDraws("a drawing the renderer stopped");
    // Painted again, it is neither drawn again nor told again: drawing it
    // anew would cost the worker's time at every paint.
    SvgDocument* document = SvgCodec_Open(PathOf("stopped.svg").c_str());
    ASSERT_NE(document, nullptr);
    const SvgWorkerCounts again = SvgWorker_GetCounts();
    EXPECT_EQ(SvgCodec_Render(document, 4096, 2048, kFitStretch), nullptr);
    SvgCodec_Close(document);
    EXPECT_EQ(SvgWorker_GetCounts().requests, again.requests) << "asked again";
    EXPECT_EQ(Notes().size(), 1u) << NotesText();
}

// A picture is asked for again at every paint: a document that ended the
// worker is not given to the next one at that size or larger, so it costs
// one budget, not one a frame; a smaller drawing, or new limits, give it its
// chance again.
TEST_F(SvgWorkerTest, ADocumentThatEndedTheWorkerIsNotAskedAgain) {
    SvgWorker_SetLimits(limits_);
    const testsupport::SvgRow slow = testsupport::SvgHostileRows()[5];
    ASSERT_STREQ(slow.kind, "time");
    root_.write("again.svg", slow.document);
    SvgDocument* document = SvgCodec_Open(u"ORBITA:\\again.svg");
    ASSERT_NE(document, nullptr);
    SvgWorkerCounts counts = SvgWorker_GetCounts();
    EXPECT_EQ(SvgCodec_Render(document, 0, 0, 0), nullptr);
    EXPECT_EQ(SvgWorker_GetCounts().requests, counts.requests + 1);
    EXPECT_EQ(SvgWorker_GetCounts().ended, counts.ended + 1);
    for (int64_t side : {0, 128}) {
        EXPECT_EQ(SvgCodec_Render(document, side, side, kFitStretch), nullptr) << side;
        EXPECT_EQ(SvgWorker_GetCounts().requests, counts.requests + 1) << side << ": not asked";
    }
    // Fewer pixels: asked again.
    SvgBitmap smaller(SvgCodec_Render(document, 2, 2, kFitStretch));
    EXPECT_EQ(SvgWorker_GetCounts().requests, counts.requests + 2);
    // New limits: asked again at the first size.
    SvgWorker_SetLimits(limits_);
    counts = SvgWorker_GetCounts();
    EXPECT_EQ(SvgCodec_Render(document, 0, 0, 0), nullptr);
    EXPECT_EQ(SvgWorker_GetCounts().requests, counts.requests + 1);
    SvgCodec_Close(document);
    // Told when it ended, with why, and not again when the same picture
    // asks again: one line for the picture.
    ASSERT_GE(Notes().size(), 1u) << NotesText();
    EXPECT_NE(Notes()[0].find("ran out of its CPU time"), std::string::npos) << NotesText();
    EXPECT_EQ(NotesText().find("ended on this document before"), std::string::npos) << NotesText();

    // A document that ended the worker when it was measured does not open
    // again, and is not given to a worker again, whatever its name.
    const testsupport::SvgRow panics = testsupport::SvgHostileRows()[0];
    root_.write("panics.svg", panics.document);
    root_.write("again-panics.svg", panics.document);
    EXPECT_EQ(SvgCodec_Open(u"ORBITA:\\panics.svg"), nullptr);
    counts = SvgWorker_GetCounts();
    EXPECT_EQ(SvgCodec_Open(u"ORBITA:\\panics.svg"), nullptr);
    EXPECT_EQ(SvgCodec_Open(u"ORBITA:\\again-panics.svg"), nullptr);
    EXPECT_EQ(SvgWorker_GetCounts().requests, counts.requests);
    EXPECT_NE(NotesText().find("ORBITA:\\again-panics.svg: the SVG renderer ended on this "
                               "document before"),
              std::string::npos)
        << NotesText();
}

// A drawing is asked for aside: the frame loop's turns write it, and its
// answer arrives in a later turn; no turn waits for the worker longer than
// its slice. A job whose holder lets go while the worker draws it (an
// element removed, a script that stopped waiting) is read to its end and
// dropped, told once if it failed; one let go before its turn is never
// asked; the next picture is drawn as ever (by another worker, beside it).
TEST_F(SvgWorkerTest, AJobLetGoIsDroppedAndTheNextPictureIsDrawn) {
    SvgWorkerLimits limits = limits_;
    limits.cpuMs = 300;
    SvgWorker_SetLimits(limits);
    const std::string heavy =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><filter id=\"t\">"
        "<feTurbulence baseFrequency=\"0.02\" numOctaves=\"100000\"/></filter><rect width=\"48\" "
        "height=\"48\" filter=\"url(#t)\"/></svg>";
    const std::string shapes = testsupport::SvgOrdinaryRows().front().document;
    const SvgWorkerCounts before = SvgWorker_GetCounts();
    SvgJob* drawn = SvgWorker_Ask(heavy.data(), static_cast<int64_t>(heavy.size()), 1,
                                  "heavy.svg", 48, 48);
    SvgJob* never = SvgWorker_Ask(shapes.data(), static_cast<int64_t>(shapes.size()), 2,
                                  "never.svg", 64, 48);
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(SvgWorker_Answer(drawn, nullptr, nullptr), SvgWorkerResult::kPending);
    // Turns until the worker has the drawing.
    for (int turn = 0; turn < 100000 && SvgWorker_GetCounts().requests == before.requests; ++turn)
        SvgWorker_Pump(true);
    ASSERT_EQ(SvgWorker_GetCounts().requests, before.requests + 1);
    EXPECT_EQ(SvgWorker_Answer(drawn, nullptr, nullptr), SvgWorkerResult::kPending);
    SvgWorker_Forget(never);
    SvgWorker_Forget(drawn);
    // The next picture, asked for by a caller that waits, is drawn; then
    // the worker is done with (or ended on) the dropped one.
    ExpectAnOrdinaryPictureDraws("a dropped drawing");
    SvgWorker_WaitAll();
    const SvgWorkerCounts after = SvgWorker_GetCounts();
    EXPECT_LE(after.longestWaitMs, static_cast<int64_t>(kSvgWorkerSliceMs));
    // The dropped drawing, then the ordinary picture's measure and drawing:
    // the one let go before its turn was never asked for.
    EXPECT_EQ(after.requests, before.requests + 3);
    EXPECT_EQ(after.ended, before.ended + 1) << "the dropped drawing ran out of its time";
    ASSERT_EQ(Notes().size(), 1u) << NotesText();
    EXPECT_EQ(Notes()[0].rfind("heavy.svg: the SVG renderer ran out of its CPU time", 0), 0u)
        << NotesText();
}

// A host whose clock moves only between frames waits for every job asked
// so far: each ordinary one is answered when the wait returns; one that
// failed for time is not waited for again until a quiet frame asks it once
// more; and a worker that never answers is waited for until its deadline.
TEST_F(SvgWorkerTest, WaitingForAllAnswersEveryJobWithinTheWorkersLimits) {
    const std::vector<testsupport::SvgRow> rows = testsupport::SvgOrdinaryRows();
    auto ask = [](const std::string& document, const char* name, int64_t w, int64_t h) {
        return SvgWorker_Ask(document.data(), static_cast<int64_t>(document.size()),
                             SvgWorker_Key(document.data(), static_cast<int64_t>(document.size())),
                             name, w, h);
    };
    std::vector<SvgJob*> jobs;
    for (const testsupport::SvgRow& row : rows) {
        jobs.push_back(ask(row.document, row.name, 0, 0));
        jobs.push_back(ask(row.document, row.name, 32, 24));
    }
    for (SvgJob* job : jobs) ASSERT_NE(job, nullptr);
    EXPECT_EQ(SvgWorker_WaitAll(), static_cast<int>(jobs.size()));
    // A document that names pictures is answered with their list: the
    // pictures are read (here, in no folder: none is there) and it is asked
    // again with them, within the wait.
    for (size_t i = 0; i < jobs.size(); ++i)
        EXPECT_EQ(SvgWorker_Answer(jobs[i], nullptr, nullptr), SvgWorkerResult::kOk)
            << rows[i / 2].name;
    EXPECT_EQ(SvgWorker_GetCounts().waiting, 0);
    EXPECT_EQ(SvgWorker_WaitAll(), 0);
    for (SvgJob* job : jobs) SvgWorker_Forget(job);

    SvgWorkerLimits limits = limits_;
    limits.cpuMs = 300;
    SvgWorker_SetLimits(limits);
    const std::string heavy =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><filter id=\"t\">"
        "<feTurbulence baseFrequency=\"0.03\" numOctaves=\"100000\"/></filter><rect width=\"48\" "
        "height=\"48\" filter=\"url(#t)\"/></svg>";
    SvgJob* slow = ask(heavy, "heavy.svg", 48, 48);
    SvgJob* after = ask(rows.front().document, "after.svg", 0, 0);
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(SvgWorker_WaitAll(), 1);
    EXPECT_EQ(SvgWorker_Answer(after, nullptr, nullptr), SvgWorkerResult::kOk);
    EXPECT_EQ(SvgWorker_Answer(slow, nullptr, nullptr), SvgWorkerResult::kPending);
    EXPECT_EQ(SvgWorker_GetCounts().waiting, 1) << "to be asked again after a quiet frame";
    SvgWorker_Pump(true);
    EXPECT_EQ(SvgWorker_WaitAll(), 1);
    EXPECT_EQ(SvgWorker_Answer(slow, nullptr, nullptr), SvgWorkerResult::kFailed);
    SvgWorker_Forget(slow);
    SvgWorker_Forget(after);

    // A worker that greets and never answers.
    testsupport::TempRoot programs;
    programs.write("mute.sh",
                   "#!/bin/sh\nprintf 'SVGA\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000"
                   "\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000"
                   "\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000'"
                   "\nexec sleep 600\n");
    ASSERT_EQ(chmod(programs.file("mute.sh").c_str(), 0755), 0);
    SvgWorker_Stop();
    SvgWorker_SetProgram(programs.file("mute.sh").c_str());
    limits.deadlineMs = 300;
    SvgWorker_SetLimits(limits);
    const int64_t ended = SvgWorker_GetCounts().ended;
    SvgJob* unanswered = ask(rows.front().document, "unanswered.svg", 0, 0);
    ASSERT_NE(unanswered, nullptr);
    SvgWorker_WaitAll();
    EXPECT_EQ(SvgWorker_GetCounts().ended, ended + 1) << "ended at its deadline";
    EXPECT_NE(SvgWorker_Answer(unanswered, nullptr, nullptr), SvgWorkerResult::kOk);
    SvgWorker_Forget(unanswered);
    SvgWorker_SetProgram(nullptr);
    SvgWorker_SetLimits(limits_);
    ExpectAnOrdinaryPictureDraws("a worker that never answered");
}

// The pixels of a drawing are made, and charged to the acting application,
// before the worker is asked for the drawing: one that does not fit in the
// application's ceiling is never drawn.
TEST_F(SvgWorkerTest, PixelsAreChargedBeforeTheDrawingIsAsked) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{8} << 20);
    AppLedger_SetCurrent("svg-charge");
    const int32_t app = AppLedger_Current();
    const std::string shapes = testsupport::SvgOrdinaryRows().front().document;
    root_.write("charged.svg", shapes);
    SvgDocument* document = SvgCodec_Open(u"ORBITA:\\charged.svg");
    ASSERT_NE(document, nullptr);
    const uint64_t held = AppLedger_Bytes(app);
    EXPECT_GE(held, static_cast<uint64_t>(document->length)) << "the document is charged";

    // 2048 x 2048 takes 16 MB: past the ceiling. Nothing is asked.
    const SvgWorkerCounts before = SvgWorker_GetCounts();
    EXPECT_EQ(SvgCodec_Render(document, 2048, 2048, kFitStretch), nullptr);
    EXPECT_EQ(SvgWorker_GetCounts().requests, before.requests);
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_NE(Notes().front().find("2048 x 2048 pixels does not fit"), std::string::npos)
        << Notes().front();
    // Asked again at every paint, it answers at once while the room is not
    // there: its pixels are not made (and refused) again.
    const uint64_t refused = AppLedger_Refusals().count;
    for (int paint = 0; paint < 3; ++paint) {
        Bitmap* none = nullptr;
        EXPECT_EQ(SvgCodec_Draw(document, 2048, 2048, kFitStretch, &none), SvgDrawn::kNoRoom);
    }
    EXPECT_EQ(AppLedger_Refusals().count, refused) << "its pixels were asked for again";

    // 512 x 384 fits: 768 KB charged while the picture lives.
    SvgBitmap fits(SvgCodec_Render(document, 512, 384, kFitStretch));
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(SvgWorker_GetCounts().requests, before.requests + 1);
    EXPECT_EQ(AppLedger_Bytes(app), held + 512 * 384 * 4);
    fits.reset();
    SvgCodec_Close(document);
    EXPECT_EQ(AppLedger_Bytes(app), 0u) << "every charge is given back";
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

// A document the worker cannot read in the little room its application has
// left (it meets its address-space limit reading it) waits for room, told
// once as such, whether the reader failed on the memory (the worker answers
// that it had none) or the renderer's library ended the worker on a refused
// allocation; with the room there, it is read. Before, the first was told
// as no document and the second remembered as one that ended a worker: both
// failed for good.
TEST_F(SvgWorkerTest, ADocumentReadShortOfRoomWaitsForRoom) {
    // Reading them takes the renderer a while: time is not what this is about.
    SvgWorkerLimits limits = limits_;
    limits.cpuMs = 20000;
    SvgWorker_SetLimits(limits);
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{128} << 20);
    AppLedger_SetCurrent("svg-room");
    const int32_t app = AppLedger_Current();
    std::string rects, stops = "<linearGradient id=\"g\">";
    for (int i = 0; i < 50000; ++i)
        rects += "<rect x=\"" + std::to_string(i % 60) + "\" width=\"4\" height=\"4\"/>";
    for (int i = 0; i < 20000; ++i)
        stops += "<stop offset=\"" + std::to_string(i / 20000.0) + "\" stop-color=\"#123456\"/>";
    stops += "</linearGradient><rect width=\"64\" height=\"48\" fill=\"url(#g)\"/>";
    auto svg = [](const std::string& body) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">" + body +
               "</svg>";
    };
    const struct Case {
        const char* name;
        std::string document;
        const char* told;
    } cases[] = {
        {"rects.svg", svg(rects),
         "had no memory to read it in what its application may still hold"},
        {"stops.svg", svg(stops), "ended for want of memory it could not have in what its "
                                  "application may still hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t length = static_cast<int64_t>(c.document.size());
        const uint64_t key = SvgWorker_Key(c.document.data(), length);
        // A new worker: one that held a large document before has its room
        // besides.
        SvgWorker_Stop();
        {
            testsupport::AppRoom room(app, uint64_t{1} << 20);
            AppLedgerScope acting(app);
            SvgJob* job = SvgWorker_Ask(c.document.data(), length, key, c.name, 0, 0);
            ASSERT_NE(job, nullptr);
            SvgWorker_WaitAll();
            EXPECT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kNoRoom);
            EXPECT_EQ(SvgWorker_GetCounts().waitingRoom, 1);
            SvgWorker_Forget(job);
        }
        ASSERT_EQ(Notes().size(), 1u) << NotesText();
        EXPECT_NE(Notes()[0].find(std::string(c.name) + ": the SVG renderer " + c.told),
                  std::string::npos)
            << NotesText();
        Notes().clear();
        AppLedgerScope acting(app);
        int64_t w = 0, h = 0;
        EXPECT_EQ(SvgWorker_Measure(c.document.data(), length, key, c.name, &w, &h),
                  SvgWorkerResult::kOk);
        EXPECT_EQ(w * 1000 + h, 64048);
    }
    EXPECT_TRUE(Notes().empty()) << NotesText();
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

// A drawing whose pixels do not fit in what its application has left now,
// but would under its ceiling, waits for the room, told once as such; once
// the room is there it is drawn, and the turn that brings it answers it (so
// that the page is drawn again). Before, it was told as failed and was
// asked again only at a paint that might never come.
TEST_F(SvgWorkerTest, ADrawingWhosePixelsDoNotFitWaitsForRoom) {
    testsupport::AppCeiling own("svg-pixels", uint64_t{64} << 20);
    const int32_t app = own.app();
    const std::string shapes = testsupport::SvgOrdinaryRows().front().document;
    const uint64_t key = SvgWorker_Key(shapes.data(), static_cast<int64_t>(shapes.size()));
    AppLedgerScope acting(app);
    SvgJob* job = nullptr;
    {
        // 256 x 256 takes 256 KB: more than the 64 KB left.
        testsupport::AppRoom room(app, uint64_t{64} << 10);
        job = SvgWorker_Ask(shapes.data(), static_cast<int64_t>(shapes.size()), key,
                            "ORBITA:\\pixels.svg", 256, 256);
        ASSERT_NE(job, nullptr) << "the drawing was refused for good";
        SvgWorker_WaitAll();
        EXPECT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kNoRoom);
        EXPECT_EQ(SvgWorker_GetCounts().waitingRoom, 1);
    }
    ASSERT_EQ(Notes().size(), 1u) << NotesText();
    EXPECT_NE(Notes()[0].find("256 x 256 pixels does not fit in what its application may still "
                              "hold; it is drawn once there is more room"),
              std::string::npos)
        << NotesText();
    EXPECT_GE(SvgWorker_Pump(true) + SvgWorker_WaitAll(), 1) << "the turn answered nothing";
    EXPECT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kOk);
    SvgBitmap drawn(SvgWorker_TakeDrawing(job));
    EXPECT_NE(drawn, nullptr);
    SvgWorker_Forget(job);
    drawn.reset();
}

// A PNG picture of about bytes (a private chunk of filler before its end).
std::string PaddedPicture(size_t bytes) {
    std::string png = testsupport::SvgDotPng();
    std::string chunk = "fiLl";
    chunk.append(bytes > png.size() + 12 ? bytes - png.size() - 12 : 0, 'f');
    const uint32_t crc = Crc32_Update(0, chunk.data(), static_cast<int64_t>(chunk.size()));
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    png.insert(png.size() - 12, be32(static_cast<uint32_t>(chunk.size() - 4)) + chunk + be32(crc));
    return png;
}

// A document whose picture (1 MB) does not fit waits for room; the room
// comes back each time after the job was woken and asked the worker for
// what its document names, and goes again before the picture is read. The
// job is not tried for it then, and so never fails for it: once the room
// stays, it is drawn. Before, each such turn was one of its three tries,
// and the third failed it for good.
TEST_F(SvgWorkerTest, AJobIsTriedForRoomOnlyWhenTheRoomIsThere) {
    testsupport::AppCeiling own("svg-swing", uint64_t{64} << 20);
    const int32_t app = own.app();
    root_.write("big.png", PaddedPicture(size_t{1} << 20));
    const std::string document =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"48\" height=\"48\"><image width=\"4\" height=\"2\" xlink:href=\"big.png\"/>"
        "<rect x=\"8\" width=\"40\" height=\"48\" fill=\"#0000c8\"/></svg>";
    const int64_t length = static_cast<int64_t>(document.size());
    const uint64_t key = SvgWorker_Key(document.data(), length);
    AppLedgerScope acting(app);
    SvgJob* job = nullptr;
    {
        testsupport::AppRoom room(app, uint64_t{256} << 10);
        job = SvgWorker_Ask(document.data(), length, key, "ORBITA:\\swing.svg", 48, 48);
        ASSERT_NE(job, nullptr);
        SvgWorker_WaitAll();
        ASSERT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kNoRoom);
    }
    for (int swing = 0; swing < 2 * kSvgWorkerRoomTries; ++swing) {
        SCOPED_TRACE(swing);
        // The room is back: the job wakes, and asks what its document names.
        const int64_t requests = SvgWorker_GetCounts().requests;
        SvgWorker_Pump(false);
        EXPECT_EQ(SvgWorker_GetCounts().requests, requests + 1) << "it did not wake";
        // The room goes before the picture is read.
        testsupport::AppRoom room(app, uint64_t{256} << 10);
        SvgWorker_WaitAll();
        ASSERT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kNoRoom);
    }
    SvgWorker_WaitAll();
    EXPECT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kOk) << NotesText();
    SvgBitmap drawn(SvgWorker_TakeDrawing(job));
    ASSERT_NE(drawn, nullptr);
    // The blue of the rectangle.
    EXPECT_EQ(drawn->pixels[(24 * Bitmap_Stride(drawn.get())) + 30 * 4 + 2], 200);
    drawn.reset();
    // The picture read for it went with its answer, before its owner let
    // the job go.
    EXPECT_EQ(AppLedger_Bytes(app), 0u) << "the picture read for it is held after its answer";
    SvgWorker_Forget(job);
    EXPECT_EQ(AppLedger_Bytes(app), 0u) << "every charge is given back";
}

// A stand-in for the worker program (a shell script) that draws in the room
// it is given: each drawing needs need bytes of address space beyond what
// the stand-in holds as it is asked (its limit less its size then, both set
// and measured from outside by the engine). With less, it answers that it
// had no memory; with that room, it does what then says (a shell command:
// end itself one way or another), then answers with transparent pixels.
std::string RoomModel(uint64_t need, const std::string& then = std::string()) {
    const long page = sysconf(_SC_PAGESIZE);
    return "#!/bin/sh\n"
           "LC_ALL=C\nexport LC_ALL\nulimit -c 0\n"
           "byte() { printf \"\\\\$(printf %03o \"$1\")\"; }\n"
           "u32() { byte $(($1 & 255)); byte $(($1 >> 8 & 255)); byte $(($1 >> 16 & 255)); "
           "byte $(($1 >> 24 & 255)); }\n"
           // kind, status, width, height
           "answer() { printf SVGA; u32 \"$1\"; u32 \"$2\"; u32 0; u32 \"$3\"; u32 0; u32 \"$4\"; "
           "u32 0; u32 0; u32 0; }\n"
           "answer 1 0 0 0\n"
           "while :; do\n"
           "  set -- $(head -c 40 | od -An -v -tu4)\n"
           "  [ $# -eq 10 ] || exit 0\n"
           "  kind=$2 width=$4 height=$5 rest=$(($7 + $9))\n"
           "  [ $rest -gt 0 ] && head -c $rest >/dev/null\n"
           "  read pages others </proc/$$/statm\n"
           "  room=$(($(ulimit -v) * 1024 - pages * " +
           std::to_string(page) +
           "))\n"
           "  if [ $room -lt " +
           std::to_string(need) +
           " ]; then answer $kind 2 0 0; continue; fi\n  " + then +
           "\n"
           "  answer $kind 0 $width $height\n"
           "  head -c $((width * height * 4)) /dev/zero\n"
           "done\n";
}

// A drawing that needs 40 MB in its worker, at a 64 MB ceiling, asked while
// the page holds 40 MB: its worker is given what the ceiling leaves and the
// headroom (about 39.9 MB), has no memory for it, and it waits for room,
// told once. Once the page frees everything it is drawn. Before, the room
// it waited for was asked of the ledger and of the workers' room both: it
// woke only for some 84 MB, more than the 80 MB there ever were, and waited
// for good.
TEST_F(SvgWorkerTest, ADrawingShortOfWorkerRoomIsDrawnOnceThePageGivesItBack) {
    testsupport::TempRoot programs;
    programs.write("model.sh", RoomModel(uint64_t{40} << 20));
    ASSERT_EQ(chmod(programs.file("model.sh").c_str(), 0755), 0);
    SvgWorker_Stop();
    SvgWorker_SetProgram(programs.file("model.sh").c_str());
    testsupport::AppCeiling own("svg-worker-room", uint64_t{64} << 20);
    const int32_t app = own.app();
    const std::string document = testsupport::SvgOrdinaryRows().front().document;
    const int64_t length = static_cast<int64_t>(document.size());
    AppLedgerScope acting(app);
    const uint64_t held = uint64_t{40} << 20;
    AppLedger_AddBytes(app, static_cast<int64_t>(held));
    SvgJob* job = SvgWorker_Ask(document.data(), length, SvgWorker_Key(document.data(), length),
                                "ORBITA:\\forty.svg", 4, 4);
    ASSERT_NE(job, nullptr);
    SvgWorker_WaitAll();
    EXPECT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kNoRoom) << NotesText();
    ASSERT_EQ(Notes().size(), 1u) << NotesText();
    EXPECT_NE(Notes()[0].find("ORBITA:\\forty.svg: the SVG renderer had no memory for a drawing of "
                              "4 x 4 pixels in what its application may still hold; it is drawn "
                              "once there is more room"),
              std::string::npos)
        << NotesText();
    // The page frees everything.
    AppLedger_AddBytes(app, -static_cast<int64_t>(held));
    SvgWorker_WaitAll();
    EXPECT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kOk) << NotesText();
    SvgBitmap drawn(SvgWorker_TakeDrawing(job));
    EXPECT_NE(drawn, nullptr);
    SvgWorker_Forget(job);
    drawn.reset();
    EXPECT_EQ(Notes().size(), 1u) << NotesText();
    EXPECT_EQ(SvgWorker_GetCounts().waitingRoom, 0);
    SvgWorker_Stop();
}

// The same with the real worker: a document of 30,000 rectangles, which the
// renderer needs some 40 to 60 MB to read, measured at a 64 MB ceiling while
// the page holds 40 MB, waits for room; once the page frees everything it
// is measured. Before, it waited for twice its room less the headroom, more
// than the ceiling ever leaves.
TEST_F(SvgWorkerTest, ADocumentShortOfWorkerRoomIsReadOnceThePageGivesItBack) {
    // Reading it takes the renderer a while: time is not what this is about.
    SvgWorkerLimits limits = limits_;
    limits.cpuMs = 60000;
    limits.deadlineMs = 600000;
    SvgWorker_SetLimits(limits);
    SvgWorker_Stop();
    testsupport::AppCeiling own("svg-worker-room-real", uint64_t{64} << 20);
    const int32_t app = own.app();
    std::string document = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">";
    for (int i = 0; i < 30000; ++i)
        document += "<rect x=\"" + std::to_string(i % 60) + "\" width=\"4\" height=\"4\"/>";
    document += "</svg>";
    const int64_t length = static_cast<int64_t>(document.size());
    AppLedgerScope acting(app);
    const uint64_t held = uint64_t{40} << 20;
    AppLedger_AddBytes(app, static_cast<int64_t>(held));
    SvgJob* job = SvgWorker_Ask(document.data(), length, SvgWorker_Key(document.data(), length),
                                "ORBITA:\\rects.svg", 0, 0);
    ASSERT_NE(job, nullptr);
    SvgWorker_WaitAll();
    EXPECT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kNoRoom) << NotesText();
    AppLedger_AddBytes(app, -static_cast<int64_t>(held));
    SvgWorker_WaitAll();
    int64_t w = 0, h = 0;
    EXPECT_EQ(SvgWorker_Answer(job, &w, &h), SvgWorkerResult::kOk) << NotesText();
    EXPECT_EQ(w * 1000 + h, 64048);
    SvgWorker_Forget(job);
    ASSERT_EQ(Notes().size(), 1u) << NotesText();
    EXPECT_NE(Notes()[0].find("in what its application may still hold; it is drawn once there is "
                              "more room"),
              std::string::npos)
        << NotesText();
}

// A drawing told that it is drawn once there is more room that then fails
// once the room is there (its worker runs out of its CPU time twice, ends,
// needs more memory than the ceiling could ever leave, or has no memory
// three times with the room it waited for there) is told that too, with
// why. Before, a picture was told once whatever came, and its last word
// was that it would be drawn.
TEST_F(SvgWorkerTest, APictureThatFailsAfterWaitingForRoomIsToldWhy) {
    const struct Case {
        const char* name;
        uint64_t need;
        const char* then;
        uint64_t ceilingMb;
        std::vector<int64_t> heldMb;  // what the page holds at each try
        const char* told;
    } cases[] = {
        {"time", uint64_t{40} << 20, "kill -XCPU $$", 64, {40, 0},
         "the SVG renderer ran out of its CPU time (signal 24); the picture shows as failed"},
        {"end", uint64_t{40} << 20, "exit 9", 64, {40, 0},
         "the SVG renderer ended (status 9); the picture shows as failed"},
        {"memory", uint64_t{1} << 30, "", 64, {40, 0},
         "the SVG renderer had no memory for a drawing of 4 x 4 pixels; the picture shows as "
         "failed"},
        // Each time the page gives back what the last try wanted.
        {"room", uint64_t{1} << 30, "", 256, {200, 182, 150},
         "the SVG renderer had no memory for a drawing of 4 x 4 pixels in what its application "
         "may still hold; it was tried 3 times with that room there; the picture shows as "
         "failed"},
    };
    testsupport::TempRoot programs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::AppCeiling own((std::string("svg-room-then-") + c.name).c_str(),
                                    c.ceilingMb << 20);
        const int32_t app = own.app();
        AppLedgerScope acting(app);
        programs.write(std::string(c.name) + ".sh", RoomModel(c.need, c.then));
        const std::string program = programs.file(std::string(c.name) + ".sh");
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        SvgWorker_Stop();
        SvgWorker_SetProgram(program.c_str());
        Notes().clear();
        // A document of its own for each, so that no failure is kept from
        // another.
        const std::string document = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" "
                                     "height=\"4\"><desc>" + std::string(c.name) + "</desc></svg>";
        const int64_t length = static_cast<int64_t>(document.size());
        const std::string name = std::string("ORBITA:\\") + c.name + ".svg";
        int64_t held = c.heldMb.front() << 20;
        AppLedger_AddBytes(app, held);
        SvgJob* job = SvgWorker_Ask(document.data(), length,
                                    SvgWorker_Key(document.data(), length), name.c_str(), 4, 4);
        ASSERT_NE(job, nullptr);
        SvgWorker_WaitAll();
        EXPECT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kNoRoom);
        for (size_t step = 1; step < c.heldMb.size(); ++step) {
            AppLedger_AddBytes(app, (c.heldMb[step] << 20) - held);
            held = c.heldMb[step] << 20;
            // A failure for time is asked again after a turn in which the
            // workers had nothing to do.
            for (int turn = 0; turn < 20; ++turn) {
                SvgWorker_Pump(true);
                SvgWorker_WaitAll();
                if (SvgWorker_Answer(job, nullptr, nullptr) != SvgWorkerResult::kPending) break;
            }
        }
        EXPECT_EQ(SvgWorker_Answer(job, nullptr, nullptr), SvgWorkerResult::kFailed);
        SvgWorker_Forget(job);
        AppLedger_AddBytes(app, -held);
        ASSERT_EQ(Notes().size(), 2u) << NotesText();
        EXPECT_NE(Notes()[0].find("it is drawn once there is more room"), std::string::npos)
            << NotesText();
        EXPECT_EQ(Notes()[1], name + ": " + c.told) << NotesText();
    }
    SvgWorker_Stop();
}

// The soft limit of a process's resource as /proc tells it (-1 unlimited).
int64_t SoftLimit(int pid, const char* resource) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind(resource, 0) != 0) continue;
        std::string value = line.substr(26);
        value = value.substr(0, value.find(' '));
        return value == "unlimited" ? -1 : std::stoll(value);
    }
    return -2;
}

// What the worker may take is set from outside before each request: its
// CPU time a little past the request's, and its address space from what the
// acting application's ceiling still leaves.
TEST_F(SvgWorkerTest, TheWorkersLimitsFollowTheApplicationsRoom) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{128} << 20);
    AppLedger_SetCurrent("svg-limits");
    const int32_t app = AppLedger_Current();
    const std::string shapes = testsupport::SvgOrdinaryRows().front().document;
    ASSERT_NE(Draw("limits.svg", shapes), nullptr);
    const int pid = SvgWorker_GetCounts().pid;
    ASSERT_GT(pid, 0);
    const int64_t roomy = SoftLimit(pid, "Max address space");
    const int64_t cpu = SoftLimit(pid, "Max cpu time");
    EXPECT_GT(roomy, 0) << "an address-space limit is set";
    EXPECT_GT(cpu, 0) << "a CPU limit is set";
    EXPECT_LE(cpu, 600) << "a few seconds past what the worker has used";

    // The application comes to hold 100 MB more.
    ASSERT_TRUE(AppLedger_Charge(app, uint64_t{100} << 20));
    ASSERT_NE(Draw("limits.svg", shapes), nullptr);
    EXPECT_EQ(SvgWorker_GetCounts().pid, pid) << "the same worker";
    const int64_t tight = SoftLimit(pid, "Max address space");
    AppLedger_Uncharge(app, uint64_t{100} << 20);
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
    // The difference is what the application came to hold, give or take
    // what the worker came to hold between the two requests.
    EXPECT_NEAR(static_cast<double>(roomy - tight), static_cast<double>(int64_t{100} << 20),
                static_cast<double>(int64_t{16} << 20));
    // And without room, nothing beyond what the worker holds.
    EXPECT_LT(tight, roomy);
}

// The worker runs with its system-call filter in place.
// One 40 x 40 icon naming two 700 x 700 PNG pictures (2 MB each) costs the
// worker what decoding and drawing them costs, once: its measure writes no
// picture in, its drawing writes each in once and parses the document once,
// and the memory a request frees is used again within it. It cost 1.9 s of
// the worker's CPU time (beyond the 1 s a request has); now about 0.3 s.
// What is counted is the worker's own CPU time, which a busy machine does
// not lengthen as it lengthens the clock's, though a shared core still
// makes the same work cost up to about twice as much: the bound is the 1 s
// a request has, which the old cost was far past.
TEST_F(SvgWorkerTest, AnIconNamingLargePicturesCostsTheWorkerLittleCpuTime) {
    SvgWorkerLimits limits = limits_;
    limits.workers = 1;    // one process does all the work counted
    limits.cpuMs = 20000;  // what it costs is measured here, not refused
    SvgWorker_SetLimits(limits);
    root_.write("a.png", NoisePng(700, 700, 1));
    root_.write("b.png", NoisePng(700, 700, 2));
    const std::string icon = IconNaming("#3366cc", "a.png", "b.png");
    ExpectAnOrdinaryPictureDraws("new limits");
    const SvgWorkerCounts before = SvgWorker_GetCounts();
    const int64_t cpuBefore = CpuMsOf(before.pid);
    ASSERT_GE(cpuBefore, 0);
    SvgBitmap have = Draw("icon.svg", icon);
    const SvgWorkerCounts after = SvgWorker_GetCounts();
    const int64_t cpuAfter = CpuMsOf(before.pid);
    ASSERT_NE(have, nullptr) << NotesText();
    ASSERT_EQ(after.started, before.started) << "one worker measured and drew it";
    ASSERT_EQ(after.pid, before.pid);
    EXPECT_LE(cpuAfter - cpuBefore, 1000) << "ms of the worker's CPU time for the icon";
    SvgBitmap want = testsupport::SvgDrawnInProcess(Prepared(icon));
    ASSERT_NE(want, nullptr);
    EXPECT_TRUE(testsupport::SvgSamePixels(have.get(), want.get()));
    EXPECT_TRUE(Notes().empty()) << NotesText();
}

// Four such icons on a page, drawn with the workers' own limits while twice
// as many busy loops as the machine has cores run beside them: each is
// drawn, none runs out of its CPU time.
TEST_F(SvgWorkerTest, IconsNamingLargePicturesAreDrawnOnABusyMachine) {
    root_.write("a.png", NoisePng(700, 700, 1));
    root_.write("b.png", NoisePng(700, 700, 2));
    const char* fills[] = {"#3366cc", "#cc3366", "#66cc33", "#333333"};
    std::vector<std::string> icons, names;
    for (size_t i = 0; i < 4; ++i) {
        icons.push_back(IconNaming(fills[i], "a.png", "b.png"));
        const std::string name = "icon" + std::to_string(i) + ".svg";
        root_.write(name, icons[i]);
        names.push_back("ORBITA:\\" + name);
    }
    std::vector<SvgJob*> jobs;
    {
        const unsigned cores = std::thread::hardware_concurrency();
        BusyLoops busy(2 * (cores > 0 ? cores : 1));
        for (size_t i = 0; i < icons.size(); ++i) {
            const int64_t length = static_cast<int64_t>(icons[i].size());
            jobs.push_back(SvgWorker_Ask(icons[i].data(), length,
                                         SvgWorker_Key(icons[i].data(), length), names[i].c_str(),
                                         40, 40));
            ASSERT_NE(jobs.back(), nullptr);
        }
        for (SvgJob* job : jobs) SvgWorker_Wait(job, nullptr);
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(SvgWorker_Answer(jobs[i], nullptr, nullptr), SvgWorkerResult::kOk) << NotesText();
        SvgBitmap have(SvgWorker_TakeDrawing(jobs[i]));
        SvgBitmap want = testsupport::SvgDrawnInProcess(Prepared(icons[i]));
        ASSERT_NE(have, nullptr);
        ASSERT_NE(want, nullptr);
        EXPECT_TRUE(testsupport::SvgSamePixels(have.get(), want.get()));
    }
    for (SvgJob* job : jobs) SvgWorker_Forget(job);
    EXPECT_TRUE(Notes().empty()) << NotesText();
}

// A worker that cannot have the memory to read a request answers that it
// had no memory (its job then waits for room as any other), reads the
// request to its end and serves the next: before, it ended (status 3) as if
// the request were not one, and the picture stayed failed. The worker is
// run here as the engine runs it, on a socket, its address space held to
// a little more than it has.
TEST_F(SvgWorkerTest, ARequestTheWorkerHasNoMemoryToReadIsAnsweredSo) {
    ASSERT_NE(Draw("first.svg", testsupport::SvgOrdinaryRows().front().document), nullptr);
    char program[4096] = {};
    const std::string exe = "/proc/" + std::to_string(SvgWorker_GetCounts().pid) + "/exe";
    ASSERT_GT(readlink(exe.c_str(), program, sizeof program - 1), 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pair[1], 0);
        dup2(pair[1], 1);
        char* argv[] = {program, nullptr};
        execv(program, argv);
        _exit(127);
    }
    close(pair[1]);
    const int socket = pair[0];
    auto readAll = [socket](uint8_t* out, size_t length) {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = read(socket, out + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    };
    auto writeAll = [socket](const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // A worker that ended is told by the answer it did not give.
            const ssize_t n =
                send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    };
    auto ended = [pid]() {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                 : "ended by signal " + std::to_string(WTERMSIG(status));
    };
    uint8_t header[kSvgWireAnswerBytes];
    SvgWireRequest greeting;
    greeting.kind = kSvgWireReady;
    SvgWireAnswer answer;
    ASSERT_TRUE(readAll(header, sizeof header)) << ended();
    ASSERT_TRUE(SvgWire_GetAnswer(header, greeting, &answer));
    // What it has now, and 4 MB more: far less than the request's 24 MB.
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    uint64_t pages = 0;
    ASSERT_TRUE(statm >> pages);
    rlimit space{};
    ASSERT_EQ(prlimit(pid, RLIMIT_AS, nullptr, &space), 0);
    const rlim_t hard = space.rlim_max;
    space.rlim_cur = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (uint64_t{4} << 20);
    ASSERT_EQ(prlimit(pid, RLIMIT_AS, &space, nullptr), 0);
    const std::string small =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"/>";
    std::string large = small;
    large.resize(size_t{24} << 20, ' ');
    auto ask = [&](const std::string& document) {
        SvgWireRequest request;
        request.kind = kSvgWireMeasure;
        request.cpuMs = 20000;
        request.documentBytes = document.size();
        uint8_t out[kSvgWireRequestBytes];
        SvgWire_PutRequest(request, out);
        SvgWireAnswer got;
        got.status = 99;
        if (writeAll(std::string(reinterpret_cast<char*>(out), sizeof out) + document) &&
            readAll(header, sizeof header))
            SvgWire_GetAnswer(header, request, &got);
        return got;
    };
    answer = ask(large);
    EXPECT_EQ(answer.status, kSvgWireNoMemory);
    if (answer.status == 99) {
        ADD_FAILURE() << "the worker " << ended();
        close(socket);
        return;
    }
    space.rlim_cur = hard;
    ASSERT_EQ(prlimit(pid, RLIMIT_AS, &space, nullptr), 0);
    answer = ask(small);
    EXPECT_EQ(answer.status, kSvgWireOk);
    EXPECT_EQ(answer.width * 1000 + answer.height, 30020);
    close(socket);
    EXPECT_EQ(ended(), "ended with status 0");
}

// Documents of 20 x 20 that each name four pictures of about 1 MB, all
// asked at once for an application whose owners let each picture go once
// it is drawn (as a page's pictures close their documents), the pictures of
// all of them together well past the application's ceiling: with nothing
// else held, every one is drawn; with the page holding all but 6 MB until
// every job waits for room, every one is drawn once the page lets go, or
// told why not, never left waiting, and none holds pictures while it
// waits. Before, the pictures read for jobs that waited (for a worker's
// room, or behind others) were held meanwhile, more than the ceiling
// together, so that the room they waited for never came and none was
// drawn. (A hundred at the default ceiling of 256 MB show the
// same on an optimised build; under the sanitizers they take minutes.)
TEST_F(SvgWorkerTest, DocumentsNamingMegabytePicturesAreAllDrawnAtTheDefaultCeiling) {
    for (int p = 0; p < 4; ++p) {
        std::string png = testsupport::EncodeSolidPng(4, 4, static_cast<uint8_t>(60 * p), 90, 200);
        // A private chunk of filler that decoders skip, before the end.
        const size_t fill = (size_t{1} << 20) - png.size() - 12;
        std::string chunk = "fiLl" + std::string(fill, 'f');
        const uint32_t crc = Crc32_Update(0, chunk.data(), static_cast<int64_t>(chunk.size()));
        auto be32 = [](uint32_t v) {
            return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                               static_cast<char>(v >> 8), static_cast<char>(v)};
        };
        png.insert(png.size() - 12, be32(static_cast<uint32_t>(fill)) + chunk + be32(crc));
        root_.write("p" + std::to_string(p) + ".png", png);
    }
    // What a drawing carrying megabytes of pictures costs in time grows
    // with the machine's load, and is not what this is about.
    SvgWorkerLimits limits = limits_;
    limits.cpuMs = 60000;
    limits.deadlineMs = 600000;
    SvgWorker_SetLimits(limits);
    constexpr int kDocuments = 32;
    const char* colours[] = {"#cc0000", "#00cc00", "#0000cc", "#cccc00"};
    std::vector<std::string> documents, names;
    for (int i = 0; i < kDocuments; ++i) {
        std::string document =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" height=\"20\">"
            "<rect width=\"20\" height=\"20\" fill=\"" +
            std::string(colours[i % 4]) + "\"/>";
        for (int p = 0; p < 4; ++p)
            document += "<image x=\"" + std::to_string(p * 5) +
                        "\" width=\"5\" height=\"5\" xlink:href=\"p" + std::to_string(p) +
                        ".png\"/>";
        documents.push_back(document + "<!-- " + std::to_string(i) + " --></svg>");
        names.push_back("ORBITA:\\d" + std::to_string(i) + ".svg");
        root_.write("d" + std::to_string(i) + ".svg", documents.back());
    }
    struct Case {
        const char* name;
        int documents;
        uint64_t ceiling;
        // The page holds all but 6 MB (room for one document's pictures, not
        // for its worker besides) until every job waits.
        bool pageHoldsFirst;
    } cases[] = {
        {"32 at 64 MB", 32, uint64_t{64} << 20, false},
        {"16 at 32 MB, once the page lets go", 16, uint64_t{32} << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::AppCeiling own("svg-megabytes", c.ceiling);
        AppLedgerScope acting(own.app());
        HostNotes_Forget();
        Notes().clear();
        std::unique_ptr<testsupport::AppRoom> page;
        if (c.pageHoldsFirst)
            page = std::make_unique<testsupport::AppRoom>(own.app(), uint64_t{6} << 20);
        const uint64_t held = AppLedger_Bytes(own.app());
        std::vector<SvgJob*> jobs;
        for (int i = 0; i < c.documents; ++i) {
            const int64_t length = static_cast<int64_t>(documents[i].size());
            jobs.push_back(SvgWorker_Ask(documents[i].data(), length,
                                         SvgWorker_Key(documents[i].data(), length),
                                         names[i].c_str(), 20, 20));
            ASSERT_NE(jobs.back(), nullptr);
        }
        int drawn = 0, failed = 0, waiting = c.documents;
        // Until nothing waits: jobs that waited for room are asked again as
        // the room they wait for is there. Bounded in turns, not time.
        for (int round = 0; round < 4 * c.documents && waiting > 0; ++round) {
            SvgWorker_WaitAll();
            waiting = 0;
            int waitingRoom = 0;
            for (SvgJob*& job : jobs) {
                if (!job) continue;
                const SvgWorkerResult result = SvgWorker_Answer(job, nullptr, nullptr);
                if (result == SvgWorkerResult::kPending || result == SvgWorkerResult::kNoRoom) {
                    ++waiting;
                    waitingRoom += result == SvgWorkerResult::kNoRoom;
                    continue;
                }
                // The owner takes its picture and lets the document go.
                if (result == SvgWorkerResult::kOk) {
                    SvgBitmap drawing(SvgWorker_TakeDrawing(job));
                    drawn += drawing != nullptr;
                } else {
                    ++failed;
                }
                SvgWorker_Forget(job);
                job = nullptr;
            }
            if (page && waitingRoom == waiting) {
                // What waits for room holds none of the pictures read for
                // it meanwhile (their lists at most).
                AppLedger_SettleAhead(own.app());
                EXPECT_LT(AppLedger_Bytes(own.app()), held + (uint64_t{1} << 20))
                    << "held while waiting for room, beyond the page's";
                page.reset();
            }
        }
        for (SvgJob* job : jobs) SvgWorker_Forget(job);
        EXPECT_EQ(waiting, 0) << "left waiting\n" << NotesText();
        if (!c.pageHoldsFirst) {
            EXPECT_EQ(drawn, c.documents) << NotesText();
            continue;
        }
        EXPECT_GT(drawn, 0) << NotesText();
        // Each one not drawn was told why.
        int toldFailed = 0;
        for (const std::string& note : Notes())
            toldFailed += note.find("shows as failed") != std::string::npos;
        EXPECT_EQ(toldFailed, failed) << NotesText();
    }
}

TEST_F(SvgWorkerTest, TheWorkerRunsFiltered) {
    ASSERT_NE(Draw("filtered.svg", testsupport::SvgOrdinaryRows().front().document), nullptr);
    const int pid = SvgWorker_GetCounts().pid;
    ASSERT_GT(pid, 0);
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line, seccomp;
    while (std::getline(status, line))
        if (line.rfind("Seccomp:", 0) == 0) seccomp = line;
    EXPECT_EQ(seccomp, "Seccomp:\t2") << "a filter, for every thread";
}

// Stand-ins for the worker program (shell scripts): one that never greets,
// one that greets and then never answers, one that answers what is not an
// answer, one that fails to start with a reason. Each is ended, its picture
// fails with a note, and the real worker draws the next picture.
TEST_F(SvgWorkerTest, AWorkerThatDoesNotAnswerIsEndedAtTheDeadline) {
    testsupport::TempRoot programs;
    // The greeting: "SVGA", kind 1, status 0, then zeros.
    const std::string greet =
        "printf 'SVGA\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000"
        "\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000"
        "\\000\\000\\000\\000\\000\\000\\000\\000'\n";
    struct Case {
        const char* name;
        std::string script;
        uint32_t startMs, deadlineMs;
        const char* said;
    } cases[] = {
        {"never greets", "exec sleep 600\n", 300, 600000,
         "the SVG renderer did not start: it did not answer in time"},
        {"greets, then never answers", greet + "exec sleep 600\n", 600000, 300,
         "the SVG renderer did not answer within 300 ms and was ended"},
        {"answers nonsense", greet + "head -c 40 >/dev/null; printf 'nonsense, not an answer, "
                                     "forty bytes or more, so many more'\nexec sleep 600\n",
         600000, 600000, "the SVG renderer gave no answer and was ended"},
        {"cannot start", "echo 'cannot find a library' >&2; exit 127\n", 600000, 600000,
         "the SVG renderer did not start: it ended (status 127) saying \"cannot find a "
         "library\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgWorker_Stop();
        const std::string program = programs.file(std::string(c.name).substr(0, 5) + ".sh");
        programs.write(std::string(c.name).substr(0, 5) + ".sh", "#!/bin/sh\n" + c.script);
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        SvgWorker_SetProgram(program.c_str());
        SvgWorkerLimits limits = limits_;
        limits.startMs = c.startMs;
        limits.deadlineMs = c.deadlineMs;
        SvgWorker_SetLimits(limits);
        Notes().clear();
        EXPECT_EQ(Draw("stand-in.svg", testsupport::SvgOrdinaryRows().front().document), nullptr);
        ASSERT_EQ(Notes().size(), 1u) << NotesText();
        EXPECT_EQ(Notes().front().rfind(std::string("ORBITA:\\stand-in.svg: ") + c.said, 0), 0u)
            << Notes().front();
        EXPECT_EQ(SvgWorker_GetCounts().pid, 0) << "ended and reaped";
        HostNotes_Forget();
    }
    SvgWorker_SetProgram(nullptr);
    SvgWorker_SetLimits(limits_);
    ExpectAnOrdinaryPictureDraws("the stand-ins");
}

// The filter, installed in a child of the test: files, sockets, new
// processes, signals to others and its own limits are refused; memory and
// its socket still work. (Threads too: the worker's renderer starts them
// while it draws; the address sanitizer of this child cannot start one
// without reading its own files.)
TEST(SvgSandbox, RefusesFilesSocketsProcessesAndLimits) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pair[0]);
        std::string seen;
        if (!SvgSandbox_Enter()) _exit(3);
        auto refused = [&](const char* what, bool failed) {
            seen += std::string(what) + (failed && errno == EPERM ? " refused\n" : " allowed\n");
        };
        errno = 0;
        refused("open", open("/etc/hostname", O_RDONLY) < 0);
        refused("socket", socket(AF_INET, SOCK_STREAM, 0) < 0);
        refused("fork", fork() < 0);
        refused("signal to another", kill(getppid(), 0) < 0);
        rlimit more{RLIM_INFINITY, RLIM_INFINITY};
        refused("limit", setrlimit(RLIMIT_AS, &more) < 0);
        void* block = malloc(64 << 20);
        seen += block ? "memory\n" : "no memory\n";
        free(block);
        ssize_t n = write(pair[1], seen.data(), seen.size());
        _exit(n == static_cast<ssize_t>(seen.size()) ? 0 : 4);
    }
    close(pair[1]);
    std::string seen;
    char buffer[256];
    ssize_t n;
    while ((n = read(pair[0], buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<size_t>(n));
    close(pair[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(seen,
              "open refused\nsocket refused\nfork refused\nsignal to another refused\n"
              "limit refused\nmemory\n");
}

}  // namespace
