#pragma once
// The map's tiles: 256-pixel PNG or JPEG tiles from the tile template
// (map_settings.h), fetched through the network manager into the cache
// drive ("CACHE:\map\<template>\<z>\<x>\<y>.png", one folder per template
// and key), so a tile fetched once is read from its file afterwards. Decoded
// tiles are kept in memory up to kMapTilesKept, the least recently drawn
// going first. A tile that failed is asked for again once kMapTileRetryMs
// have passed, and tiles the network manager would not take (the network
// down) are asked for again after kMapTileRetryDelayMs: until then a refused
// tile is not asked for again, however often the view draws (each refusal
// is an answer the network manager queues for the frame). Without a
// template no tile is asked for and the map shows its grid. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "shell/services/map_view/map_surface_view.h"

constexpr size_t kMapTilesKept = 96;
// A tile file larger than this is not read.
constexpr int64_t kMapTileFileMaxBytes = 4 * 1024 * 1024;
constexpr uint32_t kMapTileRetryMs = 30000;
constexpr uint32_t kMapTileRetryDelayMs = 1000;

class MapTiles : public MapTileSource {
public:
    // changed: a tile arrived (the view draws again).
    explicit MapTiles(std::function<void()> changed);
    ~MapTiles() override;

    const uint8_t* tile(int zoom, int x, int y) override;
    // Forgets every tile and ignores answers still on their way.
    void clear();
    // Tiles asked for and not answered yet.
    size_t waiting() const;
    // Each frame: when tiles wait to be asked for again, the view is told
    // to draw once the delay is over.
    void tick();

private:
    enum class State { kWaiting, kReady, kFailed, kRefused };
    struct Entry {
        State state = State::kWaiting;
        std::vector<uint8_t> rgba;
        uint64_t used = 0;
        uint32_t failedMs = 0;
    };
    using Key = std::tuple<int, int, int>;

    void arrived(const Key& key, const std::u16string& file, bool ok);
    void trim();

    std::function<void()> changed_;
    std::map<Key, Entry> entries_;
    std::string source_;  // the address template the entries came from
    uint64_t clock_ = 0;
    bool retry_ = false;
    uint32_t retryMs_ = 0;
    // Answers look at this before touching the object: after clear() or the
    // object's end they find it false.
    std::shared_ptr<bool> alive_;
};
