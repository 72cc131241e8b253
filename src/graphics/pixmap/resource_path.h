#pragma once
// CResourcePath maps the address of a remote resource to its file on the
// cache drive: "CACHE:\" + [application name + "\"] + ("image\" + MD5 hex +
// the image's own extension, or MD5 hex + ".txt").
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

// The codec class name for an image extension (the text from an address's
// last "."; ASCII case ignored): ".png" "Default", ".jpg" and ".jpeg"
// "CodecJpeg", ".gif" "CodecGif", ".svg" "CodecSvg"; null for anything else.
const WChar* Image_CodecForExtension(const char* extension);

class CResourcePath : public BaseClass {
public:
    // Longest cache path in bytes, terminator included.
    static constexpr int64_t kCachePathBytes = 260;
    // Most bytes of the application name used as its folder.
    static constexpr int64_t kAppNameBytes = 50;

    // Copies both (either may be null).
    CResourcePath(const char* address, const char* appName);
    ~CResourcePath() override;
    CResourcePath(const CResourcePath&) = delete;
    CResourcePath& operator=(const CResourcePath&) = delete;

    // Made once and kept; null without an address (or without the memory
    // for it or the copies).
    const char* GetCachePath();
    // The same path written into the caller's buffer, for an address and an
    // application name (null: none) that need no copies.
    static void FormatCachePath(const char* address, const char* appName,
                                char (&path)[kCachePathBytes]);
    const WChar* GetLocalPath();

    // The length of the address prefix that image digests leave out (set by a
    // script for every address; 0 at start).
    static void SetPrefixLength(int64_t length);
    static int64_t GetPrefixLength();

private:
    char* address_;
    char* appName_;
    WChar* localPath_ = nullptr;
    char* cachePath_ = nullptr;
};
