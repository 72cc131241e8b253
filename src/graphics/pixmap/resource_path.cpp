/*
 * Turns a remote resource's address into its file name on the cache drive. CResourcePath keeps its
 * own copies of the address and application name. The first GetCachePath call builds the path
 * through FormatCachePath and keeps it, and GetLocalPath converts that kept path to wide text
 * once. Addresses ending in a known image extension are digested without the shared prefix and
 * keep that extension, and every other address gets ".txt". The prefix length is one atomic value
 * shared by every instance.
 */
#include "graphics/pixmap/resource_path.h"

#include <atomic>

#include "platform/base/mem.h"
#include "platform/text/md5.h"
#include "platform/text/str.h"

namespace {

struct ExtensionCodec {
    const char* extension;
    const WChar* codec;
};
const ExtensionCodec kImageExtensions[] = {
    {".png", u"Default"},   {".jpg", u"CodecJpeg"}, {".jpeg", u"CodecJpeg"},
    {".gif", u"CodecGif"},  {".svg", u"CodecSvg"},
};

std::atomic<int64_t> g_prefixLength{0};

// The byte count of at most limit bytes of text that ends on a whole UTF-8
// character, so a cut name stays valid text.
int64_t WholeCharacters(const char* text, int64_t limit) {
    int64_t n = Str_Len(text);
    if (n <= limit) return n;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) at the cut, so the result ends just
    // before a character's lead byte. Text of at most limit bytes is returned whole.
    n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace

const WChar* Image_CodecForExtension(const char* extension) {
    if (!extension) return nullptr;
    for (const ExtensionCodec& row : kImageExtensions)
        if (Str_ICmp(extension, row.extension) == 0) return row.codec;
    return nullptr;
}

CResourcePath::CResourcePath(const char* address, const char* appName)
    : address_(address ? Str_Dup(address) : nullptr),
      appName_(appName ? Str_Dup(appName) : nullptr) {
    // Without the name's copy the path would lead into another folder: no
    // path at all, as for no address.
    if (appName && !appName_) {
        Mem_Free(address_);
        address_ = nullptr;
    }
}

CResourcePath::~CResourcePath() {
    Mem_Free(address_);
    Mem_Free(appName_);
    Mem_Free(localPath_);
    Mem_Free(cachePath_);
}

void CResourcePath::SetPrefixLength(int64_t length) { g_prefixLength = length < 0 ? 0 : length; }
int64_t CResourcePath::GetPrefixLength() { return g_prefixLength; }

void CResourcePath::FormatCachePath(const char* address, const char* appName,
                                    char (&path)[kCachePathBytes]) {
    Str_Cpy(path, "CACHE:\\");
    if (appName) {
        int64_t used = Str_Len(path), n = WholeCharacters(appName, kAppNameBytes);
        Mem_Copy(path + used, appName, static_cast<uint64_t>(n));
        path[used + n] = 0;
        Str_Cat(path, "\\");
    }
    const char* extension = Str_RChr(address, '.');
    bool image = Image_CodecForExtension(extension) != nullptr;
    const char* digested = address;
    int64_t length = Str_Len(address), prefix = g_prefixLength;
    if (image) {
        // The prefix is left out only when the address is longer than it. With a prefix of 20, a
        // 30-byte address digests its last 10 bytes and a 15-byte address digests all 15.
        if (length > prefix) {
            digested += prefix;
            length -= prefix;
        }
        Str_Cat(path, "image\\");
    }
    Md5Context md5;
    Md5_Init(&md5);
    Md5_Update(&md5, digested, static_cast<uint64_t>(length));
    unsigned char digest[16];
    Md5_Final(digest, &md5);
    char hex[33];
    Str_HexEncode(digest, 16, hex);
    Str_Cat(path, hex);
    // An image extension is at most five bytes, so the path always fits.
    Str_Cat(path, image ? extension : ".txt");
}

const char* CResourcePath::GetCachePath() {
    // A failed copy leaves cachePath_ null, so a later call formats the path again.
    if (cachePath_ || !address_) return cachePath_;
    char path[kCachePathBytes];
    FormatCachePath(address_, appName_, path);
    cachePath_ = Str_Dup(path);
    return cachePath_;
}

const WChar* CResourcePath::GetLocalPath() {
    if (!localPath_ && GetCachePath()) localPath_ = Str_Utf8ToWDup(cachePath_);
    return localPath_;
}
