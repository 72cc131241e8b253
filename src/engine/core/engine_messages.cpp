// Engine messages: posting into the ring, dispatching a message as a page
// event or an engine action, the application states, and key handling.
#include "engine/analytics/analytics.h"
#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/core/engine_internal.h"
#include "graphics/canvas/canvas.h"
#include "graphics/canvas/canvas_elements.h"
#include "graphics/core/app_ledger.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_device.h"
#include "graphics/pixmap/pixmap_man.h"
#include "platform/base/mem.h"
#include "platform/port/sys_info.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_move_trail.h"

namespace {
// Keys that request a full repaint when pressed in this order.
constexpr int kKeySequence[] = {7, 10, 8, 8, 9, 7, 10, 9};
constexpr int64_t kKeySequenceLength = sizeof(kKeySequence) / sizeof(kKeySequence[0]);

// Message types (the ring's records).
enum : int32_t {
    kMsgPointer = 1,
    kMsgKey = 2,
    kMsgDialNet = 3,
    kMsgSms = 4,
    kMsgRepaint = 5,
    kMsgAppState = 7,
    kMsgWlan = 9,
    kMsgAirplane = 10,
    kMsgHttpPipe = 11,
    kMsgPlugin17 = 12,
    kMsgPlugin18 = 13,
    kMsgSd = 14,
    kMsgContacts = 15,
    kMsgPlugin19 = 16,
    kMsgStringEvent = 17,
    kMsgPluginText = 18,
    kMsgSearchContacts = 19,
    kMsgContactsGroup = 20,
    kMsgEachContactsGroupInfo = 21,
    kMsgNotifyEvent = 22,
    kMsgPermission = 24,
};

using Arguments = EngineArguments;

const char* TextOf(const EngineMessage* message) {
    return reinterpret_cast<const char*>(message->p2);
}
}  // namespace

// Returns 1 when the ring takes the record, and with it any text at p2. With no ring, or when the
// push is refused, it returns 0 after freeing that text here.
int CEngine::PostMessage(int type, int32_t p1, intptr_t p2, int32_t p3, int32_t p4) {
    EngineMessage message{type, p1, p2, p3, p4};
    if (m_messageRing && MessageRing_Push(m_messageRing, &message)) return 1;
    // Refused: the text handed over with the message would otherwise be lost.
    EngineMessage_FreeText(&message);
    return 0;
}

// Pointer and key records go straight to the input queue rather than the ring. A pointer event has
// p2 narrowed to 32 bits and is tagged with the current application. Null and every other type
// return false.
bool CEngine::QueueInputMessage(const EngineMessage* message) {
    if (!message) return false;
    switch (message->type) {
        case kMsgPointer: {
            InputEvent event;
            event.source = InputSource::kPointerMessage;
            event.code = message->p1;
            event.a = static_cast<int32_t>(message->p2);
            event.b = message->p3;
            event.app = AppLedger_Current();
            NoteInputPush(m_input.Push(event));
            return true;
        }
        case kMsgKey:
            QueueKey(message->p1, static_cast<int32_t>(message->p2));
            return true;
        default:
            return false;
    }
}

// Hands the message to the page root through the element table's SpriteEvent hook. Returns 0 when
// there is no page or no hook, otherwise the hook's answer.
int CEngine::PageEvent(int message, _tagDISPPARAMS* params) {
    const EngineElementOps& ops = EngineElements_Ops();
    if (!m_pageRoot || !ops.SpriteEvent) return 0;
    return ops.SpriteEvent(m_pageRoot, message, params);
}

int CEngine::PluginEvent(int message, _tagDISPPARAMS* params) {
    const EngineElementOps& ops = EngineElements_Ops();
    if (!m_pageRoot || !ops.PluginEvent) return 0;
    return ops.PluginEvent(m_pageRoot, message, params, nullptr);
}

// Each EngineArguments temporary lives until the end of the full expression holding the call, so
// the params pointer stays valid while the page handles it; at most three values fit. The record's
// text is freed after every type, known or not, and the result is 1 even for null.
int CEngine::DispatchMessage(EngineMessage* message) {
    if (!message) return 1;
    int32_t p1 = message->p1;
    int32_t p2 = static_cast<int32_t>(message->p2);
    switch (message->type) {
        case kMsgPointer: {
            // A move of its own, whatever move is being routed around it.
            SpriteMoveTrailScope own(nullptr, 0, p2, message->p3, Sys_GetTickMs());
            OnTouch(p1, p2, message->p3);
            break;
        }
        case kMsgKey:
            OnKey(p1, p2);
            break;
        case kMsgDialNet:
            PageEvent(MSG_DIALNET, &Arguments().Long(p1).Long(p2).params);
            break;
        case kMsgSms:
            PageEvent(MSG_SMS, &Arguments().Long(p1).Long(p2).params);
            break;
        case kMsgRepaint:
            // p1 0 asks for a full repaint through Paint. p1 1 with a nonzero p2 draws the page
            // and presents at once, clearing the dirty flag so Paint does not draw it again;
            // without a page or canvas it falls back to a full repaint. Other p1 values do
            // nothing.
            if (p1 == 0) {
                RequestFullRepaint();
            } else if (p1 == 1) {
                const CanvasElementOps& draw = Canvas_ElementOps();
                if (p2 != 0 && m_pageRoot && m_canvas) {
                    m_paintFlags &= ~kPaintDirty;
                    if (draw.OnDraw) draw.OnDraw(m_pageRoot, m_canvas);
                    m_canvas->Present();
                } else {
                    RequestFullRepaint();
                }
            }
            break;
        case kMsgAppState:
            SetAppState(p1);
            break;
        case kMsgWlan:
            PageEvent(MSG_WLAN, &Arguments().Int(p1).Int(p2).params);
            break;
        case kMsgAirplane:
            PageEvent(MSG_AIRPLANE, &Arguments().Int(p1).Int(p2).params);
            break;
        case kMsgHttpPipe:
            PageEvent(MSG_HTTPPIPE, &Arguments().Int(p1).Int(p2).params);
            break;
        case kMsgPlugin17:
            PluginEvent(17, &Arguments().Int(p1).params);
            break;
        case kMsgPlugin18:
            PluginEvent(18, &Arguments().Int(p1).params);
            break;
        case kMsgSd:
            PageEvent(MSG_SD, &Arguments().Int(p1).Int(p2).params);
            break;
        case kMsgContacts:
            PageEvent(MSG_CONTACTS, &Arguments().Int(p1).Int(p2).params);
            break;
        case kMsgPlugin19:
            PluginEvent(19, &Arguments().Int(p1).Int(p2).params);
            break;
        case kMsgStringEvent:
            PageEvent(MSG_STRINGEVENT, &Arguments().Int(p1).Text(TextOf(message)).params);
            break;
        case kMsgPluginText:
            // The plugin event number is p1 offset by 2000: p1 3 arrives as 2003.
            PluginEvent(p1 + 2000, &Arguments().Text(TextOf(message)).params);
            break;
        case kMsgSearchContacts:
            PageEvent(MSG_SEARCHCONTACTS, &Arguments().Int(p1).Int(p2).params);
            break;
        case kMsgContactsGroup:
            PageEvent(MSG_CONTACTSGROUP, &Arguments().Int(p1).Int(p2).params);
            break;
        case kMsgEachContactsGroupInfo:
            PageEvent(MSG_EACHCONTACTSGROUPINFO, &Arguments().Int(p1).Int(p2).params);
            break;
        case kMsgNotifyEvent:
            PageEvent(MSG_NOTIFYEVENT, &Arguments().Int(p1).Int(p2).params);
            break;
        case kMsgPermission:
            // p1 packs two values, its bits above the low four and the low four bits. For p1 37
            // (0x25) the page receives 2 and 5, then the text.
            PageEvent(MSG_PERMISSION,
                      &Arguments().Int(p1 >> 4).Int(p1 & 15).Text(TextOf(message)).params);
            break;
        default:
            break;
    }
    EngineMessage_FreeText(message);
    return 1;
}

void CEngine::PurgeImages(int texturesOnly) {
    if (m_pixmapMan) m_pixmapMan->PurgeAll(texturesOnly);
}

void CEngine::MarkGLReleased(int released) {
    if (m_canvas && m_canvas->GetDevice()) GLDevice_Init(m_canvas->GetDevice(), released);
}

// Pause and surface loss both free images and mark GL resources released. Each also sets a flag
// that makes Paint return early until resume or surface change clears it.
void CEngine::SetAppState(int state) {
    const EngineElementOps& ops = EngineElements_Ops();
    switch (state) {
        case kAppStatePause:
            m_paintFlags |= kPaintPaused;
            PurgeImages(0);
            MarkGLReleased(1);
            if (m_analytics) m_analytics->OnPageHidden(m_pageRoot);
            // Without a page the pause stops after the engine-level steps. Otherwise the page
            // hears it is minimized, then the ReleaseCapture and FreeCacheTree hooks run on it.
            if (!m_pageRoot) return;
            PageEvent(MSG_MINIMIZED, nullptr);
            if (m_pageRoot && ops.ReleaseCapture) ops.ReleaseCapture(m_pageRoot);
            if (m_pageRoot && ops.FreeCacheTree) ops.FreeCacheTree(m_pageRoot);
            return;
        case kAppStateResume:
            // Clearing then setting leaves paused cleared and both dirty and full repaint set, so
            // the next Paint redraws the whole screen.
            m_paintFlags &= ~(kPaintDirty | kPaintPaused | kPaintFullRepaint);
            m_paintFlags |= kPaintDirty | kPaintFullRepaint;
            if (m_analytics) m_analytics->OnPageShown(m_pageRoot);
            if (m_pageRoot) PageEvent(MSG_MAXIMIZED, nullptr);
            return;
        case kAppStateSurfaceLost:
            m_paintFlags |= kPaintSurfaceLost;
            PurgeImages(0);
            MarkGLReleased(1);
            return;
        case kAppStateSurfaceChanged: {
            m_paintFlags &= ~(kPaintDirty | kPaintFullRepaint | kPaintSurfaceLost);
            m_paintFlags |= kPaintDirty | kPaintFullRepaint;
            int64_t width = Sys_GetScreenWidth();
            int64_t height = Sys_GetScreenHeight();
            MarkGLReleased(0);
            // The stored height excludes the clean bar when the flag is set and the layout query
            // gives 0, so the bar is added back before comparing. A stored 1200 with a bar of 80
            // matches a new height of 1280, and nothing is resized.
            int64_t storedHeight = m_screenRect.h;
            if (m_cleanBarFlag && Sys_QueryLayoutFlag() == 0) storedHeight += m_cleanBarHeight;
            // Only a real size change resizes the device, stores the new size and tells the page
            // its scale changed. GL is marked live again in either case.
            if (width != m_screenRect.w || height != storedHeight) {
                if (m_canvas) Device_Resize(m_canvas->GetDevice(), width, height);
                m_screenRect.w = width;
                m_screenRect.h = height;
                if (m_pageRoot && ops.ScaleChanged) ops.ScaleChanged(m_pageRoot, 1);
            }
            return;
        }
        default:
            return;
    }
}

void CEngine::OnKey(int kind, int code) {
    if (!m_pageRoot) return;
    const EngineElementOps& ops = EngineElements_Ops();
    switch (kind) {
        case kKeyDown:
            if (ops.Key) ops.Key(m_pageRoot, kind, code);
            // Each key-down that matches the next expected key advances the position, and any
            // other key-down resets it to the start. After all eight match, a repaint record with
            // p1 0 is queued, which DispatchMessage turns into a full repaint, and tracking starts
            // over.
            if (m_keySequencePos < kKeySequenceLength && code == kKeySequence[m_keySequencePos]) {
                if (++m_keySequencePos == kKeySequenceLength) {
                    PostMessage(kMsgRepaint, 0, 0, 0, 0);
                    m_keySequencePos = 0;
                }
            } else {
                m_keySequencePos = 0;
            }
            return;
        case kKeyUp:
        // Up and long-press only reach the page's key hook and leave the sequence position alone.
        case kKeyLongPress:
            if (ops.Key) ops.Key(m_pageRoot, kind, code);
            return;
        case kKeyExceptive:
            // Exceptive keys skip the key hook and go to the page as an event with the code as its
            // one 64-bit argument.
            PageEvent(MSG_EXCEPTIVEKEY, &Arguments().Long(code).params);
            return;
        default:
            return;
    }
}

// user is taken as the CEngine, and nothing happens when it is null. The key is queued with a
// narrowed to int, the last argument is ignored, and the result is always 0.
int Engine_KeyHook(void* user, int code, int64_t a, int64_t) {
    if (user) static_cast<CEngine*>(user)->QueueKey(code, static_cast<int>(a));
    return 0;
}
