// docs/reference.md names everything a page author can reach: every global
// the thirty binding modules put into a script state (functions, integer
// constants, texts) and every element tag of the class table. The names are
// read from the registration itself, so a function, constant or element
// class added without its entry in the reference fails here, by name.
//
// The reference's forms: a function's entry is a list item that starts with
// its signature ("- `Name(" at the start of a line), a constant or text
// global appears as a code span ("`NAME`"), and an element tag has a heading
// of its own ("### `tag`"). Where an entry shows an answer of the engine
// ("`CALL` answers `VALUE`"), the engine is asked and must answer that.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/script/script.h"
#include "script_api/library_fixture.h"
#include "script_api/page_fixture.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/services/sprites_init.h"
#include "support/engine_env.h"

namespace {

using librarytest::LibraryTest;

std::string ReadReference() {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/docs/reference.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.insert(line);
    return lines;
}

bool HasLineStarting(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0 ||
           text.find("\n" + start) != std::string::npos;
}

struct Globals {
    std::vector<std::string> functions;
    std::vector<std::string> constants;  // numbers and texts
};

// The globals one module's open step adds to an empty state.
Globals OpenAlone(const ScriptModule* module) {
    Globals globals;
    lua_State* L = luaL_newstate();
    if (module->open) module->open(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string name = lua_tostring(L, -2);
            if (lua_type(L, -1) == LUA_TFUNCTION) globals.functions.push_back(name);
            // lua_type, not lua_isstring: a number key must stay a number.
            if (lua_type(L, -1) == LUA_TNUMBER || lua_type(L, -1) == LUA_TSTRING)
                globals.constants.push_back(name);
        }
        lua_pop(L, 1);
    }
    lua_close(L);
    return globals;
}

TEST_F(LibraryTest, ReferenceNamesEveryFunctionAndConstant) {
    const std::string reference = ReadReference();
    ASSERT_FALSE(reference.empty()) << "docs/reference.md is missing or empty";
    const ScriptModule* const* modules = ScriptLibrary_Modules();
    int functions = 0;
    int constants = 0;
    for (int i = 0; i < kScriptLibraryModules; ++i) {
        const Globals globals = OpenAlone(modules[i]);
        for (const std::string& name : globals.functions) {
            ++functions;
            EXPECT_TRUE(HasLineStarting(reference, "- `" + name + "("))
                << "function " << name << " (" << modules[i]->name << " module) has no entry \"- `"
                << name << "(\"";
        }
        for (const std::string& name : globals.constants) {
            ++constants;
            EXPECT_NE(reference.find("`" + name + "`"), std::string::npos)
                << "constant " << name << " (" << modules[i]->name << " module) is not named";
        }
    }
    // The walk itself saw the library (an empty walk would pass anything).
    EXPECT_GT(functions, 500);
    EXPECT_GT(constants, 100);
}

// The entry of a function: its line ("- `Name(" at the start of a line) and
// the indented lines that continue it, joined by blanks; "" when there is
// none.
std::string EntryOf(const std::string& reference, const std::string& function) {
    const std::string start = "- `" + function + "(";
    size_t at = reference.compare(0, start.size(), start) == 0 ? 0 : reference.find("\n" + start);
    if (at == std::string::npos) return "";
    if (at > 0) ++at;
    size_t end = reference.find('\n', at);
    std::string entry = reference.substr(at, end == std::string::npos ? end : end - at);
    while (end != std::string::npos && reference.compare(end + 1, 2, "  ") == 0) {
        const size_t next = reference.find('\n', end + 1);
        entry += " " + reference.substr(end + 3, next == std::string::npos ? next : next - end - 3);
        end = next;
    }
    return entry;
}

// The value an entry shows for a call: the text of "`CALL` answers `VALUE`";
// false when the entry does not show the call.
bool ShownValue(const std::string& entry, const std::string& call, std::string* value) {
    const std::string shown = "`" + call + "` answers `";
    const size_t at = entry.find(shown);
    if (at == std::string::npos) return false;
    const size_t from = at + shown.size();
    const size_t to = entry.find('`', from);
    if (to == std::string::npos) return false;
    *value = entry.substr(from, to - from);
    return true;
}

// Answers the reference shows in an entry ("`CALL` answers `VALUE`") are the
// engine's: each row names an entry and a call that entry must show; the
// call runs in a page's script state, and its answers, written as the
// reference writes values (texts quoted, several joined by ", "), must be the
// value shown. An entry that says another answer than the engine gives
// fails here, as does one that no longer shows its call.
struct ShownAnswer {
    const char* function;
    const char* call;
};

const ShownAnswer kShownAnswers[] = {
    // A missing key answers the empty text, never nil.
    {"registerGetString", "registerGetString(registerCreate(\"reference\"), \"missing\")"},
    // One value, not the bytes and their length.
    {"Base64Decode", "Base64Decode(\"aGk=\")"},
    {"Base64DecodeEX", "Base64DecodeEX(\"aGk=\")"},
    // A character of four UTF-8 bytes counts as four units.
    {"GetStringLen", "GetStringLen(\"a\xF0\x9F\x98\x80\")"},
    {"LayoutSnapshot", "LayoutSnapshot(CreateSprite(\"listview\"))"},
    {"SpriteListView_MoveList", "SpriteListView_MoveList(CreateSprite(\"list\"), 0, 40)"},
    // A comma before the closing bracket is read, as stored files rely on.
    {"jsonLoadString", "jsonLoadString(\"[1, 2,]\")"},
    // Pages release only the mounts pages made; the call answers nothing.
    {"ReleaseMirrorImage", "select(\"#\", ReleaseMirrorImage(\"ORBITA:\\\\framework.dat\"))"},
    // Precompiled chunks come only from the framework package.
    {"loadstring", "loadstring(string.dump(function() end), \"=dumped\")"},
    // An image's source size is two numbers.
    {"GetSpriteProperty", "GetSpriteProperty(CreateSprite(\"image\"), \"src_size\")"},
    // A set text is taken whole; an edit box holds 256 units of what is
    // typed or inserted unless max-size says otherwise.
    {"SetSpriteEditText", "(function() local e = CreateSprite(\"edit\") SetSpriteEditText(e, string.rep(\"line\\n\", 60)) return GetStringLen(GetSpriteProperty(e, \"text\")) end)()"},
    {"SpriteEditBox_InsertText", "(function() local e = CreateSprite(\"edit\") SpriteEditBox_InsertText(e, string.rep(\"x\", 300)) return GetStringLen(GetSpriteProperty(e, \"text\")) end)()"},
    {"SpriteEditBox_InsertText", "(function() local e = CreateSprite(\"edit\") SetSpriteProperty(e, \"max-size\", \"10\") SpriteEditBox_InsertText(e, string.rep(\"x\", 300)) return GetStringLen(GetSpriteProperty(e, \"text\")) end)()"},
    // Lua's own libraries where they answer otherwise than Lua 5.1: the
    // traceback after every caught message, files only on the virtual
    // drives, no environment, shell, standard input or temporary files.
    {"pcall", "string.match(select(2, pcall(error, \"boom\", 0)), \"^(.-)\\r\\nstack traceback:\")"},
    {"pcall", "string.match(select(2, pcall(function() local t; return t.x end)), \"%d: (.-)\\r\\nstack traceback:\")"},
    {"pcall", "pcall(string.rep, \"x\", 2^31 - 1)"},
    // Past the application's bound of pending timers a timer raises.
    {"SetTimer", "(function() local ok = true for i = 1, 8193 do ok = pcall(SetTimer, i, 100000, \"print\") end for i = 1, 8193 do CancelTimer(i) end return ok end)()"},
    {"xpcall", "xpcall(function() error(\"boom\", 0) end, function(m) return string.match(m, \"^(.-)\\r\\n\") end)"},
    {"coroutine.resume", "(function() local ok, m = coroutine.resume(coroutine.create(function() error(\"boom\", 0) end)) return ok, string.match(m, \"^(.-)\\r\\n\") end)()"},
    {"newproxy", "newproxy"},
    {"debug.traceback", "debug.getinfo"},
    {"loadfile", "loadfile(\"MODULE:\\\\none.lua\")"},
    {"loadfile", "loadfile()"},
    {"dofile", "string.match(select(2, pcall(dofile, \"MODULE:\\\\none.lua\")), \"^(.-) \\r\\n\")"},
    {"require", "string.sub(package.config, 1, 1)"},
    {"require", "package.path"},
    {"require", "package.cpath"},
    {"require", "string.match(select(2, pcall(require, \"none\")), \"^(.-)\\n\")"},
    {"package.loadlib", "package.loadlib(\"ORBITA:\\\\a.so\", \"luaopen_a\")"},
    {"string.dump", "type(string.dump(function() end))"},
    // Every mode text opens as the C library's io opens it: "rw" only reads.
    {"io.open", "(function() local f = io.open(\"ORBITA:\\\\a.txt\", \"wt\") f:write(\"text\") f:close() f = io.open(\"ORBITA:\\\\a.txt\", \"rw\") f:write(\"more\") f:close() f = io.open(\"ORBITA:\\\\a.txt\", \"rt\") local text = f:read(\"*a\") f:close() return text end)()"},
    {"io.open", "io.open(\"MODULE:\\\\agentdef.xml\", \"w\")"},
    {"io.open", "getmetatable(io.stdout)"},
    {"io.read", "io.read()"},
    {"io.write", "io.write(\"text\")"},
    {"io.tmpfile", "io.tmpfile()"},
    {"io.popen", "string.match(select(2, pcall(io.popen, \"ls\")), \"^(.-) \\r\\n\")"},
    {"os.getenv", "os.getenv(\"HOME\")"},
    {"os.execute", "os.execute(\"exit 3\")"},
    {"os.execute", "os.execute()"},
    {"os.tmpname", "string.match(select(2, pcall(os.tmpname)), \"^(.-) \\r\\n\")"},
    {"os.setlocale", "os.setlocale(\"C\")"},
    {"os.clock", "(function() local c = os.clock() return c == math.floor(c * 1000 + 0.5) / 1000 end)()"},
    {"os.remove", "os.remove(\"ORBITA:\\\\framework.dat\")"},
    {"string.find", "string.match(select(2, pcall(string.find, string.rep(\"a\", 300), string.rep(\"a?\", 300))), \"^(.-) \\r\\n\")"},
    {"unpack", "string.match(select(2, pcall(unpack, {}, 0, 2^31 - 1)), \"^(.-) \\r\\n\")"},
    // The selection is made when the area is next drawn, not in the call.
    {"SpriteTextArea_GetSelectText", "(function() local e = CreateSprite(\"textarea\") SetSpriteProperty(e, \"text\", \"some text\") SpriteTextArea_SelectAllText(e) return SpriteTextArea_GetSelectText(e) end)()"},
    // The network's failure notice hands OnPluginEvent a table, no list.
    {"paramCount", "string.match(select(2, pcall(function() local n = paramCount({errno = 0}) return n end)), \"(bad argument.-) \\r\\n\")"},
    // A request's answer file is wrapped: the loaders take the wrapping off,
    // a file read as it is shows it.
    {"jsonLoadFile", "(function() local f = io.open(\"ORBITA:\\\\answer.json\", \"wb\") f:write(\"PK\\7\\8\" .. string.rep(\"\\0\", 16) .. \"[1, 2]\") f:close() f = io.open(\"ORBITA:\\\\answer.json\", \"rb\") local head = f:read(4) f:close() return head == \"PK\\7\\8\", jsonLoadFile(\"ORBITA:\\\\answer.json\")[1] end)()"},
};

TEST_F(LibraryTest, AnswersTheReferenceShowsAreTheEngines) {
    const std::string reference = ReadReference();
    ASSERT_FALSE(reference.empty()) << "docs/reference.md is missing or empty";
    CScript* host = NewHost();
    for (const ShownAnswer& row : kShownAnswers) {
        SCOPED_TRACE(row.function);
        const std::string entry = EntryOf(reference, row.function);
        ASSERT_FALSE(entry.empty()) << "no entry for " << row.function;
        std::string documented;
        ASSERT_TRUE(ShownValue(entry, row.call, &documented))
            << "the entry does not show `" << row.call << "` answers `...`\n"
            << entry;
        const char* result = nullptr;
        // Elements the call makes are freed after it.
        const std::string chunk =
            "local made, create = {}, CreateSprite\n"
            "CreateSprite = function(...)\n"
            "  local e = create(...)\n"
            "  made[#made + 1] = e\n"
            "  return e\n"
            "end\n"
            "local function written(...)\n"
            "  local parts = {}\n"
            "  for i = 1, select('#', ...) do parts[i] = describe((select(i, ...))) end\n"
            "  CreateSprite = create\n"
            "  for _, e in ipairs(made) do FreeSprite(e) end\n"
            "  return table.concat(parts, ', ')\n"
            "end\n"
            "return written(" +
            std::string(row.call) + ")";
        ASSERT_TRUE(host->LoadScript(chunk.c_str(), &result)) << (result ? result : "");
        EXPECT_EQ(documented, result ? result : "") << "the engine answers what the reference "
                                                       "does not say";
    }
}

// Answers the reference shows in the script of a page that a call opens
// ("the page that `OPEN` opens, `EXPRESSION` answers `VALUE`"): the call
// runs in the script state of a page shown in a page world, and the
// expression in the state of the page it opened, whose own script sets
// nothing.
struct ShownPageAnswer {
    const char* function;
    const char* open;
    const char* page;  // the file it opens, below the application root, without ".xml"
    const char* expression;
};

const ShownPageAnswer kShownPageAnswers[] = {
    // The pairs of the query become the page's globals, as texts.
    {"LoadScene", "LoadScene(\"ORBITA:\\\\framework\\\\photo.xml?idx=7&tag\")", "framework/photo",
     "idx, tag"},
    // A page root is named by its body, not by its file.
    {"GetCurScene", "LoadScene(\"ORBITA:\\\\framework\\\\photo.xml\")", "framework/photo",
     "GetSpriteName(GetCurScene())"},
};

class ReferencePages : public librarytest::PageTest {};

TEST_F(ReferencePages, AnswersTheReferenceShowsOnThePageACallOpensAreTheEngines) {
    const std::string reference = ReadReference();
    ASSERT_FALSE(reference.empty()) << "docs/reference.md is missing or empty";
    WritePage("start", "<node name='content'/>");
    ASSERT_EQ(Navigation()->Navigate(Url("start").c_str(), 0, 1), 1);
    for (const ShownPageAnswer& row : kShownPageAnswers) {
        SCOPED_TRACE(row.function);
        const std::string entry = EntryOf(reference, row.function);
        ASSERT_FALSE(entry.empty()) << "no entry for " << row.function;
        ASSERT_NE(entry.find("`" + std::string(row.open) + "` opens"), std::string::npos)
            << "the entry does not show `" << row.open << "` opens\n"
            << entry;
        std::string documented;
        ASSERT_TRUE(ShownValue(entry, row.expression, &documented))
            << "the entry does not show `" << row.expression << "` answers `...`\n"
            << entry;
        std::string script = std::string("ORBITA:\\") + row.page + ".lua";
        for (char& c : script)
            if (c == '/') c = '\\';
        world_.write(std::string(row.page) + ".lua", "-- the page's own script\n");
        world_.write(
            std::string(row.page) + ".xml",
            "<root><header><script src='" + script + "'/></header><body name='opened'/></root>");
        CBaseSprite* from = Current();
        ASSERT_EQ(Eval(from, row.open), "1");
        CBaseSprite* opened = Current();
        ASSERT_NE(opened, from);
        ASSERT_TRUE(opened && opened->m_script && librarytest::LoadHarness(opened->m_script));
        const std::string written =
            "(function(...)\n"
            "  local parts = {}\n"
            "  for i = 1, select('#', ...) do parts[i] = describe((select(i, ...))) end\n"
            "  return table.concat(parts, ', ')\n"
            "end)(" +
            std::string(row.expression) + ")";
        EXPECT_EQ(Eval(opened, written), documented) << "the engine answers what the reference "
                                                        "does not say";
    }
}

// Answers the reference shows on a kept page shown again: a page whose
// OnSpriteEvent handler counts the MSG_ACTIVATE messages it hears in the
// global "shown" (ORBITA:\framework\kept.xml, loaded anew for each row)
// calls leave, which opens another page; that page calls back, and the
// expression runs on the page shown then. The entry must show both calls,
// and after the back call "`EXPRESSION` answers `VALUE`".
struct ShownKeptAnswer {
    const char* function;
    const char* leave;
    const char* back;
    const char* expression;
};

const ShownKeptAnswer kShownKeptAnswers[] = {
    // The kept page is shown again as it was left, and hears MSG_ACTIVATE.
    {"LoadScene", "LoadScene(\"ORBITA:\\\\framework\\\\other.xml\")",
     "LoadScene(\"ORBITA:\\\\framework\\\\kept.xml\")", "shown"},
    // With reload it is loaded anew.
    {"LoadScene", "LoadScene(\"ORBITA:\\\\framework\\\\other.xml\")",
     "LoadScene(\"ORBITA:\\\\framework\\\\kept.xml\", 0, 1)", "shown"},
};

TEST_F(ReferencePages, AnswersTheReferenceShowsOnAKeptPageShownAgainAreTheEngines) {
    const std::string reference = ReadReference();
    ASSERT_FALSE(reference.empty()) << "docs/reference.md is missing or empty";
    WritePage("start", "<node name='content'/>");
    world_.write("framework/kept.lua",
                 "shown = 0\n"
                 "function Seen(m) if m == MSG_ACTIVATE then shown = shown + 1 end return 1 end\n");
    world_.write("framework/kept.xml",
                 "<root><header><script src='ORBITA:\\framework\\kept.lua'/></header>"
                 "<body name='kept' OnSpriteEvent='Seen'/></root>");
    world_.write("framework/other.lua", "-- the other page's own script\n");
    world_.write("framework/other.xml",
                 "<root><header><script src='ORBITA:\\framework\\other.lua'/></header>"
                 "<body name='other'/></root>");
    for (const ShownKeptAnswer& row : kShownKeptAnswers) {
        SCOPED_TRACE(row.back);
        const std::string entry = EntryOf(reference, row.function);
        ASSERT_FALSE(entry.empty()) << "no entry for " << row.function;
        ASSERT_NE(entry.find("`" + std::string(row.leave) + "`"), std::string::npos)
            << "the entry does not show `" << row.leave << "`\n"
            << entry;
        const size_t back = entry.find("`" + std::string(row.back) + "`");
        ASSERT_NE(back, std::string::npos) << "the entry does not show `" << row.back << "`\n"
                                           << entry;
        std::string documented;
        ASSERT_TRUE(ShownValue(entry.substr(back), row.expression, &documented))
            << "the entry does not show `" << row.expression << "` answers `...` after `"
            << row.back << "`\n"
            << entry;
        // The kept page, loaded anew from the start page.
        ASSERT_EQ(Navigation()->Navigate(Url("start").c_str(), 0, 1), 1);
        ASSERT_EQ(Navigation()->Navigate(u"ORBITA:\\framework\\kept.xml", 1, 1), 1);
        CBaseSprite* kept = Current();
        ASSERT_EQ(Shown(), "kept");
        ASSERT_EQ(Eval(kept, row.leave), "1");
        ASSERT_EQ(Shown(), "other");
        ASSERT_EQ(Eval(Current(), row.back), "1");
        ASSERT_EQ(Shown(), "kept");
        CBaseSprite* shown = Current();
        ASSERT_TRUE(shown && shown->m_script && librarytest::LoadHarness(shown->m_script));
        EXPECT_EQ(Eval(shown, "describe(" + std::string(row.expression) + ")"), documented)
            << "the engine answers what the reference does not say";
    }
}

// Answers the reference shows for elements of page markup under a style
// rule ("under the rule `RULE`, `EXPRESSION` answers `VALUE` for
// `ELEMENT`"): a page is built from the rule (as its style sheet) and the
// element (in its body), both as the reference writes them, and the
// expression runs in its script state. The reference's list item that
// shows the element must show the rule and the answer.
struct ShownMarkupAnswer {
    const char* rule;  // "" for none
    const char* element;
    const char* expression;
};

const ShownMarkupAnswer kShownMarkupAnswers[] = {
    // A style sheet's values lose their blanks, and win over the markup's.
    {".note { text: from note; }", "<label name=\"n\" class=\"note\" text=\"markup\"/>",
     "GetSpriteProperty(FindChildSprite(GetCurScene(), \"n\"), \"text\")"},
    // A rule named for the tag reaches elements of any class, none without.
    {".label { text: any label; }", "<label name=\"o\" class=\"other\" text=\"markup\"/>",
     "GetSpriteProperty(FindChildSprite(GetCurScene(), \"o\"), \"text\")"},
    {".label { text: any label; }", "<label name=\"m\" text=\"markup\"/>",
     "GetSpriteProperty(FindChildSprite(GetCurScene(), \"m\"), \"text\")"},
    // Only the first colon parts a property's name from its value.
    {".t { text: at 10:30; }", "<label name=\"t\" class=\"t\" text=\"markup\"/>",
     "GetSpriteProperty(FindChildSprite(GetCurScene(), \"t\"), \"text\")"},
    // The css attribute stands among the attributes, blanks kept.
    {"", "<label name=\"n\" text=\"markup\" css=\"text: in line\"/>",
     "GetSpriteProperty(FindChildSprite(GetCurScene(), \"n\"), \"text\")"},
    {"", "<label name=\"m\" css=\"text:inline\" text=\"markup\"/>",
     "GetSpriteProperty(FindChildSprite(GetCurScene(), \"m\"), \"text\")"},
};

// The list item ("- " at the start of a line, and the indented lines that
// continue it, joined by blanks) that holds the text; "" when none does.
std::string ItemHolding(const std::string& reference, const std::string& text) {
    const size_t at = reference.find(text);
    if (at == std::string::npos) return "";
    size_t start = reference.rfind("\n- ", at);
    start = start == std::string::npos ? 0 : start + 1;
    std::string item;
    for (size_t line = start; line < reference.size();) {
        size_t end = reference.find('\n', line);
        if (end == std::string::npos) end = reference.size();
        const std::string text = reference.substr(line, end - line);
        if (line != start && text.compare(0, 2, "  ") != 0) break;
        item += (line == start ? text : " " + text.substr(2));
        line = end + 1;
    }
    return item;
}

TEST_F(ReferencePages, AnswersTheReferenceShowsForStyledMarkupAreTheEngines) {
    const std::string reference = ReadReference();
    ASSERT_FALSE(reference.empty()) << "docs/reference.md is missing or empty";
    int page = 0;
    for (const ShownMarkupAnswer& row : kShownMarkupAnswers) {
        SCOPED_TRACE(row.element);
        const std::string item = ItemHolding(reference, "`" + std::string(row.element) + "`");
        ASSERT_FALSE(item.empty()) << "the reference does not show `" << row.element << "`";
        if (*row.rule)
            ASSERT_NE(item.find("`" + std::string(row.rule) + "`"), std::string::npos)
                << "the item does not show the rule `" << row.rule << "`\n"
                << item;
        std::string documented;
        ASSERT_TRUE(ShownValue(item, row.expression, &documented))
            << "the item does not show `" << row.expression << "` answers `...`\n"
            << item;
        const std::string name = "styled" + std::to_string(++page);
        world_.write(name + ".lua", "-- the page's own script\n");
        world_.write(name + ".xml",
                     "<root><header>" +
                         (*row.rule ? "<style type=\"text/css\">" + std::string(row.rule) + "</style>"
                                    : std::string()) +
                         "<script src='ORBITA:\\" + name + ".lua'/></header><body name='" + name +
                         "'>" + row.element + "</body></root>");
        ASSERT_EQ(Navigation()->Navigate(Url(name).c_str(), 0, 1), 1);
        CBaseSprite* shown = Current();
        ASSERT_TRUE(shown && shown->m_script && librarytest::LoadHarness(shown->m_script));
        EXPECT_EQ(Eval(shown, "describe(" + std::string(row.expression) + ")"), documented)
            << "the engine answers what the reference does not say";
    }
}

// Answers the reference shows in the script of a page the engine runs, where
// pointer events are routed and frames step the page's animations: a page
// whose body holds the markup is shown; setup, when given, runs in its
// script, and a frame advanceMs later the expression runs there. The entry
// of the function, or else the list item that shows the marker, must show
// the setup and "`EXPRESSION` answers `VALUE`".
struct ShownEngineAnswer {
    const char* function;  // "" when the list item holding marker shows it
    const char* marker;
    const char* body;
    const char* setup;
    int64_t advanceMs;
    const char* expression;
};

#define DOWN_AT(x, y)                                                                           \
    "(function() function Down(e, x, y) got = x .. \",\" .. y return 1 end SendMouseEvent(" \
    "KTM_MOUSEDOWN, " #x ", " #y ") return got end)()"

#define CANVAS_TAP(answer)                                                                   \
    "(function() function Down(e, x, y) return " answer " end SendMouseEvent(KTM_MOUSEDOWN, "   \
    "10, 10) SendMouseEvent(KTM_MOUSEUP, 10, 10) return SpriteCanvas_SaveAsPng(FindChildSprite(" \
    "GetCurScene(), \"pen\"), \"DOWNLOAD:\\\\pen.png\") end)()"

#define MAZE_DRAW                                                                          \
    "(function() function Done(lock, cells, extra) got = {lock == FindChildSprite(GetCurScene(), " \
    "\"lock\"), cells, extra} end SendMouseEvent(KTM_MOUSEDOWN, 30, 30) "                        \
    "SendMouseEvent(KTM_MOUSEMOVE, 150, 30) SendMouseEvent(KTM_MOUSEMOVE, 270, 150) "              \
    "SendMouseEvent(KTM_MOUSEUP, 270, 150) return got[1], got[2], got[3] end)()"

#define LIST_BODY                                                                           \
    "<listview name=\"rows\" rect=\"0,0,200,300\" OnDrag=\"Lifted\" OnDrop=\"Dropped\">" \
    "<list-item name=\"a\" rect=\"0,0,200,100\" drag=\"true\"/>"                          \
    "<list-item name=\"b\" rect=\"0,0,200,100\" drag=\"true\"/></listview>"

#define LIST_HOLD                                                                              \
    "(function() function Lifted(row) lifted = GetSpriteName(row) end function Dropped(row) "   \
    "during = {GetSpriteName(row), SpriteListView_GetListItemCount(FindChildSprite("            \
    "GetCurScene(), \"rows\"))} end SendMouseEvent(KTM_MOUSEDOWN, 100, 50) end)()"

#define ROW_FILE(file)                                                                         \
    "(function() function Tapped() tapped = \"page\" end local l = CreateSprite(\"listview\", " \
    "GetCurScene()) SetSpriteRect(l, 0, 0, 480, 400) SpriteListView_LoadListItem(l, "           \
    "\"ORBITA:\\\\framework\\\\" file ".xml\", 1) local row = SpriteListView_GetListItem(l, 0) " \
    "SendMouseEvent(KTM_MOUSEDOWN, 10, 10) SendMouseEvent(KTM_MOUSEUP, 10, 10) return "      \
    "GetSpriteName(row), GetSpriteData(row), tapped end)()"

const ShownEngineAnswer kShownEngineAnswers[] = {
    // Pointer handlers hear points relative to their element.
    {"", "<node name=\"pad\" rect=\"100,100,200,200\" OnMouseDown=\"Down\"/>",
     "<node name=\"pad\" rect=\"100,100,200,200\" OnMouseDown=\"Down\"/>", "", 0,
     DOWN_AT(150, 160)},
    // A node is a mushroom: it hears its parent's presses outside it too.
    {"", "<node name=\"slider\" rect=\"100,100,40,40\" OnMouseDown=\"Down\"/>",
     "<node name=\"slider\" rect=\"100,100,40,40\" OnMouseDown=\"Down\"/>", "", 0,
     DOWN_AT(10, 10)},
    {"", "<node name=\"slider\" rect=\"100,100,40,40\" mushroom=\"false\" OnMouseDown=\"Down\"/>",
     "<node name=\"slider\" rect=\"100,100,40,40\" mushroom=\"false\" OnMouseDown=\"Down\"/>", "",
     0, DOWN_AT(10, 10)},
    // An element's own pointer handler that keeps the event takes the place
    // of the element's built-in behaviour; one that answers 0 does not.
    {"", "<canvas name=\"pen\" rect=\"0,0,100,100\" OnMouseDown=\"Down\" OnMouseUp=\"Down\"/>",
     "<canvas name=\"pen\" rect=\"0,0,100,100\" OnMouseDown=\"Down\" OnMouseUp=\"Down\"/>", "",
     0, CANVAS_TAP("1")},
    {"", "<canvas name=\"pen\" rect=\"0,0,100,100\" OnMouseDown=\"Down\" OnMouseUp=\"Down\"/>",
     "<canvas name=\"pen\" rect=\"0,0,100,100\" OnMouseDown=\"Down\" OnMouseUp=\"Down\"/>", "",
     0, CANVAS_TAP("0")},
    {"", "<button name=\"go\" rect=\"0,0,100,50\" OnMouseDown=\"Down\" OnSelect=\"Go\"/>",
     "<button name=\"go\" rect=\"0,0,100,50\" OnMouseDown=\"Down\" OnSelect=\"Go\"/>", "", 0,
     "(function() function Down(e, x, y) end function Go(e) went = true return 1 end "
     "SendMouseEvent(KTM_MOUSEDOWN, 10, 10) SendMouseEvent(KTM_MOUSEUP, 10, 10) return went "
     "end)()"},
    // The arguments of an animation's end and step callbacks.
    {"",
     "(function() local made function Ended(act, user, flag) got = {act == made, user, flag} end "
     "made = SpriteAct_CreateEmpty(7, \"Ended\", nil, 100000) SpriteAct_End(made, true) return "
     "unpack(got) end)()",
     "", "", 0,
     "(function() local made function Ended(act, user, flag) got = {act == made, user, flag} end "
     "made = SpriteAct_CreateEmpty(7, \"Ended\", nil, 100000) SpriteAct_End(made, true) return "
     "unpack(got) end)()"},
    {"",
     "(function() function Stepped(act, user, elapsed, duration) stepped = {user, elapsed, "
     "duration} end SpriteAct_CreateEmpty(7, nil, \"Stepped\", 1000) end)()",
     "",
     "(function() function Stepped(act, user, elapsed, duration) stepped = {user, elapsed, "
     "duration} end SpriteAct_CreateEmpty(7, nil, \"Stepped\", 1000) end)()",
     250, "unpack(stepped)"},
    // The pattern lock's OnComplete hears the lock and the cells passed,
    // a cell passed over on the way included.
    {"", MAZE_DRAW, "<mazelock name=\"lock\" rect=\"0,0,300,300\" cell-size=\"60,60\" "
     "cell-margin=\"0,0\" OnComplete=\"Done\"/>", "", 0, MAZE_DRAW},
    // A row with drag set is lifted after a 600 ms hold; OnDrop hears it
    // while it is still out of its list, which takes it back afterwards.
    {"", LIST_HOLD, LIST_BODY, LIST_HOLD, 600,
     "(function() SendMouseEvent(KTM_MOUSEUP, 100, 50) return lifted, during[1], during[2], "
     "SpriteListView_GetListItemCount(FindChildSprite(GetCurScene(), \"rows\")) end)()"},
    {"", LIST_HOLD, LIST_BODY, LIST_HOLD, 599,
     "(function() SendMouseEvent(KTM_MOUSEUP, 100, 50) return lifted, during end)()"},
    // A list item file's body: without a header script its attributes are
    // not applied; with one they are, and its elements' handlers are looked
    // for in the item's script alone.
    {"", ROW_FILE("row"), "", "", 0, ROW_FILE("row")},
    {"", ROW_FILE("scripted"), "", "", 0, ROW_FILE("scripted")},
    // Going back does not bring the former application's name back.
    {"StartAPP", "", "",  "", 0,
     "(function() StartAPP(\"reference\") LoadScene(\"ORBITA:\\\\framework\\\\other.xml\") "
     "SceneBack() return GetAppName() end)()"},
};

#undef DOWN_AT
#undef CANVAS_TAP
#undef MAZE_DRAW
#undef LIST_HOLD
#undef LIST_BODY
#undef ROW_FILE

class ReferenceEngine : public ::testing::Test {
protected:
    void TearDown() override {
        if (engine_) engine_->Stop();
        if (started_) Sprites_Exit();
    }

    librarytest::LibraryRegistration registration_;
    testsupport::EngineEnv env_{480, 800};
    testsupport::FakeClock clock_;
    CEngine* engine_ = nullptr;
    bool started_ = false;
};

TEST_F(ReferenceEngine, AnswersTheReferenceShowsOnAPageTheEngineRunsAreTheEngines) {
    const std::string reference = ReadReference();
    ASSERT_FALSE(reference.empty()) << "docs/reference.md is missing or empty";
    env_.write("framework/other.lua", "-- the other page's own script\n");
    env_.write("framework/other.xml",
               "<root><header><script src='ORBITA:\\framework\\other.lua'/></header>"
               "<body name='other'/></root>");
    // The list item files the reference shows.
    const std::string rowBody =
        "<body name=\"row\" rect=\"0,0,480,60\" data=\"first\">\n"
        "  <button name=\"tap\" rect=\"0,0,480,60\" OnSelect=\"Tapped\"/>\n"
        "</body>\n";
    env_.write("framework/row.xml", "<root>\n" + rowBody + "</root>\n");
    env_.write("framework/scripted.xml",
               "<root>\n<header>\n  <script src=\"ORBITA:\\framework\\row.lua\"></script>\n"
               "</header>\n" + rowBody + "</root>\n");
    env_.write("framework/row.lua", "function Tapped() tapped = \"item\" end\n");
    Sprites_Init();
    started_ = true;
    engine_ = env_.engine();
    ASSERT_NE(engine_, nullptr);
    int page = 0;
    for (const ShownEngineAnswer& row : kShownEngineAnswers) {
        SCOPED_TRACE(*row.function ? row.function : row.marker);
        const std::string item = *row.function
                                     ? EntryOf(reference, row.function)
                                     : ItemHolding(reference, "`" + std::string(row.marker) + "`");
        ASSERT_FALSE(item.empty()) << "the reference does not show it";
        if (*row.setup)
            ASSERT_NE(item.find("`" + std::string(row.setup) + "`"), std::string::npos)
                << "the item does not show `" << row.setup << "`\n"
                << item;
        std::string documented;
        ASSERT_TRUE(ShownValue(item, row.expression, &documented))
            << "the item does not show `" << row.expression << "` answers `...`\n"
            << item;
        const std::string name = "engine" + std::to_string(++page);
        env_.write(name + ".lua", "-- the page's own script\n");
        env_.write(name + ".xml", "<root><header><script src='ORBITA:\\" + name +
                                      ".lua'/></header><body name='" + name +
                                      "' rect='0,0,480,800'>" + row.body + "</body></root>");
        const std::u16string url = u"ORBITA:\\" + std::u16string(name.begin(), name.end()) + u".xml";
        if (page == 1)
            ASSERT_EQ(engine_->Run(url.c_str()), 1);
        else
            ASSERT_EQ(engine_->m_navigation->Navigate(url.c_str(), 0, 1), 1);
        CBaseSprite* shown = engine_->m_pageRoot;
        ASSERT_TRUE(shown && shown->m_script && librarytest::LoadHarness(shown->m_script));
        if (*row.setup) {
            ASSERT_EQ(librarytest::EvalIn(shown->m_script, row.setup).rfind("ERROR", 0),
                      std::string::npos);
            clock_.advance(row.advanceMs);
            engine_->Tick();
        }
        const std::string written =
            "(function(...)\n"
            "  local parts = {}\n"
            "  for i = 1, select('#', ...) do parts[i] = describe((select(i, ...))) end\n"
            "  return table.concat(parts, ', ')\n"
            "end)(" +
            std::string(row.expression) + ")";
        EXPECT_EQ(librarytest::EvalIn(shown->m_script, written), documented)
            << "the engine answers what the reference does not say";
    }
}

TEST_F(LibraryTest, ReferenceHasAHeadingForEveryElementTag) {
    const std::string reference = ReadReference();
    ASSERT_FALSE(reference.empty()) << "docs/reference.md is missing or empty";
    const std::set<std::string> lines = Lines(reference);
    int tags = 0;
    for (int i = 0; i < kSpriteClassCount; ++i) {
        const SpriteClassTableEntry* row = SpriteClassTable_At(i);
        ASSERT_NE(row, nullptr) << i;
        ++tags;
        EXPECT_EQ(lines.count(std::string("### `") + row->tag + "`"), 1u)
            << "element tag " << row->tag << " (" << row->className << ") has no heading \"### `"
            << row->tag << "`\"";
    }
    EXPECT_EQ(tags, kSpriteClassCount);
}

}  // namespace
