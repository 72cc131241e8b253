// The reference's start page that asks for a request as soon as it can, run
// as the reference shows it on the headless launcher: the request of its
// first MSG_ACTIVATE is refused and answered in failure, with the notice
// whose argument is a table, and the one made on MSG_DIALNET is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// The indented block of the reference that begins with the line first (its
// four blanks included), without the indentation; "" when there is none.
std::string BlockOf(const std::string& first) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/docs/reference.md");
    std::string line, block;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == first) inside = true;
        if (!inside) continue;
        if (line.compare(0, 4, "    ") != 0 && !line.empty()) break;
        block += (line.empty() ? line : line.substr(4)) + "\n";
    }
    return block;
}

TEST(ReferenceRequests, TheStartPagesFirstRequestIsRefusedAndOneOnTheNetworkReportIsTaken) {
    const std::string script = BlockOf("    pipe = pluginCreate(\"HttpPipe\")");
    ASSERT_FALSE(script.empty()) << "docs/reference.md does not show the start page's script";
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    LauncherOptions options = testsupport::HeadlessOptions(dir, 240, 400);
    int runs = 0;
    const std::string page =
        "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
        "<body name=\"page\" rect=\"0,0,240,400\" OnSpriteEvent=\"OnEvent\" "
        "OnPluginEvent=\"OnAnswer\"></body></root>";
    const std::vector<std::string> lines = testsupport::RunForReport(
        dir, &options,
        {{"vivozi.xml", page}, {"page.lua", std::string(testsupport::kReportScript) + script}},
        "tick 10\n", &runs);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "activate 0");
    for (const char* heard : {"32773 number", "32768 table", "dialnet 1"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), heard), lines.end())
            << heard << " not heard: " << ::testing::PrintToString(lines);
}

}  // namespace
