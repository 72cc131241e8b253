// Device events on the event hook list: each is handled at once, passed to
// the page root at once, or posted into the message ring for the next tick.
// Event 262 arrives on the network manager's threads and only posts.
#include <string>

#include "engine/analytics/analytics.h"
#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "graphics/canvas/canvas.h"
#include "graphics/codec/image_codec.h"
#include "graphics/gl/gl_device.h"
#include "graphics/pixmap/pixmap_man.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {
// Events posted as a message {a, b} (or {a, 0}) and the answer they give.
struct PostedEvent {
    int event;
    int32_t message;
    bool keepsB;
    int answer;
};
constexpr PostedEvent kPostedEvents[] = {
    {261, 3, true, 0},   {262, 11, true, 1},  {264, 4, true, 1},   {265, 9, true, 0},
    {267, 12, false, 1}, {268, 13, false, 1}, {270, 10, true, 0},  {271, 14, true, 0},
    {272, 15, true, 0},  {273, 16, false, 0}, {277, 19, true, 0},  {278, 20, true, 0},
    {279, 21, true, 0},  {281, 23, true, 1},
};

// A copy of an event's text (value b); null for none.
char* CopyText(int64_t b) {
    const char* text = reinterpret_cast<const char*>(static_cast<intptr_t>(b));
    return text ? Str_Dup(text) : nullptr;
}
}  // namespace

int CEngine::OnSystemEvent(int code, int64_t a, int64_t b) {
    int32_t a32 = static_cast<int32_t>(a);
    int32_t b32 = static_cast<int32_t>(b);
    switch (code) {
        case kEventAppState: {
            EngineMessage message{7, a32, static_cast<intptr_t>(b32), 0, 0};
            DispatchMessage(&message);
            return 1;
        }
        case kEventFrame:
            // Pictures made aside that arrived, and pictures whose files were
            // written anew, are drawn in this frame; what the paint asked for
            // is handed over at once.
            if (ImageCodec_PumpAside(true) > 0) RequestFullRepaint();
            if (m_pixmapMan && m_pixmapMan->LookAgain() > 0) RequestFullRepaint();
            Tick();
            Paint();
            if (ImageCodec_PumpAside(false) > 0) RequestFullRepaint();
            return 1;
        case kEventRepaint:
            RequestFullRepaint();
            return 1;
        case 19:
            PageEvent(MSG_CLICKPUSHMSG, &EngineArguments().Int(a32).params);
            return 0;
        case 258:
            if (a32 == 0) {
                m_paintFlags |= kPaintPaused;
            } else {
                m_paintFlags &= ~(kPaintDirty | kPaintPaused | kPaintFullRepaint);
                m_paintFlags |= kPaintDirty | kPaintFullRepaint;
            }
            PageEvent(MSG_SCREENLOCK, &EngineArguments().Int(a32).params);
            return 0;
        case 259:
            PageEvent(MSG_SCREENROTATE, &EngineArguments().Int(a32).params);
            return 0;
        case 263:
            PageEvent(MSG_TURNBACKLIGHT, &EngineArguments().Int(a32).params);
            return 0;
        case 266:
            m_passiveStart = a32;
            return 1;
        case 274:
            // The text is handed over with the event; the engine owns it now.
            PostMessage(18, a32, static_cast<intptr_t>(b), 0, 0);
            return 0;
        case 275: {
            MemPtr<char> copy(CopyText(b));
            PageEvent(MSG_STRINGEVENT, &EngineArguments().Int(a32).Text(copy.get()).params);
            return 1;
        }
        case 276:
            if (m_glMode) {
                PurgeImages(1);
                MarkGLReleased(1);
            }
            return 0;
        case 280:
            PageEvent(MSG_NOTIFYEVENT, &EngineArguments().Int(a32).Int(b32).params);
            return 1;
        case 282:
            // An uncaught script exception: a is its text.
            if (m_analytics && a != 0) {
                std::string page = Analytics_PageName(m_pageRoot);
                m_analytics->AddException(reinterpret_cast<const char*>(a), page.c_str());
            }
            return 1;
        case 283:
            PostMessage(24, a32, reinterpret_cast<intptr_t>(CopyText(b)), 0, 0);
            return 0;
        default:
            break;
    }
    // The events that are only posted for the next tick.
    for (const PostedEvent& posted : kPostedEvents) {
        if (posted.event != code) continue;
        PostMessage(posted.message, a32, posted.keepsB ? b32 : 0, 0, 0);
        return posted.answer;
    }
    return 0;
}

int Engine_EventHook(void* user, int code, int64_t a, int64_t b) {
    return user ? static_cast<CEngine*>(user)->OnSystemEvent(code, a, b) : 0;
}
