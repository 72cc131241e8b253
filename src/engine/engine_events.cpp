// Device events on the event hook list: each is handled at once, passed to
// the page root at once, or posted into the message ring for the next tick.
// Event 262 arrives on the network manager's threads and only posts.
#include "engine/engine.h"
#include "graphics/canvas.h"
#include "graphics/gl_device.h"
#include "platform/mem.h"
#include "platform/str.h"

namespace {
// The page-event argument forms used here.
struct IntArgs {
    _tagVARIANT values[2];
    _tagDISPPARAMS params{0, values};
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
    IntArgs args;
    switch (code) {
        case kEventAppState: {
            EngineMessage message{7, a32, static_cast<intptr_t>(b32), 0, 0};
            DispatchMessage(&message);
            return 1;
        }
        case kEventFrame:
            Tick();
            Paint();
            return 1;
        case kEventRepaint:
            RequestFullRepaint();
            return 1;
        case 19:
            Variant_SetInt(&args.values[0], a32);
            args.params.count = 1;
            PageEvent(MSG_CLICKPUSHMSG, &args.params);
            return 0;
        case 258:
            if (a32 == 0) {
                m_paintFlags |= kPaintPaused;
            } else {
                m_paintFlags &= ~(kPaintDirty | kPaintPaused | kPaintFullRepaint);
                m_paintFlags |= kPaintDirty | kPaintFullRepaint;
            }
            Variant_SetInt(&args.values[0], a32);
            args.params.count = 1;
            PageEvent(MSG_SCREENLOCK, &args.params);
            return 0;
        case 259:
            Variant_SetInt(&args.values[0], a32);
            args.params.count = 1;
            PageEvent(MSG_SCREENROTATE, &args.params);
            return 0;
        case 261:
            PostMessage(3, a32, b32, 0, 0);
            return 0;
        case 262:
            PostMessage(11, a32, b32, 0, 0);
            return 1;
        case 263:
            Variant_SetInt(&args.values[0], a32);
            args.params.count = 1;
            PageEvent(MSG_TURNBACKLIGHT, &args.params);
            return 0;
        case 264:
            PostMessage(4, a32, b32, 0, 0);
            return 1;
        case 265:
            PostMessage(9, a32, b32, 0, 0);
            return 0;
        case 266:
            m_passiveStart = a32;
            return 1;
        case 267:
            PostMessage(12, a32, 0, 0, 0);
            return 1;
        case 268:
            PostMessage(13, a32, 0, 0, 0);
            return 1;
        case 270:
            PostMessage(10, a32, b32, 0, 0);
            return 0;
        case 271:
            PostMessage(14, a32, b32, 0, 0);
            return 0;
        case 272:
            PostMessage(15, a32, b32, 0, 0);
            return 0;
        case 273:
            PostMessage(16, a32, 0, 0, 0);
            return 0;
        case 274:
            // The text is handed over with the event; the engine owns it now.
            PostMessage(18, a32, static_cast<intptr_t>(b), 0, 0);
            return 0;
        case 275: {
            MemPtr<char> copy(CopyText(b));
            Variant_SetInt(&args.values[0], a32);
            Variant_SetUtf8(&args.values[1], copy.get());
            args.params.count = 2;
            PageEvent(MSG_STRINGEVENT, &args.params);
            return 1;
        }
        case 276:
            if (m_glMode) {
                PurgeImages(1);
                MarkGLReleased(1);
            }
            return 0;
        case 277:
            PostMessage(19, a32, b32, 0, 0);
            return 0;
        case 278:
            PostMessage(20, a32, b32, 0, 0);
            return 0;
        case 279:
            PostMessage(21, a32, b32, 0, 0);
            return 0;
        case 280:
            Variant_SetInt(&args.values[0], a32);
            Variant_SetInt(&args.values[1], b32);
            args.params.count = 2;
            PageEvent(MSG_NOTIFYEVENT, &args.params);
            return 1;
        case 281:
            PostMessage(23, a32, b32, 0, 0);
            return 1;
        case 282:
            // Uncaught script exceptions are recorded by the page analytics,
            // which this engine does not keep yet.
            return 1;
        case 283:
            PostMessage(24, a32, reinterpret_cast<intptr_t>(CopyText(b)), 0, 0);
            return 0;
        default:
            return 0;
    }
}

int Engine_EventHook(void* user, int code, int64_t a, int64_t b) {
    return user ? static_cast<CEngine*>(user)->OnSystemEvent(code, a, b) : 0;
}
