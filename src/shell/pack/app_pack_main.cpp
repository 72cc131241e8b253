// app_pack: packs files into a zip archive of stored entries, for the build.
//   app_pack ARCHIVE [--dir FOLDER]... [--file NAME=PATH]... [--stamp FILE PREFIX]
// --dir adds every file below FOLDER by its relative path; --file adds one
// file under a name; --stamp writes PREFIX, a point and the packing time
// (UTC, YYYYMMDDhhmmss) to FILE, a version that sorts after every earlier
// one in plain character order. An archive whose bytes come out the same is
// not rewritten, and its stamp stays, so rebuilding the packer alone does not
// make the installed application look outdated.
#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/time/clock.h"
#include "shell/pack/app_pack.h"
#include "shell/start/shell_files.h"

namespace {

int Usage() {
    fputs("usage: app_pack ARCHIVE [--dir FOLDER]... [--file NAME=PATH]... [--stamp FILE PREFIX]\n",
          stderr);
    return 2;
}

std::string Stamp(const std::string& prefix) {
    time_t now = static_cast<time_t>(Sys_Time());
    struct tm utc;
    gmtime_r(&now, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y%m%d%H%M%S", &utc);
    return prefix + "." + text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string archive = argv[1];
    std::vector<AppPackEntry> entries;
    std::string stampFile, stampPrefix, error;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            if (!AppPack_CollectFolder(argv[++i], "", &entries, &error)) break;
        } else if (arg == "--file" && i + 1 < argc) {
            const std::string named = argv[++i];
            size_t eq = named.find('=');
            if (eq == std::string::npos || eq == 0) return Usage();
            entries.push_back({named.substr(0, eq), named.substr(eq + 1)});
        } else if (arg == "--stamp" && i + 2 < argc) {
            stampFile = argv[++i];
            stampPrefix = argv[++i];
        } else {
            return Usage();
        }
    }
    bool changed = false;
    if (error.empty()) AppPack_Write(archive, entries, &changed, &error);
    if (error.empty() && !stampFile.empty()) {
        if (changed || !ShellFile_Exists(stampFile)) {
            if (!ShellFile_WriteAtomic(stampFile, Stamp(stampPrefix) + "\n", 0644))
                error = "cannot write " + stampFile;
        } else {
            utimes(stampFile.c_str(), nullptr);
        }
    }
    if (!error.empty()) {
        fprintf(stderr, "app_pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
