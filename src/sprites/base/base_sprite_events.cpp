// Handler slots and the events whose base behaviour is their script
// handler: every call reads the id's function name, finds the page's script
// host and calls through the host's call form; an unset handler or an
// element outside a scripted page answers the event's default.
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/component/variant.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"
#include "sprites/label/sprite_text.h"
#include "sprites/services/sprite_script.h"

// ---- Slots ----

int CBaseSprite::SetHandlerName(int id, const char* text) {
    if (!text || !text[0]) return 1;
    if (id < 0 || static_cast<uint32_t>(id) >= GetHandlerSlotCount()) return 0;
    if (!EnsureHandlerTable()) return 0;
    // The name is the page's text the element keeps: charged to its
    // application, and refused when it does not fit.
    if (!SpriteText_ReplaceUtf8(this, &m_handlers[id], text)) return 0;
    if (id == kHandlerOnTick) AskForTicks(kTickForHandler, true);
    if (id == kHandlerOnDraw) StaleDrawnExtent();
    return 1;
}

const char* CBaseSprite::GetHandlerName(int id) const {
    if (!m_handlers || id < 0 || static_cast<uint32_t>(id) >= GetHandlerSlotCount()) return nullptr;
    return m_handlers[id];
}

// ---- Running handlers ----

namespace {
// The elements whose handlers are running, outermost first; an element
// deleted meanwhile leaves a null entry. Main thread only.
std::vector<CBaseSprite*>& RunningHandlers() {
    static std::vector<CBaseSprite*> running;
    return running;
}
}  // namespace

CBaseSprite::HandlerScope::HandlerScope(CBaseSprite* element) {
    std::vector<CBaseSprite*>& running = RunningHandlers();
    index_ = running.size();
    running.push_back(element);
}

CBaseSprite::HandlerScope::~HandlerScope() {
    // Scopes end in the order they began: everything from this one on goes.
    std::vector<CBaseSprite*>& running = RunningHandlers();
    if (index_ < running.size()) running.resize(index_);
}

bool CBaseSprite::IsTreeInHandler(const CBaseSprite* element) {
    if (!element) return false;
    const CBaseSprite* root = element;
    while (root->m_parent) root = root->m_parent;
    for (const CBaseSprite* e : RunningHandlers()) {
        if (!e) continue;
        while (e->m_parent) e = e->m_parent;
        if (e == root) return true;
    }
    return false;
}

void CBaseSprite::ForgetRunningHandlers() {
    for (CBaseSprite*& e : RunningHandlers())
        if (e == this) e = nullptr;
}

// Every call: the id's function name, the page's script host, the host's
// call form; the default when any of them is missing.
template <class Call, class... Args>
int CBaseSprite::CallThrough(int id, Call call, int fallback, Args... args) {
    const char* name = GetHandlerName(id);
    if (!name || !call) return fallback;
    CScript* host = GetScriptContext();
    if (!host) return fallback;
    HandlerScope running(this);
    return call(host, name, args...);
}

// ---- Calls, one per call form ----

int CBaseSprite::CallHandlerSprite(int id, int fallback) {
    return CallThrough(id, SpriteScript_Ops().callSprite, fallback, this);
}

int CBaseSprite::CallHandlerStrings(int id, const char* a, const char* b, int fallback) {
    return CallThrough(id, SpriteScript_Ops().callSpriteStrings, fallback, this, a, b);
}

int CBaseSprite::CallHandlerInt(int id, int64_t value, int fallback) {
    return CallThrough(id, SpriteScript_Ops().callSpriteInt, fallback, this, value);
}

int CBaseSprite::CallHandlerPoint(int id, int64_t x, int64_t y, int fallback) {
    return CallThrough(id, SpriteScript_Ops().callSpritePoint, fallback, this, x, y);
}

int CBaseSprite::CallHandlerTwoPoints(int id, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                                      int fallback) {
    return CallThrough(id, SpriteScript_Ops().callSpriteTwoPoints, fallback, this, x1, y1, x2, y2);
}

int CBaseSprite::CallHandlerTouch(int id, const TouchSet* touches, int fallback) {
    return CallThrough(id, SpriteScript_Ops().callTouch, fallback, this, touches);
}

int CBaseSprite::CallHandlerIntInt(int id, int64_t a, int64_t b, int fallback) {
    return CallThrough(id, SpriteScript_Ops().callSpriteIntInt, fallback, this, a, b);
}

int CBaseSprite::CallHandlerIntInt2(int id, int64_t a, int64_t b, int fallback) {
    return CallThrough(id, SpriteScript_Ops().callSpriteIntInt2, fallback, this, a, b);
}

int CBaseSprite::CallHandlerEventName(int id, const char* eventName, int fallback) {
    return CallThrough(id, SpriteScript_Ops().callIntString, fallback, this, eventName);
}

int CBaseSprite::CallHandlerInt3(int id, int64_t b, int64_t c, int fallback) {
    return CallThrough(id, SpriteScript_Ops().callInt3, fallback, this, b, c);
}

int CBaseSprite::CallHandlerSpriteEvent(int id, int64_t message, _tagDISPPARAMS* params,
                                        int fallback) {
    return CallThrough(id, SpriteScript_Ops().callOnSpriteEvent, fallback, message, params);
}

int CBaseSprite::CallHandlerPluginEvent(int id, int64_t message, _tagDISPPARAMS* params,
                                        SpritePluginResult* out, int fallback) {
    return CallThrough(id, SpriteScript_Ops().callOnPluginEvent, fallback, message, params, out);
}

// ---- Events whose base is the handler ----

int CBaseSprite::PreBuildChildren(mxml_node_t*) {
    return CallHandlerSprite(kHandlerPreBuildChildren, 1);
}

int CBaseSprite::PrePropertySetting() {
    return CallHandlerSprite(kHandlerPrePropertySetting, 1);
}

int CBaseSprite::PropertySettingFinished() {
    Invalidate(nullptr);
    return CallHandlerSprite(kHandlerPropertySettingFinished, 1);
}

int CBaseSprite::OnGestureBegin(int64_t x, int64_t y) {
    return CallHandlerPoint(kHandlerOnGestureBegin, x, y, 0);
}

int CBaseSprite::OnGestureMove(int64_t x, int64_t y) {
    return CallHandlerPoint(kHandlerOnGestureMove, x, y, 0);
}

int CBaseSprite::OnGestureEnd(int64_t x, int64_t y) {
    return CallHandlerPoint(kHandlerOnGestureEnd, x, y, 0);
}

int CBaseSprite::OnSetFocus(int64_t a, int64_t b) {
    return CallHandlerIntInt(kHandlerOnSetFocus, a, b, 1);
}

int CBaseSprite::OnLostFocus(int64_t a, int64_t b) {
    return CallHandlerIntInt2(kHandlerOnLostFocus, a, b, 1);
}

int CBaseSprite::OnSetEnable(int64_t value) {
    return CallHandlerInt(kHandlerOnSetEnable, value, 1);
}

int CBaseSprite::OnSetVisible(int64_t value) {
    return CallHandlerInt(kHandlerOnSetVisible, value, 1);
}

int CBaseSprite::OnSetActive(int64_t value) {
    return CallHandlerInt(kHandlerOnSetActive, value, 1);
}

int CBaseSprite::OnSpriteEvent(int64_t message, _tagDISPPARAMS* params) {
    // Message 5 is the element's own relayout request.
    if (message == 5) Layout(message, params);
    return CallHandlerSpriteEvent(kHandlerOnSpriteEvent, message, params, 0);
}

int CBaseSprite::OnPluginEvent(int64_t message, _tagDISPPARAMS* params, _tagVARIANT* result) {
    SpritePluginResult out{0, 0, result ? 0 : 1};
    const int answer = CallHandlerPluginEvent(kHandlerOnPluginEvent, message, params, &out, 1);
    if (!out.handled) return answer;
    // The function's own answer is the event's, and the sending component's.
    if (result) Variant_SetLong(result, out.value);
    return static_cast<int>(out.value);
}

int CBaseSprite::OnActStep(CSpriteAct*, int64_t, int64_t) {
    return 1;
}

int CBaseSprite::OnActFinished(CSpriteAct*, int64_t) {
    return 1;
}

int CBaseSprite::Reserved() {
    return 1;
}

// ---- Flag changes the page may refuse ----

int CBaseSprite::SetVisible(int64_t value, int notify) {
    if (!notify) {
        if (value)
            m_flags |= kSpriteFlagVisible;
        else
            m_flags &= ~kSpriteFlagVisible;
        NoticeToParent();
        return 1;
    }
    if (OnSetVisible(value) == 0) return 1;
    if (m_effect && m_effect->state == kSpriteEffectHide && !m_effect->savedVisible) {
        // A hide effect keeps the element drawn while it slides out; the
        // element counts as hidden already. Shown again, it must not vanish
        // when that effect ends.
        if (!value) return 1;
        AbandonEffect();
    }
    const bool visible = (m_flags & kSpriteFlagVisible) != 0;
    if (visible == (value != 0)) return 1;
    // Invalidated while still visible, so the area it leaves is repainted.
    Invalidate(nullptr);
    if (value)
        m_flags |= kSpriteFlagVisible;
    else
        m_flags &= ~kSpriteFlagVisible;
    NoticeToParent();
    const int64_t effect = value ? kSpriteEffectShow : kSpriteEffectHide;
    if (m_effect && m_effect->settings[effect].direction != 0) StartEffect(effect);
    return 1;
}

int CBaseSprite::SetEnable(int64_t value) {
    if (OnSetEnable(value) == 0) return 1;
    if (value)
        m_flags |= kSpriteFlagEnable;
    else
        m_flags &= ~kSpriteFlagEnable;
    NoticeToParent();
    Invalidate(nullptr);
    return 1;
}

int CBaseSprite::SetActive(int64_t value) {
    if (OnSetActive(value) == 0) return 1;
    if (value)
        m_flags |= kSpriteFlagActive;
    else
        m_flags &= ~kSpriteFlagActive;
    NoticeToParent();
    Invalidate(nullptr);
    return 1;
}
