/*
 * Wraps one platform font with an optional fixed line height: it turns a requested size into
 * pixels, measures text, and finds how many leading units of a string fit a width. Create remakes
 * the font inside the existing font record, so holders keep a valid pointer. Hold, Drop and
 * Discard share a hold count and a discarded flag, so the pool can evict a handle that is still
 * held; the last Drop then frees it. New and Delete pair engine-memory allocation with placement
 * construction and explicit destruction.
 */
#include "graphics/font/font_handle.h"

#include <new>
#include <utility>

#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/wstr.h"

namespace {
constexpr int kMinimumPixelSize = 9;
constexpr int kPointsPerInch = 72;
}  // namespace

CFontHandle::CFontHandle() : font(nullptr), fixedHeight(0), m_holds(0), m_discarded(0) {}

int CFontHandle::PixelSize(int size, int unit, uint32_t scaleFlag) {
    int64_t pixels;
    if (unit == 1) {
        // Points become pixels through the font scale; with a scale of 144, size 12 gives 12 * 144
        // / 72 = 24 pixels.
        pixels = static_cast<int64_t>(size) * ObjC().GetFontScale() / kPointsPerInch;
    } else if (scaleFlag) {
        // The scaled float is truncated toward zero.
        pixels = static_cast<int64_t>(static_cast<float>(size) * Font_GetPageScale());
    } else {
        pixels = size;
    }
    // Any result below 9, negative ones included, becomes 9; a 6-pixel request comes out as 9.
    return pixels < kMinimumPixelSize ? kMinimumPixelSize : static_cast<int>(pixels);
}

int CFontHandle::Create(const WChar* name, int size, int unit, int style, uint32_t scaleFlag) {
    PlatformFont* fresh = Font_Create(name, PixelSize(size, unit, scaleFlag), style);
    // The record is reused in place only when the handle already has a font and the new one was
    // made.
    if (font && fresh) {
        // Keep the old record's address, give it the new contents, and free
        // the old contents through the fresh record.
        std::swap(*font, *fresh);
        Font_Free(fresh);
        return 1;
    }
    // When there was no font, or the new one could not be made, the old font is freed and the
    // fresh result is stored even if null, so a failed remake leaves the handle without a font.
    Font_Free(font);
    font = fresh;
    return font ? 1 : 0;
}

void CFontHandle::Release() {
    Font_Free(font);
    font = nullptr;
    // Clearing fixedHeight lets a later Create measure lines by the font again.
    fixedHeight = 0;
}

int64_t CFontHandle::GetHeight() const {
    // A non-zero fixedHeight overrides the font's own line height.
    return fixedHeight != 0 ? fixedHeight : Font_LineHeight(font);
}

int64_t CFontHandle::MeasureText(const WChar* text, int64_t count) const {
    return Font_TextWidth(font, text, count);
}

int64_t CFontHandle::FitChars(int64_t width, const WChar* text, int64_t count) const {
    // Null or empty text, or a width below 1, fits nothing.
    if (!text || !text[0] || width < 1) return 0;
    // A negative count means the whole string up to its terminator.
    if (count < 0) count = WStr_Len(text);
    const int64_t fit = FitUnits(width, text, count);
    // A character beyond the basic plane fits whole or not at all.
    return WStr_SplitsPair(text, count, fit) ? fit - 1 : fit;
}

// Narrows a bracket where lo units are known to fit and hi units are known not to.
int64_t CFontHandle::FitUnits(int64_t width, const WChar* text, int64_t count) const {

    // First probe at the estimated fit: units average 8/9 of the line height.
    int64_t average = GetHeight() * 8 / 9 + 1;
    // With line height 18 the average is 18 * 8 / 9 + 1 = 17, so a width of 100 gives a first
    // probe of 100 / 17 + 1 = 6 units.
    int64_t step = width / average + 1;
    int64_t lo = 0;
    // hi is exclusive: count + 1 units can never be measured.
    int64_t hi = count + 1;
    if (count <= step) {
        if (MeasureText(text, count) <= width) return count;
    } else {
        int64_t w = MeasureText(text, step);
        if (w > width) {
            hi = step;
        } else {
            lo = step;
            // After 6 units measure 60 of 100, the remaining 40 pixels at that rate give 40 * 6 /
            // 61 + 1 = 4 more.
            step = (width - w) * step / (w + 1) + 1;  // how many more may fit
        }
    }
    // Halving search, each probe capped at the current estimate.
    while (hi - lo >= 2) {
        // The midpoint rounds up, so each probe lies above lo; lo 6 and hi 11 probe 9.
        int64_t mid = (lo + 1 + hi) >> 1;
        // The probe never jumps more than step past lo.
        if (mid - lo > step) mid = lo + step;
        int64_t w = MeasureText(text, mid);
        if (w > width) {
            hi = mid;
        } else if (w < width) {
            lo = mid;
        } else {
            // An exact match is the answer, with no further measuring.
            return mid;
        }
    }
    // lo is the largest count measured within the width, or 0 if none was.
    return lo;
}

void CFontHandle::Hold(CFontHandle* handle) {
    if (handle) ++handle->m_holds;
}

void CFontHandle::Drop(CFontHandle* handle) {
    // Dropping an unheld handle does nothing, so the count never goes negative.
    if (!handle || handle->m_holds <= 0) return;
    if (--handle->m_holds == 0 && handle->m_discarded) Delete(handle);
}

void CFontHandle::Discard(CFontHandle* handle) {
    if (!handle) return;
    if (handle->m_holds > 0) {
        // The handle stays alive; the Drop that brings the count to 0 deletes it.
        handle->m_discarded = 1;
        return;
    }
    Delete(handle);
}

CFontHandle* CFontHandle::New() {
    void* block = Mem_Alloc(sizeof(CFontHandle));
    // The handle is built in engine memory, so it must be freed with Delete, not delete.
    return block ? new (block) CFontHandle() : nullptr;
}

void CFontHandle::Delete(CFontHandle* handle) {
    if (!handle) return;
    handle->Release();
    // Explicit destruction matches the placement new in New before the block goes back to engine
    // memory.
    handle->~CFontHandle();
    Mem_Free(handle);
}
