// The rich-text editor's insertion of tagged text at the caret: text joins
// the text node it lands in, other nodes go beside the caret node or split
// it, and the caret ends after what was inserted. Every text a splice makes
// is made before the document changes, so one that does not fit leaves the
// document as it was.
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites_ext/textedit/sprite_text_edit.h"

namespace {

int64_t TextLength(const CTNode* node) {
    const WChar* text = node->GetWideText();
    return text ? WStr_Len(text) : 0;
}

const WChar* TextOf(const CTNode* node) {
    const WChar* text = node->GetWideText();
    return text ? text : u"";
}

// The units of a, then b's, then c's, in the engine's memory: null when
// they do not fit.
WChar* Joined(const WChar* a, int64_t aLength, const WChar* b, int64_t bLength,
              const WChar* c = u"", int64_t cLength = 0) {
    const int64_t length = aLength + bLength + cLength;
    auto* text =
        static_cast<WChar*>(Mem_Alloc((static_cast<uint64_t>(length) + 1) * sizeof(WChar)));
    if (!text) return nullptr;
    Mem_Copy(text, a, static_cast<uint64_t>(aLength) * sizeof(WChar));
    Mem_Copy(text + aLength, b, static_cast<uint64_t>(bLength) * sizeof(WChar));
    Mem_Copy(text + aLength + bLength, c, static_cast<uint64_t>(cLength) * sizeof(WChar));
    text[length] = 0;
    return text;
}

bool IsText(const CTNode* node) {
    return node->Kind() == kTNodeText;
}

CTNode* LastChild(const CTNode* node) {
    CTNode* last = node->m_firstChild;
    while (last && last->m_nextSibling) last = last->m_nextSibling;
    return last;
}

// Moves the children of from after anchor, in order; the last one moved.
CTNode* MoveAllAfter(CTNode* from, CTNode* anchor) {
    while (CTNode* node = from->m_firstChild) {
        node->Unlink();
        anchor->InsertAfter(node);
        anchor = node;
    }
    return anchor;
}

void MoveAllBefore(CTNode* from, CTNode* anchor) {
    while (CTNode* node = from->m_firstChild) {
        node->Unlink();
        anchor->InsertBefore(node);
    }
}

// A new node whose text joined its neighbour's goes.
void Drop(CTNode* node) {
    if (!node) return;
    node->Unlink();
    delete node;
}

}  // namespace

int CSpriteTextEdit::InsertText(const char* text) {
    if (!text || !m_root) return 0;
    // One insertion is bounded: it is parsed, spliced and laid out at once.
    const int64_t bytes = Str_Len(text);
    if (bytes > kMaxInsertBytes) return 0;
    // What the insertion holds at most on its way: the text's characters,
    // and the copy of the text node it joins with them.
    const CTNode* joins = m_caretNode ? m_caretNode : LastChild(m_root);
    const int64_t joined = joins && IsText(joins) ? TextLength(joins) : 0;
    const int64_t units = WideUnits(text, bytes);
    if (units < 0 ||
        !RoomFor((2 * static_cast<uint64_t>(units) + static_cast<uint64_t>(joined) + 2) *
                 sizeof(WChar)))
        return 0;
    if (!m_caretNode) {
        CTNode* last = LastChild(m_root);
        if (!last || (last->Kind() != kTNodeText && last->Kind() != kTNodeImage)) {
            if (ParseInto(this, m_root, text) < 0) return 0;
            Relayout();
            Invalidate(nullptr);
            return 1;
        }
        m_caretNode = last;
        last->m_caretOffset = IsText(last) ? TextLength(last) : 1;
    }
    CTNode* caret = m_caretNode;
    CTNode* parent = caret->m_parent;
    if (!parent) return 0;

    // The new nodes open no more tags than the caret's place leaves room
    // for. They stay in the scratch root, which deletes what it still holds
    // when the splice does not fit, until they are moved into the document.
    CTNode scratch(kTNodeRoot, this);
    if (ParseIntoLimited(this, &scratch, text, kMaxOpenTags - Depth(parent)) < 0) return 0;
    CTNode* first = scratch.m_firstChild;
    if (!first) return 0;
    CTNode* last = LastChild(&scratch);

    // After the last new node, wherever it went.
    auto caretAfter = [this](CTNode* node) {
        m_caretNode = node;
        node->m_caretOffset = IsText(node) ? TextLength(node) : 1;
    };

    if (IsText(caret)) {
        const WChar* whole = TextOf(caret);
        const int64_t length = TextLength(caret);
        int64_t offset = caret->m_caretOffset;
        if (offset < 0) offset = 0;
        if (offset > length) offset = length;
        if (offset == 0) {
            // In front of the text: a last text node joins its front.
            CTNode* joined = IsText(last) ? last : nullptr;
            WChar* front =
                joined ? Joined(TextOf(joined), TextLength(joined), whole, length) : nullptr;
            if (joined && !front) return 0;
            const int64_t joinedLength = joined ? TextLength(joined) : 0;
            Drop(joined);
            MoveAllBefore(&scratch, caret);
            if (front) caret->TakeWideText(front);
            caret->m_caretOffset = joinedLength;
        } else if (offset == length) {
            // At its end: a first text node joins its end.
            CTNode* joined = IsText(first) ? first : nullptr;
            WChar* back =
                joined ? Joined(whole, length, TextOf(joined), TextLength(joined)) : nullptr;
            if (joined && !back) return 0;
            if (joined) {
                caret->m_caretOffset = length + TextLength(joined);
                caret->TakeWideText(back);
                Drop(joined);
            }
            // The caret goes on after everything inserted, so the next
            // insertion follows this one.
            if (scratch.m_firstChild) caretAfter(MoveAllAfter(&scratch, caret));
        } else if (first == last && IsText(first)) {
            WChar* inside = Joined(whole, offset, TextOf(first), TextLength(first), whole + offset,
                                   length - offset);
            if (!inside) return 0;
            caret->m_caretOffset = offset + TextLength(first);
            caret->TakeWideText(inside);
        } else {
            // Inside the text: split at the caret, the new nodes between the
            // halves, a first and a last text node of several joining their
            // neighbours. Both halves are made before anything changes.
            CTNode* joinsHead = first != last && IsText(first) ? first : nullptr;
            CTNode* joinsTail = first != last && IsText(last) ? last : nullptr;
            MemPtr<WChar> head(Joined(whole, offset, TextOf(joinsHead ? joinsHead : caret),
                                      joinsHead ? TextLength(joinsHead) : 0));
            MemPtr<WChar> rest(Joined(TextOf(joinsTail ? joinsTail : caret),
                                      joinsTail ? TextLength(joinsTail) : 0, whole + offset,
                                      length - offset));
            auto* tail = head && rest ? new CTTNode(this) : nullptr;
            if (!tail) return 0;
            const int64_t tailOffset = joinsTail ? TextLength(joinsTail) : 0;
            Drop(joinsHead);
            Drop(joinsTail);
            tail->TakeWideText(rest.release());
            caret->TakeWideText(head.release());
            caret->InsertAfter(tail);
            MoveAllBefore(&scratch, tail);
            m_caretNode = tail;
            tail->m_caretOffset = tailOffset;
        }
    } else if (caret->m_caretOffset >= 1) {
        // After a picture (or after what an earlier insertion left).
        caretAfter(MoveAllAfter(&scratch, caret));
    } else {
        MoveAllBefore(&scratch, caret);
    }
    Relayout();
    Invalidate(nullptr);
    return 1;
}
