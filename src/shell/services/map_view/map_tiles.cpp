/*
 * Serves tiles to the view from a map keyed by zoom, x and y, each entry moving from waiting to
 * ready, failed or refused. A miss inserts a waiting entry and asks the fetcher for the tile's
 * cache file; the answer decodes that file and calls changed_ so the view draws again. The shared
 * alive flag, replaced on clear, lets answers for an earlier source or a destroyed object drop
 * themselves. Entries past the cap are evicted by least recent use, waiting ones never.
 */
#include "shell/services/map_view/map_tiles.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_jpeg.h"
#include "graphics/codec/png_codec.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/text/crc32.h"
#include "platform/time/clock.h"
#include "shell/services/map_view/map_fetcher.h"
#include "shell/services/map_view/map_geometry.h"
#include "shell/services/map_view/map_settings.h"

namespace {

std::u16string Wide(const std::string& ascii) {
    // Widens byte by byte, which holds only for ASCII text such as the cache paths built here.
    return std::u16string(ascii.begin(), ascii.end());
}

// A JPEG tile: the JPEG decoder reads files as they are, so the body goes
// to a scratch file of its own first.
Bitmap* DecodeJpeg(const char* bytes, int64_t size) {
    static const WChar kScratch[] = u"CACHE:\\map\\tile.jpg";
    // One fixed scratch path, deleted before and after, so no earlier body is decoded by mistake.
    File_Delete(kScratch);
    FileHandle* file = File_Open(kScratch, 4);
    if (!file) return nullptr;
    const bool written = File_Write(file, bytes, size) == size;
    const bool closed = File_Close(file) != 0;
    // Decoded only when every byte was written and the close succeeded.
    Bitmap* bitmap = written && closed ? JpegCodec_Decode(kScratch) : nullptr;
    File_Delete(kScratch);
    return bitmap;
}

// The tile's pixels as RGBA rows, top first; empty when the file is not a
// 256 x 256 PNG or JPEG picture. The network manager keeps answers in its
// file container, which the whole-file reader takes off.
std::vector<uint8_t> Decode(const std::u16string& file) {
    std::vector<uint8_t> rgba;
    char* bytes = nullptr;
    const int64_t size = File_ReadAll(file.c_str(), &bytes);
    MemPtr<char> owned(bytes);
    if (size <= 2 || !bytes || size > kMapTileFileMaxBytes) return rgba;
    // A leading FF D8 means JPEG; anything else is tried as PNG.
    const bool jpeg =
        static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xD8;
    Bitmap* bitmap = jpeg ? DecodeJpeg(bytes, size) : Bitmap_LoadPngMemory(bytes, size);
    if (!bitmap) return rgba;
    // Only 32-bit pictures of exactly 256 x 256 are kept; any other decoded picture yields an
    // empty result.
    if (bitmap->pixels && bitmap->depth == 32 && bitmap->width == kMapTileSize &&
        bitmap->height == kMapTileSize) {
        rgba.resize(static_cast<size_t>(kMapTileSize) * kMapTileSize * 4);
        const int64_t stride = Bitmap_Stride(bitmap);
        for (int y = 0; y < kMapTileSize; ++y) {
            // Bottom-up bitmaps are flipped so row 0 is always the top.
            const int row = bitmap->bottomUp ? kMapTileSize - 1 - y : y;
            std::memcpy(&rgba[static_cast<size_t>(y) * kMapTileSize * 4],
                        bitmap->pixels + row * stride, kMapTileSize * 4);
        }
    }
    Bitmap_Destroy(bitmap);
    return rgba;
}

}  // namespace

MapTiles::MapTiles(std::function<void()> changed)
    : changed_(std::move(changed)), alive_(std::make_shared<bool>(true)) {}

MapTiles::~MapTiles() {
    *alive_ = false;
}

void MapTiles::clear() {
    *alive_ = false;
    // A fresh flag: callbacks from before hold the old one, now false, and skip arrived().
    alive_ = std::make_shared<bool>(true);
    entries_.clear();
}

size_t MapTiles::waiting() const {
    size_t n = 0;
    for (const auto& e : entries_) n += e.second.state == State::kWaiting;
    return n;
}

const uint8_t* MapTiles::tile(int zoom, int x, int y) {
    const MapSettings& settings = MapSettings_Get();
    const std::string source = settings.tiles + "\n" + settings.key;
    // The key is part of the source, so changing either the template or the key forgets every
    // tile; its CRC-32 names the cache folder, so each source keeps its own files.
    if (source != source_) {
        clear();
        source_ = source;
    }
    if (settings.tiles.empty()) return nullptr;
    const Key key{zoom, x, y};
    auto it = entries_.find(key);
    // A failed tile is forgotten once the retry time has passed, so it is fetched again below.
    if (it != entries_.end() && it->second.state == State::kFailed &&
        Sys_GetTickMs() - it->second.failedMs >= kMapTileRetryMs) {
        entries_.erase(it);
        it = entries_.end();
    }
    if (it != entries_.end()) {
        it->second.used = ++clock_;
        return it->second.state == State::kReady ? it->second.rgba.data() : nullptr;
    }
    // The entry exists as waiting before the fetch, so trim cannot evict it while its answer is on
    // the way.
    Entry& entry = entries_[key];
    entry.used = ++clock_;
    char folder[96];
    std::snprintf(folder, sizeof folder, "CACHE:\\map\\%08x\\%d\\%d\\%d.png",
                  Crc32_Update(0, source.data(), static_cast<int64_t>(source.size())), zoom, x, y);
    const std::u16string file = Wide(folder);
    std::shared_ptr<bool> alive = alive_;
    const bool asked = MapFetcher::sharedInstance()->fetch(
        MapSettings_TileAddress(zoom, x, y), file, true, [this, alive, key, file](bool ok) {
            if (*alive) arrived(key, file, ok);
        });
    // Not taken (the network is down): asked again a little later, not by
    // the next row of this drawing.
    if (!asked) {
        auto refused = entries_.find(key);
        if (refused != entries_.end()) refused->second.state = State::kRefused;
        // Only the first refusal starts the delay; later ones do not push it back.
        if (!retry_) retryMs_ = Sys_GetTickMs();
        retry_ = true;
    }
    trim();
    return nullptr;
}

void MapTiles::arrived(const Key& key, const std::u16string& file, bool ok) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    it->second.rgba = ok ? Decode(file) : std::vector<uint8_t>();
    it->second.state = it->second.rgba.empty() ? State::kFailed : State::kReady;
    // Stamped for ready tiles too; only failed ones read it.
    it->second.failedMs = Sys_GetTickMs();
    if (changed_) changed_();
}

void MapTiles::tick() {
    if (!retry_ || Sys_GetTickMs() - retryMs_ < kMapTileRetryDelayMs) return;
    retry_ = false;
    // Dropping refused entries lets the redraw that changed_ triggers ask for them again.
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->second.state == State::kRefused ? entries_.erase(it) : std::next(it);
    if (changed_) changed_();
}

void MapTiles::trim() {
    while (entries_.size() > kMapTilesKept) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.state != State::kWaiting &&
                (oldest == entries_.end() || it->second.used < oldest->second.used))
                oldest = it;
        // Waiting entries are never evicted, so when only they remain the map stays above the cap.
        if (oldest == entries_.end()) return;
        entries_.erase(oldest);
    }
}
