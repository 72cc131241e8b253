// fuzz-layer: graphics
// An SVG document as the SVG worker prepares it for the renderer
// (svg_worker_document.h): first without pictures, as the engine first asks;
// when the worker answers with the list of the pictures the document names,
// the list must be well formed, each reference staying in the document's
// folder, once each; the document is then prepared again with those the
// first byte's bits say are there (a small PNG picture each), as the engine
// asks again, and must not ask for pictures again. What is given to the
// renderer holds no character data, and prepared again it stays as it is.
// The bytes after the document, when they are well-formed pictures of a
// request, are tried as the pictures too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "graphics/codec/svg_wire.h"
#include "graphics/codec/svg_worker_document.h"

namespace {

// A 2x2 RGBA PNG.
const unsigned char kPicture[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
    0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
    0xCF, 0xC0, 0xF0, 0x1F, 0x84, 0x19, 0x60, 0x0C, 0x00, 0x47, 0xCA, 0x07, 0xF9, 0x67, 0x59,
    0x6E, 0xB7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

struct Listed {
    std::set<std::string> seen;
    std::string pictures;
    uint8_t there;
    int index;
};

bool Each(void* user, const char* reference, size_t bytes) {
    auto* l = static_cast<Listed*>(user);
    const std::string text(reference, bytes);
    if (!SvgPrepare_StaysInFolder(text.c_str()) || !l->seen.insert(text).second) __builtin_trap();
    const bool there = (l->there >> (l->index++ % 8)) & 1;
    std::string entry(SvgWire_PictureEntryBytes(bytes, there ? sizeof kPicture : 0), '\0');
    SvgWire_PutPicture(reinterpret_cast<uint8_t*>(&entry[0]), reference, bytes, kPicture,
                       sizeof kPicture, there);
    l->pictures += entry;
    return true;
}

// What the renderer is given: elements and attributes only, and the same
// when prepared again.
void CheckReady(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '\n') --end;
    for (size_t i = 0; i + 1 < end; ++i)
        if (text[i] == '>' && text[i + 1] != '<') __builtin_trap();
    std::string again;
    SvgRefusal why = SvgRefusal::kNone;
    if (SvgWorkerDocument_Prepare(text.data(), text.size(), false, nullptr, 0, &again, &why) !=
            SvgWorkerPrepared::kReady ||
        again != text)
        __builtin_trap();
}

void Check(SvgWorkerPrepared prepared, const std::string& out, SvgRefusal why) {
    if (prepared == SvgWorkerPrepared::kReady) CheckReady(out);
    if (prepared == SvgWorkerPrepared::kRefused &&
        (static_cast<uint32_t>(why) < 1 || static_cast<uint32_t>(why) > kSvgRefusalLast))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1 << 16)) return 0;
    const uint8_t there = data[0];
    const size_t documentBytes = (size_t{data[1]} << 8 | data[2]) % (size - 2);
    const std::string document(reinterpret_cast<const char*>(data + 3),
                               documentBytes ? documentBytes : size - 3);
    const std::string rest(reinterpret_cast<const char*>(data + 3 + document.size()),
                           size - 3 - document.size());

    std::string out;
    SvgRefusal why = SvgRefusal::kNone;
    SvgWorkerPrepared prepared = SvgWorkerDocument_Prepare(document.data(), document.size(),
                                                           false, nullptr, 0, &out, &why);
    Check(prepared, out, why);
    if (prepared == SvgWorkerPrepared::kNeedsPictures) {
        Listed listed{{}, std::string(), there, 0};
        if (out.empty() || out.size() > kSvgWireMostListBytes ||
            !SvgWire_ForEachReference(reinterpret_cast<const uint8_t*>(out.data()), out.size(),
                                      Each, &listed))
            __builtin_trap();
        prepared = SvgWorkerDocument_Prepare(document.data(), document.size(), true,
                                             listed.pictures.data(), listed.pictures.size(), &out,
                                             &why);
        if (prepared == SvgWorkerPrepared::kNeedsPictures) __builtin_trap();
        Check(prepared, out, why);
    }
    if (SvgWire_ForEachPicture(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(),
                               nullptr, nullptr)) {
        prepared = SvgWorkerDocument_Prepare(document.data(), document.size(), true, rest.data(),
                                             rest.size(), &out, &why);
        if (prepared == SvgWorkerPrepared::kNeedsPictures) __builtin_trap();
        Check(prepared, out, why);
    }
    return 0;
}
