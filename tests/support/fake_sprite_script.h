#pragma once
// A stand-in for the page script host as elements see it: installs itself as
// the elements' script table for its lifetime (one at a time), records every
// handler call with its form and arguments, and answers each function with
// the result the test set for its name (1 when none was set). Give a page
// root the host() pointer as its script host to make its subtree scripted.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CBaseSprite;
class CScript;

namespace testsupport {

struct ScriptCall {
    std::string form;                // "Sprite", "SpriteStrings", "SpriteInt", "SpritePoint", ...
    std::string function;            // the handler's function name
    CBaseSprite* element = nullptr;  // null for the forms without one
    std::vector<int64_t> values;     // numeric arguments in order (the touch form: kind,
                                     // reserved word, count, then x, y, id per point)
    std::vector<std::string> texts;  // text arguments in order
};

class FakeSpriteScript {
public:
    FakeSpriteScript();
    ~FakeSpriteScript();
    FakeSpriteScript(const FakeSpriteScript&) = delete;
    FakeSpriteScript& operator=(const FakeSpriteScript&) = delete;

    // The host pointer elements hold (never dereferenced).
    CScript* host() const;
    // The answer of a function (1 until set).
    void SetResult(const std::string& function, int result);
    // One line per call: "function v1,v2,..." and, with element names,
    // "function@name v1,..." for calls on a named element.
    std::vector<std::string> Lines(bool withElementNames = false) const;

    std::vector<ScriptCall> calls;
    std::vector<CScript*> destroyedHosts;

private:
    std::map<std::string, int> results_;
    friend struct FakeSpriteScriptAccess;
};

}  // namespace testsupport
