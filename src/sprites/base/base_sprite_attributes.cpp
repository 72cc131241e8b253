// Attributes by name: SetProperty and GetProperty over the class chain, the
// attribute table of the element base and its setters and getters.
#include <cinttypes>
#include <typeinfo>

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_services.h"

namespace {

// Any nonzero value counts as on, so a value of 2 sets the bit just as 1 does; zero clears it.
void SetFlag(uint32_t* flags, uint32_t bit, int64_t on) {
    if (on)
        *flags |= bit;
    else
        *flags &= ~bit;
}

// The old text goes only once the copy is made: false, the field as it was,
// when the copy was refused.
bool ReplaceText(char** field, const char* text) {
    // A null text is not a refusal: the old text is freed, the field is left null and the result
    // is true.
    char* copy = text ? Str_Dup(text) : nullptr;
    if (text && !copy) return false;
    Mem_Free(*field);
    *field = copy;
    return true;
}

}  // namespace

// ---- The two walks ----

int CBaseSprite::SetProperty(const char* name, const char* value, int apply) {
    // The walk starts at the node of the object's own class, so a subclass's rows are tried before
    // the base table's rows.
    return SetPropertyFrom(GetClassInfo(), name, value, apply);
}

// This is the same walk as SetProperty, but over getter rows only; the flag reaches the getter
// unchanged.
SpritePropertyValue CBaseSprite::GetProperty(const char* name, int flag) {
    return GetPropertyFrom(GetClassInfo(), name, flag);
}

// Answers 1 once the script handler or some setter row took the attribute, and 0 when nothing did.
// The caller chooses the node to start from, so a walk can begin partway up the class chain.
int CBaseSprite::SetPropertyFrom(const SpriteClassNode* first, const char* name, const char* value,
                                 int apply) {
    // A page script may take any attribute before the element sees it. The
    // handler may also free this element: then there is nothing left to set.
    CEngineState* engine = m_engine;
    // A nonzero answer from the script means the script took the attribute, and the element's own
    // setters are not run.
    if (CallHandlerStrings(kHandlerSetProperty, name, value, 0) != 0) return 1;
    // The engine pointer is read before the handler runs, because afterwards this object may no
    // longer be live. The liveness check asks the engine, not the element. Without an engine the
    // check is skipped.
    if (engine && !engine->IsLiveSprite(this)) return 1;
    // A null name is rejected only after the handler has run, so the script still sees the call.
    if (!name) return 0;
    // Any attribute may change where the element draws (not every setter
    // repaints at once).
    StaleDrawnExtent();
    // Nodes without class info are passed over, because their row pointer stays null.
    for (const SpriteClassNode* node = first; node; node = node->parent) {
        const SpritePropertyEntry* row = node->info ? node->info->table : nullptr;
        // A table ends at its first row whose name is null or whose accessor is not set.
        for (; row && row->name && row->accessor.IsSet(); ++row) {
            // "name" and "rect" also have getter rows with the same names, so getter rows must be
            // skipped here.
            if (row->getter || Str_Cmp(row->name, name) != 0) continue;
            // A row whose kind is outside the known kinds is skipped rather than handed to the
            // setter.
            if (row->kind >= kSpriteKindCount) continue;
            // A setter that refuses lets the next row, then the base class, try.
            if (SpriteProperty_CallSetter(this, *row, value, apply)) return 1;
        }
    }
    // Reached both for an unknown name and when every matching row, in every class, refused the
    // value.
    return 0;
}

SpritePropertyValue CBaseSprite::GetPropertyFrom(const SpriteClassNode* first, const char* name,
                                                 int flag) {
    // A null name and an unknown name both give the all-zero value, so callers cannot tell them
    // apart.
    if (!name) return SpritePropertyValue{0, 0, 0};
    for (const SpriteClassNode* node = first; node; node = node->parent) {
        const SpritePropertyEntry* row = node->info ? node->info->table : nullptr;
        for (; row && row->name && row->accessor.IsSet(); ++row) {
            // The first matching getter row wins, and the walk begins at the object's own class,
            // so a subclass getter hides the base one.
            if (row->getter && Str_Cmp(row->name, name) == 0)
                return SpriteProperty_CallGetter(this, *row, flag);
        }
    }
    return SpritePropertyValue{0, 0, 0};
}

// ---- The table ----

// The plain element's own per-frame work runs only for the reasons it asks
// for (a handler, an effect, the animation controller).
const SpriteClassInfo CBaseSprite::kClassInfo{"CBaseSprite", CBaseSprite::kPropertyTable,
                                              &typeid(CBaseSprite), false};
// The parent is null, so a walk that reaches this node ends after the base table.
const SpriteClassNode CBaseSprite::kClassNode{nullptr, &CBaseSprite::kClassInfo};

// Setter rows carry 0 in the last field and getter rows carry 1. In this table only "name" and
// "rect" can be read back. Within one class the rows are tried in order, so when two setter rows
// share a name, the later row runs only if the earlier one refuses.
const SpritePropertyEntry CBaseSprite::kPropertyTable[] = {
    {"name", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_Name), 0},
    {"rect", kSpriteKindRect, SpriteAccessor(&CBaseSprite::SetProperty_Rect), 0},
    {"visible", kSpriteKindBool, SpriteAccessor(&CBaseSprite::SetProperty_Visible), 0},
    {"active", kSpriteKindBool, SpriteAccessor(&CBaseSprite::SetProperty_Active), 0},
    {"enable", kSpriteKindBool, SpriteAccessor(&CBaseSprite::SetProperty_Enable), 0},
    {"mushroom", kSpriteKindBool, SpriteAccessor(&CBaseSprite::SetProperty_Mushroom), 0},
    {"autofocus", kSpriteKindBool, SpriteAccessor(&CBaseSprite::SetProperty_Autofocus), 0},
    {"frame", kSpriteKindBool, SpriteAccessor(&CBaseSprite::SetProperty_Frame), 0},
    {"transparent", kSpriteKindBool, SpriteAccessor(&CBaseSprite::SetProperty_Transparent), 0},
    {"layouttype", kSpriteKindInt, SpriteAccessor(&CBaseSprite::SetProperty_LayoutType), 0},
    {"border", kSpriteKindBool, SpriteAccessor(&CBaseSprite::SetProperty_Border), 0},
    {"top-float", kSpriteKindBool, SpriteAccessor(&CBaseSprite::SetProperty_TopFloat), 0},
    {"data", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_Data), 0},
    {"class", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_Class), 0},
    {"font-family", kSpriteKindWText, SpriteAccessor(&CBaseSprite::SetProperty_FontFamily), 0},
    {"font-size", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_FontSize), 0},
    {"font-point", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_FontPoint), 0},
    {"font-style", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_FontStyle), 0},
    {"font-auto", kSpriteKindBool, SpriteAccessor(&CBaseSprite::SetProperty_FontAuto), 0},
    {"box", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_Box), 0},
    {"effect-in", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_EffectIn), 0},
    {"effect-out", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_EffectOut), 0},
    {"extendstyle", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_ExtendStyle), 0},
    {"type", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_Type), 0},
    {"css", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_Css), 0},
    {"grid-col", kSpriteKindInt, SpriteAccessor(&CBaseSprite::SetProperty_GridCol), 0},
    {"grid-line", kSpriteKindInt, SpriteAccessor(&CBaseSprite::SetProperty_GridLine), 0},
    {"padding", kSpriteKindBox4, SpriteAccessor(&CBaseSprite::SetProperty_Padding), 0},
    {"margin", kSpriteKindBox4, SpriteAccessor(&CBaseSprite::SetProperty_Margin), 0},
    {"critical-section", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_CriticalSection),
     0},
    {"name", kSpriteKindText, SpriteAccessor(&CBaseSprite::GetProperty_Name), 1},
    {"rect", kSpriteKindText, SpriteAccessor(&CBaseSprite::GetProperty_Rect), 1},
    // The handler attributes, in id order.
    {"PreBuildChildren", kSpriteKindText,
     SpriteAccessor(&CBaseSprite::SetProperty_PreBuildChildren), 0},
    {"BuildChildrenFinished", kSpriteKindText,
     SpriteAccessor(&CBaseSprite::SetProperty_BuildChildrenFinished), 0},
    {"PrePropertySetting", kSpriteKindText,
     SpriteAccessor(&CBaseSprite::SetProperty_PrePropertySetting), 0},
    {"SetProperty", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_SetProperty), 0},
    {"PropertySettingFinished", kSpriteKindText,
     SpriteAccessor(&CBaseSprite::SetProperty_PropertySettingFinished), 0},
    {"OnDraw", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnDraw), 0},
    {"OnKeyDown", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnKeyDown), 0},
    {"OnKeyUp", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnKeyUp), 0},
    {"OnKeyLongPress", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnKeyLongPress),
     0},
    {"OnMouseDown", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnMouseDown), 0},
    {"OnMouseUp", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnMouseUp), 0},
    {"OnMouseMove", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnMouseMove), 0},
    {"OnMouseLongPress", kSpriteKindText,
     SpriteAccessor(&CBaseSprite::SetProperty_OnMouseLongPress), 0},
    {"OnGestureBegin", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnGestureBegin),
     0},
    {"OnGestureMove", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnGestureMove), 0},
    {"OnGestureEnd", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnGestureEnd), 0},
    {"OnDualDown", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnDualDown), 0},
    {"OnDualUp", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnDualUp), 0},
    {"OnDualMove", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnDualMove), 0},
    {"OnTouchEvent", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnTouchEvent), 0},
    {"OnGestureSingleLeft", kSpriteKindText,
     SpriteAccessor(&CBaseSprite::SetProperty_OnGestureSingleLeft), 0},
    {"OnGestureSingleRight", kSpriteKindText,
     SpriteAccessor(&CBaseSprite::SetProperty_OnGestureSingleRight), 0},
    {"OnGestureDoubleLeft", kSpriteKindText,
     SpriteAccessor(&CBaseSprite::SetProperty_OnGestureDoubleLeft), 0},
    {"OnGestureDoubleRight", kSpriteKindText,
     SpriteAccessor(&CBaseSprite::SetProperty_OnGestureDoubleRight), 0},
    {"OnTick", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnTick), 0},
    {"OnSetFocus", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnSetFocus), 0},
    {"OnLostFocus", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnLostFocus), 0},
    {"OnSetEnable", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnSetEnable), 0},
    {"OnSetVisible", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnSetVisible), 0},
    {"OnSetActive", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnSetActive), 0},
    {"OnSpriteEvent", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnSpriteEvent), 0},
    {"OnPluginEvent", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnPluginEvent), 0},
    {"OnEffect", kSpriteKindText, SpriteAccessor(&CBaseSprite::SetProperty_OnEffect), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// ---- Geometry and flags ----

int CBaseSprite::SetProperty_Name(const char* text, int) {
    // The result of SetNameKey decides whether the walk stops at this row or tries the next one.
    return SetNameKey(text);
}

int CBaseSprite::SetProperty_Rect(const int64_t* rect, int) {
    // The value must point at four numbers, in the order x, y, w, h.
    return SetDesignRect(rect);
}

int CBaseSprite::SetDesignRect(const int64_t* rect) {
    // Answering 0 for a null rect lets SetPropertyFrom offer the value to further rows.
    if (!rect) return 0;
    // The unscaled design rect is kept, and the pending mark is set, before any scaling happens.
    m_flags2 |= kSpriteDesignPending;
    m_designRect = CanvasRect{rect[0], rect[1], rect[2], rect[3]};
    // Without page scaling the design values go to SetRect unchanged.
    if (!Sprite_GetPageScaling()) {
        SetRect(rect[0], rect[1], rect[2], rect[3]);
        return 1;
    }
    const float scale = Sprite_GetScale();
    int64_t scaled[4];
    for (int i = 0; i < 4; ++i) {
        // The fraction keeps what the integer result lost. With a scale of 1.5 and a value of 7,
        // the product is 10.5; if the scaled value comes back as 10, the fraction stored is 0.5.
        const float value = static_cast<float>(rect[i]) * scale;
        scaled[i] = Sprite_ScaleValue(rect[i]);
        m_fractions[i] = value - static_cast<float>(scaled[i]);
    }
    // The scaled rect is still in design coordinates until DesignToScreen maps it to the screen.
    const CanvasRect screen =
        DesignToScreen(CanvasRect{scaled[0], scaled[1], scaled[2], scaled[3]});
    SetRect(screen.x, screen.y, screen.w, screen.h);
    return 1;
}

int CBaseSprite::SetProperty_Visible(int64_t value, int apply) {
    // The apply flag goes on to SetVisible.
    return SetVisible(value, apply);
}

int CBaseSprite::SetProperty_Active(int64_t value, int) {
    // The parent is told even when the flag did not change.
    SetFlag(&m_flags, kSpriteFlagActive, value);
    NoticeToParent();
    return 1;
}

int CBaseSprite::SetProperty_Enable(int64_t value, int) {
    SetFlag(&m_flags, kSpriteFlagEnable, value);
    NoticeToParent();
    return 1;
}

int CBaseSprite::SetProperty_Mushroom(int64_t value, int) {
    // This only sets or clears the flag: there is no parent notice and no stale extent.
    SetFlag(&m_flags, kSpriteFlagMushroom, value);
    return 1;
}

int CBaseSprite::SetProperty_Autofocus(int64_t value, int) {
    // This only sets or clears the flag, like mushroom and top-float.
    SetFlag(&m_flags, kSpriteFlagAutoFocus, value);
    return 1;
}

int CBaseSprite::SetProperty_Frame(int64_t value, int) {
    SetFlag(&m_flags, kSpriteFlagFrame, value);
    // Frame and border change how far the element draws, so the drawn extent is marked stale.
    StaleDrawnExtent();
    return 1;
}

int CBaseSprite::SetProperty_Border(int64_t value, int) {
    SetFlag(&m_flags, kSpriteFlagBorder, value);
    StaleDrawnExtent();
    return 1;
}

int CBaseSprite::SetProperty_TopFloat(int64_t value, int) {
    // This only sets or clears the flag: nothing is repainted and the parent is not told.
    SetFlag(&m_flags, kSpriteFlagTopFloat, value);
    return 1;
}

int CBaseSprite::SetProperty_Transparent(int64_t value, int apply) {
    const bool was = (m_flags2 & kSpriteTransparent) != 0;
    // When the value does not change anything, the call returns early, so the render mode is not
    // switched again. Values are compared as zero or nonzero.
    if (was == (value != 0)) return 1;
    SetFlag(&m_flags2, kSpriteTransparent, value);
    // The page on screen switches the surface between opaque and see-through.
    if (apply && m_engine && m_engine->m_pageRoot == this)
        m_engine->SetRenderMode(static_cast<int>(value));
    return 1;
}

int CBaseSprite::SetProperty_LayoutType(int64_t value, int) {
    // The old key navigation bits are always cleared. For example, 2 is stored as 2 shifted by
    // kSpriteKeyNavShift and the key list is rebuilt. Values such as 0 or 5 leave navigation
    // cleared without rebuilding the list.
    m_flags2 &= ~kSpriteKeyNavMask;
    if (value >= 1 && value <= 3) {
        m_flags2 |= static_cast<uint32_t>(value) << kSpriteKeyNavShift;
        BuildKeyList();
    }
    return 1;
}

// For example, "12,8" gives an X tolerance of 12 and a Y tolerance of 8, and "12" gives 12 for
// both. A null text leaves both unchanged and still answers 1.
int CBaseSprite::SetProperty_CriticalSection(const char* text, int) {
    if (!text) return 1;
    m_toleranceX = Str_ToL(text, nullptr, 10);
    const char* comma = Str_Chr(text, ',');
    m_toleranceY = comma ? Str_ToL(comma + 1, nullptr, 10) : m_toleranceX;
    return 1;
}

// ---- Texts ----

int CBaseSprite::SetProperty_Data(const char* text, int) {
    return SetData(text);
}

int CBaseSprite::SetProperty_Class(const char* text, int apply) {
    // When the copy is refused, the old class text stays and the style sheet is not applied.
    if (!ReplaceText(&m_class, text)) return 0;
    if (apply) {
        // The sheet is applied again only with apply set, and only when both the sheet and the
        // service hook exist.
        CssAnalyzer* sheet = GetStyleSheet();
        if (sheet && SpriteServices_Get().applyStyleSheet)
            SpriteServices_Get().applyStyleSheet(sheet, this);
    }
    return 1;
}

// ---- Fonts ----

int CBaseSprite::SetProperty_FontFamily(const WChar* text, int apply, int64_t length) {
    // If no font record can be had, the call answers 0 so that later rows may try. The length goes
    // to the font unchanged.
    SpriteFont* font = EnsureFont();
    if (!font) return 0;
    SpriteFont_SetFamily(font, text, length);
    if (apply) OnFontChanged(font);
    // The element repaints even without apply; apply only adds the font-changed notice.
    Invalidate(nullptr);
    return 1;
}

int CBaseSprite::SetProperty_FontSize(const char* text, int apply) {
    // A null text answers 1 and changes nothing.
    if (!text) return 1;
    return SetFontSize(Str_ToL(text, nullptr, 10), 0, apply);
}

int CBaseSprite::SetProperty_FontPoint(const char* text, int apply) {
    // "font-point" takes exactly the same path as "font-size", so its size kind is also 0.
    return SetProperty_FontSize(text, apply);
}

int CBaseSprite::SetFontSize(int64_t size, int64_t sizeKind, int apply) {
    // The record keeps 16 bits.
    const auto stored = static_cast<uint16_t>(size);
    // A size of zero answers 1 without creating a font record.
    if (stored == 0) return 1;
    SpriteFont* font = EnsureFont();
    if (!font) return 0;
    font->size = stored;
    // The size kind is also truncated, here to 8 bits.
    font->sizeKind = static_cast<uint8_t>(sizeKind);
    if (apply) OnFontChanged(font);
    Invalidate(nullptr);
    return 1;
}

int CBaseSprite::SetProperty_FontStyle(const char* text, int apply) {
    // A style stopped at the deadline is not taken: the font keeps its own.
    const int64_t style = SpriteProperty_ParseFontStyle(text);
    // A negative result answers 0, so the walk may offer the text to later rows.
    if (style < 0) return 0;
    SpriteFont* font = EnsureFont();
    if (!font) return 0;
    // The style is kept in 8 bits.
    font->style = static_cast<uint8_t>(style);
    if (apply) OnFontChanged(font);
    Invalidate(nullptr);
    return 1;
}

int CBaseSprite::SetProperty_FontAuto(int64_t value, int apply) {
    SpriteFont* font = EnsureFont();
    if (!font) return 0;
    // Unlike the other font setters, this one does not call Invalidate.
    font->autoFlag = static_cast<int32_t>(value);
    if (apply) OnFontChanged(font);
    return 1;
}

// ---- Getters ----

char* CBaseSprite::GetProperty_Name(int) {
    // The answer is a fresh copy of the name, or null when the element has no name or no name
    // text.
    return (m_name && m_name->text) ? Str_Dup(m_name->text) : nullptr;
}

char* CBaseSprite::GetProperty_Rect(int) {
    // 96 bytes hold four 64-bit values of up to 20 characters each, plus three commas and the
    // terminator. The rect shown is m_rect, so after page scaling it is the screen rect, for
    // example "10,20,300,40", rather than the design rect that was set.
    char buffer[96];
    Str_NFormat(buffer, sizeof buffer, "%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64, m_rect.x,
                m_rect.y, m_rect.w, m_rect.h);
    return Str_Dup(buffer);
}

// ---- Handler attributes ----
// Each answers whether the element took the name: 0, with the old name
// kept, when its copy was refused.

int CBaseSprite::SetProperty_PreBuildChildren(const char* t, int) {
    // The handler setters ignore apply; each stores the script name under its handler id.
    return SetHandlerName(kHandlerPreBuildChildren, t);
}
int CBaseSprite::SetProperty_BuildChildrenFinished(const char* t, int) {
    return SetHandlerName(kHandlerBuildChildrenFinished, t);
}
int CBaseSprite::SetProperty_PrePropertySetting(const char* t, int) {
    return SetHandlerName(kHandlerPrePropertySetting, t);
}
int CBaseSprite::SetProperty_SetProperty(const char* t, int) {
    // The name stored here is the script that SetPropertyFrom calls first, through
    // kHandlerSetProperty, before any setter row runs.
    return SetHandlerName(kHandlerSetProperty, t);
}
int CBaseSprite::SetProperty_PropertySettingFinished(const char* t, int) {
    return SetHandlerName(kHandlerPropertySettingFinished, t);
}
int CBaseSprite::SetProperty_OnDraw(const char* t, int) {
    return SetHandlerName(kHandlerOnDraw, t);
}
int CBaseSprite::SetProperty_OnKeyDown(const char* t, int) {
    return SetHandlerName(kHandlerOnKeyDown, t);
}
int CBaseSprite::SetProperty_OnKeyUp(const char* t, int) {
    return SetHandlerName(kHandlerOnKeyUp, t);
}
int CBaseSprite::SetProperty_OnKeyLongPress(const char* t, int) {
    return SetHandlerName(kHandlerOnKeyLongPress, t);
}
int CBaseSprite::SetProperty_OnMouseDown(const char* t, int) {
    return SetHandlerName(kHandlerOnMouseDown, t);
}
int CBaseSprite::SetProperty_OnMouseUp(const char* t, int) {
    return SetHandlerName(kHandlerOnMouseUp, t);
}
int CBaseSprite::SetProperty_OnMouseMove(const char* t, int) {
    return SetHandlerName(kHandlerOnMouseMove, t);
}
int CBaseSprite::SetProperty_OnMouseLongPress(const char* t, int) {
    return SetHandlerName(kHandlerOnMouseLongPress, t);
}
int CBaseSprite::SetProperty_OnGestureBegin(const char* t, int) {
    return SetHandlerName(kHandlerOnGestureBegin, t);
}
int CBaseSprite::SetProperty_OnGestureMove(const char* t, int) {
    return SetHandlerName(kHandlerOnGestureMove, t);
}
int CBaseSprite::SetProperty_OnGestureEnd(const char* t, int) {
    return SetHandlerName(kHandlerOnGestureEnd, t);
}
int CBaseSprite::SetProperty_OnDualDown(const char* t, int) {
    return SetHandlerName(kHandlerOnDualDown, t);
}
int CBaseSprite::SetProperty_OnDualUp(const char* t, int) {
    return SetHandlerName(kHandlerOnDualUp, t);
}
int CBaseSprite::SetProperty_OnDualMove(const char* t, int) {
    return SetHandlerName(kHandlerOnDualMove, t);
}
int CBaseSprite::SetProperty_OnTouchEvent(const char* t, int) {
    return SetHandlerName(kHandlerOnTouchEvent, t);
}
int CBaseSprite::SetProperty_OnGestureSingleLeft(const char* t, int) {
    return SetHandlerName(kHandlerOnGestureSingleLeft, t);
}
int CBaseSprite::SetProperty_OnGestureSingleRight(const char* t, int) {
    return SetHandlerName(kHandlerOnGestureSingleRight, t);
}
int CBaseSprite::SetProperty_OnGestureDoubleLeft(const char* t, int) {
    return SetHandlerName(kHandlerOnGestureDoubleLeft, t);
}
int CBaseSprite::SetProperty_OnGestureDoubleRight(const char* t, int) {
    return SetHandlerName(kHandlerOnGestureDoubleRight, t);
}
int CBaseSprite::SetProperty_OnTick(const char* t, int) {
    // The OnTick name is stored like every other handler name; this setter does nothing more.
    return SetHandlerName(kHandlerOnTick, t);
}
int CBaseSprite::SetProperty_OnSetFocus(const char* t, int) {
    return SetHandlerName(kHandlerOnSetFocus, t);
}
int CBaseSprite::SetProperty_OnLostFocus(const char* t, int) {
    return SetHandlerName(kHandlerOnLostFocus, t);
}
int CBaseSprite::SetProperty_OnSetEnable(const char* t, int) {
    return SetHandlerName(kHandlerOnSetEnable, t);
}
int CBaseSprite::SetProperty_OnSetVisible(const char* t, int) {
    return SetHandlerName(kHandlerOnSetVisible, t);
}
int CBaseSprite::SetProperty_OnSetActive(const char* t, int) {
    return SetHandlerName(kHandlerOnSetActive, t);
}
int CBaseSprite::SetProperty_OnSpriteEvent(const char* t, int) {
    return SetHandlerName(kHandlerOnSpriteEvent, t);
}
int CBaseSprite::SetProperty_OnPluginEvent(const char* t, int) {
    return SetHandlerName(kHandlerOnPluginEvent, t);
}
int CBaseSprite::SetProperty_OnEffect(const char* t, int) {
    // This is the last handler row in the table, just before the null row that ends it.
    return SetHandlerName(kHandlerOnEffect, t);
}
