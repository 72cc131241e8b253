// The version file beside a bundle: its first line, without the blanks
// around it, is the version; a file that holds none is refused by its name.
#include <gtest/gtest.h>

#include <string>

#include "shell/start/launcher_options.h"
#include "support/temp_root.h"

TEST(BundleVersion, TheFirstLineWithoutItsBlanksOrARefusalNamingTheFile) {
    struct Case {
        const char* name;
        std::string text;     // the version file's bytes
        const char* version;  // null: refused
    };
    const Case cases[] = {
        {"a plain line", "1.0\n", "1.0"},
        {"no line end", "1.0", "1.0"},
        {"a carriage return", "1.0\r\n", "1.0"},
        {"trailing blanks", "1.0  \n", "1.0"},
        {"blanks on both sides", " \t1.0 \t\r\n", "1.0"},
        {"blanks inside stay", "1.0 beta\n", "1.0 beta"},
        {"later lines are not read", "2.1\nnotes\n\n", "2.1"},
        {"an old Mac line end", "3.0\rnotes", "3.0"},
        {"an empty file", "", nullptr},
        {"an empty first line", "\n1.0\n", nullptr},
        {"a first line of blanks", "  \t \r\n", nullptr},
        {"over the size a version file has", std::string(300, '1'), nullptr},
    };
    testsupport::TempRoot dir;
    const std::string bundle = dir.file("app.zip");
    const std::string file = dir.file("app.version");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("app.version", c.text);
        std::string version = "unset", error;
        bool read = Launcher_ReadBundleVersion(bundle, &version, &error);
        if (c.version) {
            EXPECT_TRUE(read) << error;
            EXPECT_EQ(version, c.version);
        } else {
            EXPECT_FALSE(read) << version;
            EXPECT_NE(error.find("the version file " + file), std::string::npos) << error;
            // No option was given: a refusal of the file names none.
            EXPECT_EQ(error.find("--"), std::string::npos) << error;
        }
    }
    // Without a version file the version is "0".
    std::string version, error;
    EXPECT_TRUE(Launcher_ReadBundleVersion(dir.file("other.zip"), &version, &error)) << error;
    EXPECT_EQ(version, "0");
}
