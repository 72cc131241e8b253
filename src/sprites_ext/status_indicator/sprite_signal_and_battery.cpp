// The status indicator: pictures, polling and the clock text.
#include "sprites_ext/status_indicator/sprite_signal_and_battery.h"

#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/port/sys_info.h"
#include "platform/time/clock.h"
#include "platform/time/date_record.h"
#include "sprites/image/sprite_image.h"
#include "sprites_ext/attribute_values.h"

namespace {

// A null path stays null, so copying an empty slot gives an empty slot.
WChar* DupOrNull(const WChar* text) {
    return text ? WStr_Dup(text) : nullptr;
}

// Only the paths are duplicated and the observer is left untouched, so the copy holds no picture
// until a draw adopts one.
void CopySlotPaths(SignalImageSlot* to, const SignalImageSlot& from) {
    to->current = DupOrNull(from.current);
    to->pending = DupOrNull(from.pending);
}

// A level as drawn: rounded to the nearest step (ties up), 0 without steps.
int64_t StepLevel(int64_t level, int64_t step) {
    // A level count of 0 gives a step of 0, and then every level shows as 0. Example with step 25
    // (bias 13): 60 gives 73/25 = 2, so 50; 11 gives 0; 100 gives 113/25 = 4, so 100.
    if (step == 0) return 0;
    const int64_t bias = step / 2 + 1;
    return ((level + bias) / step) * step;
}

// Two-digit decimal with a leading zero.
WChar* PutTwoDigits(WChar* out, int value) {
    // A negative value prints as "00", and 0..9 get the leading zero; a value above 99 prints all
    // of its digits.
    if (value < 0) value = 0;
    if (value <= 9) *out++ = u'0';
    // 24 units hold any int in base 10 with its terminator.
    WChar digits[24];
    WStr_FromInt(value, digits, 10);
    for (const WChar* d = digits; *d; ++d) *out++ = *d;
    return out;
}

}  // namespace

CSpriteSignalAndBattery::CSpriteSignalAndBattery(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive;
}

CSpriteSignalAndBattery::CSpriteSignalAndBattery(const CSpriteSignalAndBattery& source)
    : CBaseSprite(source),
      m_steps(source.m_steps),
      m_batteryShown(source.m_batteryShown),
      m_signalShown(source.m_signalShown),
      m_lastUpdate(source.m_lastUpdate) {
    for (int i = 0; i < 2; ++i) {
        m_signalPos[i] = source.m_signalPos[i];
        m_batteryPos[i] = source.m_batteryPos[i];
        m_timePos[i] = source.m_timePos[i];
        m_signalSize[i] = source.m_signalSize[i];
        m_batterySize[i] = source.m_batterySize[i];
        m_degreeSize[i] = source.m_degreeSize[i];
    }
    // At most kTimeUnits - 1 units are copied and the last one is zeroed by hand, so the text
    // stays terminated even when the source filled its buffer.
    WStr_NCpy(m_timeText, source.m_timeText, kTimeUnits - 1);
    m_timeText[kTimeUnits - 1] = 0;
    // Each slot gets its own path copies, because each element's destructor frees its own.
    CopySlotPaths(&m_signalImage, source.m_signalImage);
    CopySlotPaths(&m_batteryImage, source.m_batteryImage);
    CopySlotPaths(&m_degreeImage, source.m_degreeImage);
}

CSpriteSignalAndBattery::~CSpriteSignalAndBattery() {
    ReleaseSlot(&m_signalImage);
    ReleaseSlot(&m_batteryImage);
    ReleaseSlot(&m_degreeImage);
}

void CSpriteSignalAndBattery::ReleaseSlot(SignalImageSlot* slot) {
    // Without an engine or a pool the cache is not told anything, and only the paths are freed.
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    // Gives back what the observer holds (nothing once evicted) and detaches it.
    if (pool) pool->ReleasePixmap(slot->current, &slot->observer);
    Mem_Free(slot->current);
    Mem_Free(slot->pending);
    slot->current = nullptr;
    slot->pending = nullptr;
}

// ---- Polling ----

void CSpriteSignalAndBattery::OnTick(uint32_t now) {
    // Example: with a last poll at 100, a time of 101 gives 1, so there is no poll; 102 polls; 90
    // turns -10 into a huge unsigned value and polls.
    const int64_t seconds = Sys_Time();
    // Unsigned, so a clock moved back polls at once.
    if (static_cast<uint64_t>(seconds - m_lastUpdate) >= kPollSeconds) {
        // Both updates are stored before being tested, so a changed minute cannot skip the level
        // reading, as a short-circuit would.
        const int timeChanged = UpdateTime(seconds);
        const int levelsChanged = UpdateLevels();
        if (timeChanged || levelsChanged) Invalidate(nullptr);
    }
    CBaseSprite::OnTick(now);
}

int CSpriteSignalAndBattery::UpdateTime(int64_t now) {
    DateRecord current{};
    DateRecord last{};
    Date_FromSeconds(now, &current);
    // On the first poll m_lastUpdate is 0, so the text is built unless the clock still reads that
    // same minute.
    Date_FromSeconds(m_lastUpdate, &last);
    // The stamp moves on even when the minute did not change, so the next poll comes kPollSeconds
    // later.
    m_lastUpdate = now;
    if (current.minute == last.minute && current.hour == last.hour && current.day == last.day &&
        current.month == last.month && current.year == last.year)
        return 0;
    // Example: 9:05 becomes "09:05", which is five units plus the terminator in a 32-unit buffer.
    WChar* out = PutTwoDigits(m_timeText, current.hour);
    *out++ = u':';
    out = PutTwoDigits(out, current.minute);
    *out = 0;
    return 1;
}

int CSpriteSignalAndBattery::UpdateLevels() {
    int64_t signal = 0;
    int64_t battery[2] = {0, 0};  // charging flag, level
    Sys_GetInfo(1, &signal, 1);
    Sys_GetInfo(2, battery, 2);
    // Example: 4 steps give a step of 25; 3 give 33, and full then shows as 99; 0 steps or more
    // than 100 give 0.
    const int64_t step = m_steps > 0 ? 100 / m_steps : 0;

    int changed = 0;
    // Levels outside 0..100 stop there, so no bar is cut wider than its picture.
    const int64_t signalShown = StepLevel(SpriteExt_Clamp(signal, 0, 100), step);
    if (signalShown != m_signalShown) {
        m_signalShown = signalShown;
        changed = 1;
    }
    if (battery[0] != 0) {
        // Charging: the bar climbs one step per poll, then starts from empty.
        const int64_t next = m_batteryShown + step;
        // Example with step 25: 0, 25, 50, 75, 100, and then 125 is over 100, so the bar is back
        // at 0. With step 0 it stays at 0.
        m_batteryShown = next <= 100 ? next : 0;
        // It returns 1 without comparing, so every poll repaints while charging; a signal change
        // is covered by that too.
        return 1;
    }
    const int64_t batteryShown = StepLevel(SpriteExt_Clamp(battery[1], 0, 100), step);
    // When the battery level is unchanged, the result is whatever the signal comparison found.
    if (batteryShown == m_batteryShown) return changed;
    m_batteryShown = batteryShown;
    return 1;
}

// ---- Pictures ----

int CSpriteSignalAndBattery::SetSlotImage(SignalImageSlot* slot, const char* text) {
    // A null or empty reference leaves the pending path as it was.
    if (!text || !text[0]) return 0;
    // A pending path that was never adopted is freed first, so only the latest reference waits.
    Mem_Free(slot->pending);
    slot->pending = CSpriteImage::ResolveImagePath(slot->current, text, this, 1, 1);
    return 1;
}

void CSpriteSignalAndBattery::AdoptImage(SignalImageSlot* slot) {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    // Example: with nothing shown, the pending path is adopted at once even if its file is absent;
    // with a picture shown, it waits until File_Exists reports the file.
    if (slot->pending && (!slot->current || File_Exists(slot->pending))) {
        // The shown picture stays until the new one's file is there.
        if (pool) pool->ReleasePixmap(slot->current, &slot->observer);
        Mem_Free(slot->current);
        slot->current = slot->pending;
        slot->pending = nullptr;
    }
    if (!slot->current || !pool) return;
    // A held picture is only touched in the cache; an observer without a pixmap fetches one by the
    // current path.
    if (slot->observer.pixmap)
        pool->TouchPixmap(&slot->observer);
    else
        pool->GetPixmap(slot->current, &slot->observer);
}

CPixmap* CSpriteSignalAndBattery::LoadedPixmap(SignalImageSlot* slot) {
    CPixmap* pixmap = slot->observer.pixmap;
    if (!pixmap) return nullptr;
    // The pixels are loaded at draw time from the current path; if that leaves no bitmap, the
    // group is not drawn.
    if (!pixmap->GetBitmap()) pixmap->Load(slot->current, 0, 0, 0);
    return pixmap->GetBitmap() ? pixmap : nullptr;
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteSignalAndBattery, CBaseSprite, "battery-signal")

const SpritePropertyEntry CSpriteSignalAndBattery::kPropertyTable[] = {
    {"image-battery", kSpriteKindText,
     SpriteAccessor(&CSpriteSignalAndBattery::SetProperty_ImageBattery), 0},
    {"image-signal", kSpriteKindText,
     SpriteAccessor(&CSpriteSignalAndBattery::SetProperty_ImageSignal), 0},
    {"image-degree", kSpriteKindText,
     SpriteAccessor(&CSpriteSignalAndBattery::SetProperty_ImageDegree), 0},
    {"number-degree", kSpriteKindHex,
     SpriteAccessor(&CSpriteSignalAndBattery::SetProperty_NumberDegree), 0},
    {"position-battery", kSpriteKindPoint,
     SpriteAccessor(&CSpriteSignalAndBattery::SetProperty_PositionBattery), 0},
    {"position-signal", kSpriteKindPoint,
     SpriteAccessor(&CSpriteSignalAndBattery::SetProperty_PositionSignal), 0},
    {"position-time", kSpriteKindPoint,
     SpriteAccessor(&CSpriteSignalAndBattery::SetProperty_PositionTime), 0},
    {"size-battery", kSpriteKindSize,
     SpriteAccessor(&CSpriteSignalAndBattery::SetProperty_SizeBattery), 0},
    {"size-signal", kSpriteKindSize,
     SpriteAccessor(&CSpriteSignalAndBattery::SetProperty_SizeSignal), 0},
    {"size-degree", kSpriteKindSize,
     SpriteAccessor(&CSpriteSignalAndBattery::SetProperty_SizeDegree), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteSignalAndBattery::SetProperty_ImageBattery(const char* text, int) {
    return SetSlotImage(&m_batteryImage, text);
}

int CSpriteSignalAndBattery::SetProperty_ImageSignal(const char* text, int) {
    return SetSlotImage(&m_signalImage, text);
}

int CSpriteSignalAndBattery::SetProperty_ImageDegree(const char* text, int) {
    return SetSlotImage(&m_degreeImage, text);
}

int CSpriteSignalAndBattery::SetProperty_NumberDegree(int64_t value, int) {
    // Counts above 100 are kept, but UpdateLevels then finds a step of 0.
    m_steps = value < 0 ? 0 : value;
    return 1;
}

namespace {

// A null pair is refused and leaves the field unchanged; otherwise both parts are taken as given,
// zero and negative values included.
int StorePair(int64_t* field, const int64_t* values) {
    if (!values) return 0;
    field[0] = values[0];
    field[1] = values[1];
    return 1;
}

}  // namespace

int CSpriteSignalAndBattery::SetProperty_PositionBattery(const int64_t* values, int) {
    return StorePair(m_batteryPos, values);
}

int CSpriteSignalAndBattery::SetProperty_PositionSignal(const int64_t* values, int) {
    return StorePair(m_signalPos, values);
}

int CSpriteSignalAndBattery::SetProperty_PositionTime(const int64_t* values, int) {
    return StorePair(m_timePos, values);
}

int CSpriteSignalAndBattery::SetProperty_SizeBattery(const int64_t* values, int) {
    return StorePair(m_batterySize, values);
}

int CSpriteSignalAndBattery::SetProperty_SizeSignal(const int64_t* values, int) {
    return StorePair(m_signalSize, values);
}

int CSpriteSignalAndBattery::SetProperty_SizeDegree(const int64_t* values, int) {
    return StorePair(m_degreeSize, values);
}
