/*
 * Puts a font and text table into the ObjC bridge for as long as a FakeTextShell lives. Each entry
 * is a free function that records the request on the shell g_shell points at and answers with
 * simple metrics taken from that shell's fields. The constructor copies the current table,
 * replaces seven entries and installs it; the destructor reinstalls the saved table. g_shell holds
 * only the latest shell and is cleared by any destruction, so the entries expect exactly one shell
 * alive.
 */
#include "support/fake_text_shell.h"

#include <cstring>

#include "platform/base/mem.h"

namespace testsupport {
namespace {

FakeTextShell* g_shell = nullptr;

struct FakeFont {
    int size;
};

void* Create(int size, const char* name) {
    // A null font name is recorded as an empty string.
    g_shell->made.push_back({size, name ? name : ""});
    return new FakeFont{size};
}
void Release(void* font) {
    if (!font) return;
    ++g_shell->released;
    delete static_cast<FakeFont*>(font);
}
int Width(void* font, const char16_t* text, int count) {
    ++g_shell->widthQueries;
    // With unitWidth 0 the unit is half the font size: size 20 gives 10, so "hi" measures 10 + 2 =
    // 12.
    const int unit = g_shell->unitWidth ? g_shell->unitWidth : static_cast<FakeFont*>(font)->size / 2;
    int w = 0;
    for (int i = 0; i < count; ++i) w += text[i] == u'i' ? 2 : unit;
    return w;
}
int Height(void* font, const char16_t*, int) {
    ++g_shell->heightQueries;
    // With lineHeight 0, a size-20 font gives 24.
    return g_shell->lineHeight ? g_shell->lineHeight : static_cast<FakeFont*>(font)->size + 4;
}
// Full coverage over the whole width.
uint8_t* Draw(const char* text, int64_t width, int64_t height, void*) {
    // The text is recorded even when the size is then refused.
    g_shell->drawn.push_back(text);
    if (width < 1 || height < 1) return nullptr;
    // Rows are padded to a multiple of 4 bytes: width 5 gives stride 8, and the calloc leaves
    // bytes 5 to 7 of each row at 0.
    const int64_t stride = (width + 3) & ~3;
    auto* image = static_cast<uint8_t*>(Mem_Calloc(static_cast<uint64_t>(stride) * height, 1));
    for (int y = 0; image && y < height; ++y) memset(image + y * stride, 255, static_cast<size_t>(width));
    return image;
}
// Full coverage over the part of the whole width.
uint8_t* DrawPart(const char* text, int64_t width, int64_t height, void*, int64_t x, int64_t y,
                  int64_t w, int64_t h) {
    g_shell->parts.push_back({text, x, y, w, h});
    // The part must lie inside the whole picture: width 10, x 8, w 3 ends at 11 and returns null.
    if (width < 1 || height < 1 || w < 1 || h < 1 || x < 0 || y < 0 || x + w > width ||
        y + h > height)
        return nullptr;
    const int64_t stride = (w + 3) & ~3;
    auto* image = static_cast<uint8_t*>(Mem_Calloc(static_cast<uint64_t>(stride) * h, 1));
    for (int64_t row = 0; image && row < h; ++row) memset(image + row * stride, 255, static_cast<size_t>(w));
    return image;
}
int Scale() { return g_shell->fontScale; }

}  // namespace

// previous_ is read before anything is changed, and the copy keeps every entry besides the seven
// set here.
FakeTextShell::FakeTextShell() : previous_(ObjC()) {
    g_shell = this;
    ObjCBridge table = ObjC();
    table.FontCreate = Create;
    table.FontRelease = Release;
    table.GetTextWidth = Width;
    table.GetTextHeight = Height;
    table.DrawTextBitmap = Draw;
    table.DrawTextBitmapPart = DrawPart;
    table.GetFontScale = Scale;
    ObjC_Install(table);
}

FakeTextShell::~FakeTextShell() {
    ObjC_Install(previous_);
    g_shell = nullptr;
}

}  // namespace testsupport
