// The date picker: a drop-down button whose popup is a calendar.
#include "sprites_ext/datepicker/sprite_data_picker.h"

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/calendar/sprite_calendar.h"

// Registers the class under the tag "datepicker" with the button as its base; the table below
// pairs each attribute name with its value kind and setter, and the all-null entry closes it.
SPRITE_CLASS_DEFINE(CSpriteDataPicker, CSpriteButton, "datepicker")

const SpritePropertyEntry CSpriteDataPicker::kPropertyTable[] = {
    {"style", kSpriteKindText, SpriteAccessor(&CSpriteDataPicker::SetProperty_Style), 0},
    {"date", kSpriteKindText, SpriteAccessor(&CSpriteDataPicker::SetProperty_Date), 0},
    {"sunday", kSpriteKindText, SpriteAccessor(&CSpriteDataPicker::SetProperty_Sunday), 0},
    {"calendar-color", kSpriteKindText,
     SpriteAccessor(&CSpriteDataPicker::SetProperty_CalendarColor), 0},
    {"weekend-color", kSpriteKindText, SpriteAccessor(&CSpriteDataPicker::SetProperty_WeekendColor),
     0},
    {"calendar-bg", kSpriteKindText, SpriteAccessor(&CSpriteDataPicker::SetProperty_CalendarBg), 0},
    {"calendar-rc", kSpriteKindRect, SpriteAccessor(&CSpriteDataPicker::SetProperty_CalendarRc), 0},
    {"display-rc", kSpriteKindRect, SpriteAccessor(&CSpriteDataPicker::SetProperty_DisplayRc), 0},
    {"OnSelectChanged", kSpriteKindText,
     SpriteAccessor(&CSpriteDataPicker::SetProperty_OnSelectChanged), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

namespace {

// Coordinates are kept in 64 bits but reach the canvas text call as int32, through
// SpriteExt_ClampToInt32.
int32_t C32(int64_t value) {
    return SpriteExt_ClampToInt32(value);
}

// The popup's offset is written in page units like its size, and scaled
// the same way.
int64_t ScaleLikeRect(int64_t value) {
    // With page scaling off, the offset from "calendar-rc" is used as written.
    return Sprite_GetPageScaling() ? Sprite_ScaleValue(value) : value;
}

// A null engine counts as not stopping, so the destructor then does its full cleanup.
bool Stopping(const CEngineState* engine) {
    return engine && engine->m_stopping;
}

}  // namespace

CSpriteDataPicker::CSpriteDataPicker(CEngineState* engine) : CSpriteButton(engine) {
    SetMode(kButtonModeDropDown);
    // The flags are set outright, replacing the button's own; the mushroom flag is what lets
    // pointer events reach the picker over the popup, outside its rectangle.
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagMushroom;
    // Create may give null, and every later use tests m_calendar, so such a picker draws and
    // behaves as a plain button that ignores the calendar attributes.
    m_calendar = static_cast<CSpriteCalendar*>(CSpriteCalendar::Create(engine));
    if (m_calendar) {
        // Only the parent link is set, never AddChild, which keeps the calendar out of the child
        // list; m_ownerPicker is the calendar's way back to this picker.
        m_calendar->SetParent(this);
        m_calendar->m_ownerPicker = this;
    }
}

// m_popupOpen is not copied and keeps its initializer 0.
CSpriteDataPicker::CSpriteDataPicker(const CSpriteDataPicker& source) : CSpriteButton(source) {
    m_backgroundName = source.m_backgroundName ? Str_Dup(source.m_backgroundName) : nullptr;
    for (int i = 0; i < 4; ++i) {
        m_calendarRect[i] = source.m_calendarRect[i];
        m_displayRect[i] = source.m_displayRect[i];
    }
    WStr_Cpy(m_dateText, source.m_dateText);
    // The calendar's tree is copied outside any child list and then hung
    // on the copy by its parent link alone.
    if (source.m_calendar) {
        // Cloned with no parent so it lands in no child list; if the clone fails m_calendar stays
        // null from its initializer and the block below is skipped.
        m_calendar =
            static_cast<CSpriteCalendar*>(CBaseSprite::CloneTree(source.m_calendar, nullptr));
    }
    if (m_calendar) {
        m_calendar->SetParent(this);
        m_calendar->m_ownerPicker = this;
    }
}

CSpriteDataPicker::~CSpriteDataPicker() {
    // Closing the popup comes before the calendar is freed, while it still exists.
    const bool stopping = Stopping(m_engine);
    // The page must not draw the popup of an element that is gone.
    if (m_popupOpen && !stopping) SetPopupOwner(0);
    // While the engine stops it deletes every element, the calendar too.
    if (!stopping) delete m_calendar;
    m_calendar = nullptr;
    Mem_Free(m_backgroundName);
}

int CSpriteDataPicker::GetHandlerCount() {
    // The button's 36 handler slots plus OnSelectChanged at index 36.
    return kDataPickerHandlerCount;
}

// ---- Attributes ----

int CSpriteDataPicker::Forward(const char* name, const char* text, int apply) {
    // Always 1 and the calendar's own answer is dropped, so these attributes never fail to parse.
    if (!m_calendar) return 1;
    m_calendar->SetProperty(name, text, apply);
    return 1;
}

int CSpriteDataPicker::SetProperty_Style(const char* text, int apply) {
    return Forward("style", text, apply);
}

int CSpriteDataPicker::SetProperty_Date(const char* text, int apply) {
    return Forward("data", text, apply);
}

int CSpriteDataPicker::SetProperty_Sunday(const char* text, int apply) {
    return Forward("sunday", text, apply);
}

// The calendar takes this as its plain "color", leaving the picker's m_color, used for the date
// text, untouched.
int CSpriteDataPicker::SetProperty_CalendarColor(const char* text, int apply) {
    return Forward("color", text, apply);
}

int CSpriteDataPicker::SetProperty_WeekendColor(const char* text, int apply) {
    return Forward("weekend-color", text, apply);
}

// Empty or null text clears the name, so nothing is moved into the calendar at build end.
int CSpriteDataPicker::SetProperty_CalendarBg(const char* text, int) {
    // The old name goes only once the copy is made.
    char* copy = text && text[0] ? Str_Dup(text) : nullptr;
    // A failed copy returns 0 and keeps the previous name.
    if (text && text[0] && !copy) return 0;
    Mem_Free(m_backgroundName);
    m_backgroundName = copy;
    return 1;
}

int CSpriteDataPicker::SetProperty_CalendarRc(const int64_t* values, int) {
    if (!values) return 0;
    // Read when properties finish (size) and when the popup opens (offset), so no repaint is
    // needed here.
    for (int i = 0; i < 4; ++i) m_calendarRect[i] = values[i];
    return 1;
}

int CSpriteDataPicker::SetProperty_DisplayRc(const int64_t* values, int apply) {
    if (!values) return 0;
    for (int i = 0; i < 4; ++i) m_displayRect[i] = values[i];
    // The display rectangle changes the picker's own face, hence the repaint when applied.
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteDataPicker::SetProperty_OnSelectChanged(const char* text, int) {
    // Stored in slot 36, which OnDateChosen calls.
    return SetHandlerName(kHandlerPickerSelectChanged, text);
}

// ---- Build ----

int CSpriteDataPicker::BuildChildrenFinished() {
    // The button builds its children first, so the background named by "calendar-bg" can be found
    // among them.
    const int result = CSpriteButton::BuildChildrenFinished();
    if (!m_calendar) return result;
    if (m_backgroundName) {
        // The background lies under the calendar's grid from now on.
        CBaseSprite* background = FindChildByName(m_backgroundName, nullptr, 0);
        if (background) m_calendar->AddChild(background);
    }
    // The calendar finishes its build only now, with the background under it.
    m_calendar->BuildChildrenFinished();
    // The calendar's selected date is written into m_dateText, at most kDateUnits units.
    m_calendar->FormatSelDate(m_dateText, kDateUnits);
    return result;
}

int CSpriteDataPicker::PropertySettingFinished() {
    const int result = CSpriteButton::PropertySettingFinished();
    if (!m_calendar) return result;
    // A zero width or height resets the whole rectangle, offset included; with GetFontSize() at 16
    // the popup is 160 by 160.
    if (m_calendarRect[2] == 0 || m_calendarRect[3] == 0) {
        const int64_t side = kDefaultFontSizes * GetFontSize();
        m_calendarRect[0] = 0;
        m_calendarRect[1] = 0;
        m_calendarRect[2] = side;
        m_calendarRect[3] = side;
    }
    // Room for two zeros and two 64-bit decimals; the position stays 0 here because ShowPopup
    // places the calendar each time it opens.
    char rect[96];
    Str_NFormat(rect, sizeof rect, "%d,%d,%lld,%lld", 0, 0,
                static_cast<long long>(m_calendarRect[2]),
                static_cast<long long>(m_calendarRect[3]));
    m_calendar->SetProperty("rect", rect, 0);
    // Hidden until the first press opens it.
    m_calendar->SetVisible(0, 1);
    m_calendar->PropertySettingFinished();
    // Build end writes the text again, but it runs only for a picker with
    // children: one without must show its date too.
    m_calendar->FormatSelDate(m_dateText, kDateUnits);
    return result;
}

// ---- The popup ----

int CSpriteDataPicker::SetState(int64_t state) {
    // Every state change, the button's own press handling included, brings the popup in line;
    // ShowPopup does nothing when it already matches.
    const int result = CSpriteButton::SetState(state);
    ShowPopup(IsPressed() ? 1 : 0);
    return result;
}

int CSpriteDataPicker::ShowPopup(int open) {
    // Normalised so the comparison with m_popupOpen holds; 5 becomes 1.
    open = open ? 1 : 0;
    if (open == m_popupOpen || !m_calendar) return 1;
    if (!open) {
        // The calendar's ticks stop with the popup, so any animation is ended before it hides.
        m_calendar->FinishAnimation();
    } else {
        int64_t sx = 0, sy = 0;
        GetScreenPos(&sx, &sy);
        const int64_t offsetX = ScaleLikeRect(m_calendarRect[0]);
        const int64_t offsetY = ScaleLikeRect(m_calendarRect[1]);
        const int64_t w = m_calendar->m_rect.w, h = m_calendar->m_rect.h;
        const int64_t x = sx + offsetX;
        // Below the picker's bottom edge first; with sy 400, offsetY 4, height 40, h 300 and a 720
        // screen, y is 444, 744 overflows, so y becomes 400 - 4 - 300 = 96.
        int64_t y = sy + offsetY + m_rect.h;
        // No room below: above the picker, or from the top edge.
        if (y + h > Sys_GetScreenHeight()) {
            y = sy - offsetY - h;
            if (y < 0) y = 0;
        }
        // Stored relative to the picker, which is the calendar's parent and the origin DrawPopup
        // uses.
        m_calendar->SetRect(x - sx, y - sy, w, h);
        // The popup opens on the month of the text shown, whatever was
        // browsed before it closed.
        if (m_dateText[0]) m_calendar->ParseDate(m_dateText);
        m_calendar->m_view = kCalendarViewDay;
    }
    // Set before SetVisible and SetPopupOwner so a draw they cause already sees the popup open.
    m_popupOpen = open;
    m_calendar->SetVisible(open, 1);
    Invalidate(nullptr);
    SetPopupOwner(open);
    return 1;
}

void CSpriteDataPicker::OnDateChosen() {
    // Drops the capture OnMouseUp took while the popup was open.
    if (IsTailCapture(this)) ReleaseCapture(this);
    // The text takes the date before SetState closes the popup, and the handler runs last, when
    // text and popup are settled.
    if (m_calendar) m_calendar->FormatSelDate(m_dateText, kDateUnits);
    SetFocus(this);
    SetState(kButtonNormal);
    CallHandlerSprite(kHandlerPickerSelectChanged, 0);
}

bool CSpriteDataPicker::OnCalendar(int64_t x, int64_t y) const {
    if (!m_popupOpen || !m_calendar) return false;
    const CanvasRect& r = m_calendar->m_rect;
    // Picker-relative, like the calendar's rectangle; the right and bottom edges lie outside.
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// ---- Drawing ----

int CSpriteDataPicker::OnDraw(CCanvas* canvas) {
    if (!canvas) return 1;
    CFontHandle* font = GetFont();
    // The picker's font is swapped in for the button and the date, then the previous font is put
    // back.
    CFontHandle* previous = font ? canvas->SetFont(font) : nullptr;
    CSpriteButton::OnDraw(canvas);
    if (font && m_dateText[0]) {
        Device_SetTextColor(canvas->GetDevice(), canvas->FilterColor(m_color));
        // Centred in the display rectangle: y 10, height 40 and a 16-high font give 10 + 12 = 22.
        const int64_t y = m_displayRect[1] + (m_displayRect[3] - font->GetHeight()) / 2;
        canvas->DrawText(C32(m_displayRect[0]), C32(y), m_dateText, -1, 0);
    }
    if (font) canvas->SetFont(previous);
    return 1;
}

void CSpriteDataPicker::DrawPopup(CCanvas* canvas) {
    if (!canvas || !m_calendar || !m_popupOpen) return;
    GfxDevice* device = canvas->GetDevice();
    int64_t sx = 0, sy = 0, ox = 0, oy = 0;
    GetScreenPos(&sx, &sy);
    Device_GetOffset(device, &ox, &oy);
    CanvasRect saved{};
    Device_GetClipRect(device, &saved.x, &saved.y, &saved.w, &saved.h);
    const CanvasRect& r = m_calendar->m_rect;
    // The calendar's screen rectangle cut to the current clip; an empty result returns before the
    // device is touched.
    const CanvasRect area = SpriteRect_Intersect(CanvasRect{sx + r.x, sy + r.y, r.w, r.h}, saved);
    if (SpriteRect_IsEmpty(area)) return;
    canvas->SetClip(area.x, area.y, area.w, area.h);
    // The picker's screen position becomes the origin, so the calendar's picker-relative rectangle
    // lands in place.
    Device_SetOffset(device, sx, sy);
    CBaseSprite::DrawThroughProtocol(m_calendar, canvas);
    Device_SetOffset(device, ox, oy);
    canvas->SetClip(saved.x, saved.y, saved.w, saved.h);
}

// ---- Input ----

int CSpriteDataPicker::OnKeyDown(int64_t) {
    return 1;
}

int CSpriteDataPicker::OnKeyUp(int64_t) {
    return 1;
}

int CSpriteDataPicker::OnMouseDown(int64_t x, int64_t y) {
    // The button sees the press first; only a press it refuses can reach the popup.
    if (CSpriteButton::OnMouseDown(x, y)) return 1;
    if (!m_popupOpen || !m_calendar) return 0;
    // Passed on in the calendar's own coordinates.
    if (OnCalendar(x, y))
        return m_calendar->OnMouseDown(x - m_calendar->m_rect.x, y - m_calendar->m_rect.y);
    // A press outside the popup closes it and keeps the date.
    if (IsTailCapture(this)) ReleaseCapture(this);
    SetFocus(this);
    SetState(kButtonNormal);
    return 0;
}

int CSpriteDataPicker::OnMouseUp(int64_t x, int64_t y) {
    if (CSpriteButton::OnMouseUp(x, y)) {
        // The open popup keeps the pointer with the picker, so a press
        // anywhere else can close it.
        if (m_popupOpen && !IsTailCapture(this)) SetCapture(this);
        return 1;
    }
    // False whenever the popup is closed, so a closed picker passes nothing to the calendar.
    if (OnCalendar(x, y))
        return m_calendar->OnMouseUp(x - m_calendar->m_rect.x, y - m_calendar->m_rect.y);
    return 0;
}

int CSpriteDataPicker::OnMouseMove(int64_t x, int64_t y) {
    return CSpriteButton::OnMouseMove(x, y);
}

void CSpriteDataPicker::OnTick(uint32_t now) {
    CSpriteButton::OnTick(now);
    // The calendar is in no child list, so it ticks only through here, and only while it shows.
    if (m_popupOpen && m_calendar) m_calendar->OnTick(now);
}
