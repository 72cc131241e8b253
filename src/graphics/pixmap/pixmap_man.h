#pragma once
// CPixmapMan: the set of every live pixmap, through which the engine drops
// textures or whole bitmaps on memory events and has every image read again
// after a colour-filter change.
#include <cstdint>

#include "platform/base/base_class.h"

class CEngineState;
class CPixmap;
struct IntHash;

class CPixmapMan : public BaseClass {
public:
    explicit CPixmapMan(CEngineState* engine) : engine_(engine) {}
    ~CPixmapMan() override;
    CPixmapMan(const CPixmapMan&) = delete;
    CPixmapMan& operator=(const CPixmapMan&) = delete;

    // 1, or 0 when the set cannot be made.
    int Add(CPixmap* pixmap);
    void Remove(CPixmap* pixmap);
    // CPixmap::Purge on every live pixmap.
    void PurgeAll(int texturesOnly);
    // Stores the filter in the engine, builds its level tables, and purges
    // every live pixmap so images with a path are read again through the
    // new filter.
    void ChangeSkin(uint32_t filter, uint32_t low, uint32_t high);
    int64_t Count() const;

private:
    CEngineState* engine_;
    IntHash* live_ = nullptr;  // 83 buckets keyed by the pixmap's address
};
