// Small services of the interpreter port: paths, reads, chunk lines, exit.
#include <cstring>

#include "engine/script/lua_port_internal.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"

namespace luaport {

void RequestExit() { Sys_RequestExit(); }

int FirstLineOf(const char* chunkName) {
    if (!chunkName) return 1;
    const char* dot = std::strrchr(chunkName, '.');
    if (!dot || (std::strcmp(dot, ".xml") != 0 && std::strcmp(dot, ".ktml") != 0)) return 1;
    int line = Xml_GetFirstCDataLine();
    return line > 1 ? line : 1;
}

WChar* WidePath(const char* utf8, size_t length) {
    if (!utf8 || std::strlen(utf8) != length) return nullptr;
    // A path the drives can hold is the call's own scratch, freed before the
    // call returns and charged to nobody: the page's text is charged
    // already, as its script's, and a page at its ceiling still removes,
    // renames and loads its files. A longer text names no file; it is copied
    // as any page data is.
    if (length <= kDrivePathBytes) {
        MemNoCharge scratch;
        return Str_Utf8ToWDup(utf8);
    }
    return Str_Utf8ToWDup(utf8);
}

int64_t ReadBytes(FileHandle* file, void* buffer, int64_t n) {
    if (!file || n <= 0) return 0;
    int64_t got = File_Read(file, buffer, n);
    if (got > 0) return got;
    int64_t position = File_Tell(file);
    int64_t size = File_GetSize(file);
    File_ClearError(file);
    return position >= 0 && size >= 0 && position >= size ? 0 : -1;
}

}  // namespace luaport
