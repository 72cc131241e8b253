#include "shell/bridge/objc_font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"
#include "platform/text/wstr.h"
#include "shell/bridge/font_faces.h"
#include "shell/bridge/glyph_clip.h"

using shellfont::FaceChain;
using shellfont::FaceSource;

namespace {

// The largest coverage image made: beyond any text line a screen can show,
// and far from overflowing the size arithmetic.
constexpr uint64_t kMaxImageBytes = 64ull << 20;
// The widest picture a part is taken from: a line far wider than any screen,
// whose pen positions still fit FreeType's 26.6 arithmetic.
constexpr int64_t kMaxPictureWidth = int64_t{1} << 30;

// One file of a font's chain at the font's size.
struct Slot {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    bool tried = false;
};

// Where a character comes from: the slot (-1: takes no room, draws nothing),
// the glyph index in that slot's face and the advance in 1/64 pixels.
struct Glyph {
    int slot;
    FT_UInt index;
    FT_Pos advance;
};

// A glyph's coverage as FreeType rendered it at the font's size, kept so
// that drawing the same glyph again (every label of a page with digits in
// it) copies the coverage instead of running the hinter and rasteriser.
struct RenderedGlyph {
    int left = 0;  // bitmap_left and bitmap_top of the glyph slot
    int top = 0;
    unsigned rows = 0;
    unsigned width = 0;
    int pitch = 0;  // with FreeType's sign
    unsigned short grays = 0;
    unsigned char mode = 0;
    std::vector<unsigned char> pixels;  // rows x |pitch| bytes, as rendered
};

// The most coverage bytes one font keeps; past it the kept glyphs are
// dropped and kept afresh from the next drawing on.
constexpr size_t kMaxRenderedBytes = 1u << 20;
// A glyph larger than this is drawn from FreeType's rendering at once and
// not kept: a glyph of a huge font is megabytes, and the pool holds up to
// eighty fonts (its picture was charged to the page that drew it; what the
// engine keeps must stay small).
constexpr size_t kMaxKeptGlyphBytes = 64u << 10;

struct ShellFont {
    int pixelSize = 0;
    std::shared_ptr<const FaceChain> chain;
    std::vector<Slot> slots;
    std::unordered_map<char32_t, Glyph> glyphs;  // by code point
    std::unordered_map<uint64_t, RenderedGlyph> rendered;  // by slot and glyph index
    size_t renderedBytes = 0;
    int primary = -1;  // the first slot that opened; its box stands in for missing glyphs

    ~ShellFont() {
        for (Slot& s : slots) {
            if (s.size) FT_Done_Size(s.size);
        }
    }
};

// Sizes a face for the font: the pixel size for outline fonts, the nearest
// strike for bitmap-only fonts.
bool SetPixelSize(FT_Face face, int pixels) {
    if (FT_IS_SCALABLE(face)) return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0;
    if (face->num_fixed_sizes < 1) return false;
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        if (std::abs(face->available_sizes[i].height - pixels) <
            std::abs(face->available_sizes[best].height - pixels)) {
            best = i;
        }
    }
    return FT_Select_Size(face, best) == 0;
}

// Makes the slot's face and size current; false when its file is unusable.
bool Activate(ShellFont& font, int i) {
    Slot& slot = font.slots[static_cast<size_t>(i)];
    if (!slot.tried) {
        slot.tried = true;
        FT_Face face = shellfont::OpenFace(font.chain->sources[static_cast<size_t>(i)]);
        FT_Size size = nullptr;
        if (face && FT_New_Size(face, &size) == 0) {
            if (FT_Activate_Size(size) == 0 && SetPixelSize(face, font.pixelSize)) {
                slot.face = face;
                slot.size = size;
            } else {
                FT_Done_Size(size);
            }
        }
    }
    if (!slot.face) return false;
    return FT_Activate_Size(slot.size) == 0;
}

bool TakesNoRoom(char32_t code) { return code < 0x20 || code == 0x7F; }

// The code point at text[i] and how many units it takes: a surrogate pair
// is one character, looked up whole (its halves alone are no characters).
char32_t CodeAt(const char16_t* text, int count, int i, int* units) {
    const char16_t unit = text[i];
    *units = 1;
    if (WStr_SplitsPair(text, count, i + 1)) {
        *units = 2;
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
               (static_cast<char32_t>(text[i + 1]) - 0xDC00);
    }
    return unit;
}

Glyph MakeGlyph(ShellFont& font, int slot, FT_UInt index) {
    FT_Pos advance = 0;
    if (Activate(font, slot) && FT_Load_Glyph(font.slots[slot].face, index, FT_LOAD_DEFAULT) == 0) {
        advance = font.slots[slot].face->glyph->advance.x;
    }
    return {slot, index, advance};
}

const Glyph& Lookup(ShellFont& font, char32_t unit) {
    auto it = font.glyphs.find(unit);
    if (it != font.glyphs.end()) return it->second;
    Glyph glyph{-1, 0, 0};
    if (!TakesNoRoom(unit)) {
        bool found = false;
        for (size_t i = 0; i < font.slots.size() && !found; ++i) {
            if (shellfont::CoverageLacks(font.chain->sources[i], unit)) continue;
            if (!Activate(font, static_cast<int>(i))) continue;
            FT_UInt index = FT_Get_Char_Index(font.slots[i].face, unit);
            if (index == 0) continue;
            glyph = MakeGlyph(font, static_cast<int>(i), index);
            found = true;
        }
        if (!found && font.primary >= 0) glyph = MakeGlyph(font, font.primary, 0);
    }
    return font.glyphs.emplace(unit, glyph).first->second;
}

// What text drawing has done since the start.
ShellTextWork g_work{};

struct Placed {
    int slot;
    FT_UInt index;
    FT_Pos x;  // pen position in 1/64 pixels
};

// Pen positions of the units on one line, each handed to place as it is
// found (nothing is kept: a line of a million characters costs no memory
// of its own); returns the advance of the line. Kerning applies between
// neighbours drawn from the same face.
template <class Place>
FT_Pos Layout(ShellFont& font, const char16_t* text, int count, Place place) {
    g_work.unitsLaidOut += static_cast<uint64_t>(count > 0 ? count : 0);
    FT_Pos pen = 0;
    int prevSlot = -1;
    FT_UInt prevIndex = 0;
    for (int i = 0, units = 1; i < count; i += units) {
        const Glyph g = Lookup(font, CodeAt(text, count, i, &units));
        if (g.slot < 0) continue;
        if (g.slot == prevSlot && Activate(font, g.slot)) {
            FT_Face face = font.slots[g.slot].face;
            FT_Vector kern{0, 0};
            if (FT_HAS_KERNING(face) &&
                FT_Get_Kerning(face, prevIndex, g.index, FT_KERNING_DEFAULT, &kern) == 0) {
                pen += kern.x;
            }
        }
        place(Placed{g.slot, g.index, pen});
        pen += g.advance;
        prevSlot = g.slot;
        prevIndex = g.index;
    }
    return pen < 0 ? 0 : pen;
}

FT_Pos Advance(ShellFont& font, const char16_t* text, int count) {
    return Layout(font, text, count, [](const Placed&) {});
}

struct LineMetrics {
    int ascent = 0;   // pixels above the baseline
    int descent = 0;  // pixels below it
    int height = 0;   // line height, gap included
};

LineMetrics MetricsOf(ShellFont& font, int slot) {
    LineMetrics m;
    if (slot < 0 || !Activate(font, slot)) return m;
    const FT_Size_Metrics& sm = font.slots[slot].size->metrics;
    m.ascent = static_cast<int>((sm.ascender + 63) >> 6);
    m.descent = static_cast<int>((-sm.descender + 63) >> 6);
    m.height = std::max(static_cast<int>((sm.height + 63) >> 6), m.ascent + m.descent);
    return m;
}

void BlitGlyph(const FT_Bitmap& bitmap, int left, int top, uint8_t* image, int width, int stride,
               int height) {
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return;
    const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
        int y = top + r;
        if (y < 0 || y >= height) continue;
        int srcRow = bitmap.pitch < 0 ? static_cast<int>(bitmap.rows) - 1 - r : r;
        const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(srcRow) * pitch;
        uint8_t* dst = image + static_cast<ptrdiff_t>(y) * stride;
        for (int c = 0; c < static_cast<int>(bitmap.width); ++c) {
            int x = left + c;
            if (x < 0 || x >= width) continue;
            uint8_t v;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                v = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
            } else {
                v = bitmap.num_grays == 256 || bitmap.num_grays < 2
                        ? src[c]
                        : static_cast<uint8_t>(src[c] * 255 / (bitmap.num_grays - 1));
            }
            // Neighbours that overlap keep the stronger coverage.
            if (v > dst[x]) dst[x] = v;
        }
    }
}

// The coverage the font keeps for a glyph, or null.
const RenderedGlyph* Kept(const ShellFont& font, int slot, FT_UInt index) {
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(slot)) << 32) | index;
    auto it = font.rendered.find(key);
    return it == font.rendered.end() ? nullptr : &it->second;
}

// The glyph loaded in its face's slot, rendered at the font's size and
// handed to draw (and kept when small); false when FreeType cannot render
// it (nothing is drawn then). Answers the pixels rendered in *rendered.
template <class Draw>
bool RenderLoaded(ShellFont& font, int slot, FT_UInt index, uint64_t* rendered, Draw draw) {
    FT_Face face = font.slots[static_cast<size_t>(slot)].face;
    const FT_GlyphSlot g = face->glyph;
    if (g->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    *rendered += static_cast<uint64_t>(g->bitmap.rows) * g->bitmap.width;
    const size_t bytes =
        static_cast<size_t>(g->bitmap.rows) *
        static_cast<size_t>(g->bitmap.pitch < 0 ? -g->bitmap.pitch : g->bitmap.pitch);
    if (bytes > kMaxKeptGlyphBytes) {
        draw(g->bitmap_left, g->bitmap_top, g->bitmap.rows, g->bitmap.width, g->bitmap.pitch,
             g->bitmap.num_grays, g->bitmap.pixel_mode, g->bitmap.buffer);
        // The face would keep the rendering until its next glyph: loading
        // the outline alone frees it now.
        FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
        return true;
    }
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(slot)) << 32) | index;
    RenderedGlyph kept;
    kept.left = g->bitmap_left;
    kept.top = g->bitmap_top;
    kept.rows = g->bitmap.rows;
    kept.width = g->bitmap.width;
    kept.pitch = g->bitmap.pitch;
    kept.grays = g->bitmap.num_grays;
    kept.mode = g->bitmap.pixel_mode;
    if (bytes && g->bitmap.buffer) kept.pixels.assign(g->bitmap.buffer, g->bitmap.buffer + bytes);
    if (font.renderedBytes + bytes > kMaxRenderedBytes) {
        font.rendered.clear();
        font.renderedBytes = 0;
    }
    font.renderedBytes += bytes;
    const RenderedGlyph& r = font.rendered.emplace(key, std::move(kept)).first->second;
    draw(r.left, r.top, r.rows, r.width, r.pitch, r.grays, r.mode, r.pixels.data());
    return true;
}

// Whether a glyph of the slot's face set at (originX, baseline) may ink a
// pixel of the box: the face's own box at the font's size says where any
// of its glyphs can reach, widened by what hinting may move a point. A
// glyph that cannot is not even loaded, so a long line in a huge font costs
// the few glyphs near what shows.
bool MayReach(ShellFont& font, int slot, int64_t originX, int64_t baseline,
              const shellfont::PixelBox& box) {
    if (!Activate(font, slot)) return false;
    FT_Face face = font.slots[static_cast<size_t>(slot)].face;
    if (!FT_IS_SCALABLE(face)) return true;
    const FT_Size_Metrics& m = face->size->metrics;
    const int64_t margin = 2 + font.pixelSize / 8;
    const shellfont::PixelBox reach{
        originX + (FT_MulFix(face->bbox.xMin, m.x_scale) >> 6) - margin,
        baseline - ((FT_MulFix(face->bbox.yMax, m.y_scale) + 63) >> 6) - margin,
        originX + ((FT_MulFix(face->bbox.xMax, m.x_scale) + 63) >> 6) + margin,
        baseline - (FT_MulFix(face->bbox.yMin, m.y_scale) >> 6) + margin};
    return reach.Meets(box);
}

// The part of the text's picture at width x height, into image (rows of
// stride bytes, zeroed): the glyphs that may reach the part only, and a
// large glyph that reaches past it rasterised within it alone.
void DrawPart(ShellFont& font, const char* text, int64_t width, int64_t height,
              const shellfont::PixelBox& part, uint8_t* image, int64_t stride) {
    MemPtr<char16_t> units(Str_Utf8ToWDup(text));
    if (!units) return;
    int count = static_cast<int>(WStr_Len(units.get()));
    const int64_t textWidth = Advance(font, units.get(), count) >> 6;

    // Centred in the requested width (the padding of the rows is no part of
    // the picture); a line wider than the picture keeps its start.
    const int64_t startX = std::max<int64_t>(0, (width - textWidth) / 2);
    LineMetrics m = MetricsOf(font, font.primary);
    const int64_t baseline = (height - (m.ascent + m.descent)) / 2 + m.ascent;
    const int partWidth = static_cast<int>(part.x1 - part.x0);
    const int partHeight = static_cast<int>(part.y1 - part.y0);
    // Glyph bitmaps placed in the part's own pixels.
    auto blit = [&](int64_t originX) {
        return [&, originX](int left, int top, unsigned rows, unsigned glyphWidth, int pitch,
                            unsigned short grays, unsigned char mode,
                            const unsigned char* pixels) {
            const shellfont::PixelBox ink{originX + left, baseline - top,
                                          originX + left + glyphWidth,
                                          baseline - top + static_cast<int64_t>(rows)};
            if (!ink.Meets(part)) return;
            FT_Bitmap bitmap{};
            bitmap.rows = rows;
            bitmap.width = glyphWidth;
            bitmap.pitch = pitch;
            bitmap.buffer = const_cast<unsigned char*>(pixels);
            bitmap.num_grays = grays;
            bitmap.pixel_mode = mode;
            BlitGlyph(bitmap, static_cast<int>(ink.x0 - part.x0), static_cast<int>(ink.y0 - part.y0),
                      image, partWidth, static_cast<int>(stride), partHeight);
        };
    };

    uint64_t rasterised = static_cast<uint64_t>(stride) * static_cast<uint64_t>(partHeight);
    Layout(font, units.get(), count, [&](const Placed& p) {
        const int64_t originX = startX + (p.x >> 6);
        if (const RenderedGlyph* r = Kept(font, p.slot, p.index)) {
            blit(originX)(r->left, r->top, r->rows, r->width, r->pitch, r->grays, r->mode,
                          r->pixels.data());
            return;
        }
        if (!MayReach(font, p.slot, originX, baseline, part)) return;
        FT_Face face = font.slots[static_cast<size_t>(p.slot)].face;
        ++g_work.glyphsLoaded;
        if (FT_Load_Glyph(face, p.index, FT_LOAD_DEFAULT) != 0) return;
        const FT_GlyphSlot g = face->glyph;
        if (g->format == FT_GLYPH_FORMAT_OUTLINE) {
            const shellfont::PixelBox ink = shellfont::OutlineBox(g->outline, originX, baseline);
            if (!ink.Meets(part)) return;
            // A glyph too large to keep is rasterised where it meets the
            // part alone, whether it reaches past the part or not: the one
            // rasteriser draws it alike in a whole picture and in every part
            // of one, a glyph too wide for FreeType's own rendering too.
            if (ink.Area() > kMaxKeptGlyphBytes) {
                const shellfont::PixelBox whole{0, 0, part.x1 - part.x0, part.y1 - part.y0};
                rasterised += shellfont::RenderOutlineClipped(
                    g->library, &g->outline, originX - part.x0, baseline - part.y0, whole, image,
                    stride);
                return;
            }
        }
        RenderLoaded(font, p.slot, p.index, &rasterised, blit(originX));
    });
    g_work.pixelsRasterised += rasterised;
}

}  // namespace

void* objC_FontCreate(int size, const char* name) {
    std::string family = name ? name : "";
    // The one family name the engine's pages use that differs on the device.
    if (family == "FZZYSK") family = "FZYaSong-M-GBK";
    auto* font = new (std::nothrow) ShellFont();
    if (!font) return nullptr;
    font->pixelSize = size > 0 ? size : 1;
    font->chain = shellfont::ResolveFamily(family);
    font->slots.resize(font->chain->sources.size());
    for (size_t i = 0; i < font->slots.size() && font->primary < 0; ++i) {
        if (Activate(*font, static_cast<int>(i))) font->primary = static_cast<int>(i);
    }
    return font;
}

void objC_FontRelease(void* font) { delete static_cast<ShellFont*>(font); }

int objC_GetTextWidth(void* handle, const char16_t* text, int count) {
    auto* font = static_cast<ShellFont*>(handle);
    if (!font || !text || count <= 0) return 0;
    return static_cast<int>(Advance(*font, text, count) >> 6);
}

int objC_GetTextHeight(void* handle, const char16_t* text, int count) {
    auto* font = static_cast<ShellFont*>(handle);
    if (!font || !text || count <= 0) return 0;
    int height = MetricsOf(*font, font->primary).height;
    for (int i = 0, units = 1; i < count; i += units) {
        const Glyph& g = Lookup(*font, CodeAt(text, count, i, &units));
        if (g.slot >= 0 && g.slot != font->primary) {
            height = std::max(height, MetricsOf(*font, g.slot).height);
        }
    }
    return height;
}

uint8_t* objC_DrawTextBitmap(const char* text, int64_t requestedWidth, int64_t requestedHeight,
                             void* handle) {
    // Bounded before any size arithmetic: no line of text is this large.
    if (requestedWidth < 1 || requestedHeight < 1 || requestedWidth > 0xFFFF ||
        requestedHeight > 0xFFFF) {
        return nullptr;
    }
    const uint64_t stride = (static_cast<uint64_t>(requestedWidth) + 3) & ~3ull;
    if (stride * static_cast<uint64_t>(requestedHeight) > kMaxImageBytes) return nullptr;
    return objC_DrawTextBitmapPart(text, requestedWidth, requestedHeight, handle, 0, 0,
                                   requestedWidth, requestedHeight);
}

uint8_t* objC_DrawTextBitmapPart(const char* text, int64_t width, int64_t height, void* handle,
                                 int64_t partX, int64_t partY, int64_t partWidth,
                                 int64_t partHeight) {
    // Bounded before any size arithmetic.
    if (width < 1 || height < 1 || width > kMaxPictureWidth || height > 0xFFFF) return nullptr;
    if (partWidth < 1 || partHeight < 1 || partWidth > 0xFFFF || partHeight > 0xFFFF ||
        partX < 0 || partY < 0 ||
        partX > width - partWidth || partY > height - partHeight) {
        return nullptr;
    }
    const uint64_t stride = (static_cast<uint64_t>(partWidth) + 3) & ~3ull;
    if (stride * static_cast<uint64_t>(partHeight) > kMaxImageBytes) return nullptr;
    auto* image = static_cast<uint8_t*>(Mem_Calloc(stride * static_cast<uint64_t>(partHeight), 1));
    if (!image) return nullptr;
    auto* font = static_cast<ShellFont*>(handle);
    if (!font || !text || !text[0] || font->primary < 0) return image;
    DrawPart(*font, text, width, height,
             shellfont::PixelBox{partX, partY, partX + partWidth, partY + partHeight}, image,
             static_cast<int64_t>(stride));
    return image;
}

ShellTextWork objC_TextWork() { return g_work; }

int objC_GetFontScale() { return 1; }

void ObjCFont_FillBridge(ObjCBridge& table) {
    table.FontCreate = objC_FontCreate;
    table.FontRelease = objC_FontRelease;
    table.GetTextWidth = objC_GetTextWidth;
    table.GetTextHeight = objC_GetTextHeight;
    table.DrawTextBitmap = objC_DrawTextBitmap;
    table.DrawTextBitmapPart = objC_DrawTextBitmapPart;
    table.GetFontScale = objC_GetFontScale;
}

int ObjCFont_UseFontFiles(const std::vector<std::string>& paths) {
    return shellfont::UseFontFiles(paths);
}
