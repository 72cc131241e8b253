// XML documents on the virtual files: read whole (file container removed,
// compressed bodies inflated) and parsed by the load loop; written in one
// piece, or through a temporary file when a document replaces a file.
#include <cstring>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/xml/xml.h"

namespace {

constexpr unsigned char kContainerHeader[4] = {0x50, 0x4B, 0x07, 0x08};
constexpr unsigned char kCompressedTrailer[4] = {0x50, 0x4B, 0x09, 0x0A};
constexpr int64_t kContainerHeaderLength = 20;

// Long reads go in blocks of this size, the stop function asked between them.
constexpr int64_t kReadBlock = int64_t{1} << 20;

// The whole content of an open file, without its container, when it is at
// most limit bytes; null for an empty or unreadable file, one past the
// bound and a body that does not inflate (*status tells the bound and a
// stop from the rest).
char* ReadContent(FileHandle* file, int64_t limit, bool (*stop)(), int64_t* length,
                  int64_t* status) {
    *status = kFileReadFailed;
    int64_t size = File_GetSize(file);
    if (size <= 0 || !File_Seek(file, 0, 0)) return nullptr;
    // The file's claim is checked before it sizes anything.
    if (size - (size > kContainerHeaderLength ? kContainerHeaderLength : 0) > limit) {
        *status = kFileReadTooLong;
        return nullptr;
    }
    MemPtr<char> data(static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(size) + 1)));
    if (!data) return nullptr;
    int64_t got = 0;
    while (got < size) {
        if (stop && stop()) {
            *status = kFileReadStopped;
            return nullptr;
        }
        int64_t n = File_Read(file, data.get() + got, size - got < kReadBlock ? size - got : kReadBlock);
        if (n <= 0) return nullptr;
        got += n;
    }
    int64_t start = 0;
    if (size > kContainerHeaderLength && memcmp(data.get(), kContainerHeader, 4) == 0)
        start = kContainerHeaderLength;
    int64_t content = size - start;
    if (content > limit) {
        *status = kFileReadTooLong;
        return nullptr;
    }
    if (content >= 5 && memcmp(data.get() + size - 4, kCompressedTrailer, 4) == 0) {
        unsigned char* inflated = nullptr;
        int64_t n = Inflate_BufferBounded(data.get() + start, content - 4, limit, &inflated);
        if (n <= 0) {
            if (n < 0) *status = kFileReadTooLong;
            Mem_Free(inflated);
            return nullptr;
        }
        *length = n;
        *status = 0;
        return reinterpret_cast<char*>(inflated);
    }
    if (start) memmove(data.get(), data.get() + start, static_cast<size_t>(content));
    *length = content;
    *status = 0;
    return data.release();
}

}  // namespace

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
    int64_t length = 0;
    MemPtr<char> text(ReadContent(file, limit, stop, &length, status));
    if (!text) return nullptr;
    return Xml_ParseBuffer(parent, text.get(), length, type, sax, saxData);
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

int Xml_SaveToPath(mxml_node_t* tree, const WChar* path, mxml_save_cb_t whitespace) {
    if (!tree || !path) return 0;
    int64_t length = 0;
    MemPtr<char> text(Xml_SaveString(tree, whitespace, &length));
    if (!text) return 0;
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
