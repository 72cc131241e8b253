/*
 * Installs a sprite script table whose entries log each call in the current FakeSpriteScript
 * instead of running script. Every entry funnels into Record, which appends a ScriptCall with form
 * name, function, element, integer values and texts. Record then returns the result preset for
 * that function with SetResult, or 1. The constructor points current at its object and installs
 * the table, and the destructor removes both. Lines renders the log as text for comparisons.
 */
#include "support/fake_sprite_script.h"

#include "sprites/services/sprite_script.h"

#include "platform/component/variant.h"
#include "platform/containers/touch_set.h"
#include "sprites/base/base_sprite.h"

namespace testsupport {

// Groups the table's entry functions; Record reads the results_ map of whichever object current
// points at.
struct FakeSpriteScriptAccess {
    static FakeSpriteScript* current;

    static int Record(const char* form, const char* function, CBaseSprite* element,
                      std::vector<int64_t> values, std::vector<std::string> texts = {}) {
        // With no object installed, the call is not logged and reports 1.
        if (!current) return 1;
        current->calls.push_back(ScriptCall{form, function ? function : "", element,
                                            std::move(values), std::move(texts)});
        // A null function name is logged and looked up as the empty string.
        auto it = current->results_.find(function ? function : "");
        return it == current->results_.end() ? 1 : it->second;
    }

    static int Sprite(CScript*, const char* f, CBaseSprite* e) {
        return Record("Sprite", f, e, {});
    }
    static int SpriteStrings(CScript*, const char* f, CBaseSprite* e, const char* a,
                             const char* b) {
        return Record("SpriteStrings", f, e, {}, {a ? a : "", b ? b : ""});
    }
    static int SpriteInt(CScript*, const char* f, CBaseSprite* e, int64_t v) {
        return Record("SpriteInt", f, e, {v});
    }
    static int SpritePoint(CScript*, const char* f, CBaseSprite* e, int64_t x, int64_t y) {
        return Record("SpritePoint", f, e, {x, y});
    }
    static int SpriteTwoPoints(CScript*, const char* f, CBaseSprite* e, int64_t x1, int64_t y1,
                               int64_t x2, int64_t y2) {
        return Record("SpriteTwoPoints", f, e, {x1, y1, x2, y2});
    }
    // The set as kind, reserved word, count, then x, y and id of each point.
    static int Touch(CScript*, const char* f, CBaseSprite* e, const TouchSet* touches) {
        std::vector<int64_t> values;
        if (touches) {
            // Two points give 3 + 2*3 = 9 values; a null set logs none.
            values = {touches->kind, touches->reserved, touches->count};
            for (int64_t i = 0; i < touches->count; ++i) {
                const TouchPoint& p = touches->Points()[i];
                values.insert(values.end(), {p.x, p.y, p.id});
            }
        }
        return Record("Touch", f, e, std::move(values));
    }
    static int SpriteIntInt(CScript*, const char* f, CBaseSprite* e, int64_t a, int64_t b) {
        return Record("SpriteIntInt", f, e, {a, b});
    }
    static int SpriteIntInt2(CScript*, const char* f, CBaseSprite* e, int64_t a, int64_t b) {
        return Record("SpriteIntInt2", f, e, {a, b});
    }
    static int IntString(CScript*, const char* f, CBaseSprite* e, const char* text) {
        return Record("IntString", f, e, {}, {text ? text : ""});
    }
    static int Int3(CScript*, const char* f, CBaseSprite* e, int64_t b, int64_t c) {
        return Record("Int3", f, e, {b, c});
    }
    static int SpriteEvent(CScript*, const char* f, int64_t message, _tagDISPPARAMS*) {
        return Record("OnSpriteEvent", f, nullptr, {message});
    }
    static int PluginEvent(CScript*, const char* f, int64_t message, _tagDISPPARAMS*,
                           SpritePluginResult* out) {
        const int result = Record("OnPluginEvent", f, nullptr, {message});
        // out receives 1 and the preset result, while the call itself always returns 1.
        if (out) *out = SpritePluginResult{1, result};
        return 1;
    }
    // List values as integers: objects by address, numbers truncated.
    static std::vector<int64_t> Values(const _tagDISPPARAMS* params) {
        std::vector<int64_t> out;
        for (int64_t i = 0; params && i < params->count; ++i) {
            const _tagVARIANT& v = params->values[i];
            switch (v.type) {
                case kVarLong: out.push_back(v.llVal); break;
                case kVarInt:
                case kVarBool:
                case kVarNumber: out.push_back(v.intVal); break;
                // Doubles truncate toward zero, so 2.9 becomes 2 and -2.9 becomes -2; unknown
                // types log 0 so later positions still line up.
                case kVarDouble: out.push_back(static_cast<int64_t>(v.dblVal)); break;
                case kVarObject: out.push_back(reinterpret_cast<intptr_t>(v.byref)); break;
                default: out.push_back(0); break;
            }
        }
        return out;
    }
    static int Variant(CScript*, const char* f, _tagDISPPARAMS* params) {
        // The preset result is ignored here, and Variant always returns 1.
        Record("Variant", f, nullptr, Values(params));
        return 1;
    }
    static int Params(CScript*, const char* f, CBaseSprite* e, _tagDISPPARAMS* params) {
        return Record("Params", f, e, Values(params));
    }
    static int SpriteBool(CScript*, const char* f, CBaseSprite* e, bool value) {
        return Record("SpriteBool", f, e, {value ? 1 : 0});
    }
    static void DestroyHost(CScript* host) {
        if (current) current->destroyedHosts.push_back(host);
    }
};

FakeSpriteScript* FakeSpriteScriptAccess::current = nullptr;

FakeSpriteScript::FakeSpriteScript() {
    FakeSpriteScriptAccess::current = this;
    SpriteScriptOps ops{};
    ops.callSprite = FakeSpriteScriptAccess::Sprite;
    ops.callSpriteStrings = FakeSpriteScriptAccess::SpriteStrings;
    ops.callSpriteInt = FakeSpriteScriptAccess::SpriteInt;
    ops.callSpritePoint = FakeSpriteScriptAccess::SpritePoint;
    ops.callSpriteTwoPoints = FakeSpriteScriptAccess::SpriteTwoPoints;
    ops.callTouch = FakeSpriteScriptAccess::Touch;
    ops.callSpriteIntInt = FakeSpriteScriptAccess::SpriteIntInt;
    ops.callSpriteIntInt2 = FakeSpriteScriptAccess::SpriteIntInt2;
    ops.callIntString = FakeSpriteScriptAccess::IntString;
    ops.callInt3 = FakeSpriteScriptAccess::Int3;
    ops.callOnSpriteEvent = FakeSpriteScriptAccess::SpriteEvent;
    ops.callOnPluginEvent = FakeSpriteScriptAccess::PluginEvent;
    ops.destroyHost = FakeSpriteScriptAccess::DestroyHost;
    ops.callVariant = FakeSpriteScriptAccess::Variant;
    ops.callParams = FakeSpriteScriptAccess::Params;
    ops.callSpriteBool = FakeSpriteScriptAccess::SpriteBool;
    SpriteScript_SetOps(&ops);
}

FakeSpriteScript::~FakeSpriteScript() {
    // The table is removed before current is cleared; any entry still reached afterwards is
    // dropped by Record.
    SpriteScript_SetOps(nullptr);
    FakeSpriteScriptAccess::current = nullptr;
}

CScript* FakeSpriteScript::host() const {
    // Any distinct non-null address serves: elements only pass it back.
    return reinterpret_cast<CScript*>(const_cast<FakeSpriteScript*>(this));
}

// Keyed by function name alone, so the preset applies to every form that calls it, and a later
// call overwrites it.
void FakeSpriteScript::SetResult(const std::string& function, int result) {
    results_[function] = result;
}

// Each call becomes the function name, then "@name" when asked for and the element has a name,
// then a space and comma-separated values, e.g. "onMove@box 3,4"; texts are not shown.
std::vector<std::string> FakeSpriteScript::Lines(bool withElementNames) const {
    std::vector<std::string> out;
    for (const ScriptCall& c : calls) {
        std::string line = c.function;
        if (withElementNames && c.element && c.element->m_name)
            line += "@" + std::string(c.element->m_name->text);
        for (size_t i = 0; i < c.values.size(); ++i)
            line += (i ? "," : " ") + std::to_string(c.values[i]);
        out.push_back(line);
    }
    return out;
}

}  // namespace testsupport
