/*
 * Installs test doubles for the engine's image services and keeps the one live ImageEnv in a
 * file-level pointer, so the plain callbacks handed to the engine can reach its recorded requests,
 * settings and fake clock. The constructor creates the pixmap pool and sets the app name, screen
 * rect, path mapper and service table; the destructor takes them back and nulls the pointer.
 * FetchImage marks a cached picture as loading when a request is recorded, and Deliver, Fail and
 * FetchFails write the file through Put and then change that picture's loading and failure flags.
 */
#include "support/image_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/png_codec.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image/sprite_image_services.h"
#include "support/gl_device_pair.h"

namespace testsupport {

namespace {

// Set by the constructor and nulled by the destructor; the callbacks below dereference it
// unchecked, so they may only run while an ImageEnv exists.
ImageEnv* g_env = nullptr;

// "file://a/b.png" -> "MODULE:\app\a\b.png"
int MapFile(const WChar* path, WChar* out, int64_t capacity) {
    if (WStr_NICmp(path, u"file://", 7) != 0) return 0;
    std::u16string mapped = u"MODULE:\\app\\";
    for (const WChar* p = path + 7; *p; ++p) mapped += *p == u'/' ? u'\\' : *p;
    if (static_cast<int64_t>(mapped.size()) >= capacity) return 0;
    // The step at i == size writes the terminating 0.
    for (size_t i = 0; i <= mapped.size(); ++i) out[i] = i < mapped.size() ? mapped[i] : 0;
    return 1;
}

// Records every request and answers 1; the file itself only appears when the test calls Deliver,
// Fail or FetchFails.
int FetchImage(CBaseSprite* element, const char* address, const WChar* localPath, int64_t value) {
    g_env->fetches.push_back({element, address, localPath, value});
    // As the engine's fetcher: a picture being fetched answers no loads.
    if (CPixmapPool* pool = g_env->state.m_pixmapPool)
        if (CPixmap* cached = pool->FindPixmap(localPath)) cached->SetLoading(true);
    return 1;
}

char* FetchThumbnail(CBaseSprite*, const char* text) {
    g_env->thumbnailAsks.push_back(text);
    // Each call returns a new Str_Dup copy of thumbnail.
    return Str_Dup(g_env->thumbnail.c_str());
}

int DownloadImages() {
    return g_env->downloadImages;
}

int64_t TouchSpeed(int axis) {
    // Any nonzero axis reads index 1 and zero reads index 0.
    return g_env->touchSpeed[axis ? 1 : 0];
}

// Nothing sleeps: the wait is logged and the fake clock jumps ahead by it.
void Pause(int64_t ms) {
    g_env->pauses.push_back(ms);
    g_env->clock.advance(ms);
}

// Consumes the bitmap, which is destroyed here, so callers must not touch it afterwards; a failed
// encode only marks the test failed.
std::string Encode(Bitmap* bitmap) {
    uint8_t* data = nullptr;
    int64_t size = 0;
    EXPECT_EQ(Png_EncodeMemory(bitmap, &data, &size), 1);
    std::string out(reinterpret_cast<char*>(data), static_cast<size_t>(size));
    Mem_Free(data);
    Bitmap_Destroy(bitmap);
    return out;
}

}  // namespace

ImageEnv::ImageEnv() {
    g_env = this;
    // The pool is given the state that owns it, and the screen is 300 by 480.
    state.m_pixmapPool = new CPixmapPool(&state);
    state.m_appName = Str_Dup("app");
    state.m_screenRect = CanvasRect{0, 0, 300, 480};
    Pixmap_SetPathMapper(MapFile);
    SpriteImageServices services{FetchImage, FetchThumbnail, DownloadImages, TouchSpeed, Pause,
                                 nullptr};
    SpriteImage_SetServices(&services);
}

// Undoes each global hook set by the constructor, plus any failure image a test installed, before
// the pool is deleted.
ImageEnv::~ImageEnv() {
    CSpriteImage::SetFailureImage(&state, nullptr);
    SpriteImage_SetServices(nullptr);
    Pixmap_SetPathMapper(nullptr);
    delete state.m_pixmapPool;
    state.m_pixmapPool = nullptr;
    Mem_Free(state.m_appName);
    state.m_appName = nullptr;
    g_env = nullptr;
}

void ImageEnv::Put(const std::u16string& path, const std::string& bytes) const {
    WChar real[1024];
    // ASSERT_ macros return from this void function, so a path that does not resolve writes
    // nothing and fails the test.
    ASSERT_NE(Vfs_ResolvePath(path.c_str(), real, 1024), 0) << Narrow(path.c_str());
    const std::filesystem::path file(Narrow(real));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << file;
}

bool ImageEnv::Exists(const std::u16string& path) const {
    return File_Exists(path.c_str()) != 0;
}

std::string ImageEnv::PatternPng(int width, int height, bool withAlpha) {
    return Encode(MakePatternBitmap(width, height, withAlpha));
}

std::string ImageEnv::SolidPng(int width, int height, uint32_t argb) {
    Bitmap* bitmap = Bitmap_CreateWithDepth(width, height, 32);
    Bitmap_Fill(bitmap, argb, kBitmapFillColor | kBitmapFillAlpha);
    // hasAlpha only when the top byte is not 0xFF: 0x80FF0000 gives alpha 0x80 and counts as
    // transparent.
    bitmap->hasAlpha = (argb >> 24) != 0xFF;
    return Encode(bitmap);
}

CPixmap* ImageEnv::Cached(const std::u16string& path) const {
    return state.m_pixmapPool ? state.m_pixmapPool->FindPixmap(path.c_str()) : nullptr;
}

// The file is written before loading is cleared, so the picture stops loading only once its bytes
// are on disk.
void ImageEnv::Deliver(const std::u16string& localPath, const std::string& bytes) {
    Put(localPath, bytes);
    if (CPixmap* cached = Cached(localPath)) cached->SetLoading(false);
}

void ImageEnv::Fail(const std::u16string& localPath) {
    Deliver(localPath, "not a picture");
}

// Unlike Fail, marks the cached picture failed and resets its load count; with nothing cached only
// the file is written.
void ImageEnv::FetchFails(const std::u16string& localPath, const std::string& left) {
    Put(localPath, left);
    CPixmap* cached = Cached(localPath);
    if (!cached) return;
    cached->SetFailed(true);
    cached->SetLoading(false);
    cached->ResetLoadCount();
}

}  // namespace testsupport
