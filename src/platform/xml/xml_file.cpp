// XML documents on the virtual files: read whole (file container removed,
// compressed bodies inflated) and parsed by the load loop; written in one
// piece, or through a temporary file when a document replaces a file.

#include <cstdint>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/xml/xml.h"
#include "platform/xml/xml_internal.h"

namespace {
constexpr int64_t kContainerSlack = 64;

// A meter passed on, noting whether it stopped the work: a load it stops
// fails as one stopped, not as markup that does not parse.
struct Watched {
    const WorkMeter* meter;
    bool stopped;
};

bool WatchedStep(void* user, uint64_t units, int64_t bytes) {
    auto* w = static_cast<Watched*>(user);
    if (WorkMeter_Step(w->meter, units, bytes)) return true;
    w->stopped = true;
    return false;
}
}  // namespace

mxml_node_t* Xml_SaxLoadFile(mxml_node_t* parent, FileHandle* file, mxml_load_cb_t type,
                             mxml_sax_cb_t sax, void* saxData) {
    return Xml_SaxLoadFileBounded(parent, file, kFileReadAllBytes, nullptr, type, sax, saxData,
                                  nullptr);
}

mxml_node_t* Xml_SaxLoadFileBounded(mxml_node_t* parent, FileHandle* file, int64_t limit,
                                    bool (*stop)(), mxml_load_cb_t type, mxml_sax_cb_t sax,
                                    void* saxData, int64_t* status, const WorkMeter* meter) {
    int64_t ignored = 0;
    if (!status) status = &ignored;
    *status = kFileReadFailed;
    if (!file) return nullptr;
    Watched watched{meter, false};
    const WorkMeter watch{WatchedStep, &watched};
    if (meter) meter = &watch;
    // The read makes a block of the size the file claims (within the bound)
    // at once: the meter hears of it before it is made. The content is held
    // while it is parsed, and counts with the nodes.
    int64_t told = 0;
    if (meter) {
        // One far past the bound is refused unread (a file container's
        // header takes a few bytes beyond the content's bound).
        const int64_t size = File_GetSize(file);
        if (size > 0 && size - limit <= kContainerSlack) told = size + 1;
        if (told > 0 && !WorkMeter_Step(meter, 0, told)) {
            *status = kFileReadStopped;
            return nullptr;
        }
    }
    char* read = nullptr;
    const int64_t length = File_ReadAllOpen(file, limit, &read, stop);
    MemPtr<char> text(read);
    if (length <= 0) {
        WorkMeter_Step(meter, 0, -told);
        if (length == kFileReadTooLong || length == kFileReadStopped) *status = length;
        return nullptr;
    }
    // An inflated body may be longer than the file.
    mxml_node_t* tree = nullptr;
    if (WorkMeter_Step(meter, 0, length - told))
        tree = XmlInternal_ParseMetered(parent, text.get(), length, type, sax, saxData, meter);
    text.reset();
    *status = watched.stopped ? kFileReadStopped : 0;
    WorkMeter_Step(meter, 0, -length);
    return tree;
}

mxml_node_t* Xml_LoadFileMetered(mxml_node_t* parent, FileHandle* file, mxml_load_cb_t type,
                                 bool (*stop)(), const WorkMeter* meter, int64_t* status) {
    int64_t ignored = 0;
    if (!status) status = &ignored;
    *status = kFileReadFailed;
    if (!file) return nullptr;
    char* read = nullptr;
    const int64_t length = File_ReadAllOpen(file, kFileReadAllBytes, &read, stop);
    MemPtr<char> text(read);
    if (length <= 0) {
        if (length == kFileReadTooLong || length == kFileReadStopped) *status = length;
        return nullptr;
    }
    *status = 0;
    return Xml_ParseBufferMetered(parent, text.get(), length, type, meter);
}

mxml_node_t* Xml_LoadFile(mxml_node_t* parent, FileHandle* file, mxml_load_cb_t type) {
    return Xml_SaxLoadFile(parent, file, type, nullptr, nullptr);
}

int Xml_SaveFile(mxml_node_t* tree, FileHandle* file, mxml_save_cb_t whitespace) {
    if (!tree || !file) return -1;
    int64_t length = 0;
    MemPtr<char> text(Xml_SaveString(tree, whitespace, &length));
    if (!text) return -1;
    if (length == 0) return 0;
    return File_Write(file, text.get(), length) == length ? 0 : -1;
}

namespace {

// The tree is rendered whole before the file is touched: a render that fails
// or is stopped leaves the old file as it is.
int SaveToPath(mxml_node_t* tree, const WChar* path, mxml_save_cb_t whitespace, int64_t limit,
               int64_t* refused, XmlGoOn goOn, void* user) {
    if (refused) *refused = 0;
    if (!tree || !path) return 0;
    int64_t length = 0;
    MemPtr<char> text(Xml_SaveStringWhile(tree, whitespace, &length, goOn, user));
    if (!text) return 0;
    if (length > limit) {
        if (refused) *refused = 1;
        return 0;
    }
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    return StdFile_ReplaceWith(real, text.get(), length) == 0 ? 1 : 0;
}

}  // namespace

int Xml_SaveToPath(mxml_node_t* tree, const WChar* path, mxml_save_cb_t whitespace) {
    return SaveToPath(tree, path, whitespace, INT64_MAX, nullptr, nullptr, nullptr);
}

int Xml_SaveToPathWhile(mxml_node_t* tree, const WChar* path, mxml_save_cb_t whitespace,
                        XmlGoOn goOn, void* user) {
    return SaveToPath(tree, path, whitespace, INT64_MAX, nullptr, goOn, user);
}

int Xml_SaveToPathBounded(mxml_node_t* tree, const WChar* path, mxml_save_cb_t whitespace,
                          int64_t limit, int64_t* refused) {
    return SaveToPath(tree, path, whitespace, limit, refused, nullptr, nullptr);
}
