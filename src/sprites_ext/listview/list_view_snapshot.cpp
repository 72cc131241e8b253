// The whole list rendered into a PNG file: every item, scrolled into view
// or not, drawn band by band on the screen canvas and copied into one image.
//
// The file goes only where a page may write any picture (Pixmap_MapSavePath,
// the rule io.open follows too). It is written beside the target and
// renamed over it, so a failed save keeps the old file. The
// screen size, the page scale and the fonts a snapshot at another size
// changes are put back on every way out.
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_pool.h"
#include "graphics/pixmap/pixmap_save_path.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

// The page scale of a screen size: the smaller side over the smaller
// design side.
float ScaleFor(int64_t width, int64_t height) {
    const float designW = Sprite_GetDesignWidth();
    const float designH = Sprite_GetDesignHeight();
    const float design = designW < designH ? designW : designH;
    const int64_t side = width < height ? width : height;
    return design > 0 ? static_cast<float>(side) / design : 1.0f;
}

// Lays the page out at another screen size for the length of a snapshot
// and puts the size, the scale and the fonts back when it goes.
class ScreenSwap {
public:
    ScreenSwap(CSpriteListView* list, int64_t width, int64_t height) : list_(list) {
        CEngineState* engine = list->GetEngine();
        const int64_t usable =
            engine->m_screenRect.h + (engine->m_cleanBarFlag ? engine->m_cleanBarHeight : 0);
        if (width == engine->m_screenRect.w && height == usable) return;
        changed_ = true;
        screen_ = engine->m_screenRect;
        scale_ = Sprite_GetScale();
        engine->m_screenRect.w = width;
        engine->m_screenRect.h = height;
        engine->m_previousScale = scale_;
        Sprite_SetScale(ScaleFor(width, height));
        Relayout();
    }
    ~ScreenSwap() {
        if (!changed_) return;
        CEngineState* engine = list_->GetEngine();
        engine->m_screenRect = screen_;
        engine->m_previousScale = Sprite_GetScale();
        Sprite_SetScale(scale_);
        Relayout();
    }
    ScreenSwap(const ScreenSwap&) = delete;
    ScreenSwap& operator=(const ScreenSwap&) = delete;

private:
    void Relayout() {
        CEngineState* engine = list_->GetEngine();
        if (engine->m_fontPool) engine->m_fontPool->Reload();
        if (CBaseSprite* parent = list_->m_parent) {
            parent->OnScaleChanged(1);
            parent->UpdateTextMetrics();
        }
    }

    CSpriteListView* list_;
    bool changed_ = false;
    CanvasRect screen_{};
    float scale_ = 1.0f;
};

}  // namespace

int CSpriteListView::SaveViewSnapshot(const WChar* path, int64_t width, int64_t height) {
    if (!m_engine || !m_engine->m_canvas) return 0;
    WChar target[kVfsPathUnits];
    if (!Pixmap_MapSavePath(path, target, kVfsPathUnits)) return 0;
    if (width < 1 || height < 1) return 0;

    ScreenSwap swap(this, width, height);
    CCanvas* canvas = m_engine->m_canvas;
    const bool horizontal = IsHorizontal();
    const int64_t w = m_rect.w;
    const int64_t h = m_rect.h;
    const int64_t band = horizontal ? w : h;  // one viewport along the axis
    const int64_t length = Sprite_Saturate(SpriteWide(band) + m_contentLength);
    const int64_t imageW = horizontal ? length : w;
    const int64_t imageH = horizontal ? h : length;
    if (w < 1 || h < 1 || SpriteWide(imageW) * imageH * 4 > kSnapshotMaxBytes) return 0;
    Bitmap* image = canvas->CreateCompatibleBitmap(imageW, imageH);
    if (!image) return 0;

    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    Device_GetOffset(device, &ox, &oy);
    Device_GetClipRect(device, &cx, &cy, &cw, &ch);
    const int32_t w32 = static_cast<int32_t>(w);
    const int32_t h32 = static_cast<int32_t>(h);
    canvas->SetClip(0, 0, w, h);
    Device_SetOffset(device, 0, 0);
    canvas->ClearRect(0, 0, w32, h32);

    int64_t current = 0;  // the band being drawn
    auto bandEnd = [&] { return SpriteWide(current + 1) * band; };
    auto lastBand = [&] { return SpriteWide(current + 1) * band >= length; };
    // Copies the band into the image and starts the next one.
    auto flush = [&] {
        const int64_t at = current * band;
        const int64_t size = length - at < band ? length - at : band;
        if (size > 0) {
            if (horizontal)
                canvas->CopyToBitmapEx(image, static_cast<int32_t>(at), 0, 0, 0,
                                       static_cast<int32_t>(size), h32, 1);
            else
                canvas->CopyToBitmapEx(image, 0, static_cast<int32_t>(at), 0, 0, w32,
                                       static_cast<int32_t>(size), 1);
        }
        canvas->ClearRect(0, 0, w32, h32);
        ++current;
    };
    auto draw = [&](CBaseSprite* child) {
        const int64_t shift = -current * band;
        Device_SetOffset(device, horizontal ? shift : 0, horizontal ? 0 : shift);
        DrawThroughProtocol(child, canvas);
    };
    std::vector<CBaseSprite*> children;
    for (CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling)
        if (c != m_foreground) children.push_back(c);
    for (CBaseSprite* child : children) {
        if (!IsOwnChild(child)) continue;
        const int64_t top = horizontal ? child->m_rect.x : child->m_rect.y;
        const SpriteWide bottom =
            SpriteWide(top) + (horizontal ? child->m_rect.w : child->m_rect.h);
        // A child that starts past the band moves the bands on first; one
        // that ends past it is drawn again in each band it reaches.
        while (top >= bandEnd() && !lastBand()) flush();
        draw(child);
        while (bottom > bandEnd() && !lastBand()) {
            flush();
            draw(child);
        }
    }
    flush();
    Device_SetOffset(device, ox, oy);
    canvas->SetClip(cx, cy, cw, ch);
    // What was drawn for the snapshot is no frame of the page.
    m_engine->RequestFullRepaint();

    // The encoder writes beside the target and renames over it.
    const int saved = Bitmap_SavePng(image, target);
    Bitmap_Free(image);
    return saved ? 1 : 0;
}
