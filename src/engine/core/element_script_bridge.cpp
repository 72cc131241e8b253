#include "engine/core/element_script_bridge.h"

#include "engine/page/module_path.h"
#include "engine/script/script.h"
#include "engine/script/script_internal.h"
#include "platform/component/variant.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_script.h"

namespace {

int CallSprite(CScript* host, const char* fn, CBaseSprite* e) { return host->CallFunction_Sprite(fn, e); }

int CallSpriteStrings(CScript* host, const char* fn, CBaseSprite* e, const char* a, const char* b) {
    return host->CallFunction_SpriteStrings(fn, e, a, b);
}

int CallSpriteInt(CScript* host, const char* fn, CBaseSprite* e, int64_t value) {
    return host->CallFunction_SpriteInt(fn, e, static_cast<int>(value));
}

int CallSpritePoint(CScript* host, const char* fn, CBaseSprite* e, int64_t x, int64_t y) {
    return host->CallFunction_SpritePoint(fn, e, static_cast<int>(x), static_cast<int>(y));
}

int CallSpriteTwoPoints(CScript* host, const char* fn, CBaseSprite* e, int64_t x1, int64_t y1,
                        int64_t x2, int64_t y2) {
    return host->CallFunction_SpriteTwoPoints(fn, e, static_cast<int>(x1), static_cast<int>(y1),
                                              static_cast<int>(x2), static_cast<int>(y2));
}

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
    return host->CallFunction_SpriteStrings(fn, e, text, nullptr);
}

int CallInt3(CScript* host, const char* fn, CBaseSprite* e, int64_t b, int64_t c) {
    _tagVARIANT values[2];
    Variant_SetInt(&values[0], static_cast<int32_t>(b));
    Variant_SetInt(&values[1], static_cast<int32_t>(c));
    _tagDISPPARAMS params{2, values};
    return host->CallFunction_Params(fn, e, &params);
}

int CallOnSpriteEvent(CScript* host, const char* fn, int64_t message, _tagDISPPARAMS* params) {
    return host->CallFunction_OnSpriteEvent(fn, static_cast<int>(message), params);
}

int CallOnPluginEvent(CScript* host, const char* fn, int64_t message, _tagDISPPARAMS* params,
                      SpritePluginResult* out) {
    PluginEventResult result{out ? out->handled : 0, out ? out->value : 0};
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

int CallSpriteBool(CScript* host, const char* fn, CBaseSprite* e, bool value) {
    return host->CallFunction_SpriteBool(fn, e, value);
}

void DestroyHost(CScript* host) {
    if (!host) return;
    host->CancelTimers();
    delete host;
}

}  // namespace

void ElementScriptBridge_Install() {
    SpriteScriptOps ops{};
    ops.callSprite = CallSprite;
    ops.callSpriteStrings = CallSpriteStrings;
    ops.callSpriteInt = CallSpriteInt;
    ops.callSpritePoint = CallSpritePoint;
    ops.callSpriteTwoPoints = CallSpriteTwoPoints;
    ops.callTouch = CallTouch;
    ops.callSpriteIntInt = CallSpriteIntInt;
    ops.callSpriteIntInt2 = CallSpriteIntInt2;
    ops.callIntString = CallEventName;
    ops.callInt3 = CallInt3;
    ops.callOnSpriteEvent = CallOnSpriteEvent;
    ops.callOnPluginEvent = CallOnPluginEvent;
    ops.destroyHost = DestroyHost;
    ops.callVariant = CallVariant;
    ops.callParams = CallParams;
    ops.callSpriteBool = CallSpriteBool;
    SpriteScript_SetOps(&ops);

    ScriptHostServices services = scripthost::Services();
    services.mapModulePath = MapModulePath;
    ScriptHost_SetServices(&services);
}
