// XML documents on the virtual files: read whole (file container removed,
// compressed bodies inflated) and parsed by the load loop; written in one
// piece, or through a temporary file when a document replaces a file.

#include <cstdint>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/xml/xml.h"

mxml_node_t* Xml_SaxLoadFile(mxml_node_t* parent, FileHandle* file, mxml_load_cb_t type,
                             mxml_sax_cb_t sax, void* saxData) {
    return Xml_SaxLoadFileBounded(parent, file, kFileReadAllBytes, nullptr, type, sax, saxData,
                                  nullptr);
}

mxml_node_t* Xml_SaxLoadFileBounded(mxml_node_t* parent, FileHandle* file, int64_t limit,
                                    bool (*stop)(), mxml_load_cb_t type, mxml_sax_cb_t sax,
                                    void* saxData, int64_t* status) {
    int64_t ignored = 0;
    if (!status) status = &ignored;
    *status = kFileReadFailed;
    if (!file) return nullptr;
    char* read = nullptr;
    const int64_t length = File_ReadAllOpen(file, limit, &read, stop);
    MemPtr<char> text(read);
    if (length <= 0) {
        if (length == kFileReadTooLong || length == kFileReadStopped) *status = length;
        return nullptr;
    }
    *status = 0;
    return Xml_ParseBuffer(parent, text.get(), length, type, sax, saxData);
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
    StdReplace replace;
    if (!StdFile_BeginReplace(&replace, real, true)) return 0;
    if (length > 0 && StdFile_Write(replace.stream, text.get(), length) != length) {
        StdFile_AbortReplace(&replace);
        return 0;
    }
    return StdFile_CommitReplace(&replace);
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
