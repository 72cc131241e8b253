#pragma once
// Stand-ins for the element base and the engine as the script host sees
// them: elements are tokens in a live set, deleting one takes it out, and
// reported error texts are collected.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <set>
#include <string>
#include <vector>

#include "engine/script/script.h"
#include "engine/script/script_modules.h"
#include "engine/script/script_timer.h"

namespace scriptfake {

struct World {
    std::set<CBaseSprite*> alive;
    std::vector<CBaseSprite*> deleted;
    std::vector<std::string> reports;
    double scale = 1.0;
    // ScreenToDesign: adds this to x and y and keeps the size (0: no service).
    bool convertPoints = false;
};

inline World& TheWorld() {
    static World world;
    return world;
}

inline void DeleteElement(CBaseSprite* e) {
    TheWorld().alive.erase(e);
    TheWorld().deleted.push_back(e);
}
inline int IsAlive(CBaseSprite* e) { return TheWorld().alive.count(e) ? 1 : 0; }
inline void Report(const char* text) { TheWorld().reports.push_back(text); }
inline double Scale() { return TheWorld().scale; }
inline void ToDesign(CBaseSprite*, int32_t rect[4]) {
    if (!TheWorld().convertPoints) {
        rect[2] = rect[3] = 0;  // says nothing: the scale applies
        return;
    }
    rect[0] += 1000;
    rect[1] += 2000;
}
inline int MapModule(const WChar* path, WChar* out, int64_t capacity) {
    // "file://x" -> "MODULE:\app\x"
    std::u16string mapped = u"MODULE:\\app\\";
    mapped += path + 7;
    if (static_cast<int64_t>(mapped.size()) >= capacity) return 0;
    for (size_t i = 0; i <= mapped.size(); ++i) out[i] = i < mapped.size() ? mapped[i] : 0;
    return 1;
}

// An element token: any distinct address will do, nothing reads it.
inline CBaseSprite* Element(int n) {
    static char tokens[64];
    return reinterpret_cast<CBaseSprite*>(&tokens[n]);
}

// Installs the fakes and the script modules' start for one test; takes
// everything down again at the end.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        TheWorld() = World{};
        ScriptHostServices services{DeleteElement, IsAlive,   Report, ToDesign,
                                    Scale,         MapModule, nullptr};
        ScriptHost_SetServices(&services);
        ScriptModulesInit();
    }
    void TearDown() override {
        CLTimer::DestroyInstance();
        ScriptModulesExit();
        ScriptHost_SetServices(nullptr);
    }

    // Runs text in the host and answers its one result as text ("nil" when
    // there is none), or "ERR:" and the error.
    static std::string Eval(CScript& host, const std::string& text) {
        const char* result = nullptr;
        int ok = host.LoadScript(text.c_str(), &result);
        std::string out = result ? result : "nil";
        return ok ? out : "ERR:" + out;
    }
};

}  // namespace scriptfake
