#include "graphics/gl/text_texture_cache.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "graphics/core/app_ledger.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/gl/gl_quad_batch.h"
#include "graphics/gl/gl_state.h"
#include "platform/base/mem.h"

namespace {

TextTextureCache g_textCache{};
uint64_t g_textBytes = 0;

// The entries in use, chained by the hash of their key, so a lookup compares
// only the entries of one bucket instead of all 256. Which entry a key finds
// and which one a miss replaces are exactly as in a scan of the table: a key
// is in at most one entry, and replacement still goes by the stamps.
constexpr int kBucketCount = 1024;  // a power of two, four times the entries
constexpr int16_t kNoEntry = -1;

struct TextIndex {
    int16_t heads[kBucketCount];
    int16_t next[kTextTextureCount];
    uint32_t hashOf[kTextTextureCount];  // the whole hash: most misses end here
    uint16_t bucketOf[kTextTextureCount];
    bool linked[kTextTextureCount];
};

TextIndex g_index = [] {
    TextIndex index{};
    for (int16_t& head : index.heads) head = kNoEntry;
    return index;
}();

// What an entry holds: a text in a colour and font, its picture whole or
// the part of it at (x, y), w x h.
struct TextKey {
    const WChar* text;
    int64_t length;
    uint32_t color;
    PlatformFont* font;
    int64_t extraWidth;
    bool part = false;
    int64_t x = 0, y = 0, w = 0, h = 0;
};

uint32_t HashKey(const TextKey& k) {
    // FNV-1a over the units, then the other key fields mixed in.
    uint32_t h = 2166136261u;
    for (int64_t i = 0; i < k.length; ++i) h = (h ^ k.text[i]) * 16777619u;
    const auto fontBits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(k.font));
    const uint32_t fontId = k.font ? static_cast<uint16_t>(k.font->id) : 0;
    for (uint32_t part : {k.color, static_cast<uint32_t>(fontBits), static_cast<uint32_t>(fontBits >> 32),
                          fontId, static_cast<uint32_t>(static_cast<int16_t>(k.extraWidth))}) {
        h = (h ^ part) * 16777619u;
    }
    if (k.part) {
        for (int64_t v : {k.x, k.y, k.w, k.h}) h = (h ^ static_cast<uint32_t>(v)) * 16777619u;
    }
    return h ^ (h >> 15);
}

void Unindex(int slot) {
    if (!g_index.linked[slot]) return;
    int16_t* link = &g_index.heads[g_index.bucketOf[slot]];
    while (*link != kNoEntry && *link != slot) link = &g_index.next[*link];
    if (*link == slot) *link = g_index.next[slot];
    g_index.linked[slot] = false;
}

void Index(int slot, uint32_t hash) {
    Unindex(slot);
    const auto bucket = static_cast<uint16_t>(hash & (kBucketCount - 1));
    g_index.bucketOf[slot] = bucket;
    g_index.hashOf[slot] = hash;
    g_index.next[slot] = g_index.heads[bucket];
    g_index.heads[bucket] = static_cast<int16_t>(slot);
    g_index.linked[slot] = true;
}

bool Matches(const TextTextureEntry& e, const TextKey& k) {
    if (!e.texture || !e.text || e.font != k.font) return false;
    if (e.fontId != static_cast<int16_t>(k.font ? k.font->id : 0)) return false;
    if (e.color != static_cast<int64_t>(k.color) ||
        e.extraWidth != static_cast<int16_t>(k.extraWidth)) {
        return false;
    }
    if ((e.part != 0) != k.part) return false;
    if (k.part && (e.partX != k.x || e.partY != k.y || e.partWidth != k.w || e.partHeight != k.h))
        return false;
    for (int64_t i = 0; i < k.length; ++i) {
        if (e.text[i] != k.text[i] || e.text[i] == 0) return false;
    }
    return e.text[k.length] == 0;
}

int ChooseSlot() {
    for (int i = 0; i < kTextTextureCount; ++i) {
        if (!g_textCache.entries[i].texture) return i;
    }
    int oldest = 0;
    for (int i = 1; i < kTextTextureCount; ++i) {
        if (g_textCache.entries[i].stamp < g_textCache.entries[oldest].stamp) oldest = i;
    }
    return oldest;
}

// Bytes of textures deleted since the cache last waited for GL to run what it queued.
uint64_t g_deletedBytes = 0;
// A deleted texture that queued drawing still reads lives on in the driver
// until that drawing runs, which may be the end of the frame or later: a page
// changing large texts within a frame would pile up gigabytes of them that
// no charge counts any more. Past this many bytes the cache waits until GL
// has run what it queued, so that it has let them go: asking it to start
// is not enough, as a driver whose threads lag behind (a busy machine)
// still holds every texture of the frames it has not drawn yet.
constexpr uint64_t kDeletedBytesBeforeWait = uint64_t{4} << 20;

void ClearEntry(TextTextureEntry& e) {
    Unindex(static_cast<int>(&e - g_textCache.entries));
    if (e.texture) {
        glDeleteTextures(1, &e.texture);
        // GL unbinds a deleted texture; the cache must not believe otherwise.
        GLStateCache* cache = GLDevice_StateCache();
        if (cache->boundTexture == e.texture) cache->boundTexture = 0;
        g_deletedBytes += e.bytes;
        if (g_deletedBytes >= kDeletedBytesBeforeWait) {
            g_deletedBytes = 0;
            glFinish();
        }
    }
    Mem_Free(e.text);
    g_textBytes -= e.bytes;
    AppLedger_Uncharge(e.app, e.charged);
    e = TextTextureEntry{};
}

// Gives back what the application's entries other than keep hold, so that
// its new text gets the room its old ones took.
bool ClearEntriesOf(int32_t app, int keep) {
    bool cleared = false;
    for (int i = 0; i < kTextTextureCount; ++i) {
        TextTextureEntry& e = g_textCache.entries[i];
        if (i == keep || !e.texture || e.app != app || !e.charged) continue;
        ClearEntry(e);
        cleared = true;
    }
    return cleared;
}

// The text's coverage picture (whole, or the key's part of the picture of
// pictureWidth x pictureHeight), charged in charge; a picture refused for
// room is tried once more after the application's own entries went.
uint8_t* RenderCharged(GfxDevice* device, const TextKey& k, int64_t pictureWidth,
                       int64_t pictureHeight, int32_t* width, int32_t* height, int keep,
                       AppCharge* charge, bool* noRoom) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const uint64_t refused = AppLedger_Refusals().count;
        uint8_t* image = nullptr;
        if (k.part) {
            image = Device_RenderTextPart(device, k.text, k.length, pictureWidth, pictureHeight,
                                          k.x, k.y, k.w, k.h, charge);
            *width = static_cast<int32_t>(k.w);
            *height = static_cast<int32_t>(k.h);
        } else {
            image = Device_RenderText(device, k.text, k.length, k.color, width, height,
                                      static_cast<int32_t>(k.extraWidth), charge);
        }
        *noRoom = !image && AppLedger_Refusals().count != refused;
        if (!*noRoom || attempt > 0 || !ClearEntriesOf(AppLedger_Acting(), keep)) return image;
    }
    return nullptr;
}

// Replaces the least recently used entries other than keep until bytes more
// fit under the cache's bound (a text larger than the bound alone still gets
// its entry, and is the first to go next time).
void MakeRoom(int keep, uint64_t bytes) {
    while (g_textBytes + bytes > kTextTextureBytes) {
        int oldest = -1;
        for (int i = 0; i < kTextTextureCount; ++i) {
            const TextTextureEntry& e = g_textCache.entries[i];
            if (i == keep || !e.texture || !e.bytes) continue;
            if (oldest < 0 || e.stamp < g_textCache.entries[oldest].stamp) oldest = i;
        }
        if (oldest < 0) return;
        ClearEntry(g_textCache.entries[oldest]);
    }
}

// Uploads the coverage image as an alpha texture (the text colour then comes
// from the GL colour). Rows of the image are 4-byte multiples, which is GL's
// default unpack alignment.
void Upload(TextTextureEntry& e, const uint8_t* image, int width, int height) {
    const uint32_t srcStride = (static_cast<uint32_t>(width) + 3) & ~3u;
    if (!GLDevice_NeedsPowerOfTwo()) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                     image);
        return;
    }
    e.textureWidth = GLDevice_PowerOfTwoAtLeast(static_cast<uint32_t>(width));
    e.textureHeight = GLDevice_PowerOfTwoAtLeast(static_cast<uint32_t>(height));
    const uint32_t dstStride = (static_cast<uint32_t>(e.textureWidth) + 3) & ~3u;
    MemPtr<uint8_t> padded(
        static_cast<uint8_t*>(Mem_Calloc(static_cast<uint64_t>(dstStride) * e.textureHeight, 1)));
    if (!padded) return;
    for (int y = 0; y < height; ++y) {
        memcpy(padded.get() + static_cast<size_t>(y) * dstStride,
               image + static_cast<size_t>(y) * srcStride, static_cast<size_t>(width));
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, e.textureWidth, e.textureHeight, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, padded.get());
}

// The key's entry, found (its stamp renewed) or -1.
int Find(const TextKey& k, uint32_t hash) {
    for (int16_t i = g_index.heads[hash & (kBucketCount - 1)]; i != kNoEntry; i = g_index.next[i]) {
        if (g_index.hashOf[i] != hash) continue;
        TextTextureEntry& e = g_textCache.entries[i];
        if (Matches(e, k)) {
            e.stamp = ++GLDevice_StateCache()->textStamp;
            return i;
        }
    }
    return -1;
}

// The key's entry, found or made; a part is cut from the text's picture of
// pictureWidth x pictureHeight.
int GetEntry(const TextKey& k, GfxDevice* device, int64_t pictureWidth, int64_t pictureHeight) {
    const uint32_t hash = HashKey(k);
    const int found = Find(k, hash);
    if (found >= 0) return found;
    GLStateCache* cache = GLDevice_StateCache();

    // The slot's texture is about to change: a queued quad may still show it.
    GLDevice_FlushQuads();
    const int slot = ChooseSlot();
    TextTextureEntry& e = g_textCache.entries[slot];
    ClearEntry(e);

    // The device renders in its current font, which is the font the entry
    // is keyed on.
    int32_t width = 0, height = 0;
    AppCharge picture;  // held while the picture is
    bool noRoom = false;
    MemPtr<uint8_t> image(RenderCharged(device, k, pictureWidth, pictureHeight, &width, &height,
                                        slot, &picture, &noRoom));
    if (noRoom) return -1;
    uint64_t bytes = 0;
    if (image) {
        const bool padded = GLDevice_NeedsPowerOfTwo();
        const uint64_t texelsWide = padded
                                        ? GLDevice_PowerOfTwoAtLeast(static_cast<uint32_t>(width))
                                        : static_cast<uint64_t>(width);
        const uint64_t texelsHigh = padded
                                        ? GLDevice_PowerOfTwoAtLeast(static_cast<uint32_t>(height))
                                        : static_cast<uint64_t>(height);
        bytes = texelsWide * texelsHigh;
        MakeRoom(slot, bytes);
    }
    // What the entry keeps (its texture and its copy of the text) is the
    // drawing application's for as long as the entry lives.
    const int32_t app = AppLedger_Acting();
    const uint64_t charged = bytes + static_cast<uint64_t>(k.length + 1) * sizeof(WChar);
    if (!AppLedger_Charge(app, charged) &&
        !(ClearEntriesOf(app, slot) && AppLedger_Charge(app, charged)))
        return -1;
    e.app = app;
    e.charged = charged;
    {
        MemNoCharge counted;  // in the entry's charge
        e.text = WStr_NDup(k.text, k.length);
    }
    e.font = k.font;
    e.fontId = static_cast<int16_t>(k.font ? k.font->id : 0);
    e.color = k.color;
    e.extraWidth = static_cast<int16_t>(k.extraWidth);
    e.part = k.part ? 1 : 0;
    e.partX = static_cast<int32_t>(k.x);
    e.partY = static_cast<int32_t>(k.y);
    e.partWidth = static_cast<uint16_t>(k.w);
    e.partHeight = static_cast<uint16_t>(k.h);
    e.stamp = ++cache->textStamp;
    glGenTextures(1, &e.texture);
    GLDevice_BindTexture(cache, e.texture);
    if (e.texture && e.text) Index(slot, hash);
    if (!image) return slot;  // keeps its texture name without image data
    e.textWidth = static_cast<uint16_t>(width);
    e.textHeight = static_cast<uint16_t>(height);
    Upload(e, image.get(), width, height);
    e.bytes = static_cast<uint32_t>(bytes < UINT32_MAX ? bytes : UINT32_MAX);
    g_textBytes += e.bytes;
    return slot;
}

// The largest texture side, as text drawing asked GL for it (the cache is
// reached through drawing, which asks first).
int64_t MaxTextureSide() {
    const int32_t size = GLDevice_StateCache()->maxTextureSize;
    return size > 0 ? size : 0xFFFF;
}

// The units of the text up to its terminator, at most length of them.
int64_t DrawnLength(const WChar* text, int64_t length) {
    int64_t n = 0;
    while ((length < 0 || n < length) && text[n]) ++n;
    return n;
}

bool Bending(const GfxDevice* device) {
    return device && device->bendW >= 1 && device->bendH > 0;
}

// Whether the text's picture is kept whole: when it is small and fits a
// texture, or bent (a bent picture is laid over the cylinder whole).
bool KeptWhole(GfxDevice* device, const TextKey& k, int64_t* width, int64_t* height) {
    if (Bending(device)) return true;
    if (!Device_TextPictureSize(device, k.text, k.length, static_cast<int32_t>(k.extraWidth),
                                width, height))
        return true;  // nothing to render: the whole entry records that
    const uint64_t bytes =
        static_cast<uint64_t>((*width + 3) & ~int64_t{3}) * static_cast<uint64_t>(*height);
    return bytes <= kTextPictureWholeBytes && *width <= MaxTextureSide() &&
           *height <= MaxTextureSide();
}

// The start and end of what shows of [from, from + size) between low and
// high, on the grid of kTextPartGrid pixels counted from the start of the
// picture (so that a part stays the same while its text moves less than a
// grid step against the clip), within the picture and the largest texture.
// A part that continues one drawn before it starts where that one ended
// (exactStart): parts drawn over each other would blend their edges twice.
bool ShownSpan(int64_t from, int64_t size, int64_t low, int64_t high, bool exactStart,
               int64_t* start, int64_t* extent) {
    const int64_t a = std::max(from, low) - from;
    const int64_t b = std::min(from + size, high) - from;
    if (a >= b) return false;
    int64_t s = exactStart ? a : a / kTextPartGrid * kTextPartGrid;
    int64_t e = std::min(size, (b + kTextPartGrid - 1) / kTextPartGrid * kTextPartGrid);
    const int64_t most = std::min<int64_t>(0xFFFF, MaxTextureSide());
    if (e - s > most) {
        s = a;
        e = std::min(b, a + most);
    }
    *start = s;
    *extent = e - s;
    return true;
}

}  // namespace

TextTextureCache* GLDevice_TextCache() { return &g_textCache; }

int GLDevice_GetTextTexture(const WChar* text, int64_t length, uint32_t color, PlatformFont* font,
                            GfxDevice* device, int64_t extraWidth) {
    if (!text) return -1;
    // Never past the terminator: the entry keeps exactly the drawn units.
    const TextKey k{text, DrawnLength(text, length), color, font, extraWidth};
    return GetEntry(k, device, 0, 0);
}

int GLDevice_GetShownTextTexture(int64_t x, int64_t y, const WChar* text, int64_t length,
                                 uint32_t color, PlatformFont* font, GfxDevice* device,
                                 int64_t extraWidth, int64_t from) {
    if (!text) return -1;
    TextKey k{text, DrawnLength(text, length), color, font, extraWidth};
    const int whole = Find(k, HashKey(k));
    if (whole >= 0) return whole;
    int64_t width = 0, height = 0;
    if (KeptWhole(device, k, &width, &height)) return GetEntry(k, device, 0, 0);
    // What shows: the clip, within the surface, from `from` on.
    const int64_t left = std::max<int64_t>({device->clipX, 0, from});
    const int64_t top = std::max<int64_t>(device->clipY, 0);
    const int64_t right = std::min(device->clipX + device->clipW, device->width);
    const int64_t bottom = std::min(device->clipY + device->clipH, device->height);
    if (!ShownSpan(x, width, left, right, from != INT64_MIN, &k.x, &k.w) ||
        !ShownSpan(y, height, top, bottom, false, &k.y, &k.h))
        return -1;
    k.part = true;
    return GetEntry(k, device, width, height);
}

int GLDevice_PrepareTextTexture(const WChar* text, int64_t length, uint32_t color,
                                PlatformFont* font, GfxDevice* device, int64_t extraWidth) {
    if (!text) return -1;
    const TextKey k{text, DrawnLength(text, length), color, font, extraWidth};
    const int whole = Find(k, HashKey(k));
    if (whole >= 0) return whole;
    // A large picture is made when it is drawn, for the part that shows
    // then: where it will show is not known before.
    int64_t width = 0, height = 0;
    if (!KeptWhole(device, k, &width, &height)) return -1;
    return GetEntry(k, device, 0, 0);
}

uint64_t GLDevice_TextTextureBytes() { return g_textBytes; }

void GLDevice_ReleaseTextTextures() {
    GLDevice_FlushQuads();
    for (TextTextureEntry& e : g_textCache.entries) ClearEntry(e);
    GLDevice_StateCache()->maxTextureSize = 0;
    GLDevice_ForgetPowerOfTwo();
}
