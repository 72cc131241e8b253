// fuzz-layer: shell
// What reaches the launcher from outside: the opening URL (the decoded
// parameter must be UTF-8 that the bridge cuts at a whole character) and the
// headless runner's input script (every accepted screenshot name stays below
// its folder; typed texts stay within their bound and hold no NUL; keyboard
// heights stay within theirs).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/utf8_cut.h"
#include "shell/headless/input_script.h"
#include "shell/start/opening_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string param;
    if (OpeningUrl_StartParam(text, &param) && param.find('\0') == std::string::npos) {
        char cut[64];
        int64_t n = Utf8_CopyCut(cut, sizeof cut, param.c_str());
        if (n < 0 || n >= static_cast<int64_t>(sizeof cut) || param.compare(0, n, cut, n) != 0)
            std::abort();
    }
    std::vector<ScriptCommand> commands;
    std::string error;
    if (InputScript_Parse(text, &commands, &error)) {
        for (const ScriptCommand& c : commands) {
            // A name like "...x" is a plain file name; only a ".." part leaves.
            std::string wrapped = "/" + c.name + "/";
            if (c.op == ScriptOp::kShot &&
                (c.name.empty() || c.name[0] == '/' ||
                 wrapped.find("/../") != std::string::npos))
                std::abort();
            if (c.touches.size() > static_cast<size_t>(kScriptMaxTouches)) std::abort();
            if ((c.op == ScriptOp::kText || c.op == ScriptOp::kCompose) &&
                (c.text.size() > kScriptMaxTextBytes || c.text.find('\0') != std::string::npos))
                std::abort();
            if (c.op == ScriptOp::kKeyboard && (c.value < 0 || c.value > kScriptMaxKeyboard))
                std::abort();
        }
    } else if (error.empty() || !commands.empty()) {
        std::abort();
    }
    return 0;
}
