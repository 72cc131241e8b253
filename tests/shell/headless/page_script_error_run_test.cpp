// A start page whose own script fails is not shown, and the application's
// log says where the script failed: its error line names the file and line,
// as the error's traceback on the standard error does, also for an error
// whose message names no place (raised inside a native function, or with
// error's level 0) and for a stack overflow, whose traceback is long. Run by
// the headless runner on the real engine.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

const char kScriptTag[] = "<script src=\"ORBITA:\\framework\\page.lua\"></script>\n";

// The start page: line 1 <root>, 2 <header>, 3 what the header holds.
std::string Page(const std::string& header) {
    return "<root>\n<header>\n" + header +
           "</header>\n<body name=\"page\" rect=\"0,0,240,400\">\n"
           "<label name=\"t\" rect=\"0,0,240,40\" text=\"shown\"/>\n</body>\n</root>\n";
}

class PageScriptErrors : public ::testing::Test {
protected:
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

TEST_F(PageScriptErrors, ThePageIsNotShownAndTheLogNamesTheFileAndLine) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;  // besides vivozi.xml's own
        std::string page;
        std::string logged;  // the start of the log's error line, after "[E] "
        // Whether the standard error carries a traceback after it: an error
        // of the interpreter raised inside a native function is its message
        // alone, as the library gives it.
        bool traceback = true;
    };
    const std::vector<Case> cases = {
        {"an error inside a native function",
         {{"page.lua", "function Shown() end\nlocal names = {'b', 1}\ntable.sort(names)\n"}},
         Page(kScriptTag),
         "[string \"ORBITA:\\framework\\page.lua\"]:3: attempt to compare ", false},
        {"an error raised with level 0",
         {{"page.lua", "function Shown() end\nerror('no pictures', 0)\n"}},
         Page(kScriptTag),
         "[string \"ORBITA:\\framework\\page.lua\"]:2: no pictures"},
        {"a stack overflow",
         {{"page.lua",
           "local function count_pictures_in(folder)\n"
           "  return 1 + count_pictures_in(folder)\nend\n"
           "count_pictures_in('USERDATA:\\\\')\n"}},
         Page(kScriptTag),
         "[string \"ORBITA:\\framework\\page.lua\"]:2: stack overflow"},
        {"the page's inline script",
         {},
         Page("<script><![CDATA[\nfunction Shown() end\ntable.sort({'b', 1})\n]]></script>\n"),
         "ORBITA:\\framework\\vivozi.xml:5: attempt to compare ", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> files = c.files;
        files["vivozi.xml"] = c.page;
        options_.bundle = testsupport::MakeBundle(dir_, files);
        const std::string home = "home" + std::to_string(n++);
        options_.home = dir_.file(home);
        options_.device = LauncherDevice::kSoftware;
        options_.network = 0;
        options_.frames = 5;
        HeadlessReport report;
        std::string error;
        testing::internal::CaptureStderr();
        const int status = Headless_Run(options_, &report, &error);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0) << error;
        EXPECT_EQ(report.presented, 0);
        const std::string path = home + "/Documents/File/module/Vestrel.log";
        const std::string log = dir_.exists(path) ? dir_.read(path) : std::string();
        std::vector<std::string> errors;
        for (const std::string& line : testsupport::TextLines(log)) {
            const size_t at = line.find(") [E] ");
            if (at != std::string::npos) errors.push_back(line.substr(at + 6));
        }
        ASSERT_EQ(errors.size(), 1u) << log;
        EXPECT_EQ(errors[0].compare(0, c.logged.size(), c.logged), 0) << log;
        // The standard error says the same, with the traceback after it
        // where the error has one.
        EXPECT_NE(err.find("launcher: " + c.logged), std::string::npos) << err;
        EXPECT_EQ(err.find("stack traceback:") != std::string::npos, c.traceback) << err;
    }
}

}  // namespace
