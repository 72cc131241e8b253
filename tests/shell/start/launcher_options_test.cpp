// The launcher's command line: the limits of page scripts, the sensor folder,
// the fixed position, the drawing device and the map's services.
#include "shell/start/launcher_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_root.h"

namespace {

// Puts a program name in front so the list reads like argv; the vector is taken by value, so this
// insert never changes the caller's list.
bool Parse(std::vector<const char*> args, LauncherOptions* options, std::string* error) {
    args.insert(args.begin(), "launcher");
    return Launcher_ParseOptions(static_cast<int>(args.size()), args.data(), options, error);
}

}  // namespace

// Zero is the default but cannot be given on the command line. A missing value, a negative number,
// a non-number and an oversized count are all refused with the same message naming the flag.
TEST(LauncherOptions, ScriptLimitsAreCountsWithinTheirRange) {
    LauncherOptions defaults;
    EXPECT_EQ(defaults.scriptTimeMs, 0);  // the engine's own defaults
    EXPECT_EQ(defaults.scriptMemoryMb, 0);
    LauncherOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--script-time-ms", "250", "--script-memory-mb", "64"}, &o, &error))
        << error;
    EXPECT_EQ(o.scriptTimeMs, 250);
    EXPECT_EQ(o.scriptMemoryMb, 64);
    // Each bad list starts with the flag, so bad[0] both labels the failure and builds the
    // expected message.
    for (std::vector<const char*> bad :
         std::vector<std::vector<const char*>>{{"--script-time-ms"},
                                               {"--script-time-ms", "0"},
                                               {"--script-time-ms", "-5"},
                                               {"--script-time-ms", "3000000000"},
                                               {"--script-memory-mb", "x"},
                                               {"--script-memory-mb", "2000000"}}) {
        // A fresh options object for each case, so a value left by an earlier parse cannot hide a
        // failure.
        LauncherOptions refused;
        EXPECT_FALSE(Parse(bad, &refused, &error)) << bad[0];
        EXPECT_EQ(error, std::string(bad[0]) + " needs a count");
    }
}

TEST(LauncherOptions, ExtraCaFile) {
    LauncherOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--headless", "--ca-file", "/tmp/test-ca.pem"}, &o, &error)) << error;
    EXPECT_EQ(o.caFile, "/tmp/test-ca.pem");
    LauncherOptions none;
    EXPECT_TRUE(none.caFile.empty());
    // A flag at the end of the list with no value after it fails rather than reading past the
    // arguments.
    EXPECT_FALSE(Parse({"--ca-file"}, &none, &error));
    EXPECT_EQ(error, "--ca-file needs a value");
}

TEST(LauncherOptions, SensorFolderAndFixedPosition) {
    LauncherOptions o;
    std::string error;
    ASSERT_TRUE(
        Parse({"--headless", "--iio-root", "/tmp/iio", "--location", "39.9,116.4"}, &o, &error))
        << error;
    EXPECT_EQ(o.iioRoot, "/tmp/iio");
    LauncherOptions devices;
    ASSERT_TRUE(Parse({"--contacts", "/tmp/a.vcf", "--camera-source", "videotestsrc"}, &devices,
                      &error))
        << error;
    EXPECT_EQ(devices.contacts, "/tmp/a.vcf");
    EXPECT_EQ(devices.cameraSource, "videotestsrc");
    ASSERT_TRUE(o.location.has_value());
    EXPECT_EQ(o.location->latitude, 39.9);
    EXPECT_EQ(o.location->longitude, 116.4);
    // With only LAT,LON given, accuracy stays 0.
    EXPECT_EQ(o.location->accuracy, 0);

    LauncherOptions full;
    // All four fields in order: latitude, longitude, accuracy in metres, then altitude, so
    // "...,25,58" gives accuracy 25 and altitude 58.
    ASSERT_TRUE(Parse({"--location", "-33.8675,151.207,25,58"}, &full, &error)) << error;
    EXPECT_EQ(full.location->accuracy, 25);
    EXPECT_EQ(full.location->altitude, 58);
    EXPECT_FALSE(LauncherOptions().location.has_value());

    // Refused, in order: one field only, latitude past 90, longitude past 180, a negative
    // accuracy, five fields, non-numbers, a trailing empty field, and NaN.
    for (const char* bad :
         {"39.9", "91,0", "0,181", "0,0,-5", "0,0,1,2,3", "a,b", "1,2,", "nan,0"}) {
        LauncherOptions refused;
        EXPECT_FALSE(Parse({"--location", bad}, &refused, &error)) << bad;
        EXPECT_EQ(error, "--location needs LAT,LON[,ACCURACY[,ALTITUDE]] in degrees and metres")
            << bad;
    }
    LauncherOptions none;
    EXPECT_FALSE(Parse({"--iio-root"}, &none, &error));
    EXPECT_EQ(error, "--iio-root needs a value");
}

TEST(LauncherOptions, DrawingDevice) {
    LauncherOptions o;
    std::string error;
    // GL is the device when no flag is given.
    EXPECT_EQ(o.device, LauncherDevice::kGL);
    ASSERT_TRUE(Parse({"--headless", "--device", "soft"}, &o, &error)) << error;
    EXPECT_EQ(o.device, LauncherDevice::kSoftware);
    // The same options object is parsed again, so a later --device overwrites the earlier one.
    ASSERT_TRUE(Parse({"--device", "gl"}, &o, &error)) << error;
    EXPECT_EQ(o.device, LauncherDevice::kGL);
    // Only the exact words gl and soft are taken, so "software" fails the same way as a missing
    // value.
    for (std::vector<const char*> bad : {std::vector<const char*>{"--device", "software"},
                                         std::vector<const char*>{"--device"}}) {
        LauncherOptions refused;
        EXPECT_FALSE(Parse(bad, &refused, &error));
        EXPECT_EQ(error, "--device needs gl or soft");
    }
}

TEST(LauncherOptions, MapServicesAndTheirKeyFile) {
    testsupport::TempRoot dir;
    const std::string keyFile = dir.path() + "/map.key";
    {
        // The inner scope closes the stream so the file is flushed before the parser reads it.
        std::ofstream out(keyFile);
        out << "  0123456789abcdef0123456789abcdef \nsecond line\n";
    }
    LauncherOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--map-tiles", "https://t.example/{z}/{x}/{y}.png?k={key}", "--map-geocoder",
                       "http://g.example/api", "--map-key-file", keyFile.c_str()},
                      &o, &error))
        << error;
    EXPECT_EQ(o.map.tiles, "https://t.example/{z}/{x}/{y}.png?k={key}");
    EXPECT_EQ(o.map.geocoder, "http://g.example/api");
    // Only the key file's first line is used, with its leading and trailing spaces trimmed.
    EXPECT_EQ(o.map.key, "0123456789abcdef0123456789abcdef");

    const std::string missing = dir.path() + "/none.key";
    // Refused: a tiles template without the {y} placeholder, a geocoder address with a query
    // string, a key file that does not exist, and --map-tiles with no value. Only a non-empty
    // error is checked here, not its wording.
    const std::vector<std::vector<const char*>> refused = {
        {"--map-tiles", "https://t.example/{z}/{x}.png"},
        {"--map-geocoder", "http://g.example/api?q=1"},
        {"--map-key-file", missing.c_str()},
        {"--map-tiles"},
    };
    for (const auto& bad : refused) {
        LauncherOptions none;
        EXPECT_FALSE(Parse(bad, &none, &error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(LauncherOptions, TheUsageNamesEveryOptionTheLauncherTakes) {
    testsupport::TempRoot dir;
    dir.write("key.txt", "k\n");
    const std::string key = dir.file("key.txt");
    // Each option the parser takes, with a value it accepts.
    const std::vector<std::vector<std::string>> options = {
        {"--window"}, {"--headless"}, {"--help"}, {"-h"}, {"--real-time"},
        {"--home", "/h"}, {"--bundle", "b.zip"}, {"--bundle-version", "1"}, {"--url", "x://y"},
        {"--screenshots", "s"}, {"--script", "s.txt"}, {"--iio-root", "/i"},
        {"--ca-file", "c.pem"}, {"--contacts", "c.vcf"}, {"--camera-source", "videotestsrc"},
        {"--map-tiles", "https://t/{z}/{x}/{y}.png"}, {"--map-geocoder", "https://g/"},
        {"--map-key-file", key}, {"--location", "1,2"}, {"--size", "10x10"},
        {"--device", "soft"}, {"--network", "none"}, {"--frames", "1"}, {"--ms", "16"},
        {"--script-time-ms", "5"}, {"--script-memory-mb", "5"}, {"--shot-at", "1,2"}};
    const std::string usage = Launcher_Usage();
    for (const auto& option : options) {
        std::vector<const char*> args;
        for (const std::string& word : option) args.push_back(word.c_str());
        LauncherOptions o;
        std::string error;
        // Every option must parse on its own with the sample value, so the list also checks that
        // the parser takes each one.
        EXPECT_TRUE(Parse(args, &o, &error)) << option[0] << ": " << error;
        // Listed as a word of its own: "  --ms N", "  -h, --help".
        bool listed = false;
        // Every occurrence of a space plus the option is tried, because " --script" also occurs
        // inside " --script-time-ms".
        for (size_t at = usage.find(" " + option[0]); at != std::string::npos && !listed;
             at = usage.find(" " + option[0], at + 1)) {
            // The character after the match decides. For " --script-time-ms" it is '-', which is
            // rejected, so --script counts as listed only where it stands as its own word.
            const char next = usage[at + 1 + option[0].size()];
            listed = next == ' ' || next == ',' || next == '\n';
        }
        EXPECT_TRUE(listed) << option[0] << " is missing from the usage";
    }
}
