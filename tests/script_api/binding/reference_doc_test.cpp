// docs/reference.md names everything a page author can reach: every global
// the thirty binding modules put into a script state (functions, integer
// constants, texts) and every element tag of the class table. The names are
// read from the registration itself, so a function, constant or element
// class added without its entry in the reference fails here, by name.
//
// The reference's forms: a function's entry is a list item that starts with
// its signature ("- `Name(" at the start of a line), a constant or text
// global appears as a code span ("`NAME`"), and an element tag has a heading
// of its own ("### `tag`").
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "script_api/library_fixture.h"
#include "sprites/classes/sprite_class_table.h"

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
                << "function " << name << " (" << modules[i]->name
                << " module) has no entry \"- `" << name << "(\"";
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
            << "element tag " << row->tag << " (" << row->className
            << ") has no heading \"### `" << row->tag << "`\"";
    }
    EXPECT_EQ(tags, kSpriteClassCount);
}

}  // namespace
