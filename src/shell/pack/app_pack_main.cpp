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

constexpr const char* kUsage =
    "usage: app_pack ARCHIVE [--dir FOLDER]... [--file NAME=PATH]... [--stamp FILE PREFIX]\n"
    "Packs files into ARCHIVE, a zip archive of stored (uncompressed) entries, as the\n"
    "engine mounts them: a framework package (framework.dat, start page vivozi.xml)\n"
    "or the bundle that holds it (given to the launcher with --bundle).\n"
    "  --dir FOLDER          add every file below FOLDER under its relative path\n"
    "  --file NAME=PATH      add the file PATH under the name NAME\n"
    "  --stamp FILE PREFIX   write PREFIX.YYYYMMDDhhmmss (UTC packing time) to FILE, a\n"
    "                        version that sorts after earlier ones (the launcher reads\n"
    "                        it from ARCHIVE's name with .version)\n"
    "  -h, --help            print this text\n"
    "Example:\n"
    "  app_pack framework.dat --dir myapp/framework\n"
    "  app_pack myapp.zip --file framework.dat=framework.dat --stamp myapp.version 1.0\n";

int Usage() {
    fputs(kUsage, stderr);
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
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            fputs(kUsage, stdout);
            return 0;
        }
    }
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
            if (eq == std::string::npos || eq == 0) {
                fprintf(stderr, "app_pack: --file needs NAME=PATH, not %s\n", named.c_str());
                return Usage();
            }
            entries.push_back({named.substr(0, eq), named.substr(eq + 1)});
        } else if (arg == "--stamp" && i + 2 < argc) {
            stampFile = argv[++i];
            stampPrefix = argv[++i];
        } else {
            fprintf(stderr, "app_pack: unknown option or missing value: %s\n", arg.c_str());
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
