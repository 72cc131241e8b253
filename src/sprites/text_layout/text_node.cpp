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

void Append(CBuffer* buffer, const char* text) {
    buffer->Append(text, Str_Len(text));
}

// Text as the editor's parser reads it back: brackets and backslashes
// escaped, so text that looks like a tag stays text.
void AppendEscaped(CBuffer* buffer, const char* text) {
    if (!text) return;
    const char* run = text;
    for (const char* p = text; *p; ++p) {
        if (*p != '[' && *p != ']' && *p != '\\') continue;
        buffer->Append(run, p - run);
        const char escaped[2] = {'\\', *p};
        buffer->Append(escaped, 2);
        run = p + 1;
    }
    Append(buffer, run);
}

void AppendEscapedWide(CBuffer* buffer, const WChar* text) {
    if (!text) return;
    MemPtr<char> utf8(WStr_ToUtf8Dup(text));
    AppendEscaped(buffer, utf8.get());
}

// Numbers go through a scratch buffer of 128 bytes, always enough for two
// 64-bit numbers and the tag around them.
struct Scratch {
    char text[128];
};

void AppendPair(CBuffer* buffer, const char* name, int64_t a, int64_t b, const char* end) {
    Scratch s;
    Str_NFormat(s.text, sizeof(s.text), "[%s=%lld,%lld%s", name, static_cast<long long>(a),
                static_cast<long long>(b), end);
    Append(buffer, s.text);
}

void AppendNumber(CBuffer* buffer, const char* name, int64_t value, const char* end) {
    Scratch s;
    Str_NFormat(s.text, sizeof(s.text), "[%s=%lld%s", name, static_cast<long long>(value), end);
    Append(buffer, s.text);
}

void AppendColor(CBuffer* buffer, const char* name, int64_t value) {
    Scratch s;
    Str_NFormat(s.text, sizeof(s.text), "[%s=#%x]", name,
                static_cast<unsigned>(static_cast<uint64_t>(value) & 0xFFFFFFFFu));
    Append(buffer, s.text);
}

}  // namespace

// ---- CTNode ----

CTNode::CTNode(uint64_t kind, CBaseSprite* owner) : m_kind(kind), m_owner(owner) {}

CTNode::~CTNode() {
    for (CTNode* child = m_firstChild; child;) {
        CTNode* next = child->m_nextSibling;
        child->m_parent = nullptr;
        delete child;
        child = next;
    }
    m_firstChild = nullptr;
    m_wideText = static_cast<WChar*>(Mem_Free(m_wideText));
    m_name = static_cast<char*>(Mem_Free(m_name));
}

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
    if (!node || !m_parent) return;
    node->m_parent = m_parent;
    node->m_prevSibling = m_prevSibling;
    node->m_nextSibling = this;
    if (m_prevSibling) {
        m_prevSibling->m_nextSibling = node;
    } else {
        m_parent->m_firstChild = node;
    }
    m_prevSibling = node;
}

void CTNode::InsertAfter(CTNode* node) {
    if (!node || !m_parent) return;
    node->m_parent = m_parent;
    node->m_prevSibling = this;
    node->m_nextSibling = m_nextSibling;
    if (m_nextSibling) m_nextSibling->m_prevSibling = node;
    m_nextSibling = node;
}

void CTNode::Unlink() {
    if (m_parent && m_parent->m_firstChild == this) m_parent->m_firstChild = m_nextSibling;
    if (m_prevSibling) m_prevSibling->m_nextSibling = m_nextSibling;
    if (m_nextSibling) m_nextSibling->m_prevSibling = m_prevSibling;
    m_parent = nullptr;
    m_prevSibling = nullptr;
    m_nextSibling = nullptr;
}

void CTNode::SetWideText(const WChar* text) {
    SetWideText(text, text ? WStr_Len(text) : 0);
}

void CTNode::SetWideText(const WChar* text, int64_t length) {
    WChar* copy = WStr_NDup(text ? text : u"", text ? length : 0);
    if (!copy) return;
    Mem_Free(m_wideText);
    m_wideText = copy;
}

void CTNode::SetName(const char* name) {
    char* copy = Str_Dup(name ? name : "");
    if (!copy) return;
    Mem_Free(m_name);
    m_name = copy;
}

void CTNode::Serialize(CBuffer* buffer) {
    if (!buffer) return;
    const uint64_t kind = Kind();
    switch (kind) {
        case kTNodeBold:
            Append(buffer, "[b]");
            break;
        case kTNodeItalic:
            Append(buffer, "[i]");
            break;
        case kTNodeUnderline:
            Append(buffer, "[u]");
            break;
        case kTNodeShadow:
            AppendPair(buffer, "s", m_value1, m_value2, "]");
            break;
        case kTNodeSize:
            AppendNumber(buffer, "size", m_value1, m_value2 == 1 ? "pt]" : "]");
            break;
        case kTNodeFont:
            Append(buffer, "[font=");
            AppendEscapedWide(buffer, m_wideText);
            Append(buffer, "]");
            break;
        case kTNodeTextColor:
            AppendColor(buffer, "tc", m_value1);
            break;
        case kTNodeShadowColor:
            AppendColor(buffer, "sc", m_value1);
            break;
        case kTNodeBackColor:
            AppendColor(buffer, "bc", m_value1);
            break;
        case kTNodeIndent:
            AppendNumber(buffer, "indent", m_value1, "]");
            break;
        case kTNodeQuote:
            Append(buffer, "[quote]");
            break;
        case kTNodeParagraph:
            AppendNumber(buffer, "p", m_value1,
                         m_value2 == kTNodeAlignLeft     ? ",left]"
                         : m_value2 == kTNodeAlignCenter ? ",center]"
                         : m_value2 == kTNodeAlignRight  ? ",right]"
                                                         : "]");
            break;
        case kTNodeText:
            AppendEscapedWide(buffer, m_wideText);
            break;
        case kTNodeAnchor:
            Append(buffer, "[anchor=");
            AppendEscaped(buffer, m_name);
            Append(buffer, "]");
            break;
        case kTNodeRule:
            Append(buffer, "[hr]");
            break;
        case kTNodeBreak:
            Append(buffer, "[br]");
            break;
        case kTNodeNewLine:
            Append(buffer, "\n");
            break;
        case kTNodeLink:
            Append(buffer, "[url=");
            AppendEscaped(buffer, m_name);
            Append(buffer, "]");
            break;
        default:
            break;
    }
    for (CTNode* child = m_firstChild; child; child = child->m_nextSibling)
        child->Serialize(buffer);
    switch (kind) {
        case kTNodeBold:
            Append(buffer, "[/b]");
            break;
        case kTNodeItalic:
            Append(buffer, "[/i]");
            break;
        case kTNodeUnderline:
            Append(buffer, "[/u]");
            break;
        case kTNodeShadow:
            Append(buffer, "[/s]");
            break;
        case kTNodeSize:
            Append(buffer, "[/size]");
            break;
        case kTNodeFont:
            Append(buffer, "[/font]");
            break;
        case kTNodeTextColor:
            Append(buffer, "[/tc]");
            break;
        case kTNodeShadowColor:
            Append(buffer, "[/sc]");
            break;
        case kTNodeBackColor:
            Append(buffer, "[/bc]");
            break;
        case kTNodeIndent:
            Append(buffer, "[/indent]");
            break;
        case kTNodeQuote:
            Append(buffer, "[/quote]");
            break;
        case kTNodeParagraph:
            Append(buffer, "[/p]");
            break;
        case kTNodeLink:
            Append(buffer, "[/url]");
            break;
        default:
            break;
    }
}

// ---- CTTNode ----

CTTNode::CTTNode(CBaseSprite* owner, const char* utf8)
    : CTNode(kTNodeText, owner), m_lines(sizeof(TNodeLine), kLineEntryGrowStep) {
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
    m_value1 = width;
    m_value2 = height;
}

CITNode::~CITNode() {
    m_source = static_cast<char*>(Mem_Free(m_source));
    // A stopping engine may have deleted the element with all the others.
    if (m_image && (!m_imageEngine || m_imageEngine->IsLiveSprite(m_image))) delete m_image;
    m_image = nullptr;
}

void CITNode::Serialize(CBuffer* buffer) {
    if (!buffer) return;
    AppendPair(buffer, "image", m_value1, m_value2, ",");
    AppendEscaped(buffer, m_source);
    Append(buffer, "]");
}

int CITNode::CreateImageSprite() {
    CEngineState* engine = m_owner ? m_owner->GetEngine() : CEngineState::PeekInstance();
    CBaseSprite* image = CSpriteImage::Create(engine);
    if (!image) return 0;
    if (m_owner) image->SetParent(m_owner);
    image->SetRect(0, 0, m_value1, m_value2);
    image->SetProperty("style", "autosize", 0);
    image->SetProperty("src", m_source ? m_source : "", 0);
    image->PropertySettingFinished();
    image->BuildChildrenFinished();
    if (m_image && (!m_imageEngine || m_imageEngine->IsLiveSprite(m_image))) delete m_image;
    m_image = image;
    m_imageEngine = engine;
    return 1;
}
