#include "support/vfs_root.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "platform/mirror_image.h"
#include "platform/objc_bridge.h"
#include "platform/vfs.h"

namespace testsupport {

namespace {
std::string g_root;
const char* CurrentRoot() { return g_root.c_str(); }
}  // namespace

VfsRoot::VfsRoot() {
    g_root = path();
    ObjCBridge bridge{};
    bridge.GetDocumentPath = CurrentRoot;
    ObjC_Install(bridge);
    Vfs_ResetDriveCache();
}

VfsRoot::~VfsRoot() {
    MirrorImage_ReleaseAll();
    ObjC_Reset();
    Vfs_ResetDriveCache();
    g_root.clear();
}

int RunCommand(const std::string& command) {
    int status = std::system(command.c_str());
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

}  // namespace testsupport
