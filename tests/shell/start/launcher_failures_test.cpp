// The launcher program run as a user runs it, on broken bundles and pages:
// every failure is said on the standard error with the file (and the line,
// where there is one), and a bundle that cannot be installed, or a run that
// never presented a page, ends with a non-zero status and stores nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/text/crc32.h"
#include "support/launcher_harness.h"
#include "support/script_budget.h"
#include "support/temp_root.h"

extern char** environ;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the launcher with the arguments (its environment without the
// variables named in drop, with the NAME=VALUE entries of add) and waits for
// it to end.
Outcome RunLauncher(const testsupport::TempRoot& dir, const std::vector<std::string>& args,
                    const std::vector<std::string>& drop = {},
                    const std::vector<std::string>& add = {}) {
    std::vector<std::string> words = {ENGINE_LAUNCHER};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool dropped = false;
        for (const std::string& name : drop)
            dropped |= entry.compare(0, name.size() + 1, name + "=") == 0;
        for (const std::string& name : add)
            dropped |=
                entry.compare(0, name.find('=') + 1, name.substr(0, name.find('=') + 1)) == 0;
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);

    const std::string outPath = dir.file("launcher.out"), errPath = dir.file("launcher.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    Outcome outcome;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return outcome;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = dir.read("launcher.out");
    outcome.err = dir.read("launcher.err");
    return outcome;
}

void Put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One entry of a hand-made archive: its central name, the name its local
// header carries (the central one when empty), and whether it is deflated.
struct RawEntry {
    std::string name;
    std::string data;
    bool deflated = true;
    std::string localName = "";
};

// A zip archive made entry by entry, as other zip programs (or a damaged
// copy) make them.
std::string RawZip(const std::vector<RawEntry>& entries) {
    std::string archive, directory;
    for (const RawEntry& entry : entries) {
        std::string packed = entry.data;
        if (entry.deflated) {
            packed.assign(compressBound(entry.data.size()) + 64, '\0');
            z_stream z{};
            deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data.data()));
            z.avail_in = static_cast<uInt>(entry.data.size());
            z.next_out = reinterpret_cast<Bytef*>(&packed[0]);
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, Z_FINISH);
            packed.resize(z.total_out);
            deflateEnd(&z);
        }
        const uint32_t crc =
            Crc32_Update(0, entry.data.data(), static_cast<int64_t>(entry.data.size()));
        auto common = [&](std::string* out, const std::string& name) {
            Put16(out, 20);  // version needed
            Put16(out, 0);   // flags
            Put16(out, entry.deflated ? 8 : 0);
            Put16(out, 0);
            Put16(out, 0x21);
            Put32(out, crc);
            Put32(out, static_cast<uint32_t>(packed.size()));
            Put32(out, static_cast<uint32_t>(entry.data.size()));
            Put16(out, static_cast<uint32_t>(name.size()));
            Put16(out, 0);
        };
        const std::string local = entry.localName.empty() ? entry.name : entry.localName;
        const uint32_t offset = static_cast<uint32_t>(archive.size());
        Put32(&archive, 0x04034B50);
        common(&archive, local);
        archive += local + packed;
        Put32(&directory, 0x02014B50);
        Put16(&directory, 20);  // made by
        common(&directory, entry.name);
        Put16(&directory, 0);  // comment
        Put16(&directory, 0);  // disk
        Put16(&directory, 0);  // internal attributes
        Put32(&directory, 0);  // external attributes
        Put32(&directory, offset);
        directory += entry.name;
    }
    const uint32_t start = static_cast<uint32_t>(archive.size());
    archive += directory;
    Put32(&archive, 0x06054B50);
    Put16(&archive, 0);
    Put16(&archive, 0);
    Put16(&archive, static_cast<uint32_t>(entries.size()));
    Put16(&archive, static_cast<uint32_t>(entries.size()));
    Put32(&archive, static_cast<uint32_t>(directory.size()));
    Put32(&archive, start);
    Put16(&archive, 0);
    return archive;
}

// A zip archive as an ordinary zip program makes it: every entry deflated.
std::string DeflatedZip(const std::map<std::string, std::string>& files) {
    std::vector<RawEntry> entries;
    for (const auto& file : files) entries.push_back({file.first, file.second});
    return RawZip(entries);
}

std::string Page(const std::string& header, const std::string& body = "") {
    return "<root>\n<header>" + header + "</header>\n<body name=\"page\" rect=\"0,0,48,64\">" +
           body + "</body>\n</root>\n";
}

const char kScriptTag[] = "<script src=\"ORBITA:\\framework\\page.lua\"></script>";

// The bundle a case runs: the framework package's files, or bytes of its own.
struct Case {
    const char* name;
    std::map<std::string, std::string> framework;
    std::string bundleBytes;        // when set, the bundle is these bytes
    std::vector<std::string> said;  // texts the standard error holds
    int status;
    std::vector<std::string> extra = {};  // more launcher options
};

class LauncherFailures : public ::testing::Test {
protected:
    std::string Bundle(const Case& c) {
        if (c.bundleBytes.empty()) return testsupport::MakeBundle(dir_, c.framework);
        dir_.write("broken.zip", c.bundleBytes);
        return dir_.file("broken.zip");
    }
    // A run not about time is not cut by the machine's clock (a case about
    // the budget gives its own after these).
    std::vector<std::string> Options(const std::string& bundle, const std::string& home) {
        return {"--headless", "--device", "soft",   "--size",        "48x64",
                "--network",  "wlan",     "--home", dir_.file(home), "--bundle",
                bundle,       "--frames", "8",      "--script-time-ms",
                std::to_string(testsupport::kUnreachableBudgetMs)};
    }
    bool VersionStored(const std::string& home) {
        return dir_.exists(home + "/UserDefaults.json") &&
               dir_.read(home + "/UserDefaults.json").find("AppVersion") != std::string::npos;
    }

    testsupport::TempRoot dir_;
};

}  // namespace

TEST_F(LauncherFailures, EveryBrokenBundleOrPageIsSaidWithItsFileAndLine) {
    testsupport::MakeBundle(dir_, {{"vivozi.xml", Page("")}});
    std::string truncated = dir_.read("zerith.zip");
    truncated.resize(truncated.size() * 2 / 3);
    const std::vector<Case> cases = {
        {"markup that does not parse",
         {{"vivozi.xml",
           "<root>\n<header></header>\n<body name=\"page\">\n<label>\n</body>\n</root>\n"}},
         "",
         {"vivozi.xml:5: the page's markup does not parse", "no page was presented"},
         1},
        {"a script that does not parse",
         {{"vivozi.xml", Page(kScriptTag)}, {"page.lua", "x = 1\n\nfunction broken(\n"}},
         "",
         {"page.lua\"]:4: ", "no page was presented"},
         1},
        {"a script that fails at its top",
         {{"vivozi.xml", Page(kScriptTag)}, {"page.lua", "x = 1\nerror('top failed')\n"}},
         "",
         {"page.lua\"]:2: top failed", "no page was presented"},
         1},
        {"a handler that fails",
         {{"vivozi.xml", Page(kScriptTag)},
          {"page.lua",
           "function Tick()\n  local t = nil\n  return t.field\nend\nSetTimer(1, 20, 'Tick')\n"}},
         "",
         {"handler Tick: [string \"ORBITA:\\framework\\page.lua\"]:3: attempt to index local 't'"},
         0},
        {"a handler cut by the time budget",
         {{"vivozi.xml", Page(kScriptTag)},
          {"page.lua", "function Spin()\n  while true do end\nend\nSetTimer(1, 20, 'Spin')\n"}},
         "",
         {"handler Spin: [string \"ORBITA:\\framework\\page.lua\"]:2: script call ran out of time "
          "(1000 ms)"},
         0,
         // The budget is the clock's: on a busy machine the page's own chunk
         // must still fit in it.
         {"--real-time", "--script-time-ms", "1000"}},
        {"a missing script file",
         {{"vivozi.xml", Page(kScriptTag)}},
         "",
         {"page.lua: the script file is missing, unreadable or empty", "no page was presented"},
         1},
        {"a package without its start page",
         {},
         DeflatedZip({{"framework.dat", DeflatedZip({{"other.xml", Page("")}})}}),
         {"framework.dat: the start page vivozi.xml is missing"},
         1},
        {"a framework package made by an ordinary zip",
         {},
         DeflatedZip({{"framework.dat", DeflatedZip({{"vivozi.xml", Page("")}})}}),
         {"framework.dat: entry vivozi.xml is compressed"},
         1},
        {"an entry that climbs out of the root",
         {},
         RawZip({{"framework.dat", RawZip({{"vivozi.xml", Page(""), false}}), false},
                 {"../x", "outside", false}}),
         {"broken.zip: entry ../x cannot be unpacked"},
         1},
        {"a start page whose local name differs from its central one",
         {},
         RawZip({{"framework.dat", RawZip({{"vivozi.xml", Page(""), false, "vivozi.xmL"}}),
                  false}}),
         {"framework.dat: the start page vivozi.xml cannot be read in place"},
         1},
        {"random bytes", {}, std::string(4096, '\x5a'), {"broken.zip: not a zip archive"}, 1},
        {"a cut archive", {}, truncated, {"broken.zip: not a zip archive, or cut short"}, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = "home" + std::to_string(n++);
        std::vector<std::string> args = Options(Bundle(c), home);
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Outcome run = RunLauncher(dir_, args);
        EXPECT_EQ(run.status, c.status) << run.err;
        for (const std::string& text : c.said)
            EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
        // An archive that cannot be installed leaves no version behind.
        if (!c.bundleBytes.empty()) EXPECT_FALSE(VersionStored(home));
    }
    // A good bundle runs clean: status 0, nothing on the standard error.
    Outcome run = RunLauncher(
        dir_, Options(testsupport::MakeBundle(dir_, {{"vivozi.xml", Page("")}}), "home-good"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

TEST_F(LauncherFailures, ABundleThatCannotBeReadIsAnErrorAndStoresNothing) {
    const std::string good = testsupport::MakeBundle(dir_, {{"vivozi.xml", Page("")}});
    Outcome missing = RunLauncher(dir_, Options(dir_.file("mistyped.zip"), "home"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read the bundle " + dir_.file("mistyped.zip")),
              std::string::npos)
        << missing.err;
    EXPECT_FALSE(VersionStored("home"));
    // The right bundle afterwards installs and presents.
    Outcome right = RunLauncher(dir_, Options(good, "home"));
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_NE(right.out.find("installing the bundle " + good), std::string::npos) << right.out;
    EXPECT_TRUE(VersionStored("home"));

    // Over the size limit: said as such, not as missing (a sparse file).
    const std::string big = dir_.file("big.zip");
    int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t{257} << 20)), 0);
    close(fd);
    Outcome huge = RunLauncher(dir_, Options(big, "home-big"));
    EXPECT_EQ(huge.status, 1);
    EXPECT_NE(huge.err.find("over the limit of 256 MB"), std::string::npos) << huge.err;
    EXPECT_FALSE(VersionStored("home-big"));
}

TEST_F(LauncherFailures, ABundleWithoutAVersionIsInstalledByItsContent) {
    // An application installed under a release version; then a bundle under
    // development, with no version file, replaces it, and again when it changes.
    const std::string release = testsupport::MakeBundle(dir_, {{"vivozi.xml", Page("")}});
    std::vector<std::string> args = Options(release, "home");
    args.insert(args.end(), {"--bundle-version", "9.9"});
    ASSERT_EQ(RunLauncher(dir_, args).status, 0);

    testsupport::TempRoot other;
    const std::string first = testsupport::MakeBundle(
        other, {{"vivozi.xml", Page(kScriptTag)}, {"page.lua", "error('first build')\n"}});
    Outcome one = RunLauncher(dir_, Options(first, "home"));
    EXPECT_NE(one.out.find("installing the bundle " + first + " as version content-"),
              std::string::npos)
        << one.out;
    EXPECT_NE(one.err.find("page.lua\"]:1: first build"), std::string::npos) << one.err;

    const std::string second = testsupport::MakeBundle(
        other, {{"vivozi.xml", Page(kScriptTag)}, {"page.lua", "error('second build')\n"}});
    Outcome two = RunLauncher(dir_, Options(second, "home"));
    EXPECT_NE(two.err.find("page.lua\"]:1: second build"), std::string::npos) << two.err;

    // The same archive again is installed already, and says so.
    Outcome same = RunLauncher(dir_, Options(second, "home"));
    EXPECT_NE(same.out.find("is installed (bundle " + second + ")"), std::string::npos) << same.out;

    // A version of digits after one made from content installs, though "1.0"
    // sorts before "content-" as text: the two do not compare by order.
    args = Options(release, "home");
    args.insert(args.end(), {"--bundle-version", "1.0"});
    Outcome digits = RunLauncher(dir_, args);
    EXPECT_NE(digits.out.find("installing the bundle " + release + " as version 1.0"),
              std::string::npos)
        << digits.out;
    EXPECT_EQ(digits.err, "");  // the release's page, not the build that fails

    // A version given that does not sort after the installed one keeps it, and says so.
    args = Options(release, "home");
    args.insert(args.end(), {"--bundle-version", "0.1"});
    Outcome kept = RunLauncher(dir_, args);
    EXPECT_NE(kept.out.find("(version 0.1, given with --bundle-version) is not newer and is not "
                            "installed"),
              std::string::npos)
        << kept.out;
}

// A framework package may hold compressed entries: the mount does not serve
// them, but a page can extract them. Such a bundle installs, the launcher
// names each entry the mount leaves out, and the page runs.
TEST_F(LauncherFailures, APackageWithACompressedEntryInstallsAndNamesIt) {
    const std::string script =
        "local n = zipExtractFile('ORBITA:\\\\framework.dat', 'data.txt', 'MODULE:\\\\data.txt')\n"
        "local f = io.open('MODULE:\\\\data.txt')\n"
        "local text = f and f:read('*a')\n"
        "if f then f:close() end\n"
        "if n ~= 1 or text ~= 'the payload' then error('not extracted: ' .. tostring(n)) end\n"
        "print('extracted ' .. text)\n";
    const std::string framework = RawZip({{"vivozi.xml", Page(kScriptTag), false},
                                          {"page.lua", script, false},
                                          {"data.txt", "the payload"}});
    dir_.write("mixed.zip", RawZip({{"framework.dat", framework, false}}));
    Outcome run = RunLauncher(dir_, Options(dir_.file("mixed.zip"), "home"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("mixed.zip: framework.dat: entry data.txt is compressed"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("vivozi.xml"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("extracted the payload"), std::string::npos) << run.out;
    EXPECT_TRUE(VersionStored("home"));
}

TEST_F(LauncherFailures, AWindowWithoutADisplayNamesHeadless) {
    const std::string good = testsupport::MakeBundle(dir_, {{"vivozi.xml", Page("")}});
    Outcome run = RunLauncher(
        dir_, {"--window", "--home", dir_.file("home"), "--bundle", good, "--frames", "5"},
        {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
}

TEST_F(LauncherFailures, AMissingLibraryFailsOnlyTheFeatureThatNeedsIt) {
    // A library the loader finds but cannot load stands for one that is not
    // installed: the feature says so, and the process does not abort.
    dir_.write("libs/librsvg-2.so.2", "not a library");
    dir_.write("libs/libSDL2-2.0.so.0", "not a library");
    dir_.write("libs/libEGL.so.1", "not a library");
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
        "<rect width=\"16\" height=\"16\" fill=\"red\"/></svg>";
    struct LibraryCase {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> said;
    };
    const std::string bundle = testsupport::MakeBundle(
        dir_, {{"vivozi.xml", Page("",
                                   "<image name=\"pic\" rect=\"0,0,16,16\" "
                                   "src=\"ORBITA:\\framework\\pic.svg\"/>")},
               {"pic.svg", svg}});
    const std::vector<LibraryCase> cases = {
        // The SVG renderer runs in the SVG worker, which cannot start: the
        // picture fails, and the host hears what the loader said.
        {"an SVG picture without librsvg",
         Options(bundle, "home-svg"),
         0,
         {"the SVG renderer did not start", "librsvg-2.so.2"}},
        {"a window without SDL",
         {"--window", "--home", dir_.file("home-window"), "--bundle", bundle, "--frames", "5"},
         1,
         {"cannot load libSDL2-2.0.so.0", "the window library cannot be loaded; use --headless"}},
        {"drawing with GL without libEGL",
         {"--headless", "--device", "gl", "--home", dir_.file("home-gl"), "--bundle", bundle,
          "--frames", "5"},
         1,
         {"cannot load libEGL.so.1", "the GL libraries cannot be loaded; use --device soft"}},
    };
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome run = RunLauncher(dir_, c.args, {}, {"LD_LIBRARY_PATH=" + dir_.file("libs")});
        EXPECT_EQ(run.status, c.status) << run.err;
        for (const std::string& text : c.said)
            EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    }
}

// Mistakes the engine passes over as it always did (the page loads, or fails,
// as before) are told to the host: one line on the standard error naming the
// file and line, however often the page repeats the mistake.
TEST_F(LauncherFailures, EveryMistakePassedOverIsToldOnceWithItsFileAndLine) {
    // The page's script runs "Go" once, from a timer, when the page is shown.
    auto script = [](const std::string& body) {
        return "done = false\nfunction Go()\n  if done then return end\n  done = true\n" + body +
               "end\nSetTimer(1, 20, 'Go')\n";
    };
    // Part markup loaded 100 times by the page.
    const std::string loadPart100 =
        "  local built = 0\n"
        "  for i = 1, 100 do\n"
        "    built = built + LoadSprite(CreateSprite('node', GetCurScene()), "
        "'ORBITA:\\\\framework\\\\part.xml')\n"
        "  end\n"
        "  print('built ' .. built)\n";
    auto part = [](const std::string& element) {
        return "<root>\n<body>\n" + element + "\n</body>\n</root>\n";
    };
    struct Mistake {
        const char* name;
        std::map<std::string, std::string> framework;
        std::string said;      // the one line told, in part
        int status;
        int lines;             // the launcher's lines on the standard error
        std::string printed;   // what the page printed, as before
    };
    const std::string sheetLink =
        "<link rel=\"stylesheet\" href=\"ORBITA:\\framework\\css\\x.css\"/>";
    const std::vector<Mistake> cases = {
        {"a mistyped style sheet link",
         {{"vivozi.xml", Page(sheetLink)}},
         "vivozi.xml:2: the style sheet ORBITA:\\framework\\css\\x.css is missing or empty",
         1,
         2,
         ""},
        {"an empty style sheet",
         {{"vivozi.xml", Page(sheetLink)}, {"css/x.css", ""}},
         "vivozi.xml:2: the style sheet ORBITA:\\framework\\css\\x.css is missing or empty",
         1,
         2,
         ""},
        {"a style sheet longer than 4 MB",
         {{"vivozi.xml", Page(sheetLink)}, {"css/x.css", std::string((4 << 20) + 1, ' ')}},
         "vivozi.xml:2: the style sheet ORBITA:\\framework\\css\\x.css is longer than 4 MB",
         1,
         2,
         ""},
        {"an unknown element tag",
         {{"vivozi.xml", Page(kScriptTag)},
          {"page.lua", script(loadPart100)},
          {"part.xml", part("<lable name=\"x\"/>")}},
         "part.xml:3: <lable> is not an element tag: a plain element is made",
         0,
         1,
         "built 100"},
        {"an unknown attribute",
         {{"vivozi.xml", Page(kScriptTag)},
          {"page.lua", script(loadPart100)},
          {"part.xml", part("<node name=\"x\"\n rectt=\"0,0,4,4\"/>")}},
         "part.xml:3: <node> has no attribute rectt: it is passed over",
         0,
         1,
         "built 100"},
        {"an unknown event",
         {{"vivozi.xml", Page(kScriptTag)},
          {"page.lua", script(loadPart100)},
          {"part.xml", part("<button name=\"b\" OnClik=\"Go\"/>")}},
         "part.xml:3: <button> has no event OnClik: it is passed over",
         0,
         1,
         "built 100"},
        {"a missing picture",
         {{"vivozi.xml", Page(kScriptTag)},
          {"page.lua", script(loadPart100)},
          {"part.xml",
           part("<image name=\"pic\" rect=\"0,0,16,16\" src=\"ORBITA:\\framework\\nopic.png\"/>")}},
         "ORBITA:\\framework\\nopic.png: the picture of <image name=\"pic\"> is missing",
         0,
         1,
         "built 100"},
        {"a list item file that is not a page",
         {{"vivozi.xml", Page(kScriptTag, "<list name=\"l\" rect=\"0,0,48,64\"/>")},
          {"page.lua",
           script("  local l = FindChildSprite(GetCurScene(), 'l')\n"
                  "  for i = 1, 100 do\n"
                  "    SpriteList_LoadListItem(l, 'ORBITA:\\\\framework\\\\item.xml', 1)\n"
                  "  end\n"
                  "  local it = SpriteList_GetListItem(l, 99)\n"
                  "  local x, y, w, h = GetSpriteRect(it)\n"
                  "  print('items ' .. SpriteList_GetListItemCount(l) .. ' ' .. w .. 'x' .. h)\n")},
          {"item.xml", "<item>\n<node/>\n</item>\n"}},
         "ORBITA:\\framework\\item.xml: the item file is not a page (no <root> with a <body>): "
         "its items are empty",
         0,
         1,
         "items 100 0x0"},
        {"a JSON text that does not parse",
         {{"vivozi.xml", Page(kScriptTag)},
          {"page.lua",
           script("  local n = 0\n"
                  "  for i = 1, 100 do\n"
                  "    if jsonLoadString('{\"a\": }') == nil then n = n + 1 end\n"
                  "  end\n"
                  "  print('nil ' .. n)\n")}},
         "page.lua\"]:7: jsonLoadString: the text given does not parse as JSON (line 1, column 7)",
         0,
         1,
         "nil 100"},
        {"a JSON file that does not parse",
         {{"vivozi.xml", Page(kScriptTag)},
          {"page.lua",
           script("  local n = 0\n"
                  "  for i = 1, 100 do\n"
                  "    if jsonLoadFile('ORBITA:\\\\framework\\\\data.json') == nil then n = n + 1 end\n"
                  "  end\n"
                  "  print('nil ' .. n)\n")},
          {"data.json", "{\n  \"a\": 1,\n  \"b\":\n}\n"}},
         "ORBITA:\\framework\\data.json:4: jsonLoadFile: the file does not parse as JSON (column 1)",
         0,
         1,
         "nil 100"},
    };
    int n = 0;
    for (const Mistake& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = "told" + std::to_string(n++);
        Outcome run = RunLauncher(dir_, Options(testsupport::MakeBundle(dir_, c.framework), home));
        EXPECT_EQ(run.status, c.status) << run.err;
        int told = 0, lines = 0;
        for (size_t at = 0; (at = run.err.find(c.said, at)) != std::string::npos; at += c.said.size())
            ++told;
        // The launcher's own lines (a sanitizer's report of a library is not one).
        for (size_t at = 0; (at = run.err.find("launcher: ", at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(told, 1) << c.said << "\n" << run.err;
        EXPECT_EQ(lines, c.lines) << run.err;
        EXPECT_NE(run.err.find("launcher: "), std::string::npos) << run.err;
        if (!c.printed.empty())
            EXPECT_NE(run.out.find(c.printed), std::string::npos) << c.printed << "\n" << run.out;
        // The log (on the standard output too) holds the note as a warning
        // line; the style sheet that fails its page as an error line.
        const size_t at = run.out.find(c.said);
        if (at == std::string::npos) {
            ADD_FAILURE() << "not in the log: " << c.said << "\n" << run.out;
            continue;
        }
        const size_t start = run.out.rfind('\n', at) == std::string::npos
                                 ? 0
                                 : run.out.rfind('\n', at) + 1;
        EXPECT_NE(run.out.substr(start, at - start).find(c.status ? "[E] " : "[W] "),
                  std::string::npos)
            << run.out;
    }
}

// Versions read from the version file beside a bundle, start after start in
// one home: blanks around a version are no part of it, a file without one
// is refused by its name (and keeps the application installed before), and
// a note names --bundle-version only when it was given.
TEST_F(LauncherFailures, VersionFilesAreReadWithoutTheirBlanksAndAnEmptyOneIsRefused) {
    // One start: the bundle (0 the first, 1 a second with other pages), its
    // version file (none when null) or option, and what it ends with.
    struct Start {
        int bundle;
        const char* file;
        const char* option;
        int status;
        std::vector<std::string> said;     // in the standard output or error
        std::vector<std::string> unsaid;
        const char* page;  // the page that ran, when one ran
    };
    struct Row {
        const char* name;
        std::vector<Start> starts;
    };
    testsupport::TempRoot one, two;
    const std::string bundles[] = {
        testsupport::MakeBundle(one, {{"vivozi.xml", Page(kScriptTag)},
                                      {"page.lua", "print('first pages')\n"}}),
        testsupport::MakeBundle(two, {{"vivozi.xml", Page(kScriptTag)},
                                      {"page.lua", "print('second pages')\n"}})};
    const std::string files[] = {one.file("zerith.version"), two.file("zerith.version")};
    const std::vector<Row> rows = {
        {"an empty version file, then the next bundle's same mistake",
         {{0, "1.0\n", nullptr, 0, {"as version 1.0 (installed before: none)"}, {}, "first"},
          {1, "", nullptr, 1, {"the version file " + files[1] + " holds no version"},
           {"--bundle-version"}, nullptr},
          {1, "\r\n", nullptr, 1, {"the version file " + files[1] + " holds no version"}, {},
           nullptr},
          // Nothing was stored for it: the application before still runs.
          {0, "1.0", nullptr, 0, {"version 1.0 is installed"}, {}, "first"}}},
        {"blanks after a version, then the version written right",
         {{0, "1.0  \n", nullptr, 0, {"as version 1.0 (installed before: none)"}, {}, "first"},
          {1, "1.0\n", nullptr, 0, {"version 1.0 is installed"}, {"--bundle-version"}, "first"},
          {1, " 1.1\t\n", nullptr, 0, {"as version 1.1 (installed before: 1.0)"}, {}, "second"}}},
        {"an older version from the file names the file, one given names the option",
         {{0, "2.0\n", nullptr, 0, {}, {}, "first"},
          {1, "1.0\n", nullptr, 0,
           {"(version 1.0, from " + files[1] + ") is not newer and is not installed"},
           {"--bundle-version"}, "first"},
          {1, nullptr, "1.0", 0,
           {"(version 1.0, given with --bundle-version) is not newer and is not installed"}, {},
           "first"}}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string home = "versions" + std::to_string(n++);
        int step = 0;
        for (const Start& start : row.starts) {
            SCOPED_TRACE("start " + std::to_string(++step));
            const std::string file = files[start.bundle];
            std::remove(file.c_str());
            if (start.file) (start.bundle ? two : one).write("zerith.version", start.file);
            std::vector<std::string> args = Options(bundles[start.bundle], home);
            if (start.option) args.insert(args.end(), {"--bundle-version", start.option});
            Outcome run = RunLauncher(dir_, args);
            EXPECT_EQ(run.status, start.status) << run.err;
            const std::string all = run.out + run.err;
            for (const std::string& text : start.said)
                EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
            for (const std::string& text : start.unsaid)
                EXPECT_EQ(all.find(text), std::string::npos) << text << "\n" << all;
            if (start.page)
                EXPECT_NE(run.out.find(std::string(start.page) + " pages"), std::string::npos)
                    << run.out;
        }
    }
}

// Archives the first start could not unpack, made here entry by entry: each
// is refused before anything is stored, with the entry named, and the
// application installed before stays and runs.
TEST_F(LauncherFailures, ABundleTheEngineCannotUnpackLeavesTheInstalledApplication) {
    const std::string good = testsupport::MakeBundle(
        dir_, {{"vivozi.xml", Page(kScriptTag)}, {"page.lua", "print('installed pages')\n"}});
    const std::string crafted =
        RawZip({{"vivozi.xml", Page(kScriptTag), false},
                {"page.lua", "print('crafted pages')\n", false}});
    struct Row {
        const char* name;
        std::vector<RawEntry> entries;  // before the framework package
        std::string said;
    };
    const std::vector<Row> rows = {
        {"a folder in the directory, a file in its local header",
         {{"data/", "the notes", true, "data/notes.txt"}},
         "crafted.zip: entry data/ cannot be unpacked"},
        {"a file, then a file below it",
         {{"a", "file", false}, {"a/b", "below", false}},
         "crafted.zip: entry a/b cannot be unpacked"},
        {"a name too long for the engine's paths",
         {{std::string(250, 'n'), "long", false}},
         "crafted.zip: entry " + std::string(250, 'n') + " cannot be unpacked"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string home = "unpack" + std::to_string(n++);
        std::vector<std::string> args = Options(good, home);
        args.insert(args.end(), {"--bundle-version", "1.0"});
        Outcome installed = RunLauncher(dir_, args);
        ASSERT_EQ(installed.status, 0) << installed.err;
        const std::string framework = dir_.read(home + "/Documents/File/framework.dat");

        std::vector<RawEntry> entries = row.entries;
        entries.push_back({"framework.dat", crafted, false});
        dir_.write("crafted.zip", RawZip(entries));
        args = Options(dir_.file("crafted.zip"), home);
        args.insert(args.end(), {"--bundle-version", "1.1"});
        Outcome refused = RunLauncher(dir_, args);
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_NE(refused.err.find(dir_.file(row.said)), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out.find("installing the bundle"), std::string::npos) << refused.out;
        EXPECT_TRUE(dir_.read(home + "/Documents/File/framework.dat") == framework);

        args = Options(good, home);
        args.insert(args.end(), {"--bundle-version", "1.0"});
        Outcome again = RunLauncher(dir_, args);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find("version 1.0 is installed"), std::string::npos) << again.out;
        EXPECT_NE(again.out.find("installed pages"), std::string::npos) << again.out;
    }
}
