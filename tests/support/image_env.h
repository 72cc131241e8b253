#pragma once
// What image element tests need around them: a temporary application root,
// an engine state with an image cache and the current application "app",
// the "file://" mapping into "MODULE:\app\", a fake clock, and a stand-in for
// the engine's resource fetcher that records requests and delivers their
// files when the test says so. One at a time; everything is taken back at
// the end of the object's life.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/text/wstr.h"
#include "support/fake_clock.h"
#include "support/vfs_root.h"

class CBaseSprite;
class CPixmap;

namespace testsupport {

struct FetchRequest {
    CBaseSprite* element;
    std::string address;
    std::u16string localPath;
    int64_t value;
};

class ImageEnv {
public:
    ImageEnv();
    ~ImageEnv();
    ImageEnv(const ImageEnv&) = delete;
    ImageEnv& operator=(const ImageEnv&) = delete;

    // Writes bytes at a virtual path below the root ("MODULE:\app\a.png").
    void Put(const std::u16string& path, const std::string& bytes) const;
    bool Exists(const std::u16string& path) const;
    // A PNG with the test pattern (red grows right, green down, blue checker).
    static std::string PatternPng(int width, int height, bool withAlpha = false);
    static std::string SolidPng(int width, int height, uint32_t argb);

    // Completes the request for that local path as the fetcher does: the
    // file arrives and the cached picture stops loading. A failed fetch
    // leaves a file that reads as no picture.
    void Deliver(const std::u16string& localPath, const std::string& bytes);
    void Fail(const std::u16string& localPath);
    // Ends the request for that local path as the fetcher tells a failed
    // fetch (the server did not answer): the cached picture stops loading,
    // marked failed, and the next load counts as a first one. left (may be
    // empty) is written as the file the failure left behind.
    void FetchFails(const std::u16string& localPath, const std::string& left);

    // The fetcher's image-download setting and the thumbnail answer.
    int downloadImages = 1;
    std::string thumbnail;
    std::vector<FetchRequest> fetches;
    std::vector<std::string> thumbnailAsks;
    int64_t touchSpeed[2] = {0, 0};  // y, x
    std::vector<int64_t> pauses;

    VfsRoot root;
    FakeClock clock;
    CEngineState state;

private:
    CPixmap* Cached(const std::u16string& path) const;
};

}  // namespace testsupport
