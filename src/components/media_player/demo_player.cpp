/*
 * Implements the media player over the bridge's player entries. One CDemoPlayer, made on the first
 * GetInstance and shared by every page, forwards window, playback and seek calls and converts the
 * bridge's answers: times become whole seconds and status codes go through a fixed table. Before
 * opening, an address is resolved: http and https URLs pass unchanged, other schemes are refused,
 * and file paths go through Feature_ResolvePath within the application root, so a path that leaves
 * the root opens nothing. Calls the platform lacks answer 0 or do nothing.
 */
#include "components/common/feature_component.h"
#include "components/media_player/media_player.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

// The file types the player reports, separated by '|'.
const char kMediaPlayerFileFilter[] = "*.3gp|*.mp4|*.mp3";

namespace {

CDemoPlayer* g_player = nullptr;

bool StartsWith(const char* text, const char* prefix) {
    return Str_NCmp(text, prefix, Str_Len(prefix)) == 0;
}

// A path that names a drive ("ORBITA:\...") or a host folder ("/...") is
// taken as it is; any other is relative to the application root.
bool IsRelative(const char* path) {
    // A leading slash of either kind names a host folder.
    if (path[0] == '/' || path[0] == '\\') return false;
    // A colon before the first separator marks a drive, as in "ORBITA:\a.mp4"; "clips/a:b" stays
    // relative because its colon follows a separator.
    for (const char* c = path; *c && *c != '/' && *c != '\\'; ++c)
        if (*c == ':') return false;
    return true;
}

// Seconds truncated toward zero; a time the player cannot tell is 0.
int64_t WholeSeconds(double seconds) {
    // The negated test also catches NaN, which fails every comparison, and values the cast to
    // int64_t could not hold.
    if (!(seconds > -9.2e18 && seconds < 9.2e18)) return 0;
    return static_cast<int64_t>(seconds);
}

}  // namespace

int64_t MediaPlayer_StatusCode(int64_t index) {
    static const int64_t kCodes[] = {0, 4, 5, 8, 3, 3, 0, 7};
    return index >= 0 && index <= 7 ? kCodes[index] : 0;
}

char* MediaPlayer_ResolveAddress(const WChar* address) {
    char* text = WStr_ToUtf8Dup(address ? address : u"");
    // An address that is empty, longer than kMediaPlayerAddressBytes or not convertible gives
    // null.
    if (!text || Str_Len(text) > kMediaPlayerAddressBytes || !text[0])
        return static_cast<char*>(Mem_Free(text));
    // Web streams skip path resolution and are returned as they are.
    if (StartsWith(text, "http://") || StartsWith(text, "https://")) return text;
    // Another scheme names nothing the player may open.
    if (Str_Str(text, "://")) return static_cast<char*>(Mem_Free(text));
    // For example, "movies/a.mp4" becomes "ORBITA:\movies/a.mp4", while "/tmp/a.mp4" gets no
    // prefix.
    const char* prefix = IsRelative(text) ? "ORBITA:\\" : "";
    // The length of both parts plus the terminator.
    const int64_t bytes = Str_Len(prefix) + Str_Len(text) + 1;
    auto* path = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(bytes)));
    WChar* wide = nullptr;
    // If allocation fails, wide stays null and the function answers null.
    if (path) {
        Str_Cpy(path, prefix);
        Str_Cat(path, text);
        wide = Str_Utf8ToWDup(path);
    }
    Mem_Free(path);
    Mem_Free(text);
    // The resolved path in full, or nothing: a path that leaves the root or
    // does not fit names no file here.
    char* resolved =
        wide ? Feature_ResolvePath(wide, kVfsPathUnits, kMediaPlayerAddressBytes) : nullptr;
    Mem_Free(wide);
    return resolved;
}

CDemoPlayer* CDemoPlayer::GetInstance() {
    if (!g_player) {
        MemNoCharge own;  // the engine's own, whichever page asked first
        // This file never deletes the player; the destructor only clears g_player, so a later
        // GetInstance makes a new one.
        g_player = new CDemoPlayer();
    }
    return g_player;
}

CDemoPlayer::~CDemoPlayer() {
    // Only the shared instance clears the pointer; deleting any other object leaves g_player as it
    // is.
    if (g_player == this) g_player = nullptr;
}

int64_t CDemoPlayer::Create(int64_t x, int64_t y, int64_t width, int64_t height) {
    ObjC().player_create(x, y, width, height);
    return 1;
}

int64_t CDemoPlayer::Release() {
    ObjC().player_release();
    return 1;
}

int64_t CDemoPlayer::MoveWindow(int64_t x, int64_t y, int64_t width, int64_t height) {
    ObjC().player_move(x, y, width, height);
    return 1;
}

int64_t CDemoPlayer::FullScreen(int32_t flag) {
    // Any non-zero flag is sent as 1.
    ObjC().player_fullscreen(flag != 0 ? 1 : 0);
    return 1;
}

int64_t CDemoPlayer::SetAutoRotateScreen(int64_t) {
    return 0;
}

int64_t CDemoPlayer::Open(const WChar* address, int64_t, int64_t, int64_t) {
    // The three trailing arguments are ignored; a refused address is only logged, and the script
    // still gets 1.
    char* resolved = MediaPlayer_ResolveAddress(address);
    if (resolved)
        ObjC().openVideoPlayer(resolved);
    else
        Sys_Log(kLogWarning, "mediaplayer: not a stream or a file of the application");
    Mem_Free(resolved);
    return 1;
}

int64_t CDemoPlayer::Snap(const WChar*) {
    return 0;
}

int64_t CDemoPlayer::Play() {
    ObjC().player_play();
    return 1;
}

int64_t CDemoPlayer::Pause(int64_t) {
    ObjC().player_pause();
    return 1;
}

int64_t CDemoPlayer::Stop() {
    ObjC().player_stop();
    return 1;
}

int64_t CDemoPlayer::Seek(int64_t seconds) {
    // The player takes 32-bit seconds; beyond them no movie reaches.
    const int64_t clamped = seconds > INT32_MAX   ? INT32_MAX
                            : seconds < INT32_MIN ? INT32_MIN
                                                  : seconds;
    ObjC().player_seek(static_cast<int32_t>(clamped));
    return 1;
}

int64_t CDemoPlayer::GetVolume() {
    return 0;
}

void CDemoPlayer::SetVolume(int64_t) {}

int64_t CDemoPlayer::DrawPicture(void*, int64_t, int64_t*, int64_t*, int64_t*, int64_t*) {
    return 0;
}

int64_t CDemoPlayer::GetCurTime() {
    // A NaN or out-of-range time from the bridge reads as 0.
    return WholeSeconds(ObjC().player_getCurTime());
}

int64_t CDemoPlayer::GetTotalTime() {
    return WholeSeconds(ObjC().player_getTotalTime());
}

int64_t CDemoPlayer::GetBufferPercent() {
    return 0;
}

int64_t CDemoPlayer::GetStatus() {
    return MediaPlayer_StatusCode(ObjC().player_getStatus());
}

int64_t CDemoPlayer::Show(int64_t) {
    return 1;
}

const char* CDemoPlayer::GetPlayerInfo(int64_t* count) {
    // The filter text lives for the whole program, so callers may keep the pointer.
    if (count) *count = 4;
    return kMediaPlayerFileFilter;
}

int64_t CDemoPlayer::ShowAirplay() {
    return 0;
}

void CDemoPlayer::SetResizeFormat(int64_t) {}
