#pragma once
// CSpriteDataPicker (tag "datepicker"): a button in the button's drop-down
// mode that shows the selected date as text and, while pressed, shows a
// calendar as a popup below it (above it when the screen has no room
// below). Tapping a day closes the popup, writes the new date into the
// text and tells the page (OnSelectChanged); tapping outside the popup
// closes it and keeps the date.
//
// The calendar is the picker's own: its parent link names the picker, but
// it is not among the picker's children, so the page draws it only as the
// root's popup. The picker takes pointer events without a hit test, since
// the popup lies outside its rectangle. Main thread only.
#include <cstdint>

#include "platform/text/wstr.h"
#include "sprites/button/sprite_button.h"
#include "sprites/classes/sprite_class.h"

class CSpriteCalendar;

enum : int {
    kHandlerPickerSelectChanged = kButtonHandlerCount,  // 36
    kDataPickerHandlerCount = 37,
};

class CSpriteDataPicker : public CSpriteButton {
    SPRITE_CLASS(CSpriteDataPicker)
public:
    // Units of the date text, terminator included.
    static constexpr int64_t kDateUnits = 64;
    // Without "calendar-rc" the popup is this many font sizes square.
    static constexpr int64_t kDefaultFontSizes = 10;

    // Drop-down mode; visible, active, enable and no hit test; the
    // calendar made and owned.
    explicit CSpriteDataPicker(CEngineState* engine);
    // A button copy with a copy of the calendar's tree, the background
    // name, both rectangles and the date text; the popup starts closed.
    CSpriteDataPicker(const CSpriteDataPicker& source);
    CSpriteDataPicker& operator=(const CSpriteDataPicker&) = delete;
    // Destroys the calendar with the picker.
    ~CSpriteDataPicker() override;

    // ---- Overrides ----
    // The button, then the date text in the display rectangle.
    int OnDraw(CCanvas* canvas) override;
    // The calendar at the picker's screen position, clipped to it.
    void DrawPopup(CCanvas* canvas) override;
    // Keys are swallowed (1).
    int OnKeyDown(int64_t key) override;
    int OnKeyUp(int64_t key) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // The button's tick, and the calendar's while it shows.
    void OnTick(uint32_t now) override;
    // Moves the "calendar-bg" child into the calendar and writes its date.
    int BuildChildrenFinished() override;
    // Sizes and hides the calendar and lets it take its initial date.
    int PropertySettingFinished() override;
    int GetHandlerCount() override;
    // The button's state change; the popup follows the pressed state.
    int SetState(int64_t state) override;

    // ---- Operations ----
    const WChar* GetSelDate() const { return m_dateText; }
    // Opens (placing the calendar and showing the text's month) or closes
    // the popup; nothing when it is already so. 1.
    int ShowPopup(int open);
    // The calendar's report of a tapped day: the text takes the date, the
    // popup closes, the page hears OnSelectChanged.
    void OnDateChosen();
    CSpriteCalendar* GetCalendar() const { return m_calendar; }

    // ---- Attributes ----
    int SetProperty_Style(const char* text, int apply);
    int SetProperty_Date(const char* text, int apply);
    int SetProperty_Sunday(const char* text, int apply);
    int SetProperty_CalendarColor(const char* text, int apply);
    int SetProperty_WeekendColor(const char* text, int apply);
    int SetProperty_CalendarBg(const char* text, int apply);
    int SetProperty_CalendarRc(const int64_t* values, int apply);
    int SetProperty_DisplayRc(const int64_t* values, int apply);
    int SetProperty_OnSelectChanged(const char* text, int apply);

    // ---- Fields, in record order ----
    int32_t m_popupOpen = 0;
    CSpriteCalendar* m_calendar = nullptr;     // owned
    char* m_backgroundName = nullptr;          // owned "calendar-bg", or null
    int64_t m_calendarRect[4] = {0, 0, 0, 0};  // popup offset and size, page units
    int64_t m_displayRect[4] = {0, 0, 0, 0};   // where the date text is drawn
    WChar m_dateText[kDateUnits] = {};

private:
    // Forwards an attribute to the calendar under its own name.
    int Forward(const char* name, const char* text, int apply);
    // Whether a point of the picker lies on the shown calendar.
    bool OnCalendar(int64_t x, int64_t y) const;
};
