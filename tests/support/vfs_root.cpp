/*
 * Points the platform's document path at the test's temporary folder for the life of a VfsRoot by
 * installing an ObjC bridge whose GetDocumentPath returns a file-scope string, and on destruction
 * releases the mirror images, resets the bridge and forgets the cached drive folders. The
 * remaining helpers convert between UTF-8 and UTF-16, run shell commands and Python scripts in the
 * root, check archives with both unzip and Python's zipfile, and read a virtual file whole through
 * the File_ calls.
 */
#include "support/vfs_root.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"
#include "platform/zip/mirror_image.h"

namespace testsupport {

namespace {
// The bridge takes a plain function pointer with no context, so the root lives here; only one
// VfsRoot is meaningful at a time.
std::string g_root;
const char* CurrentRoot() { return g_root.c_str(); }
}  // namespace

VfsRoot::VfsRoot() {
    g_root = path();
    ObjCBridge bridge{};
    bridge.GetDocumentPath = CurrentRoot;
    ObjC_Install(bridge);
    // The drive cache is reset after the new bridge is in place, so drive folders derived from an
    // earlier document path are dropped.
    Vfs_ResetDriveCache();
}

VfsRoot::~VfsRoot() {
    MirrorImage_ReleaseAll();
    ObjC_Reset();
    Vfs_ResetDriveCache();
    g_root.clear();
}

std::u16string Wide(const std::string& utf8) {
    // UTF-16 never needs more units than the UTF-8 text has bytes, so utf8.size() is enough room;
    // "é" (2 bytes) becomes 1 unit.
    std::u16string out(utf8.size(), u'\0');
    out.resize(Str_Utf8ToWBuf(utf8.data(), utf8.size(), &out[0], out.size()));
    return out;
}

std::string Narrow(const char16_t* units) {
    int64_t n = WStr_Len(units);
    // Each UTF-16 unit yields at most three UTF-8 bytes, so n * 3 is enough; u"é" reserves 3 and
    // is resized to 2.
    std::string out(n * 3, '\0');
    out.resize(WStr_ToUtf8Buf(units, n, &out[0], out.size()));
    return out;
}

int RunCommand(const std::string& command) {
    int status = std::system(command.c_str());
    // A command ended by a signal gives -1 rather than a status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunPython(const TempRoot& root, const std::string& script) {
    std::string file = root.file("script.py");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << script;
    }
    return RunCommand("cd '" + root.path() + "' && python3 '" + file + "'");
}

int RunZipScript(const TempRoot& root, const std::string& body) {
    return RunPython(root, std::string("import sys, struct, zipfile, zlib\n"
                                       "sys.path.insert(0, '") +
                               ENGINE_TEST_DATA_DIR + "/fixtures/zip')\nfrom zipgen import *\n" + body);
}

bool ArchiveIsValid(const TempRoot& root, const std::string& relative) {
    return ArchiveHolds(root, relative, "");
}

bool ArchiveHolds(const TempRoot& root, const std::string& relative, const std::string& checks) {
    std::string file = root.file(relative);
    // The unzip check runs first and its failure ends the test before Python is started; both
    // readers must accept.
    if (RunCommand("unzip -tqq '" + file + "' >/dev/null 2>&1") != 0) return false;
    return RunZipScript(root, "z = zipfile.ZipFile('" + file +
                                  "')\nif z.testzip() is not None: sys.exit(1)\n" + checks) == 0;
}

std::string ReadVirtualFile(const char16_t* path) {
    FileHandle* f = File_Open(path, 0);
    if (!f) return "<none>";
    std::string out;
    std::string block(65536, '\0');
    // Reads until File_Read returns zero or less, appending only the n bytes each call returned.
    for (int64_t n; (n = File_Read(f, &block[0], static_cast<int64_t>(block.size()))) > 0;)
        out.append(block, 0, static_cast<size_t>(n));
    File_Close(f);
    return out;
}

}  // namespace testsupport
