#pragma once
// CPixmapMan: the set of every live pixmap, through which the engine drops
// textures or whole bitmaps on memory events and has every image read again
// after a colour-filter change; and the ring of pixmaps whose pictures wait
// for their files (missing, or read without a picture), which the frame
// loop looks at again in turn, so that a file written anew is drawn on a
// page that nothing else draws again.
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

    // At most this many files are looked at in a frame, each no more often
    // than every kLookIntervalMs, however many pictures wait.
    static constexpr int kLooksPerFrame = 4;
    static constexpr uint32_t kLookIntervalMs = 250;
    // The pixmap joins the ring (looked at last; its file was just read)
    // or leaves it; either is a no-op when it is already so.
    void Await(CPixmap* pixmap);
    void Leave(CPixmap* pixmap);
    // The frame loop's turn: looks at the files of the next waiting pixmaps
    // in the ring. Those whose file changed forget what they kept of it and
    // leave the ring; answers how many, for the page to be drawn again.
    int LookAgain();
    int64_t Awaiting() const { return awaiting_; }

private:
    CEngineState* engine_;
    IntHash* live_ = nullptr;  // 83 buckets keyed by the pixmap's address
    // The ring, in the order of the last looks: nextLook_ was looked at
    // longest ago.
    CPixmap* nextLook_ = nullptr;
    int64_t awaiting_ = 0;
};
