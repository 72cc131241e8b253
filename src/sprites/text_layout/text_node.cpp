// The rich-text nodes: construction, the tree links and the written form.
#include "sprites/text_layout/text_node.h"

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/containers/buffer.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "sprites/base/base_sprite.h"
#include "sprites/image/sprite_image.h"

namespace {

constexpr int64_t kLineEntryGrowStep = 96;

// Units of a wide text written at a time: a text of megabytes is written
// through a small scratch, never through a whole copy of its own.
constexpr int64_t kWrittenUnits = 1024;

// Each answers whether the buffer took everything.
bool Append(CBuffer* buffer, const char* text, int64_t length) {
    // The buffer's Append answers a negative value on failure, so any result of zero or more
    // counts as success.
    return buffer->Append(text, length) >= 0;
}

bool Append(CBuffer* buffer, const char* text) {
    // The length comes from Str_Len, so the text must be non-null and terminated here; the callers
    // that allow null check before calling this.
    return Append(buffer, text, Str_Len(text));
}

// Text as the editor's parser reads it back: brackets and backslashes
// escaped, so text that looks like a tag stays text.
bool AppendEscaped(CBuffer* buffer, const char* text, int64_t length) {
    // A null text writes nothing and counts as success, so a node whose text or name was never set
    // still serializes.
    if (!text) return true;
    // run marks the start of the span not yet appended, so plain characters are copied in runs
    // rather than one at a time.
    const char* run = text;
    const char* end = text + length;
    for (const char* p = text; p < end; ++p) {
        // Only '[', ']' and '\' are escaped. For example, "a[b" is written as the run "a", then
        // "\[", then the final run "b".
        if (*p != '[' && *p != ']' && *p != '\\') continue;
        const char escaped[2] = {'\\', *p};
        // Either append failing stops the loop at once; whatever was appended before the failure
        // stays in the buffer.
        if (!Append(buffer, run, p - run) || !Append(buffer, escaped, 2)) return false;
        run = p + 1;
    }
    // Appends the tail after the last escaped character, or the whole text when nothing needed
    // escaping.
    return Append(buffer, run, end - run);
}

bool AppendEscaped(CBuffer* buffer, const char* text) {
    // Null is checked before Str_Len is called.
    return !text || AppendEscaped(buffer, text, Str_Len(text));
}

bool AppendEscapedWide(CBuffer* buffer, const WChar* text) {
    if (!text) return true;
    // The scratch allows three bytes per unit, so one chunk of kWrittenUnits units fits in it.
    char utf8[3 * kWrittenUnits];
    const int64_t length = WStr_Len(text);
    // A text of 2500 units is converted and appended in chunks of 1024, 1024 and 452 units.
    for (int64_t at = 0; at < length; at += kWrittenUnits) {
        const int64_t units = length - at < kWrittenUnits ? length - at : kWrittenUnits;
        // Escaping runs on the converted bytes: the brackets and the backslash are single ASCII
        // bytes in UTF-8, so they are found the same way.
        const int64_t bytes = WStr_ToUtf8Buf(text + at, units, utf8, sizeof utf8);
        if (!AppendEscaped(buffer, utf8, bytes)) return false;
    }
    return true;
}

// Numbers go through a scratch buffer of 128 bytes, always enough for two
// 64-bit numbers and the tag around them.
struct Scratch {
    char text[128];
};

// Writes "[name=a,b" followed by end. For example, "s", 3, -2 and "]" give "[s=3,-2]"; the image
// writer passes "," so that the source can follow.
bool AppendPair(CBuffer* buffer, const char* name, int64_t a, int64_t b, const char* end) {
    Scratch s;
    Str_NFormat(s.text, sizeof(s.text), "[%s=%lld,%lld%s", name, static_cast<long long>(a),
                static_cast<long long>(b), end);
    return Append(buffer, s.text);
}

bool AppendNumber(CBuffer* buffer, const char* name, int64_t value, const char* end) {
    Scratch s;
    // For example, "size", 12 and "pt]" give "[size=12pt]".
    Str_NFormat(s.text, sizeof(s.text), "[%s=%lld%s", name, static_cast<long long>(value), end);
    return Append(buffer, s.text);
}

bool AppendColor(CBuffer* buffer, const char* name, int64_t value) {
    Scratch s;
    // Only the low 32 bits are written, in hexadecimal without padding, so a colour with a zero
    // alpha byte is written with fewer digits.
    Str_NFormat(s.text, sizeof(s.text), "[%s=#%x]", name,
                static_cast<unsigned>(static_cast<uint64_t>(value) & 0xFFFFFFFFu));
    return Append(buffer, s.text);
}

}  // namespace

// ---- CTNode ----

CTNode::CTNode(uint64_t kind, CBaseSprite* owner) : m_kind(kind), m_owner(owner) {}

// Children are deleted along the sibling chain. Each child's destructor deletes its own children
// in turn, so the whole subtree goes and the recursion is as deep as the tree.
CTNode::~CTNode() {
    for (CTNode* child = m_firstChild; child;) {
        CTNode* next = child->m_nextSibling;
        // The parent link is cleared so the child no longer points at a node that is being
        // destroyed.
        child->m_parent = nullptr;
        delete child;
        child = next;
    }
    m_firstChild = nullptr;
    m_wideText = static_cast<WChar*>(Mem_Free(m_wideText));
    m_name = static_cast<char*>(Mem_Free(m_name));
}

// The child is taken as unlinked: its old siblings and parent are not updated. Finding the last
// sibling walks the chain, so appending n children costs time in proportion to n squared in total.
void CTNode::AppendChild(CTNode* child) {
    if (!child) return;
    child->m_parent = this;
    child->m_nextSibling = nullptr;
    if (!m_firstChild) {
        child->m_prevSibling = nullptr;
        m_firstChild = child;
        return;
    }
    CTNode* last = m_firstChild;
    while (last->m_nextSibling) last = last->m_nextSibling;
    last->m_nextSibling = child;
    child->m_prevSibling = last;
}

void CTNode::InsertBefore(CTNode* node) {
    // A node without a parent, such as the root, has no sibling list, so nothing is inserted and
    // node is left untouched.
    if (!node || !m_parent) return;
    node->m_parent = m_parent;
    node->m_prevSibling = m_prevSibling;
    node->m_nextSibling = this;
    if (m_prevSibling) {
        m_prevSibling->m_nextSibling = node;
    } else {
        // Inserting before the first child makes node the parent's new first child.
        m_parent->m_firstChild = node;
    }
    m_prevSibling = node;
}

void CTNode::InsertAfter(CTNode* node) {
    // No update of m_firstChild is needed, because node always lands after this one.
    if (!node || !m_parent) return;
    node->m_parent = m_parent;
    node->m_prevSibling = this;
    node->m_nextSibling = m_nextSibling;
    if (m_nextSibling) m_nextSibling->m_prevSibling = node;
    m_nextSibling = node;
}

void CTNode::Unlink() {
    // Each step checks its pointer, so unlinking an already unlinked node does nothing. Moving the
    // parent's first-child link to the next sibling keeps the rest of the list reachable.
    if (m_parent && m_parent->m_firstChild == this) m_parent->m_firstChild = m_nextSibling;
    if (m_prevSibling) m_prevSibling->m_nextSibling = m_nextSibling;
    if (m_nextSibling) m_nextSibling->m_prevSibling = m_prevSibling;
    m_parent = nullptr;
    m_prevSibling = nullptr;
    m_nextSibling = nullptr;
}

bool CTNode::SetWideText(const WChar* text) {
    // A null text is set as the empty text with length 0.
    return SetWideText(text, text ? WStr_Len(text) : 0);
}

bool CTNode::SetWideText(const WChar* text, int64_t length) {
    // The copy is made before the old text is freed, so on failure the node keeps its old text.
    WChar* copy = WStr_NDup(text ? text : u"", text ? length : 0);
    if (!copy) return false;
    TakeWideText(copy);
    return true;
}

// The old text is freed and the new one is owned from here on; it must come from the engine
// allocator because the destructor frees it with Mem_Free.
void CTNode::TakeWideText(WChar* text) {
    Mem_Free(m_wideText);
    m_wideText = text;
}

bool CTNode::SetName(const char* name) {
    // Copy first, then free, as in SetWideText, so a failed copy leaves the old name in place.
    char* copy = Str_Dup(name ? name : "");
    if (!copy) return false;
    Mem_Free(m_name);
    m_name = copy;
    return true;
}

bool CTNode::Serialize(CBuffer* buffer) {
    if (!buffer) return false;
    // Kind() drops the editor bit, so an editor-marked node is written as its plain kind.
    const uint64_t kind = Kind();
    bool ok = true;
    switch (kind) {
        case kTNodeBold:
            ok = Append(buffer, "[b]");
            break;
        case kTNodeItalic:
            ok = Append(buffer, "[i]");
            break;
        case kTNodeUnderline:
            ok = Append(buffer, "[u]");
            break;
        case kTNodeShadow:
            ok = AppendPair(buffer, "s", m_value1, m_value2, "]");
            break;
        case kTNodeSize:
            // A size unit of 1 means points. For example, 12 with unit 1 gives "[size=12pt]"; any
            // other unit gives "[size=12]".
            ok = AppendNumber(buffer, "size", m_value1, m_value2 == 1 ? "pt]" : "]");
            break;
        case kTNodeFont:
            // The family is written escaped inside the tag; a null family gives "[font=]".
            ok = Append(buffer, "[font=") && AppendEscapedWide(buffer, m_wideText) &&
                 Append(buffer, "]");
            break;
        case kTNodeTextColor:
            ok = AppendColor(buffer, "tc", m_value1);
            break;
        case kTNodeShadowColor:
            ok = AppendColor(buffer, "sc", m_value1);
            break;
        case kTNodeBackColor:
            ok = AppendColor(buffer, "bc", m_value1);
            break;
        case kTNodeIndent:
            ok = AppendNumber(buffer, "indent", m_value1, "]");
            break;
        case kTNodeQuote:
            ok = Append(buffer, "[quote]");
            break;
        case kTNodeParagraph:
            // Alignment is matched exactly. For example, 20 with kTNodeAlignCenter gives
            // "[p=20,center]"; any other value, including one with the keep bit set, writes only
            // "[p=20]".
            ok = AppendNumber(buffer, "p", m_value1,
                              m_value2 == kTNodeAlignLeft     ? ",left]"
                              : m_value2 == kTNodeAlignCenter ? ",center]"
                              : m_value2 == kTNodeAlignRight  ? ",right]"
                                                              : "]");
            break;
        case kTNodeText:
            // A text node has no tags of its own: only its escaped text is written.
            ok = AppendEscapedWide(buffer, m_wideText);
            break;
        case kTNodeAnchor:
            ok = Append(buffer, "[anchor=") && AppendEscaped(buffer, m_name) && Append(buffer, "]");
            break;
        case kTNodeRule:
            ok = Append(buffer, "[hr]");
            break;
        case kTNodeBreak:
            ok = Append(buffer, "[br]");
            break;
        case kTNodeNewLine:
            ok = Append(buffer, "\n");
            break;
        case kTNodeLink:
            ok = Append(buffer, "[url=") && AppendEscaped(buffer, m_name) && Append(buffer, "]");
            break;
        // The root and any unlisted kind write nothing of their own, only their children.
        default:
            break;
    }
    // The loop stops at the first child that fails, and the closing tag is then skipped.
    for (CTNode* child = m_firstChild; child && ok; child = child->m_nextSibling)
        ok = child->Serialize(buffer);
    if (!ok) return false;
    // Only kinds that wrap their children get closing tags; text, anchor, rule, break and newline
    // nodes are written once.
    switch (kind) {
        case kTNodeBold:
            ok = Append(buffer, "[/b]");
            break;
        case kTNodeItalic:
            ok = Append(buffer, "[/i]");
            break;
        case kTNodeUnderline:
            ok = Append(buffer, "[/u]");
            break;
        case kTNodeShadow:
            ok = Append(buffer, "[/s]");
            break;
        case kTNodeSize:
            ok = Append(buffer, "[/size]");
            break;
        case kTNodeFont:
            ok = Append(buffer, "[/font]");
            break;
        case kTNodeTextColor:
            ok = Append(buffer, "[/tc]");
            break;
        case kTNodeShadowColor:
            ok = Append(buffer, "[/sc]");
            break;
        case kTNodeBackColor:
            ok = Append(buffer, "[/bc]");
            break;
        case kTNodeIndent:
            ok = Append(buffer, "[/indent]");
            break;
        case kTNodeQuote:
            ok = Append(buffer, "[/quote]");
            break;
        case kTNodeParagraph:
            ok = Append(buffer, "[/p]");
            break;
        case kTNodeLink:
            ok = Append(buffer, "[/url]");
            break;
        default:
            break;
    }
    return ok;
}

// ---- CTTNode ----

CTTNode::CTTNode(CBaseSprite* owner)
    : CTNode(kTNodeText, owner), m_lines(sizeof(TNodeLine), kLineEntryGrowStep) {}

CTTNode::CTTNode(CBaseSprite* owner, const char* utf8)
    : CTNode(kTNodeText, owner), m_lines(sizeof(TNodeLine), kLineEntryGrowStep) {
    // Str_Utf8ToWDup may fail, which leaves the text null, as the header states.
    m_wideText = Str_Utf8ToWDup(utf8 ? utf8 : "");
}

CTTNode::CTTNode(CBaseSprite* owner, const WChar* text)
    : CTNode(kTNodeText, owner), m_lines(sizeof(TNodeLine), kLineEntryGrowStep) {
    m_wideText = WStr_Dup(text ? text : u"");
}

CTTNode::~CTTNode() = default;

// ---- CITNode ----

CITNode::CITNode(CBaseSprite* owner, int64_t width, int64_t height, const char* source)
    : CTNode(kTNodeImage, owner), m_source(Str_Dup(source ? source : "")) {
    // Width and height are kept in the shared value fields, where Serialize and RenderNode read
    // them.
    m_value1 = width;
    m_value2 = height;
}

CITNode::~CITNode() {
    m_source = static_cast<char*>(Mem_Free(m_source));
    // A stopping engine may have deleted the element with all the others.
    if (m_image && (!m_imageEngine || m_imageEngine->IsLiveSprite(m_image))) delete m_image;
    m_image = nullptr;
}

bool CITNode::Serialize(CBuffer* buffer) {
    // Written as "[image=w,h,", then the escaped source, then "]", for example
    // "[image=40,30,pic.png]". There is no closing tag, and children are not written.
    return buffer && AppendPair(buffer, "image", m_value1, m_value2, ",") &&
           AppendEscaped(buffer, m_source) && Append(buffer, "]");
}

int CITNode::CreateImageSprite() {
    // Uses the owner's engine, or the current instance when the node has no owner.
    CEngineState* engine = m_owner ? m_owner->GetEngine() : CEngineState::PeekInstance();
    CBaseSprite* image = CSpriteImage::Create(engine);
    if (!image) return 0;
    if (m_owner) image->SetParent(m_owner);
    image->SetRect(0, 0, m_value1, m_value2);
    image->SetProperty("style", "autosize", 0);
    image->SetProperty("src", m_source ? m_source : "", 0);
    // The two end-of-build hooks run only after every property has been set, and in this order.
    image->PropertySettingFinished();
    image->BuildChildrenFinished();
    // Making the image again deletes the previous one under the same liveness check as the
    // destructor.
    if (m_image && (!m_imageEngine || m_imageEngine->IsLiveSprite(m_image))) delete m_image;
    m_image = image;
    // The engine is recorded so that the destructor and the next CreateImageSprite can ask whether
    // the image still lives.
    m_imageEngine = engine;
    return 1;
}
