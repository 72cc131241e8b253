#pragma once
// A script library test: the thirty binding modules registered with the
// script host and started as the engine starts them, page hosts made on
// demand, and a small Lua harness in every host for tables of calls and
// expected answers:
//
//   check{ {"label", function() return f(...) end, {expected values...}}, ... }
//   expect("label", got, want)            -- deep equality for tables
//   expect_error("label", function() ... end, "text the error holds")
//
// Run() answers "" when every check held, else the failed checks (or the
// chunk's error), one per line.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "platform/port/objc_bridge.h"
#include "script_api/binding/binding_modules.h"
#include "support/fake_clock.h"
#include "support/vfs_root.h"

namespace librarytest {

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 780;

inline const char* Harness() {
    return R"LUA(
__failures = {}
local function fail(text) __failures[#__failures + 1] = text end
function describe(v, depth)
  depth = depth or 0
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) ~= "table" then return tostring(v) end
  if depth > 8 then return "{...}" end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = "[" .. describe(k) .. "]=" .. describe(v[k], depth + 1) end
  return "{" .. table.concat(parts, ",") .. "}"
end
function same(a, b)
  if type(a) ~= type(b) then return false end
  if type(a) ~= "table" then return a == b end
  for k, v in pairs(a) do if not same(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end
function expect(label, got, want)
  if not same(got, want) then fail(label .. ": got " .. describe(got) .. ", want " .. describe(want)) end
end
local function pack(...) return {n = select("#", ...), ...} end
function check(cases)
  for _, case in ipairs(cases) do
    local label, call, want = case[1], case[2], case[3]
    local results = pack(pcall(call))
    if not results[1] then
      fail(label .. ": error " .. tostring(results[2]))
    else
      local got = {n = results.n - 1}
      for i = 2, results.n do got[i - 1] = results[i] end
      local wantN = want.n or #want
      local same_values = got.n == wantN
      for i = 1, math.max(got.n, wantN) do
        if not same(got[i], want[i]) then same_values = false end
      end
      if not same_values then
        local shown = {}
        for i = 1, got.n do shown[i] = describe(got[i]) end
        local wanted = {}
        for i = 1, wantN do wanted[i] = describe(want[i]) end
        fail(label .. ": got (" .. table.concat(shown, ", ") .. "), want (" .. table.concat(wanted, ", ") .. ")")
      end
    end
  end
end
function expect_error(label, call, text)
  local ok, message = pcall(call)
  if ok then fail(label .. ": no error")
  elseif not string.find(tostring(message), text, 1, true) then
    fail(label .. ": error " .. tostring(message) .. " lacks " .. text)
  end
end
)LUA";
}

// Runs code in the host; "" when every check held (the harness must be
// loaded).
inline std::string RunIn(CScript* host, const std::string& code) {
    const char* result = nullptr;
    std::string chunk = "__failures = {}\n" + code + "\nreturn table.concat(__failures, '\\n')";
    if (!host->LoadScript(chunk.c_str(), &result)) return std::string("ERROR: ") + (result ? result : "");
    return result ? result : "";
}

// The value of one expression in the host, as text.
inline std::string EvalIn(CScript* host, const std::string& expression) {
    const char* result = nullptr;
    std::string chunk = "return " + expression;
    if (!host->LoadScript(chunk.c_str(), &result)) return std::string("ERROR: ") + (result ? result : "");
    return result ? result : "nil";
}

// Loads the harness into the host unless it has it.
inline bool LoadHarness(CScript* host) {
    if (EvalIn(host, "type(check)") == "function") return true;
    const char* result = nullptr;
    return host->LoadScript(Harness(), &result) != 0;
}

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ObjCBridge bridge = ObjC();
        bridge.GetScreenWidth = [] { return kScreenWidth; };
        bridge.GetScreenHeight = [] { return kScreenHeight; };
        bridge.GetLayoutFlag = [] { return 0; };
        ObjC_Install(bridge);
        ScriptLibrary_Register();
        ScriptModulesInit();
    }

    void TearDown() override {
        hosts_.clear();
        ScriptModulesExit();
        ScriptLibrary_Unregister();
        CEngineState::DestroyInstance();
    }

    // A new page host (for no page) with the harness loaded.
    CScript* NewHost() {
        hosts_.emplace_back(new CScript(nullptr));
        CScript* host = hosts_.back().get();
        EXPECT_NE(host->GetState(), nullptr);
        EXPECT_TRUE(LoadHarness(host));
        return host;
    }

    static std::string Run(CScript* host, const std::string& code) { return RunIn(host, code); }
    static std::string Eval(CScript* host, const std::string& expression) {
        return EvalIn(host, expression);
    }

    void DestroyHost(CScript* host) {
        for (auto it = hosts_.begin(); it != hosts_.end(); ++it)
            if (it->get() == host) {
                hosts_.erase(it);
                return;
            }
    }

    testsupport::VfsRoot root_;
    testsupport::FakeClock clock_;

private:
    std::vector<std::unique_ptr<CScript>> hosts_;
};

}  // namespace librarytest
