#pragma once
// CPixmapPool: the image cache through which elements share pixmaps by path.
// Entries are keyed by the UTF-8 form of the path (at most 511 bytes with any
// suffix), or for "data:image/" addresses and longer paths by the lower-case
// hexadecimal MD5 of the address's UTF-16 units (a key is never a cut path). Each entry counts
// its holders and remembers its last use; when the cache reaches its limit a
// miss evicts the least recently used entries down to the keep count. The
// cache is bounded by bytes too: a miss first evicts the least recently used
// entries while the decoded pictures of all entries pass byteLimit, since a
// few large pictures weigh more than many small ones. Every
// paint gives new reads a budget: the first miss always loads, later ones
// only within 16 ms of the paint's start; a refused miss asks for a full
// repaint, in which the refused elements ask again. A picture that is
// opened again in an entry that exists (its file arrived later) takes its
// place in the same budget (AdmitOpen).
//
// Holding rules: an element holds a pixmap through a CPixmapObserver, and
// its release gives back what that observer holds, never what the path
// happens to name now. Eviction takes pictures only from observers (which it
// empties, so their elements ask again); an entry also held without an
// observer, or used since the current paint began, is not evicted, nor one
// an observer holds whose picture is being made aside or whose codec keeps
// its failure (asked anew, it would cost the drawing or the failure again).
#include <cstdint>
#include <unordered_set>

#include "platform/base/base_class.h"
#include "platform/containers/hash_table.h"
#include "platform/text/wstr.h"

class CEngineState;
class CPixmap;
struct PixmapPoolEntry;

// An element's hold on a pooled pixmap.
class CPixmapObserver : public BaseClass {
public:
    CPixmapObserver() = default;
    // A copy holds what the original points at but is listed nowhere: the
    // pool's links belong to the original alone.
    CPixmapObserver(const CPixmapObserver& other)
        : BaseClass(other), pixmap(other.pixmap), entry(other.entry) {}
    CPixmapObserver& operator=(const CPixmapObserver& other) {
        pixmap = other.pixmap;
        entry = other.entry;
        return *this;
    }

    CPixmap* pixmap = nullptr;         // null when none
    PixmapPoolEntry* entry = nullptr;  // read only by the pool

private:
    friend class CPixmapPool;
    // The pool's observer list, kept as one list per entry so that attaching,
    // detaching and emptying an entry's holders never walk the others. The
    // links count only while listedIn matches the pool's current listing
    // (a cleared pool forgets every listing without touching the observers).
    CPixmapObserver* prevHolder_ = nullptr;
    CPixmapObserver* nextHolder_ = nullptr;
    PixmapPoolEntry* listedEntry_ = nullptr;
    uint64_t listedIn_ = 0;
};

struct PixmapPoolEntry {
    CPixmap* pixmap;     // owned
    int64_t useCount;
    uint32_t lastUse;    // Sys_GetTickMs
    const char* key;     // the table's copy of the key
    int64_t observers;   // listed observers holding this entry
    CPixmapObserver* holders;  // the first of them
    // The miss that made the entry took its place in the paint's window:
    // its first opening does not take another (AdmitOpen).
    bool windowTaken;
};

class CPixmapPool : public BaseClass {
public:
    // Longest key text in bytes, and the suffix of resized copies.
    static constexpr int64_t kMaxKeyBytes = 511;
    static constexpr const char* kResizeSuffix = "?resize";
    // The paint's load window after its start.
    static constexpr uint32_t kPaintWindowMs = 16;
    static constexpr int64_t kIdleBudget = 0xFFFF;
    // The bytes of decoded pictures the cache keeps before it evicts.
    static constexpr uint64_t kDefaultByteLimit = uint64_t{32} << 20;

    // New pixmaps belong to the engine (may be null); a refused miss asks
    // it for a full repaint.
    explicit CPixmapPool(CEngineState* engine);
    ~CPixmapPool() override;
    CPixmapPool(const CPixmapPool&) = delete;
    CPixmapPool& operator=(const CPixmapPool&) = delete;

    // The pooled pixmap for the path (new and empty on a miss: the caller
    // loads it), counted as one more use and attached to the observer; null
    // for a null, empty or over-long path, or a miss refused by the budget.
    CPixmap* GetPixmap(const WChar* path, CPixmapObserver* observer);
    // The pooled pixmap or null; nothing counted.
    CPixmap* FindPixmap(const WChar* path);
    // Marks the observer's entry used now.
    void TouchPixmap(CPixmapObserver* observer);
    // Gives back one use: the observer's own entry when an observer is given
    // (nothing when it holds none), else the entry of the path; at the last
    // use the pixmap is deleted. Then detaches the observer. Whether an entry
    // was found.
    int ReleasePixmap(const WChar* path, CPixmapObserver* observer);
    // Empties the observer and removes it from the list; its use stays counted.
    void DetachObserver(CPixmapObserver* observer);
    // Gives back the observer's use but keeps the entry, even without a use,
    // until eviction takes it; then detaches the observer. For holders that
    // go away while their picture is worth keeping for the next user.
    void LeaveCached(CPixmapObserver* observer);
    // Hands what from holds to to (which gives back what it held first), so
    // one holder can pass a picture to another under whatever key it was
    // taken; from ends empty.
    void MoveObserver(CPixmapObserver* from, CPixmapObserver* to);
    // Replaces the observer's plain pixmap by a new scaled copy stored under
    // path + "?resize", giving back the plain one's use; null when the copy
    // exists already or cannot be made.
    CPixmap* GetResized(const WChar* path, int64_t width, int64_t height, int flags,
                        CPixmapObserver* observer);
    // Deletes every pooled pixmap; observers are not touched.
    void Clear();

    // Whether the picture the observer holds may be opened now. A picture
    // whose file came after its entry was made (fetched while it was
    // missing) or whose pixels went is opened within the paint's window as
    // a new one is: the first opening of a new entry was admitted by its
    // miss; another takes a place of the window, and one refused asks for
    // a full repaint, in which it is asked for again in its turn.
    bool AdmitOpen(CPixmapObserver* observer);

    // The engine's paint brackets: deadline start + 16 and budget 1, then
    // deadline 0 and the idle budget.
    void BeginPaint(uint32_t startTick);
    void EndPaint();

    int64_t Count() const { return entries_.GetCount(); }
    // The bytes of the decoded pictures of every entry.
    uint64_t Bytes() const;
    int64_t ObserverCount() const { return observerCount_; }
    int64_t limit;
    int64_t keep;
    uint64_t byteLimit = kDefaultByteLimit;
    uint64_t deadline;  // 0 outside a paint
    int64_t budget;

private:
    // Builds the key of path (+ suffix) into key_; false only for a suffix
    // that leaves no room for a digest.
    bool MakeKey(const WChar* path, const char* suffix);
    PixmapPoolEntry* Lookup() const;
    bool IsEntry(const PixmapPoolEntry* entry) const;
    PixmapPoolEntry* AddEntry(CPixmap* pixmap, uint32_t now);
    // One use less; at the last one the entry goes.
    void DropUse(PixmapPoolEntry* entry);
    void RemoveEntry(PixmapPoolEntry* entry);
    void Attach(CPixmapObserver* observer, PixmapPoolEntry* entry);
    bool IsListed(const CPixmapObserver* observer) const;
    // Puts a listed or unlisted observer on the holder list of entry.
    void List(CPixmapObserver* observer, PixmapPoolEntry* entry);
    void Unlist(CPixmapObserver* observer);
    void Evict(uint32_t now);
    // Evicts the least recently used entries that may go while the cache
    // holds more than byteLimit.
    void EvictBytes(uint32_t now);
    bool PastDeadline(uint32_t now) const;
    // Takes a place of the paint's window for one more reading: false, with
    // a full repaint asked for, once the window is spent.
    bool TakeWindowPlace(uint32_t now);

    CEngineState* engine_;
    CHashTable entries_;
    // The same entries by address: whether a pointer an observer kept still
    // names one of them, without walking the table.
    std::unordered_set<const PixmapPoolEntry*> live_;
    // Identifies this pool's current observer list; a new one on Clear.
    uint64_t listing_;
    int64_t observerCount_ = 0;
    char key_[kMaxKeyBytes + 1];
};
