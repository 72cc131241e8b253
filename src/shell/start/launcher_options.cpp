/*
 * Turns the launcher's command line into a LauncherOptions and supplies the defaults the host
 * needs: a home folder taken from the environment, the archive beside the running program, and the
 * version file beside that archive. Launcher_ParseOptions walks argv once, left to right, so a
 * later option of the same kind overrides an earlier one. It stops at the first argument it
 * rejects, which leaves the options partly filled. Every number goes through Launcher_ParseInteger
 * or ParseNumber, and both require the whole text to be a number within the given range. Files are
 * read through ShellFile_Read with a byte limit.
 */
#include "shell/start/launcher_options.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "shell/start/shell_files.h"

namespace {

// Folder name that Launcher_DefaultHome appends to the user's data directory.
constexpr const char* kHomeName = "orbisoft-sample";
// File name of the default archive, looked for in the program's own folder.
constexpr const char* kBundleName = "zerith.zip";
// Largest version file accepted; a larger one is an error, not cut short.
constexpr size_t kMaxVersionBytes = 256;

// Splits at the first 'x' and needs a whole integer from 1 to kCanvasMaxSide on each side:
// "480x800" gives 480 by 800, while "480x", "x800" and "1x2x3" fail. Width and height are written
// only when both sides pass.
bool ParseSize(const std::string& text, int* width, int* height) {
    size_t x = text.find('x');
    int64_t w = 0, h = 0;
    if (x == std::string::npos || !Launcher_ParseInteger(text.substr(0, x), 1, kCanvasMaxSide, &w) ||
        !Launcher_ParseInteger(text.substr(x + 1), 1, kCanvasMaxSide, &h))
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// The first line of a small file, without its line end or surrounding blanks.
bool ReadKeyFile(const std::string& path, std::string* key) {
    std::string text;
    // A file larger than kMapSettingMaxBytes + 2 bytes fails here; MapSettings_Check later judges
    // the key itself.
    if (!ShellFile_Read(path, &text, kMapSettingMaxBytes + 2)) return false;
    // A file with no line end is kept whole.
    text = text.substr(0, text.find_first_of("\r\n"));
    const size_t start = text.find_first_not_of(" \t");
    const size_t end = text.find_last_not_of(" \t");
    *key = start == std::string::npos ? "" : text.substr(start, end - start + 1);
    return true;
}

// A finite decimal number filling the whole text.
bool ParseNumber(const std::string& text, double low, double high, double* out) {
    // Needed because strtod consumes nothing from "" and leaves end at the terminator, so the
    // other checks would pass an empty text as 0.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // errno catches out-of-range values, *end rejects trailing text such as "1.5m", and isfinite
    // rejects "inf" and "nan", which strtod accepts.
    if (errno != 0 || *end != 0 || !std::isfinite(v) || v < low || v > high) return false;
    *out = v;
    return true;
}

// Appends to the existing list, so repeated --shot-at options add up. Each comma-separated piece
// must be an integer from 0 to INT32_MAX, so "10,,20" fails on its empty piece.
bool ParseFrameList(const std::string& text, std::vector<int64_t>* frames) {
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int64_t frame = 0;
        if (!Launcher_ParseInteger(part, 0, INT32_MAX, &frame)) return false;
        frames->push_back(frame);
    }
    return !frames->empty();
}

}  // namespace

// Example: "52.5,13.4,20" gives latitude 52.5, longitude 13.4 and accuracy 20 m, and leaves
// altitude at LocationReading's default. out is written only when every part passes.
bool Launcher_ParsePosition(const std::string& text, LocationReading* out) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    // The size test comes first, so an empty text (zero parts) returns before back() is reached.
    // The trailing-comma test is needed because getline yields no empty last piece, so "1,2,"
    // would otherwise read as two parts.
    if (parts.size() < 2 || parts.size() > 4 || text.back() == ',') return false;
    LocationReading fix;
    if (!ParseNumber(parts[0], -90, 90, &fix.latitude) ||
        !ParseNumber(parts[1], -180, 180, &fix.longitude))
        return false;
    if (parts.size() > 2 && !ParseNumber(parts[2], 0, 1e7, &fix.accuracy)) return false;
    if (parts.size() > 3 && !ParseNumber(parts[3], -1e5, 1e6, &fix.altitude)) return false;
    *out = fix;
    return true;
}

// Base 10 only: "0x10" stops at 'x' and fails, and "08" is 8. Overflow sets errno to ERANGE and
// fails; the empty check has the same reason as in ParseNumber.
bool Launcher_ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < low || v > high) return false;
    *out = v;
    return true;
}

// One static text: main prints it to stdout for --help and after the parse error on stderr.
const char* Launcher_Usage() {
    return "usage: launcher [--window | --headless] [options]\n"
           "  --window              run in a desktop window (the default; needs a display)\n"
           "  --headless            run without a display, writing screenshots\n"
           "  -h, --help            print this text\n"
           "  --home DIR            home folder (application root DIR/Documents/File)\n"
           "  --bundle FILE         packaged archive (default: zerith.zip next to the program)\n"
           "  --bundle-version V    its version (default: the .version file beside it; for a\n"
           "                        --bundle without one, a version made from its content, so\n"
           "                        a changed archive is installed again)\n"
           "  --size WxH            canvas size in pixels (default 480x800)\n"
           "  --device gl|soft      the engine draws with OpenGL ES (default) or in software\n"
           "  --url URL             start as if opened by this URL\n"
           "  --network none|cellular|wlan   a fixed reachability (default: the machine's)\n"
           "  --frames N            run length in frames (16 ms each)\n"
           "  --ms N                run length in milliseconds\n"
           "  --screenshots DIR     folder for screenshots\n"
           "  --shot-at N,N,...     take a screenshot after these frames\n"
           "  --script FILE         headless input script\n"
           "  --real-time           headless: real clock and 16 ms pacing\n"
           "  --script-time-ms N    time the page code of one frame may take (default 3000)\n"
           "  --script-memory-mb N  memory one application's pages may hold (default 256)\n"
           "  --iio-root DIR        folder listing the sensors (default /sys/bus/iio/devices)\n"
           "  --ca-file FILE        extra CA certificates (PEM) trusted for https\n"
           "  --contacts FILE.vcf   address book (default HOME/Library/Contacts/contacts.vcf)\n"
           "  --camera-source DESC  GStreamer source of the camera (default: a V4L2 device)\n"
           "  --map-tiles TEMPLATE  map tile address with {z}, {x}, {y} (and {key})\n"
           "  --map-geocoder URL    base address of the map's JSON geocoding service\n"
           "  --map-key-file FILE   the map services' key: the file's first line\n"
           "  --location LAT,LON[,ACCURACY[,ALTITUDE]]\n"
           "                        the position given when GeoClue does not answer\n"
           "Window: left button = finger; Ctrl adds a second finger mirrored about the\n"
           "centre; F2 turns the device; minimising pauses; closing exits.\n";
}

// An option that takes a value reads argv[i + 1] whatever it looks like, so "--home --window" sets
// the home folder to "--window"; hasValue guards only the end of argv. --help does not end the
// walk, so a bad later option still fails.
bool Launcher_ParseOptions(int argc, const char* const* argv, LauncherOptions* options,
                           std::string* error) {
    LauncherOptions& o = *options;
    // Sets the reason only when the caller passed somewhere to put it, and always answers false.
    auto fail = [error](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        auto needs = [&](const char* what) { return fail(arg + " needs " + what); };
        if (arg == "--window") {
            o.mode = LauncherMode::kWindow;
        } else if (arg == "--headless") {
            o.mode = LauncherMode::kHeadless;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--real-time") {
            o.realTime = true;
        } else if (arg == "--home" || arg == "--bundle" || arg == "--bundle-version" ||
                   arg == "--url" || arg == "--screenshots" || arg == "--script" ||
                   arg == "--iio-root" || arg == "--ca-file" || arg == "--contacts" ||
                   arg == "--camera-source") {
            // An empty value counts as missing, so none of these fields can be set to "" from the
            // command line.
            if (!hasValue || value.empty()) return needs("a value");
            if (arg == "--home") o.home = value;
            if (arg == "--bundle") o.bundle = value;
            if (arg == "--bundle-version") o.bundleVersion = value;
            if (arg == "--url") {
                o.hasUrl = true;
                o.url = value;
            }
            if (arg == "--screenshots") o.screenshots = value;
            if (arg == "--script") o.script = value;
            if (arg == "--iio-root") o.iioRoot = value;
            if (arg == "--ca-file") o.caFile = value;
            if (arg == "--contacts") o.contacts = value;
            if (arg == "--camera-source") o.cameraSource = value;
            // Skips the value just used so the loop does not take it as an option.
            ++i;
        } else if (arg == "--map-tiles" || arg == "--map-geocoder" || arg == "--map-key-file") {
            if (!hasValue || value.empty()) return needs("a value");
            if (arg == "--map-tiles") o.map.tiles = value;
            if (arg == "--map-geocoder") o.map.geocoder = value;
            // The key file's first line, trimmed, replaces any key already set.
            if (arg == "--map-key-file" && !ReadKeyFile(value, &o.map.key))
                return fail("the map key file cannot be read: " + value);
            std::string reason;
            // Checks the map settings as they stand after this option, so each map option is
            // checked together with those given before it.
            if (!MapSettings_Check(o.map, &reason)) return fail(reason);
            ++i;
        } else if (arg == "--location") {
            LocationReading position;
            if (!hasValue || !Launcher_ParsePosition(value, &position))
                return needs("LAT,LON[,ACCURACY[,ALTITUDE]] in degrees and metres");
            o.location = position;
            ++i;
        } else if (arg == "--size") {
            if (!hasValue || !ParseSize(value, &o.width, &o.height)) return needs("WxH");
            ++i;
        } else if (arg == "--device") {
            // At the end of argv, value is "", so a missing value fails here like a wrong one.
            if (value == "gl") o.device = LauncherDevice::kGL;
            else if (value == "soft") o.device = LauncherDevice::kSoftware;
            else return needs("gl or soft");
            ++i;
        } else if (arg == "--network") {
            // The codes match LauncherOptions::network: 0 none, 1 cellular, 2 WLAN.
            if (value == "none") o.network = 0;
            else if (value == "cellular") o.network = 1;
            else if (value == "wlan") o.network = 2;
            else return needs("none, cellular or wlan");
            ++i;
        } else if (arg == "--frames" || arg == "--ms") {
            int64_t n = 0;
            if (!hasValue || !Launcher_ParseInteger(value, 0, INT32_MAX, &n)) return needs("a count");
            // Milliseconds round up to whole frames: --ms 100 gives (100 + 15) / 16 = 7 frames
            // (112 ms), and --ms 0 gives 0. Whichever of --frames and --ms comes last wins; n is
            // at most INT32_MAX, so the sum cannot overflow.
            o.frames = arg == "--frames" ? n : (n + kFrameIntervalMs - 1) / kFrameIntervalMs;
            ++i;
        } else if (arg == "--script-time-ms" || arg == "--script-memory-mb") {
            int64_t n = 0;
            // The memory cap is 1 << 20 = 1048576 MB. The floor of 1 means the engine default of 0
            // comes only from leaving the option out.
            int64_t most = arg == "--script-time-ms" ? INT32_MAX : int64_t{1} << 20;
            if (!hasValue || !Launcher_ParseInteger(value, 1, most, &n)) return needs("a count");
            (arg == "--script-time-ms" ? o.scriptTimeMs : o.scriptMemoryMb) = n;
            ++i;
        } else if (arg == "--shot-at") {
            if (!hasValue || !ParseFrameList(value, &o.shotFrames)) return needs("frame numbers");
            ++i;
        } else {
            // Also catches positional arguments, since every argument must be an option or an
            // option's value.
            return fail("unknown option " + arg);
        }
    }
    return true;
}

// A relative XDG_DATA_HOME is ignored and HOME is tried next. The caller must handle the empty
// result when neither variable is absolute.
std::string Launcher_DefaultHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/" + kHomeName;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/" + kHomeName;
    return std::string();
}

std::string Launcher_DefaultBundle() {
    char path[PATH_MAX];
    // readlink adds no terminator, so the path is built from n bytes.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // On failure the bare file name is returned, so it is resolved against the current directory.
    if (n <= 0) return kBundleName;
    std::string self(path, static_cast<size_t>(n));
    size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" + kBundleName;
}

// Example: "/opt/app/a.zip" gives "/opt/app/a.version", and "/opt/app.d/bundle" gives
// "/opt/app.d/bundle.version".
std::string Launcher_BundleVersionPath(const std::string& bundle) {
    std::string path = bundle;
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot counts as the extension only when it comes after the last slash, so a dotted folder
    // name is left whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path + ".version";
}

bool Launcher_ReadBundleVersion(const std::string& bundle, std::string* version,
                                std::string* error) {
    const std::string path = Launcher_BundleVersionPath(bundle);
    // A missing file is not an error: the version is then "0".
    if (!ShellFile_Exists(path)) {
        *version = "0";
        return true;
    }
    std::string text;
    // Fails for anything other than a regular file of at most kMaxVersionBytes bytes.
    if (!ShellFile_Read(path, &text, kMaxVersionBytes)) {
        *error = "the version file " + path + " cannot be read, or is not a file of at most " +
                 std::to_string(kMaxVersionBytes) + " bytes";
        return false;
    }
    // Blanks an editor leaves around the version are no part of it: "1.0 "
    // and "1.0" are one version, as "1.0\r" and "1.0" are.
    text = text.substr(0, text.find_first_of("\r\n"));
    const char* const kBlanks = " \t\v\f";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        // A version of its own ("0", say) would sort before the next
        // bundle's same mistake, and that bundle would never install.
        *error = "the version file " + path +
                 " holds no version: its first line is empty (write the bundle's version there)";
        return false;
    }
    *version = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    return true;
}
