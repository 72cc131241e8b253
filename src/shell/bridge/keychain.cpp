/*
 * Keeps one secret text in a home-folder file: a write replaces it atomically with owner-only mode
 * 0600, a read copies it into a static string whose pointer lasts until the next read, and a
 * delete unlinks it.
 */
#include "shell/bridge/objc_device.h"

#include <unistd.h>

#include <string>

#include "shell/start/host_state.h"
#include "shell/start/shell_files.h"

namespace {

// Longer values are refused, not cut.
constexpr size_t kMaxValue = 64 * 1024;

std::string& LastRead() {
    static std::string value;
    return value;
}

std::string KeychainFile() { return Host_HomeFile("keychain"); }

}  // namespace

int objC_KeychainWrite(const char* value) {
    std::string path = KeychainFile();
    if (!value || path.empty()) return 0;
    std::string bytes(value);
    if (bytes.size() > kMaxValue) return 0;
    return ShellFile_WriteAtomic(path, bytes, 0600) ? 1 : 0;
}

const char* objC_KeychainRead() {
    std::string path = KeychainFile();
    if (path.empty() || !ShellFile_Read(path, &LastRead(), kMaxValue)) return nullptr;
    return LastRead().c_str();
}

int objC_KeychainDelete() {
    std::string path = KeychainFile();
    if (path.empty()) return 0;
    return unlink(path.c_str()) == 0 ? 1 : 0;
}
