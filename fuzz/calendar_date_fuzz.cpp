// fuzz-layer: sprites_ext
// Date patterns and date texts as pages and scripts hand them to the
// calendar: the first byte picks the week's first day, the slide and the
// view; the rest is split at the first 0x0A into the "style" pattern and
// the "date" text (UTF-8, as attributes arrive). The date is read with the
// pattern, written back into the picker's 64-unit text, read again, and
// the calendar is drawn and slid. The same bytes also go in as raw UTF-16
// units. The date must stay in range, and nothing may read or write out of
// bounds or overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/text/wstr.h"
#include "sprites_ext/calendar/calendar_date.h"
#include "sprites_ext/calendar/sprite_calendar.h"

namespace {

constexpr int64_t kPickerUnits = 64;

void CheckDate(const CSpriteCalendar* c) {
    if (c->m_year < kCalendarMinYear || c->m_year > kCalendarMaxYear) std::abort();
    if (c->m_month < 1 || c->m_month > 12) std::abort();
    if (c->m_day > CalendarDate_DaysInMonth(c->m_year, c->m_month)) std::abort();
}

void CheckText(const WChar* text) {
    int64_t n = 0;
    while (n < kPickerUnits && text[n]) ++n;
    if (n >= kPickerUnits) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static CEngineState state;
    static CCanvas* canvas = [] {
        auto* c = new CCanvas(&state);
        c->Create(64, 64, kDeviceModeSoftware);
        return c;
    }();
    const uint8_t flags = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = rest.find('\n');
    const std::string pattern = rest.substr(0, cut);
    const std::string date = cut == std::string::npos ? std::string() : rest.substr(cut + 1);

    auto* calendar = static_cast<CSpriteCalendar*>(CSpriteCalendar::Create(&state));
    calendar->SetProperty("rect", (flags & 0x40) ? "0,0,7,5" : "0,0,64,64", 0);
    calendar->SetProperty("style", pattern.c_str(), 0);
    calendar->SetProperty("date", date.c_str(), 0);
    calendar->SetProperty("sunday", (flags & 1) ? "true" : "false", 0);
    calendar->PropertySettingFinished();
    CheckDate(calendar);

    WChar text[kPickerUnits];
    calendar->FormatSelDate(text, kPickerUnits);
    CheckText(text);
    calendar->ParseDate(text);
    CheckDate(calendar);
    int column = -1, firstRow = -1;
    calendar->MonthInfo(calendar->m_year, calendar->m_month, &column, &firstRow);
    if (column < 0 || column > 6) std::abort();

    calendar->m_view = static_cast<uint16_t>((flags >> 1) & 3);
    calendar->StartSlide((flags & 8) ? kCalendarAnimNext : kCalendarAnimPrevious);
    for (uint32_t t = 1; t <= 12; ++t) {
        calendar->OnTick(t * 20);
        canvas->ResetClip();
        CBaseSprite::DrawThroughProtocol(calendar, canvas);
    }
    calendar->FinishAnimation();
    CheckDate(calendar);
    if (flags & 0x10) {
        calendar->StartZoomOut();
        calendar->m_zoomStep = static_cast<int16_t>(flags >> 5);
        CBaseSprite::DrawThroughProtocol(calendar, canvas);
    }
    delete calendar;

    // The bytes as UTF-16 units, straight into the date functions.
    std::vector<WChar> units;
    for (size_t i = 1; i + 1 < size; i += 2)
        units.push_back(static_cast<WChar>(data[i] | (data[i + 1] << 8)));
    const size_t half = units.size() / 2;
    std::vector<WChar> unitPattern(units.begin(), units.begin() + half);
    std::vector<WChar> unitText(units.begin() + half, units.end());
    unitPattern.push_back(0);
    unitText.push_back(0);
    int64_t values[3];
    CalendarDate_Parse(unitPattern.data(), unitText.data(), values);
    for (int64_t v : values) {
        if (v < 0 || v > kCalendarMaxYear) std::abort();
    }
    WChar out[kPickerUnits];
    const int64_t written =
        CalendarDate_Format(unitPattern.data(), values[0], values[1], values[2], out, kPickerUnits);
    if (written < 0 || written >= kPickerUnits || out[written] != 0) std::abort();
    return 0;
}
