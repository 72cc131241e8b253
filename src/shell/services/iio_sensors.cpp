/*
 * Reads accelerometer and magnetometer axes from sysfs attribute files under root_. Find locates a
 * device folder by probing for its x raw attribute and caches it, and ReadAxes reads the x, y and
 * z raw values of that folder. When asked to scale, ReadAxes also applies each axis's offset and
 * scale. Acceleration is scaled and divided from m/s^2 into g, while the magnetic field stays raw.
 * SetRoot clears both caches, so the next read searches the new folder.
 */
#include "shell/services/iio_sensors.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "shell/start/shell_files.h"

namespace {

// sysfs attributes are a number and a line break.
constexpr size_t kAttributeBytes = 64;
const char* const kAxes[3] = {"x", "y", "z"};
const char kSystemRoot[] = "/sys/bus/iio/devices";

// A finite number filling the attribute (blanks around it allowed).
bool ReadNumber(const std::string& path, double* out) {
    std::string text;
    if (!ShellFile_ReadAttribute(path, &text, kAttributeBytes)) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start when nothing parses and sets errno on overflow; "inf" and
    // "nan" do parse but fail isfinite.
    if (end == text.c_str() || errno != 0 || !std::isfinite(v)) return false;
    while (*end == ' ' || *end == '\n' || *end == '\t') ++end;
    // Anything but trailing blanks fails the read: "12\n" gives 12, "12abc" gives false.
    if (*end != 0) return false;
    *out = v;
    return true;
}

// The per-axis attribute, else the shared one, else the fallback.
double Attribute(const std::string& device, const char* kind, const char* axis, const char* name,
                 double fallback) {
    double v = fallback;
    std::string prefix = device + "/in_" + kind + "_";
    // For accel x offset this tries "in_accel_x_offset", then "in_accel_offset"; an unreadable
    // file falls through like a missing one.
    if (ReadNumber(prefix + axis + "_" + name, &v)) return v;
    if (ReadNumber(prefix + name, &v)) return v;
    return fallback;
}

bool ReadAxes(const std::string& device, const char* kind, double out[3], bool scaled) {
    if (device.empty()) return false;
    for (int i = 0; i < 3; ++i) {
        double raw = 0;
        // One unreadable axis makes the whole reading false, though earlier axes may already be
        // written to out.
        if (!ReadNumber(device + "/in_" + kind + "_" + kAxes[i] + "_raw", &raw)) return false;
        if (scaled) {
            double offset = Attribute(device, kind, kAxes[i], "offset", 0);
            double scale = Attribute(device, kind, kAxes[i], "scale", 1);
            // Example: raw 512, offset 0, scale 0.0095768 gives about 4.903 m/s^2, which
            // ReadAcceleration turns into about 0.5 g.
            raw = (raw + offset) * scale;
        }
        out[i] = raw;
    }
    return true;
}

}  // namespace

IioSensors::IioSensors() : root_(kSystemRoot) {}

void IioSensors::SetRoot(const std::string& root) {
    root_ = root.empty() ? kSystemRoot : root;
    accel_.clear();
    magn_.clear();
}

std::string IioSensors::Find(const char* kind, std::string* cached) {
    const std::string probe = std::string("/in_") + kind + "_x_raw";
    // The cached folder serves only while its probe file still exists; a vanished device leads to
    // a fresh search.
    if (!cached->empty() && ShellFile_Exists(*cached + probe)) return *cached;
    cached->clear();
    DIR* dir = opendir(root_.c_str());
    if (!dir) return std::string();
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // readdir order is unspecified, so names are sorted bytewise; note "iio:device10" sorts before
    // "iio:device2".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (ShellFile_Exists(root_ + "/" + name + probe)) {
            *cached = root_ + "/" + name;
            break;
        }
    }
    // Empty when root_ cannot be opened or no entry has the probe; ReadAxes then answers false.
    return *cached;
}

bool IioSensors::ReadAcceleration(double out[3]) {
    double metres[3];
    if (!ReadAxes(Find("accel", &accel_), "accel", metres, true)) return false;
    for (int i = 0; i < 3; ++i) out[i] = metres[i] / kStandardGravity;
    return true;
}

bool IioSensors::ReadMagneticField(double out[3]) {
    return ReadAxes(Find("magn", &magn_), "magn", out, false);
}
