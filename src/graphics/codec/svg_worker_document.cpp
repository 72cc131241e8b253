/*
 * Prepares a request's document for the renderer: SvgPrepare reads it, then either the list of
 * pictures it names is returned (when the request carries none) or the carried pictures are
 * written in, found by reference in a map of views into the request's bytes.
 * SvgWorkerDocument_PrepareFor turns a failed allocation anywhere into a kNoMemory refusal and
 * hands the text over as a block of its own; SvgWorkerDocument_Prepare copies that block into a
 * string. The prepared document is freed on every path, exceptions included.
 */
#include "graphics/codec/svg_worker_document.h"

#include <cstring>
#include <map>
#include <new>
#include <string_view>

#include "graphics/codec/svg_wire.h"
#include "platform/base/mem.h"

namespace {

// The pictures a request carries, by reference.
using Pictures = std::map<std::string, std::string_view, std::less<>>;

// Entries marked not there are skipped. A reference met twice keeps its first picture, since
// emplace leaves an existing key as it is. The views point into the request's pictures buffer, so
// the map must not outlive it. Answering true goes on through every entry.
bool KeepPicture(void* user, const char* reference, size_t referenceBytes, bool there,
                 const uint8_t* picture, size_t pictureBytes) {
    if (there)
        static_cast<Pictures*>(user)->emplace(
            std::string(reference, referenceBytes),
            std::string_view(reinterpret_cast<const char*>(picture), pictureBytes));
    return true;
}

// std::less<> lets find take the string_view without building a std::string; a reference missing
// from the map answers false.
bool LookUp(void* user, const char* reference, const char** bytes, int64_t* length) {
    const Pictures* pictures = static_cast<const Pictures*>(user);
    auto found = pictures->find(std::string_view(reference));
    if (found == pictures->end()) return false;
    *bytes = found->second.data();
    *length = static_cast<int64_t>(found->second.size());
    return true;
}

void ListReference(void* user, const char* reference) {
    SvgWire_AppendReference(static_cast<std::string*>(user), reference, std::strlen(reference));
}

SvgWorkerPrepared Prepare(SvgWorkerUse use, const char* document, size_t documentBytes,
                          bool withPictures, const char* pictures, size_t picturesBytes,
                          MemPtr<char>* text, int64_t* textBytes, std::string* list,
                          SvgRefusal* why) {
    SvgPrepared* prepared = SvgPrepare_Read(document, static_cast<int64_t>(documentBytes), why);
    if (!prepared) return SvgWorkerPrepared::kRefused;
    std::string names;
    int64_t named = 0;
    try {
        // With pictures carried no list is built (null callback), but the count still tells
        // whether the document names any.
        named = SvgPrepare_References(prepared, withPictures ? nullptr : ListReference, &names);
    } catch (...) {
        SvgPrepare_Free(prepared);
        throw;
    }
    // A negative count is taken as too many pictures.
    if (named < 0) {
        SvgPrepare_Free(prepared);
        *why = SvgRefusal::kManyPictures;
        return SvgWorkerPrepared::kRefused;
    }
    // The list goes out by swap only when pictures are named and none were carried; a document
    // naming none goes on to be finished with empty pictures.
    if (named > 0 && !withPictures) {
        SvgPrepare_Free(prepared);
        list->swap(names);
        return SvgWorkerPrepared::kNeedsPictures;
    }
    Pictures found;
    try {
        SvgWire_ForEachPicture(reinterpret_cast<const uint8_t*>(pictures), picturesBytes,
                               KeepPicture, &found);
    } catch (...) {
        SvgPrepare_Free(prepared);
        throw;
    }
    int64_t length = 0;
    // A measure's text drops every reference, so no picture is looked up for it.
    char* made = use == SvgWorkerUse::kSize
                     ? SvgPrepare_FinishWithoutPictures(prepared, LookUp, &found, &length, why)
                     : SvgPrepare_Finish(prepared, LookUp, &found, &length, why);
    SvgPrepare_Free(prepared);
    if (!made) return SvgWorkerPrepared::kRefused;
    text->reset(made);
    *textBytes = length;
    return SvgWorkerPrepared::kReady;
}

}  // namespace

SvgWorkerPrepared SvgWorkerDocument_PrepareFor(SvgWorkerUse use, const char* document,
                                               size_t documentBytes, bool withPictures,
                                               const char* pictures, size_t picturesBytes,
                                               char** text, int64_t* textBytes, std::string* list,
                                               SvgRefusal* why) {
    *text = nullptr;
    *textBytes = 0;
    list->clear();
    *why = SvgRefusal::kNone;
    MemPtr<char> made;
    // On bad_alloc, made frees any text already taken, and list is cleared so the caller never
    // sees half a list.
    try {
        const SvgWorkerPrepared prepared =
            Prepare(use, document, documentBytes, withPictures, pictures, picturesBytes, &made,
                    textBytes, list, why);
        *text = made.release();
        return prepared;
    } catch (const std::bad_alloc&) {
        list->clear();
        *textBytes = 0;
        *why = SvgRefusal::kNoMemory;
        return SvgWorkerPrepared::kRefused;
    }
}

SvgWorkerPrepared SvgWorkerDocument_Prepare(const char* document, size_t documentBytes,
                                            bool withPictures, const char* pictures,
                                            size_t picturesBytes, std::string* out,
                                            SvgRefusal* why) {
    char* text = nullptr;
    int64_t textBytes = 0;
    const SvgWorkerPrepared prepared =
        SvgWorkerDocument_PrepareFor(SvgWorkerUse::kDrawing, document, documentBytes, withPictures,
                                     pictures, picturesBytes, &text, &textBytes, out, why);
    if (prepared != SvgWorkerPrepared::kReady) return prepared;
    // hold frees the block whether the copy succeeds or throws.
    MemPtr<char> hold(text);
    try {
        out->assign(text, static_cast<size_t>(textBytes));
    } catch (const std::bad_alloc&) {
        out->clear();
        *why = SvgRefusal::kNoMemory;
        return SvgWorkerPrepared::kRefused;
    }
    return SvgWorkerPrepared::kReady;
}
