#pragma once
// CPixmap: the engine's image object, a Bitmap with the path it was read
// from, the image codec that decoded it and the codec's open image (so an
// animated image yields its next frame on every load), and a few flags.
// Images are read through the image codec components in registration order,
// with the PNG reader as the fallback (also, once, for a file a codec refused
// as it opened it); "data:image/...;base64," addresses are decoded into a
// memory file for the length of the load.
//
// A load that found no picture (the file missing, or no picture in it) is
// of the file as it was when it was read: until that file's size or
// modification time changed (or a missing one came), a load answers the
// same at once, at the cost of a look at the file, and so does a failure a
// codec keeps. The pixmap manager looks at such files again between paints
// (CPixmapMan::LookAgain), so that a file written anew is drawn on a page
// that is not drawn again otherwise.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/files/file.h"
#include "platform/text/wstr.h"

struct Bitmap;
class CEngineState;
class CToy;

// Maps a "file://" path into the current application's folder (1, the
// result in out) or answers 0 for other paths; installed by the page runtime
// for the whole-file operations below.
using PixmapPathMapper = int (*)(const WChar* path, WChar* out, int64_t capacity);
void Pixmap_SetPathMapper(PixmapPathMapper mapper);
PixmapPathMapper Pixmap_GetPathMapper();

// The engine's level tables: stores both colours and rebuilds the table of
// each channel R, G, B (bits 16-23, 8-15, 0-7) whose low byte is below its
// high byte, stretching low..high over 0..255.
void Pixmap_SetColorLevels(CEngineState* engine, uint32_t low, uint32_t high);
// That channel's table (0 R, 1 G, 2 B), or null when it is not active.
const uint8_t* Pixmap_GetLevelLUT(const CEngineState* engine, int channel);

// Flag bits.
enum : uint32_t {
    kPixmapDerivedMask = 0x00FFFFFF,  // 0, or 0x10000 + scaling flags for a scaled copy
    kPixmapDerived = 0x10000,
    kPixmapLoading = 1u << 24,        // a download is pending: loads answer 0
    kPixmapFailed = 1u << 25,         // the file exists but decoded to nothing
    // The last load did not fit in the memory of the application it was
    // made for: not a failure, the next load tries again.
    kPixmapNoRoom = 1u << 26,
    // The codec makes the image aside: the frame loop brings it, and the
    // next load takes it.
    kPixmapDrawing = 1u << 27,
    // The codec image keeps what became of it (failed, or waiting for
    // room): a load asks the codec, which answers at once.
    kPixmapKept = 1u << 28,
    // The last load found no picture in the file as it was (or no file),
    // without a codec to keep it: a load answers at once until the file
    // changed.
    kPixmapAwaitsFile = 1u << 29,
    // Its fetch failed (or was never queued): it is not fetched again
    // until it is asked for anew (Unload).
    kPixmapFetchFailed = 1u << 30,
};

class CPixmap : public BaseClass {
public:
    // Registers with the engine's live-image set when there is one. The
    // engine (may be null) also gives the colour filter and level tables.
    explicit CPixmap(CEngineState* engine);
    ~CPixmap() override;
    CPixmap(const CPixmap&) = delete;
    CPixmap& operator=(const CPixmap&) = delete;

    // Reads the image at path (null: the pixmap's own path), or its next
    // frame while a codec image is held; width, height and mode go to the
    // codec. 1 with a bitmap, else 0. A codec that makes the image aside
    // leaves the pixmap drawing (IsDrawing) until a later load takes it.
    int Load(const WChar* path, int64_t width, int64_t height, int64_t mode);
    // Load for a caller that needs the pixels now: an image made aside is
    // waited for (made before others), in slices, until stop (may be null:
    // until the codec answers) says to stop; then the load fails.
    using WaitStop = bool (*)();
    int LoadNow(const WChar* path, int64_t width, int64_t height, int64_t mode, WaitStop stop);
    // The size of the frame the codec makes aside (IsDrawing) for width,
    // height and mode, for a caller that needs it before the frame comes:
    // 1 with it in *frameWidth, *frameHeight; 0 when the codec cannot tell
    // it by the time stop (may be null: never) says to stop.
    int AsideSize(int64_t width, int64_t height, int64_t mode, WaitStop stop,
                  int64_t* frameWidth, int64_t* frameHeight);
    // The size of the frame the codec of the file at path would make for
    // width, height and mode, told without reading, drawing or asking for
    // anything: a measure the codec keeps apart from its images for the
    // file as it is now. 1 with it, 0 when none is kept.
    static int KnownSize(const WChar* path, int64_t width, int64_t height, int64_t mode,
                         int64_t* frameWidth, int64_t* frameHeight);
    // Frees the bitmap, closes the codec image, clears the failed, no-room,
    // drawing, kept, awaiting and fetch-failed bits and the derived marker
    // (the loading bit stays). 1.
    int Unload();
    // Drops only the GL texture when texturesOnly is set or the pixels cannot
    // be read again (no path, derived); otherwise unloads, unless the codec
    // is making the image or a failure is kept (until the file changes, or
    // of a fetch): there are no pixels to give back, and unloading would
    // ask for it anew. 1.
    int Purge(int texturesOnly);

    // A new scaled copy holding key (UTF-8, may be null) as its path; null for
    // a derived pixmap or one without a bitmap.
    CPixmap* CreateScaled(const char* key, int64_t width, int64_t height, int flags);
    // Unloads, then takes a region of source (with effect `transform` and an
    // optional mask pixmap); the new bitmap or null.
    Bitmap* CopyRect(const CPixmap* source, int64_t x, int64_t y, int64_t w, int64_t h,
                     uint32_t transform, const CPixmap* mask);
    // Pixel changes: each drops the GL texture when done so the next draw
    // uploads the new pixels; 1 or 0.
    int Blend(const CPixmap* other);
    int BlendFrom(const CPixmap* other, int64_t x, int64_t y, int64_t w, int64_t h, int alpha);
    int Fill(uint32_t argb, int planes);
    int SetAlphaMask(int64_t x, int64_t y, const uint8_t* mask, int64_t w, int64_t h, int mode);
    // A new blank bitmap of the default depth, replacing any old one. 1 or 0.
    int Create(int64_t width, int64_t height);
    uint8_t* GetAlphaMask() const;
    int Rotate(int64_t degrees);
    // A new pixmap (no path) with a plain copy of the bitmap, or null.
    CPixmap* Clone() const;
    // Unloads, then takes a copy of bitmap; 1 when the copy was made.
    int CreateFromBitmap(const Bitmap* bitmap);

    // JPEG through the "CodecJpeg" component ("save_file", quality 80, or
    // "save_file_opt"); PNG through the PNG writer. 1 written, 0 not.
    int SaveAsJpeg(const WChar* path) const;
    int SaveAsJpegOpt(const WChar* path, int64_t width, int64_t height, int64_t mode,
                      int64_t quality) const;
    int SaveToFile(const WChar* path) const;
    int SaveScaledPng(const WChar* path, int64_t width, int64_t height, int flags) const;

    // Cuts a region of the image at source, optionally rotates and scales it,
    // and saves it at target (format 1 JPEG, else PNG); 1 only when saved.
    // The pictures are read as LoadNow reads them, waiting until stop.
    static int ClipStretchSaveFile(const WChar* source, const WChar* target, int format,
                                   int64_t x, int64_t y, int64_t w, int64_t h, int64_t rotation,
                                   double scale, WaitStop stop = nullptr);
    // Draws overlay over base at (x, y, w, h) with alpha (all four negative:
    // fitted into a third of the base, centred at five sixths of its width
    // and height) and saves the result at target; 1 only when saved.
    static int MergeFiles(const WChar* base, const WChar* overlay, const WChar* target,
                          int format, int alpha, int64_t x, int64_t y, int64_t w, int64_t h,
                          WaitStop stop = nullptr);

    CEngineState* GetEngine() const { return engine_; }
    const WChar* GetPath() const { return path_; }
    Bitmap* GetBitmap() const { return bitmap_; }
    uint32_t GetFlags() const { return flags_; }
    void SetLoading(bool on);
    // Marks a picture that could not be had (a fetch that failed or was never
    // queued), so that its element stops waiting for it (and fetches it
    // again only once it is asked for anew).
    void SetFailed(bool on);
    bool IsLoading() const { return (flags_ & kPixmapLoading) != 0; }
    bool IsFailed() const { return (flags_ & kPixmapFailed) != 0; }
    bool IsNoRoom() const { return (flags_ & kPixmapNoRoom) != 0; }
    bool IsDrawing() const { return (flags_ & kPixmapDrawing) != 0; }
    // The codec image keeps this failure (or wait for room): the codec told
    // why, and asking again costs nothing.
    bool IsKept() const { return (flags_ & kPixmapKept) != 0; }
    // The last load found no picture in the file (or no file), and loads
    // answer so until the file changes: asking again opens nothing.
    bool AwaitsFile() const { return (flags_ & kPixmapAwaitsFile) != 0; }
    bool IsFetchFailed() const { return (flags_ & kPixmapFetchFailed) != 0; }
    // A failure kept until its file changes, by the codec or by the pixmap,
    // or of a fetch: "src" naming the picture again asks anew (Unload).
    bool KeepsFailure() const {
        return (flags_ & (kPixmapAwaitsFile | kPixmapFetchFailed)) || (IsKept() && IsFailed());
    }
    bool IsDerived() const { return (flags_ & kPixmapDerivedMask) != 0; }
    int64_t GetFrameInfo() const { return frameInfo_; }
    int64_t GetLoadCount() const { return loadCount_; }
    // The next load counts as a first attempt again (whoever fetches missing
    // pictures asks once per attempt).
    void ResetLoadCount() { loadCount_ = 0; }
    CToy* GetCodec() const { return codec_; }

private:
    friend class CPixmapMan;

    // What a load saw of its file before reading it: a real file (its
    // stamp in opened_), none at all, or one that cannot change while the
    // engine runs (a package entry, a memory file).
    enum class FileSeen : uint8_t { kNone, kReal, kMissing, kFixed };
    // Notes what the file at path is now, before it is read.
    void SeeFile(const WChar* path);
    // Whether the file at path is no longer what was seen.
    bool FileChanged(const WChar* path) const;
    // Whether the pixmap waits for its file to change: the manager looks
    // at it again between paints.
    bool WaitsForFile() const;
    // The file changed: what was kept of it goes, and the next load reads
    // it as a first one.
    void ForgetFailure();
    // Joins or leaves the manager's pixmaps that wait for their files.
    void FollowFile();

    // Steps of Load.
    bool FindCodec(const WChar* path);
    // The codec's frame, or null with the codec's answer in *answer.
    Bitmap* DecodeFrame(const WChar* path, int64_t width, int64_t height, int64_t mode,
                        int64_t* answer);
    // Keeps path as the pixmap's own (what it reads, or read).
    void KeepPath(const WChar* path);
    void ApplyColorFilter();
    void CloseCodecImage();
    // Drops the GL texture after the pixels changed.
    void PixelsChanged();

    CEngineState* engine_;
    WChar* path_ = nullptr;
    Bitmap* bitmap_ = nullptr;
    uint32_t flags_ = 0;
    CToy* codec_ = nullptr;
    void* codecImage_ = nullptr;
    int64_t frameInfo_ = -1;
    int64_t loadCount_ = 0;
    // The file the picture was last read from (the codec image opened, or
    // the file read for a load that found no picture), as it was then.
    FileStamp opened_{};
    FileSeen seen_ = FileSeen::kNone;
    // The manager's ring of pixmaps that wait for their files.
    CPixmap* waitPrev_ = nullptr;
    CPixmap* waitNext_ = nullptr;
    uint32_t lookedAt_ = 0;
};
