// The rich-text editor's insertion of tagged text at the caret: text joins
// the text node it lands in, other nodes go beside the caret node or split
// it, and the caret ends after what was inserted.
#include <string>
#include <vector>

#include "platform/text/str.h"
#include "sprites_ext/textedit/sprite_text_edit.h"

namespace {

int64_t TextLength(const CTNode* node) {
    const WChar* text = node->GetWideText();
    return text ? WStr_Len(text) : 0;
}

std::u16string TextOf(const CTNode* node) {
    const WChar* text = node->GetWideText();
    return text ? std::u16string(text) : std::u16string();
}

// Puts the text of the node at unit `at` of the target's text.
void SpliceText(CTNode* target, int64_t at, const CTNode* source) {
    std::u16string text = TextOf(target);
    text.insert(static_cast<size_t>(at), TextOf(source));
    target->SetWideText(text.c_str(), static_cast<int64_t>(text.size()));
}

bool IsText(const CTNode* node) {
    return node->Kind() == kTNodeText;
}

CTNode* LastChild(const CTNode* node) {
    CTNode* last = node->m_firstChild;
    while (last && last->m_nextSibling) last = last->m_nextSibling;
    return last;
}

// Links the nodes after anchor, in order.
void InsertAllAfter(CTNode* anchor, const std::vector<CTNode*>& nodes, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        anchor->InsertAfter(nodes[i]);
        anchor = nodes[i];
    }
}

void InsertAllBefore(CTNode* anchor, const std::vector<CTNode*>& nodes, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) anchor->InsertBefore(nodes[i]);
}

}  // namespace

int CSpriteTextEdit::InsertText(const char* text) {
    if (!text || !m_root) return 0;
    // One insertion is bounded: it is parsed, spliced and laid out at once.
    if (Str_Len(text) > kMaxInsertBytes) return 0;
    if (!m_caretNode) {
        CTNode* last = LastChild(m_root);
        if (!last || (last->Kind() != kTNodeText && last->Kind() != kTNodeImage)) {
            ParseInto(this, m_root, text);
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

    // The new nodes open no more tags than the caret's place leaves room for.
    std::vector<CTNode*> nodes;
    {
        CTNode scratch(kTNodeRoot, this);
        ParseIntoLimited(this, &scratch, text, kMaxOpenTags - Depth(parent));
        while (CTNode* node = scratch.m_firstChild) {
            node->Unlink();
            nodes.push_back(node);
        }
    }
    if (nodes.empty()) return 0;

    // After the last new node, wherever it went.
    auto caretAfter = [this](CTNode* node) {
        m_caretNode = node;
        node->m_caretOffset = IsText(node) ? TextLength(node) : 1;
    };

    if (IsText(caret)) {
        const int64_t length = TextLength(caret);
        int64_t offset = caret->m_caretOffset;
        if (offset < 0) offset = 0;
        if (offset > length) offset = length;
        if (offset == 0) {
            // In front of the text: a last text node joins its front.
            size_t end = nodes.size();
            CTNode* joined = IsText(nodes.back()) ? nodes.back() : nullptr;
            if (joined) --end;
            InsertAllBefore(caret, nodes, 0, end);
            caret->m_caretOffset = 0;
            if (joined) {
                SpliceText(caret, 0, joined);
                caret->m_caretOffset = TextLength(joined);
                delete joined;
            }
        } else if (offset == length) {
            // At its end: a first text node joins its end.
            size_t begin = 0;
            if (IsText(nodes.front())) {
                SpliceText(caret, length, nodes.front());
                caret->m_caretOffset = length + TextLength(nodes.front());
                delete nodes.front();
                begin = 1;
            }
            InsertAllAfter(caret, nodes, begin, nodes.size());
            // The caret goes on after everything inserted, so the next
            // insertion follows this one.
            if (begin < nodes.size()) caretAfter(nodes.back());
        } else if (nodes.size() == 1 && IsText(nodes.front())) {
            SpliceText(caret, offset, nodes.front());
            caret->m_caretOffset = offset + TextLength(nodes.front());
            delete nodes.front();
        } else {
            // Inside the text: split at the caret, the new nodes between the
            // halves, a first and a last text node joining their neighbours.
            const std::u16string whole = TextOf(caret);
            auto* tail = new CTTNode(this, whole.c_str() + offset);
            caret->SetWideText(whole.c_str(), offset);
            caret->InsertAfter(tail);
            size_t begin = 0;
            size_t end = nodes.size();
            int64_t tailOffset = 0;
            if (nodes.size() > 1) {
                if (IsText(nodes.back())) {
                    SpliceText(tail, 0, nodes.back());
                    tailOffset = TextLength(nodes.back());
                    delete nodes.back();
                    --end;
                }
                if (IsText(nodes.front())) {
                    SpliceText(caret, offset, nodes.front());
                    delete nodes.front();
                    begin = 1;
                }
            }
            InsertAllBefore(tail, nodes, begin, end);
            m_caretNode = tail;
            tail->m_caretOffset = tailOffset;
        }
    } else if (caret->m_caretOffset >= 1) {
        // After a picture (or after what an earlier insertion left).
        InsertAllAfter(caret, nodes, 0, nodes.size());
        caretAfter(nodes.back());
    } else {
        InsertAllBefore(caret, nodes, 0, nodes.size());
    }
    Relayout();
    Invalidate(nullptr);
    return 1;
}
