// The rich-text editor's touches (caret, links, drag scrolling) and its
// tick (the caret's blink and the rolling of tall text).
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/textedit/sprite_text_edit.h"

namespace {

int64_t Abs(int64_t v) {
    return v < 0 ? -v : v;
}

// Milliseconds from then to now on the 32-bit tick, right across its wrap.
uint32_t Since(uint32_t now, uint32_t then) {
    return now - then;
}

// A scroll offset along one axis after a drag by delta: never past the
// start, and past the end only when the content is shorter than the box.
int64_t DragOffset(int64_t offset, int64_t delta, int64_t size, int64_t contentSize) {
    int64_t next = Sprite_Saturate(SpriteWide(offset) + delta);
    if (next >= 1) next = 0;
    if (contentSize > size) {
        const int64_t least = size - contentSize;
        if (next < least) next = least;
    } else {
        next = 0;
    }
    return next;
}

CTNode* EnclosingLink(CTNode* node) {
    for (CTNode* n = node; n; n = n->m_parent) {
        if (n->Kind() == kTNodeLink) return n;
    }
    return nullptr;
}

}  // namespace

// ---- Touch ----

int CSpriteTextEdit::OnMouseDown(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    const int base = CBaseSprite::OnMouseDown(x, y);
    // A handler of the element's may have deleted it.
    if (engine && !engine->IsLiveSprite(this)) return base;
    m_lastTouchX = x;
    m_lastTouchY = y;
    m_dragAxis = kTextEditAxisNone;
    SetCapture(this);
    m_flags |= kTextEditPressed;

    TNodePass pass;
    pass.mode = kTNodeFindCaret;
    pass.pointX = Sprite_Saturate(SpriteWide(x) - m_scrollX);
    pass.pointY = Sprite_Saturate(SpriteWide(y) - m_scrollY);
    LayoutPass(nullptr, &pass);
    if (m_pressedLink) m_pressedLink->m_value2 = kTNodeLinkVisited;
    CTNode* node = pass.lineStart;
    if (!node) return base;
    m_caretNode = node;
    if (m_model == kTextEditModelEdit && pass.caretHeight > 0) {
        // The old column goes, the new one shows at once.
        if (m_caretHeight > 0) {
            const CanvasRect old = CaretRect();
            Invalidate(&old);
        }
        m_caretX = pass.foundX;
        m_caretY = pass.foundY;
        m_caretHeight = pass.caretHeight;
        m_caretBlinkOn = true;
        m_lastCaretDrawTime = Sys_GetTickMs();
        Invalidate(nullptr);
    }
    CTNode* link = EnclosingLink(node);
    if (!link) return base;
    m_pressedLink = link;
    link->m_value2 |= kTNodeLinkPressed;
    Invalidate(nullptr);
    return 1;
}

int CSpriteTextEdit::OnMouseMove(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    const int base = CBaseSprite::OnMouseMove(x, y);
    if (engine && !engine->IsLiveSprite(this)) return base;
    if (m_pressedLink && (m_pressedLink->m_value2 & kTNodeLinkPressed)) {
        // A finger that moves is scrolling, not following the link.
        m_pressedLink->m_value2 = kTNodeLinkVisited;
        Invalidate(nullptr);
    }
    if (!(m_flags & kTextEditMov)) return base;
    if (x == m_lastTouchX && y == m_lastTouchY) return base;
    const int64_t dx = Sprite_Saturate(SpriteWide(x) - m_lastTouchX);
    const int64_t dy = Sprite_Saturate(SpriteWide(y) - m_lastTouchY);
    m_lastTouchX = x;
    m_lastTouchY = y;
    if (m_dragAxis == kTextEditAxisNone)
        m_dragAxis = Abs(dy) >= Abs(dx) ? kTextEditAxisY : kTextEditAxisX;
    if (m_dragAxis == kTextEditAxisY) {
        const int64_t next = DragOffset(m_scrollY, dy, m_rect.h, m_contentHeight);
        if (next == m_scrollY) return base;
        m_scrollY = next;
    } else {
        const int64_t next = DragOffset(m_scrollX, dx, m_rect.w, m_contentWidth);
        if (next == m_scrollX) return base;
        m_scrollX = next;
    }
    Invalidate(nullptr);
    return 1;
}

int CSpriteTextEdit::OnMouseUp(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    const int base = CBaseSprite::OnMouseUp(x, y);
    if (engine && !engine->IsLiveSprite(this)) return base;
    if (IsTailCapture(this)) ReleaseCapture(this);
    m_flags &= ~kTextEditPressed;
    CTNode* link = m_pressedLink;
    if (!link || !(link->m_value2 & kTNodeLinkPressed)) return base;
    link->m_value2 = kTNodeLinkVisited;
    // The handler may replace the document, and the link with it: the
    // address is copied first and the link not touched afterwards. A copy
    // that does not fit follows nothing.
    MemPtr<char> address(Str_Dup(link->GetName() ? link->GetName() : ""));
    if (!address) return 1;
    if (!FollowLink(address.get())) return 1;
    Invalidate(nullptr);
    return 1;
}

bool CSpriteTextEdit::FollowLink(const char* address) {
    if (address[0] == '#') {
        ScrollToAnchor(address + 1);
        return true;
    }
    CEngineState* engine = m_engine;
    CallHandlerEventName(kTextEditHandlerOnUrl, address, 0);
    // The handler may have left the page and deleted the element with it.
    return !engine || engine->IsLiveSprite(this);
}

bool CSpriteTextEdit::ScrollToAnchor(const char* name) {
    TNodePass pass;
    pass.mode = kTNodeFindAnchor;
    pass.anchorName = name;
    if (LayoutPass(nullptr, &pass) != 0 || !pass.lineStart) return false;
    m_scrollX = 0;
    m_scrollY = pass.foundY == INT64_MIN ? INT64_MAX : -pass.foundY;
    return true;
}

// ---- Tick ----

void CSpriteTextEdit::OnTick(uint32_t now) {
    // The tick in 64 bits: a rest ends in the future, which the 32-bit
    // tick could not tell from the past across its wrap.
    m_tickNow += static_cast<int32_t>(now - m_tickLast);
    m_tickLast = now;
    if (Since(now, m_lastCaretDrawTime) > kCaretBlinkMs) {
        m_lastCaretDrawTime = now;
        if (m_caretHeight > 0 && IsVisibleInTree()) {
            m_caretBlinkOn = !m_caretBlinkOn;
            const CanvasRect caret = CaretRect();
            Invalidate(&caret);
        }
    }
    Roll(m_tickNow);
    CBaseSprite::OnTick(now);
}

void CSpriteTextEdit::Roll(int64_t now) {
    if (m_rollMode == kTextEditRollNone || m_step == 0) return;
    if (m_contentHeight <= m_rect.h || (m_flags & kTextEditPressed)) return;
    const int64_t end = m_rect.h - m_contentHeight;
    if (m_rollMode == kTextEditRollAuto && !(end < m_scrollY)) return;
    if (!IsVisibleInTree() || now - m_lastRollTime <= kRollIntervalMs) return;
    m_lastRollTime = now;
    int64_t next = 0;
    if (m_scrollY != 0 || m_rollPhase != kTextEditPhaseRolling) {
        next = m_rollPhase == kTextEditPhaseAtEnd ? 0
                                                  : Sprite_Saturate(SpriteWide(m_scrollY) - m_step);
        m_rollPhase = kTextEditPhaseRolling;
    } else {
        // At the top: a rest before the text moves.
        m_rollPhase = kTextEditPhaseAtTop;
        m_lastRollTime = now + kRestAtTopMs;
        next = 0;
    }
    if (next < end) {
        next = end;
        if (m_rollMode == kTextEditRollLoop) {
            m_rollPhase = kTextEditPhaseAtEnd;
            m_lastRollTime += kRestAtEndMs;
        }
    }
    if (next == m_scrollY) return;
    m_scrollY = next;
    Invalidate(nullptr);
}
