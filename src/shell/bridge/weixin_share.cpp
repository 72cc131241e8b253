/*
 * Builds the share request a phone would send, logs it and returns false. objC_AppManager_Share
 * makes a new WeixinShare for each call and keeps it in g_last, replacing and destroying the
 * previous one.
 */
#include "shell/bridge/weixin_share.h"

#include <sys/stat.h>

#include <memory>

#include "platform/base/log.h"
#include "shell/bridge/objc_device.h"

namespace {

// Each share makes a new object and keeps it until the next one.
std::unique_ptr<WeixinShare> g_last;

constexpr const char* kBundledThumbnail = "icon_60@2x.png";

std::string Text(const char* text) {
    return text ? text : "";
}

bool IsFile(const char* path) {
    struct stat st {};
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool WeixinShare::shareContent(const char* url, const char* title, const char* imagePath,
                               const char* text, int timeline) {
    // Cleared first, so no field of an earlier request survives into this one.
    request_ = Request();
    // Only 1 selects the timeline; any other value, 2 or -1 included, becomes chat scene 0.
    request_.scene = timeline == 1 ? 1 : 0;
    // A null or empty image path makes a text message, and url and title are then ignored.
    if (imagePath && imagePath[0]) {
        request_.media = true;
        request_.url = Text(url);
        request_.title = Text(title);
        request_.description = Text(text);
        // A null path, a missing file or a directory all fall back to the bundled icon's name.
        if (IsFile(imagePath)) {
            request_.thumbnail = imagePath;
        } else {
            Sys_Log(kLogInfo, "img not exist");
            request_.thumbnail = kBundledThumbnail;
        }
    } else {
        request_.text = Text(text);
    }
    // No share client on this platform: the request goes nowhere.
    Sys_Log(kLogInfo, "share %s request, scene %d: no messaging app here",
            request_.media ? "media" : "text", request_.scene);
    Sys_Log(kLogInfo, "isTrue:%d", 0);
    return false;
}

const WeixinShare* WeixinShare_Last() {
    return g_last.get();
}

void objC_AppManager_Share(const char* url, const char* title, const char* imagePath,
                           const char* text, int timeline) {
    g_last = std::make_unique<WeixinShare>();
    g_last->shareContent(url, title, imagePath, text, timeline);
}
