#include "engine/script/script_repeat.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/script/error_watch.h"

namespace {

// Different errors and failed files one scope keeps; what comes past them
// is counted, not kept.
constexpr size_t kKept = 64;
// An error's first line is kept up to this many bytes.
constexpr size_t kLineBytes = 1023;

struct Gathered {
    std::string line;
    int64_t count;
};

struct Scope {
    bool active = false;
    std::vector<Gathered> errors;
    int64_t untold = 0;                                               // errors past the kept ones
    std::vector<std::pair<std::string, std::string>> failedCompiles;  // path, error
};

Scope& TheScope() {
    static Scope scope;
    return scope;
}

}  // namespace

ScriptRepeatScope::ScriptRepeatScope() : outermost_(!TheScope().active) {
    if (outermost_) TheScope().active = true;
}

ScriptRepeatScope::~ScriptRepeatScope() {
    if (!outermost_) return;
    Scope& scope = TheScope();
    std::vector<Gathered> errors;
    errors.swap(scope.errors);
    const int64_t untold = scope.untold;
    scope.untold = 0;
    scope.failedCompiles.clear();
    scope.active = false;
    // Told now that nothing gathers: each goes to the host as any error.
    for (const Gathered& error : errors) {
        if (error.count == 1) {
            EngineErrors_Note(error.line.c_str());
            continue;
        }
        const std::string told =
            error.line + " (" + std::to_string(error.count) + " times in one load of items)";
        EngineErrors_Note(told.c_str());
    }
    if (untold > 0) {
        const std::string told = "and " + std::to_string(untold) +
                                 " more errors in one load of items, not told one by one";
        EngineErrors_Note(told.c_str());
    }
}

bool ScriptRepeat_Gather(const char* text) {
    Scope& scope = TheScope();
    if (!scope.active) return false;
    if (!text) return true;
    const char* end = std::strchr(text, '\n');
    size_t length = end ? static_cast<size_t>(end - text) : std::strlen(text);
    if (length > kLineBytes) length = kLineBytes;
    // A traceback follows its message after a blank and a carriage return.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    const std::string line(text, length);
    for (Gathered& error : scope.errors) {
        if (error.line == line) {
            ++error.count;
            return true;
        }
    }
    if (scope.errors.size() < kKept)
        scope.errors.push_back(Gathered{line, 1});
    else
        ++scope.untold;
    return true;
}

const char* ScriptRepeat_FailedCompile(const char* path) {
    Scope& scope = TheScope();
    if (!scope.active || !path) return nullptr;
    for (const auto& failed : scope.failedCompiles)
        if (failed.first == path) return failed.second.c_str();
    return nullptr;
}

void ScriptRepeat_KeepFailedCompile(const char* path, const char* error) {
    Scope& scope = TheScope();
    if (!scope.active || !path || !error || scope.failedCompiles.size() >= kKept) return;
    if (ScriptRepeat_FailedCompile(path)) return;
    scope.failedCompiles.emplace_back(path, error);
}
