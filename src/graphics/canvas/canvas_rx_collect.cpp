// The pre-loading canvas: the same drawing calls as a real canvas, turned
// into texture uploads and text-texture preparation on the wrapped canvas's
// device, so rows that scroll into view next frame draw without stalls.
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"

// Captures the wrapped canvas's font, alpha, text and pen colours, device offset and clip, so
// RestoreInitParam can put them back after the pass. With a null wrapped canvas the saved font is
// null, the saved alpha is 255, and no device, size or colour is taken.
CCanvasRXCollect::CCanvasRXCollect(CEngineState* engine, CCanvas* wrapped)
    : CCanvas(engine),
      m_wrapped(wrapped),
      m_savedFont(wrapped ? wrapped->GetFont() : nullptr),
      m_savedAlpha(static_cast<uint8_t>(wrapped ? wrapped->m_alpha : 255)),
      m_savedTextColor(0),
      m_savedPenColor(0),
      m_savedOriginX(0),
      m_savedOriginY(0),
      m_savedClipX(0),
      m_savedClipY(0),
      m_savedClipW(0),
      m_savedClipH(0) {
    // Everything below, the font holds included, depends on the wrapped canvas.
    if (!wrapped) return;
    GfxDevice* device = wrapped->GetDevice();
    m_savedTextColor = Device_GetTextColor(device);
    m_savedPenColor = Device_GetPenColor(device);
    Device_GetOffset(device, &m_savedOriginX, &m_savedOriginY);
    Device_GetClipRect(device, &m_savedClipX, &m_savedClipY, &m_savedClipW, &m_savedClipH);
    // The device and size are borrowed from the wrapped canvas, so every forwarded call lands on
    // the device the real canvas draws with.
    m_device = device;
    m_width = wrapped->GetWidth();
    m_height = wrapped->GetHeight();
    // The saved font must outlive whatever the pass does to the font pool,
    // so that RestoreInitParam can put it back.
    CFontHandle::Hold(m_savedFont);
    // m_font takes a second, separate hold on the same font, one hold per stored reference.
    m_font = m_savedFont;
    CFontHandle::Hold(m_font);
    m_alpha = m_savedAlpha;
}

// Drops only the saved font's hold; the device and the wrapped canvas are cleared, never freed.
CCanvasRXCollect::~CCanvasRXCollect() {
    // Borrowed: the wrapped canvas frees its device.
    m_device = nullptr;
    m_wrapped = nullptr;
    CFontHandle::Drop(m_savedFont);
    m_savedFont = nullptr;
}

// Returns the wrapped canvas to the captured state, and the order matters. Alpha is forced to 255
// while the saved colours are filtered and written, and only then is the saved alpha put back, so
// the colours reach the device nearly as they were read.
void CCanvasRXCollect::RestoreInitParam() {
    if (!m_wrapped) return;
    GfxDevice* device = m_wrapped->GetDevice();
    m_wrapped->m_alpha = 255;
    // The saved font still exists here because the constructor held it; this call selects it again
    // in place of whatever the pass chose.
    m_wrapped->SetFont(m_savedFont);
    // At alpha 255 the filter only turns an alpha byte of 0 into 0xFF.
    Device_SetTextColor(device, m_wrapped->FilterColor(m_savedTextColor));
    Device_SetPenColor(device, m_wrapped->FilterColor(m_savedPenColor));
    m_wrapped->m_alpha = m_savedAlpha;
    // The offset is set first, then the clip, which goes through the wrapped canvas's own SetClip
    // rather than the raw device call this canvas uses.
    Device_SetOffset(device, m_savedOriginX, m_savedOriginY);
    m_wrapped->SetClip(m_savedClipX, m_savedClipY, m_savedClipW, m_savedClipH);
}

void CCanvasRXCollect::Upload(Bitmap* image) {
    // Textures exist only for a GL device; a software canvas has nothing to
    // prepare and no GL context to prepare it in.
    if (image && Device_GetMode(m_device) == kDeviceModeGL) GLDevice_UploadTexture(m_device, image);
}

// Writes the clip straight to the shared device; RestoreInitParam later replaces it with the clip
// saved at construction.
void CCanvasRXCollect::SetClip(int64_t x, int64_t y, int64_t w, int64_t h) {
    Device_SetClipRectRaw(m_device, x, y, w, h);
}

// Uses the size copied at construction: a wrapped canvas of 800 by 600 gives a clip of 0, 0, 800,
// 600.
void CCanvasRXCollect::ResetClip() {
    Device_SetClipRectRaw(m_device, 0, 0, m_width, m_height);
}

// Font changes land on the wrapped canvas itself, which is why RestoreInitParam must select the
// saved font again; with no wrapped canvas the answer is null.
CFontHandle* CCanvasRXCollect::SetFont(CFontHandle* font) {
    return m_wrapped ? m_wrapped->SetFont(font) : nullptr;
}

CFontHandle* CCanvasRXCollect::GetFont() {
    return m_wrapped ? m_wrapped->GetFont() : nullptr;
}

// Nothing is drawn: the device prepares the text for the same position, string, length and extra
// width, so the real draw next frame finds it ready.
void CCanvasRXCollect::DrawText(int32_t x, int32_t y, const WChar* text, int64_t length,
                                int32_t extraWidth) {
    Device_PrepareText(m_device, x, y, text, length, extraWidth);
}

// This call and every image call below ignore their position, size and effect arguments; only the
// image's texture matters to pre-loading.
void CCanvasRXCollect::DrawImage(Bitmap* image, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, int32_t) {
    Upload(image);
}

void CCanvasRXCollect::TileImage(Bitmap* image, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, int32_t, int32_t, int32_t) {
    Upload(image);
}

void CCanvasRXCollect::StretchImage(Bitmap* image, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    int32_t, int32_t, int32_t, int32_t) {
    Upload(image);
}

void CCanvasRXCollect::DrawImageRotated(Bitmap* image, int32_t, int32_t, int32_t, int32_t, int32_t,
                                        uint32_t, int32_t) {
    Upload(image);
}

void CCanvasRXCollect::DrawImageRounded(Bitmap* image, int32_t, int32_t, int32_t, int32_t, int32_t,
                                        int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    Upload(image);
}

void CCanvasRXCollect::DrawImageVariant(Bitmap* image, int32_t, int32_t, int32_t, int32_t, int32_t,
                                        int32_t, int32_t, int32_t, int32_t, int32_t) {
    Upload(image);
}

void CCanvasRXCollect::DrawImageSector(Bitmap* image, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    Upload(image);
}

void CCanvasRXCollect::DrawImagePerspective(Bitmap* image, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, const Bitmap*) {
    // Only the first image is uploaded; the bitmap in the last parameter is not.
    Upload(image);
}

int CCanvasRXCollect::Snapshot(const WChar*) {
    return 0;
}

// Callers receive null, because a pre-loading pass creates no bitmaps.
Bitmap* CCanvasRXCollect::CreateCompatibleBitmap(int64_t, int64_t) {
    return nullptr;
}

// Nothing of the following reaches the device during a pre-loading pass.
void CCanvasRXCollect::RenderOffscreen(int) {}
void CCanvasRXCollect::DrawSpriteList(int, CPtrArray*, int) {}
void CCanvasRXCollect::Present() {}
void CCanvasRXCollect::FlushRect(int64_t, int64_t, int64_t, int64_t) {}
void CCanvasRXCollect::CopyToBitmap(Bitmap*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
}
void CCanvasRXCollect::DrawBitmapNoBlend(const Bitmap*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                         int32_t) {}
void CCanvasRXCollect::DrawBitmapNoBlendEx(const Bitmap*, int32_t, int32_t, int32_t, int32_t,
                                           int32_t, int32_t, int32_t, int32_t) {}
void CCanvasRXCollect::DrawBitmapNoBlendEx2(const Bitmap*, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void CCanvasRXCollect::DarkenRect(int32_t, const CanvasRect*) {}
void CCanvasRXCollect::FillRectAlpha(uint32_t, int32_t, const CanvasRect*) {}
void CCanvasRXCollect::RectEffect(const CanvasRect*, int32_t, int32_t) {}
void CCanvasRXCollect::DrawLine(int32_t, int32_t, int32_t, int32_t) {}
void CCanvasRXCollect::DrawThickLine(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void CCanvasRXCollect::DrawSoftLine(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    uint32_t) {}
void CCanvasRXCollect::DrawLineEx(int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void CCanvasRXCollect::DrawDotLine(int32_t, int32_t, int32_t, int32_t) {}
void CCanvasRXCollect::DrawRect(const CanvasRect*) {}
void CCanvasRXCollect::FillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void CCanvasRXCollect::FillPie(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
// Unlike the other drawing calls, this one answers 1 even though nothing is filled.
int CCanvasRXCollect::FillPolygon(const FillQuadShape*, int32_t, uint32_t) {
    return 1;
}
// Clearing is dropped like every other pixel operation, so the wrapped canvas's surface is left as
// it was.
void CCanvasRXCollect::ClearRect(int32_t, int32_t, int32_t, int32_t) {}
