/*
 * Connects the element layer's script table to the script host. Each function in the anonymous
 * namespace forwards one call form to a CScript method. Where the table passes 64-bit integers and
 * the host form takes int, it narrows them. ElementScriptBridge_Install fills a SpriteScriptOps
 * with these functions and hands it to SpriteScript_SetOps. It then reads the host's current
 * services, replaces only the module path mapper, and writes them back. Element handles that a
 * script returns pass through LiveHandle. It accepts only an exact integer that the engine reports
 * as a live element.
 */
#include "engine/core/element_script_bridge.h"

#include <cstdint>

#include "engine/page/module_path.h"
#include "engine/script/script.h"
#include "engine/script/script_internal.h"
#include "graphics/core/engine_state.h"
#include "platform/component/variant.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_script.h"

namespace {

// Calls the function with the element as its only argument; the host's answer is returned
// unchanged.
int CallSprite(CScript* host, const char* fn, CBaseSprite* e) { return host->CallFunction_Sprite(fn, e); }

int CallSpriteStrings(CScript* host, const char* fn, CBaseSprite* e, const char* a, const char* b) {
    return host->CallFunction_SpriteStrings(fn, e, a, b);
}

int CallSpriteInt(CScript* host, const char* fn, CBaseSprite* e, int64_t value) {
    // The table carries a 64-bit value, and the host form takes an int, so it is narrowed here.
    return host->CallFunction_SpriteInt(fn, e, static_cast<int>(value));
}

// Both coordinates are narrowed to int, the same way as in CallSpriteInt.
int CallSpritePoint(CScript* host, const char* fn, CBaseSprite* e, int64_t x, int64_t y) {
    return host->CallFunction_SpritePoint(fn, e, static_cast<int>(x), static_cast<int>(y));
}

int CallSpriteTwoPoints(CScript* host, const char* fn, CBaseSprite* e, int64_t x1, int64_t y1,
                        int64_t x2, int64_t y2) {
    return host->CallFunction_SpriteTwoPoints(fn, e, static_cast<int>(x1), static_cast<int>(y1),
                                              static_cast<int>(x2), static_cast<int>(y2));
}

// The touch set is passed through as it is; the host reads it during the call.
int CallTouch(CScript* host, const char* fn, CBaseSprite* e, const TouchSet* touches) {
    return host->CallFunction_Touch(fn, e, touches);
}

int CallSpriteIntInt(CScript* host, const char* fn, CBaseSprite* e, int64_t a, int64_t b) {
    return host->CallFunction_SpriteIntInt(fn, e, static_cast<int>(a), static_cast<int>(b));
}

int CallSpriteIntInt2(CScript* host, const char* fn, CBaseSprite* e, int64_t a, int64_t b) {
    return host->CallFunction_SpriteIntInt2(fn, e, static_cast<int>(a), static_cast<int>(b));
}

// The element goes to the script as a handle, which a 32-bit integer
// argument cannot carry; the element-and-texts form passes it whole.
int CallEventName(CScript* host, const char* fn, CBaseSprite* e, const char* text) {
    // A single text travels, so the second text is null.
    return host->CallFunction_SpriteStrings(fn, e, text, nullptr);
}

int CallInt3(CScript* host, const char* fn, CBaseSprite* e, int64_t b, int64_t c) {
    // The two values live on the stack; this is sound because the host call completes before the
    // function returns.
    _tagVARIANT values[2];
    Variant_SetInt(&values[0], static_cast<int32_t>(b));
    Variant_SetInt(&values[1], static_cast<int32_t>(c));
    // The count matches the array length; the element is passed separately, so the script receives
    // the element, then b, then c.
    _tagDISPPARAMS params{2, values};
    return host->CallFunction_Params(fn, e, &params);
}

int CallOnSpriteEvent(CScript* host, const char* fn, int64_t message, _tagDISPPARAMS* params) {
    // No element here: only the message, narrowed to int, and the caller's list.
    return host->CallFunction_OnSpriteEvent(fn, static_cast<int>(message), params);
}

int CallOnPluginEvent(CScript* host, const char* fn, int64_t message, _tagDISPPARAMS* params,
                      SpritePluginResult* out) {
    // The result starts from *out, or from zeros when out is null; after the call only handled and
    // value are written back.
    PluginEventResult result{out ? out->handled : 0, out ? out->value : 0, out ? out->notice : 0};
    int answer = host->CallFunction_OnPluginEvent(fn, static_cast<int>(message), params, &result);
    if (out) {
        out->handled = result.handled;
        out->value = result.value;
    }
    return answer;
}

// Animation callbacks: the values as they are, results not kept.
int CallVariant(CScript* host, const char* fn, _tagDISPPARAMS* params) {
    return host->CallFunction_Variant(fn, params, nullptr);
}

// Handlers with more values than the fixed forms carry: the element, then
// every value of the list.
int CallParams(CScript* host, const char* fn, CBaseSprite* e, _tagDISPPARAMS* params) {
    return host->CallFunction_Params(fn, e, params);
}

// A handle the script returned, read from its number whole: only an exact
// integer that names an element of the live set counts. A 64-bit address
// goes through a script number without loss, a 32-bit result would cut it.
CBaseSprite* LiveHandle(const CBaseSprite* caller, const _tagVARIANT* value) {
    // Without a value or a caller there is nothing to check or no engine to ask.
    if (!value || !caller) return nullptr;
    double number = 0;
    if (value->type == kVarDouble)
        number = value->dblVal;
    else if (value->type == kVarLong)
        number = static_cast<double>(value->llVal);
    else
        return nullptr;
    // Script numbers hold integers exactly up to 2^53.
    if (!(number >= 1 && number <= 9007199254740992.0)) return nullptr;
    // The range test above also rejects NaN, because every comparison with NaN is false; zero and
    // negative numbers fail it too.
    const auto address = static_cast<uint64_t>(number);
    // Rejects fractions: 4096.5 converts to 4096, which differs from the number, so the result is
    // null.
    if (static_cast<double>(address) != number) return nullptr;
    auto* element = reinterpret_cast<CBaseSprite*>(static_cast<uintptr_t>(address));
    const CEngineState* engine = caller->GetEngine();
    // Only the engine's live-element check makes the pointer usable; a number that names no live
    // element, or a caller without an engine, gives null.
    return engine && engine->IsLiveSprite(element) ? element : nullptr;
}

// (element, other) as two handles; the first result as a live element.
CBaseSprite* CallSpriteForSprite(CScript* host, const char* fn, CBaseSprite* e,
                                 CBaseSprite* other) {
    _tagVARIANT values[2];
    Variant_SetObject(&values[0], e);
    Variant_SetObject(&values[1], other);
    _tagDISPPARAMS params{2, values};
    // An empty list that the host fills with the function's results.
    _tagDISPPARAMS results{0, nullptr};
    // On a failed call the result list is not read.
    if (!host->CallFunction_Variant(fn, &params, &results)) return nullptr;
    CBaseSprite* answer = LiveHandle(e, Params_At(&results, 0));
    // LiveHandle returns a pointer, not a reference into the list, so the list can be freed once
    // the answer is read.
    Component_FreeParams(&results);
    return answer;
}

int CallSpriteBool(CScript* host, const char* fn, CBaseSprite* e, bool value) {
    return host->CallFunction_SpriteBool(fn, e, value);
}

void DestroyHost(CScript* host) {
    if (!host) return;
    // Pending timers are cancelled before the host is deleted.
    host->CancelTimers();
    delete host;
}

}  // namespace

void ElementScriptBridge_Install() {
    // Value-initialised, so any slot left unassigned below stays null.
    SpriteScriptOps ops{};
    ops.callSprite = CallSprite;
    ops.callSpriteStrings = CallSpriteStrings;
    ops.callSpriteInt = CallSpriteInt;
    ops.callSpritePoint = CallSpritePoint;
    ops.callSpriteTwoPoints = CallSpriteTwoPoints;
    ops.callTouch = CallTouch;
    ops.callSpriteIntInt = CallSpriteIntInt;
    ops.callSpriteIntInt2 = CallSpriteIntInt2;
    // The int-and-text slot is served by the element-and-texts form, as explained at
    // CallEventName.
    ops.callIntString = CallEventName;
    ops.callInt3 = CallInt3;
    ops.callOnSpriteEvent = CallOnSpriteEvent;
    ops.callOnPluginEvent = CallOnPluginEvent;
    ops.destroyHost = DestroyHost;
    ops.callVariant = CallVariant;
    ops.callParams = CallParams;
    ops.callSpriteForSprite = CallSpriteForSprite;
    ops.callSpriteBool = CallSpriteBool;
    SpriteScript_SetOps(&ops);

    // The services are copied, one field is changed, and the whole record is set back, so every
    // field other than mapModulePath keeps the value it had.
    ScriptHostServices services = scripthost::Services();
    services.mapModulePath = MapModulePath;
    ScriptHost_SetServices(&services);
}
