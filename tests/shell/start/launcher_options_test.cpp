// The launcher's options for the limits of page scripts.
#include "shell/start/launcher_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Parse(std::vector<const char*> args, LauncherOptions* options, std::string* error) {
    args.insert(args.begin(), "launcher");
    return Launcher_ParseOptions(static_cast<int>(args.size()), args.data(), options, error);
}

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
    for (std::vector<const char*> bad :
         std::vector<std::vector<const char*>>{{"--script-time-ms"},
                                               {"--script-time-ms", "0"},
                                               {"--script-time-ms", "-5"},
                                               {"--script-time-ms", "3000000000"},
                                               {"--script-memory-mb", "x"},
                                               {"--script-memory-mb", "2000000"}}) {
        LauncherOptions refused;
        EXPECT_FALSE(Parse(bad, &refused, &error)) << bad[0];
        EXPECT_EQ(error, std::string(bad[0]) + " needs a count");
    }
}

}  // namespace
