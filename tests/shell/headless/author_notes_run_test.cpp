// A page author's mistakes that the engine passes over as it always did (the
// page goes on as before) are told on the host's standard error: one line
// naming the file and line, however often the page repeats the mistake. And
// one load of many items from a list item file whose script or fill function
// fails tells each distinct error once, with how often it came. Run by the
// headless runner on the real engine; the page reports what it saw into a
// file of the module drive.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
)LUA";

// The start page's script: the prelude, the page's own functions, and Go run
// once from a timer when the page is shown.
std::string Script(const std::string& functions, const std::string& go) {
    return std::string(kPrelude) + functions + "\nfunction Go()\n" + go +
           "\nend\nSetTimer(1, 20, 'Go')\n";
}

// The start page: line 1 <root>, 2 <header>, 3 the script element, then the
// header's other lines, <body> and the body's lines.
std::string Page(const std::string& header, const std::string& body) {
    return "<root>\n<header>\n<script src=\"ORBITA:\\framework\\page.lua\"></script>\n" + header +
           "</header>\n<body name=\"page\" rect=\"0,0,240,400\">\n" + body + "</body>\n</root>\n";
}

struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // besides vivozi.xml's own
    std::string page;                          // vivozi.xml
    std::vector<std::string> told;             // each told exactly once, in part
    size_t lines;                              // the launcher's lines on the standard error
    std::vector<std::string> reported;         // what the page reported, as before
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class AuthorNotes : public ::testing::TestWithParam<Case> {
protected:
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    lines = testsupport::TextLines(text);
    return lines;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

TEST_P(AuthorNotes, IsToldOnceWithItsFileAndLine) {
    const Case& c = GetParam();
    std::map<std::string, std::string> files = c.files;
    files["vivozi.xml"] = c.page;
    options_.bundle = testsupport::MakeBundle(dir_, files);
    options_.device = LauncherDevice::kSoftware;
    options_.network = 0;
    // Two taps in the middle of the page, then frames for the page's timers.
    dir_.write("input.txt",
               "tick 10\ndown 120 20\ntick 2\nup 120 20\ntick 2\ndown 120 20\ntick 2\n"
               "up 120 20\ntick 60\n");
    options_.script = dir_.file("input.txt");
    HeadlessReport report;
    std::string error;
    testing::internal::CaptureStderr();
    const int status = Headless_Run(options_, &report, &error);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << error;
    for (const std::string& told : c.told) EXPECT_EQ(Count(err, told), 1u) << told << "\n" << err;
    EXPECT_EQ(Count(err, "launcher: "), c.lines) << err;
    const std::string path = "home/Documents/File/module/report.txt";
    EXPECT_EQ(Lines(dir_.exists(path) ? dir_.read(path) : std::string()), c.reported);
}

// A list item file of one button whose handler is named in its line 3, and
// the list view it is loaded into.
const char kRow[] =
    "<root>\n<body rect=\"0,0,240,40\">\n"
    "<button name=\"b\" rect=\"0,0,240,40\" OnSelect=\"Row_Tapp\"/>\n</body>\n</root>\n";
const char kList[] = "<listview name=\"l\" rect=\"0,0,240,400\"/>\n";
const char kLoadRows[] =
    "  local l = FindChildSprite(GetCurScene(), 'l')\n"
    "  for i = 1, 5 do SpriteListView_LoadListItem(l, 'ORBITA:\\\\framework\\\\row.xml', 6) end\n"
    "  report('rows ' .. SpriteListView_GetListItemCount(l))";

INSTANTIATE_TEST_SUITE_P(
    Mistakes, AuthorNotes,
    ::testing::Values(
        Case{"a second script element in the header",
             {{"page.lua", Script("", "report('more ' .. tostring(More ~= nil))")},
              {"more.lua", "More = true\n"}},
             Page("<script src=\"ORBITA:\\framework\\more.lua\"></script>\n", ""),
             {"launcher: ORBITA:\\framework\\vivozi.xml:4: <script "
              "src=\"ORBITA:\\framework\\more.lua\"> is passed over: only the header's first "
              "<script> element runs its files"},
             1,
             {"more false"}},
        Case{"an event that names no function",
             {{"page.lua", Script("function P_Up() report('up') end", "report('shown')")}},
             Page("", "<node name=\"n\" rect=\"0,0,240,400\"\n OnMouseUp=\"P_Nope\"/>\n"),
             {"launcher: ORBITA:\\framework\\vivozi.xml:6: <node> OnMouseUp=\"P_Nope\" names no "
              "function of the page's script: it is never called"},
             1,
             {"shown"}},
        Case{"a misspelt handler in a list item file",
             {{"page.lua", Script("function Row_Tap() end", kLoadRows)}, {"row.xml", kRow}},
             Page("", kList),
             {"launcher: ORBITA:\\framework\\row.xml:3: <button> OnSelect=\"Row_Tapp\" names no "
              "function of the page's script: it is never called"},
             1,
             {"rows 30"}},
        Case{"a list item file that does not exist",
             {{"page.lua",
               Script("",
                      "  local l = FindChildSprite(GetCurScene(), 'l')\n"
                      "  for i = 1, 100 do\n"
                      "    SpriteListView_LoadListItem(l, 'ORBITA:\\\\framework\\\\rwo.xml', 3)\n"
                      "  end\n"
                      "  report('rows ' .. SpriteListView_GetListItemCount(l))")}},
             Page("", kList),
             {"launcher: [string \"ORBITA:\\framework\\page.lua\"]:11: "
              "SpriteListView_LoadListItem: the item file ORBITA:\\framework\\rwo.xml does not "
              "exist: no item is made"},
             1,
             {"rows 0"}},
        Case{"a misspelt component class",
             {{"page.lua", Script("",
                                  "  local made = 0\n"
                                  "  for i = 1, 100 do\n"
                                  "    made = made + pluginCreate('Downlaod')\n"
                                  "  end\n"
                                  "  report('made ' .. made)")}},
             Page("", ""),
             {"launcher: [string \"ORBITA:\\framework\\page.lua\"]:11: pluginCreate: no component "
              "class is named \"Downlaod\": it answers 0"},
             1,
             {"made 0"}},
        Case{"a misspelt component method",
             {{"page.lua",
               Script("",
                      "  local dl = pluginCreate('Download')\n"
                      "  local answers = 0\n"
                      "  for i = 1, 100 do\n"
                      "    answers = answers + select('#', pluginInvoke(dl, 'Apend', 'x'))\n"
                      "  end\n"
                      "  report('answers ' .. answers .. ' ' .. pluginInvoke(dl, 'Count'))")}},
             Page("", ""),
             {"launcher: [string \"ORBITA:\\framework\\page.lua\"]:12: pluginInvoke: the Download "
              "component has no method \"Apend\": it answers nothing"},
             1,
             {"answers 0 0"}},
        Case{"a missing page asked for",
             {{"page.lua",
               Script("",
                      "  report('asked ' .. LoadScene('ORBITA:\\\\framework\\\\nxet.xml?a=1'))")}},
             Page("", ""),
             {"launcher: [string \"ORBITA:\\framework\\page.lua\"]:9: LoadScene: the page "
              "ORBITA:\\framework\\nxet.xml does not exist",
              // The engine's own error, as before.
              "launcher: ORBITA:\\framework\\nxet.xml: the page does not exist"},
             2,
             {"asked 0"}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A list item file whose script fails, and a fill function that fails, for
// every one of many items: one line each on the standard error, with how
// often it came; the items are made as before.
struct RowCase {
    const char* name;
    std::string rowScript;  // row.lua, run by every item ("" none)
    std::string fill;       // the page's Fill(list, item, index) body
    std::string told;       // the one line, in full after "launcher: "
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class RowFileErrors : public ::testing::TestWithParam<RowCase> {
protected:
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

TEST_P(RowFileErrors, AreToldOnceEachWithTheirCount) {
    const RowCase& c = GetParam();
    const std::string row =
        "<root>\n<header>\n" +
        (c.rowScript.empty() ? std::string()
                             : "<script src=\"ORBITA:\\framework\\row.lua\"></script>\n") +
        "</header>\n<body rect=\"0,0,240,40\">\n<label name=\"t\" rect=\"0,0,240,40\"/>\n"
        "</body>\n</root>\n";
    std::map<std::string, std::string> files = {
        {"vivozi.xml", Page("", kList)},
        {"row.xml", row},
        {"page.lua",
         Script("function Fill(list, item, index)\n" + c.fill + "\nend",
                "  local l = FindChildSprite(GetCurScene(), 'l')\n"
                "  SpriteListView_LoadListItem(l, 'ORBITA:\\\\framework\\\\row.xml', 180, 'Fill')\n"
                "  report('rows ' .. SpriteListView_GetListItemCount(l))")}};
    if (!c.rowScript.empty()) files["row.lua"] = c.rowScript;
    options_.bundle = testsupport::MakeBundle(dir_, files);
    options_.device = LauncherDevice::kSoftware;
    options_.network = 0;
    dir_.write("input.txt", "tick 30\n");
    options_.script = dir_.file("input.txt");
    HeadlessReport report;
    std::string error;
    testing::internal::CaptureStderr();
    const int status = Headless_Run(options_, &report, &error);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << error;
    std::vector<std::string> told;
    for (const std::string& line : Lines(err))
        if (line.rfind("launcher: ", 0) == 0) told.push_back(line.substr(10));
    EXPECT_EQ(told, std::vector<std::string>{c.told}) << err;
    const std::string path = "home/Documents/File/module/report.txt";
    EXPECT_EQ(Lines(dir_.exists(path) ? dir_.read(path) : std::string()),
              std::vector<std::string>{"rows 180"});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowFileErrors,
    ::testing::Values(
        RowCase{"a syntax error in the row script", "x = 1\n\nx = = 2\n", "",
                "[string \"ORBITA:\\framework\\row.lua\"]:3: unexpected symbol near '=' "
                "(180 times in one load of items)"},
        RowCase{"a runtime error in the row script", "local t = nil\nlocal n = t.field\n", "",
                "[string \"ORBITA:\\framework\\row.lua\"]:2: attempt to index local 't' (a nil "
                "value) (180 times in one load of items)"},
        RowCase{"an error in the fill function", "", "  local t = nil\n  return t.field",
                "handler Fill: [string \"ORBITA:\\framework\\page.lua\"]:9: attempt to index "
                "local 't' (a nil value) (180 times in one load of items)"}),
    [](const ::testing::TestParamInfo<RowCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
