/*
 * Accepts web and blank addresses from the string alone, ignoring case in the scheme. A file
 * address is first turned into a real path on disk, then compared with the real path of the root
 * folder. A file that does not exist fails that step and is refused, like every other scheme.
 */
#include "shell/services/web_browser/web_navigation_policy.h"

#include <glib.h>

#include <strings.h>
#include <climits>
#include <cstdlib>

namespace {

bool HasScheme(const std::string& address, const char* scheme) {
    const size_t n = std::char_traits<char>::length(scheme);
    return address.size() >= n && strncasecmp(address.c_str(), scheme, n) == 0;
}

// The real path of an existing file or folder, or empty.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    // realpath fails for paths that do not exist, which gives an empty result and a refusal.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool FileInside(const std::string& address, const std::string& rootFolder) {
    if (rootFolder.empty()) return false;
    // Null for an address that is not a valid file URI, which is refused. Percent-escapes are
    // decoded before realpath resolves the path.
    gchar* file = g_filename_from_uri(address.c_str(), nullptr, nullptr);
    if (!file) return false;
    const std::string path = RealPath(file);
    g_free(file);
    const std::string root = RealPath(rootFolder);
    // A '/' must follow the root: with root /app, /app/x passes, but /app itself and /app2/x do
    // not.
    return !path.empty() && !root.empty() && path.size() > root.size() &&
           path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

}  // namespace

bool WebNavigation_Allowed(const std::string& address, const std::string& rootFolder) {
    if (HasScheme(address, "http://") || HasScheme(address, "https://")) return true;
    // A fragment or query after about:blank is accepted; "about:blankx" is not.
    if (address == "about:blank" || HasScheme(address, "about:blank#") ||
        HasScheme(address, "about:blank?"))
        return true;
    if (HasScheme(address, "file://")) return FileInside(address, rootFolder);
    return false;
}
