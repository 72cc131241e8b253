#pragma once
// CHttpTask: the engine's resource fetcher. Image elements whose picture is
// missing ask it to fetch the picture through the network component's
// "AppendResource"; the answer comes back through a "Vestrel_PipeObserver"
// instance, and the cached image is then marked loaded or failed and the
// page repainted when it is the page on show. It also opens a page whose
// file was fetched, and asks an optional "Thumbnail" component for
// "thumbnail://" images. The engine owns one, made in CEngine::Init.
#include <cstdint>

#include "graphics/core/base_object.h"
#include "platform/text/wstr.h"

class CBaseSprite;
class CToy;

// Event ids of the fetcher's requests and answers.
constexpr int kHttpTaskImageEvent = 102;
constexpr int kHttpTaskPageEvent = 105;
constexpr int kHttpTaskFailure = 0x8000;

// The record that travels with each request and comes back with the answer
// (a Mem_Alloc block; the request owns it while queued).
struct ImageFetch {
    WChar* path;        // the local path, a copy
    CBaseSprite* root;  // root of the page that asked, or null
};

class CHttpTask : public CBaseObject {
public:
    explicit CHttpTask(CEngineState* engine);
    // Releases the pipe, thumbnail and observer instances it made.
    ~CHttpTask() override;
    CHttpTask(const CHttpTask&) = delete;
    CHttpTask& operator=(const CHttpTask&) = delete;

    // Creates the "HttpPipe" and observer instances; 1 ready, 0 not.
    int Init();
    // Asks for the picture at the address to be stored at the local path.
    // The network component's answer (1 or more queued), -1 without a pipe,
    // address or path or when the call failed, 0 when it was refused; a
    // request that was not queued marks a cached image of that path failed.
    int FetchImage(CBaseSprite* element, const char* address, const WChar* localPath,
                   int64_t value);
    // The thumbnail's local path (a new UTF-8 text for the caller to
    // Mem_Free; empty when there is none), or null when the call failed.
    char* FetchThumbnail(CBaseSprite* element, const char* text);
    // Finishes an image fetch and frees the record; a record it did not
    // make is ignored.
    void OnImageDone(ImageFetch* record, int failed);
    // Opens a fetched page and frees the record; likewise.
    void OnPageFetched(ImageFetch* record);

    // 1 at construction; the script function SetDownloadImage sets it.
    int32_t m_downloadImages = 1;

    CToy* Pipe() const { return m_pipe; }
    CToy* Observer() const { return m_observer; }

    // Records are known from MakeRecord to FreeRecord. An answer names its
    // record by address, and anything that can reach the observer could
    // name any address: only a known record is ever read or freed.
    static ImageFetch* MakeRecord(const WChar* path, CBaseSprite* element);
    static void FreeRecord(ImageFetch* record);
    static bool IsKnownRecord(const ImageFetch* record);

private:
    // The cached image of the path: its loading mark on or off, and failed;
    // a fetch that ended (a file that came, or a failure) makes its next
    // load count as a first one.
    void MarkCachedImage(const WChar* path, int loading, int failed);

    CToy* m_pipe = nullptr;
    int64_t m_appendResourceId = -1;
    CToy* m_thumbnail = nullptr;
    int64_t m_addThumbnailId = -1;
    CToy* m_observer = nullptr;
};
