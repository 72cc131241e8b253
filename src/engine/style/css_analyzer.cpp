#include "engine/style/css_analyzer.h"

#include "engine/page/module_path.h"
#include "engine/page/page_loader_internal.h"
#include "engine/page/page_markup.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/containers/grow_buffer.h"
#include "platform/containers/hash_table.h"
#include "platform/files/file.h"
#include "platform/text/str.h"

namespace {

// Virtual paths of style sheet files are at most this many units.
constexpr int64_t kCssPathUnits = 511;

void FreeSubSelectors(CssSubSelector* s) {
    while (s) {
        CssSubSelector* next = s->next;
        Mem_Free(s->name);
        Mem_Free(s);
        s = next;
    }
}

void FreeProperty(CssProperty* p) {
    Mem_Free(p->name);
    Mem_Free(p->value);
    Mem_Free(p);
}

int FreeRule(void* value) {
    auto* rule = static_cast<CssRule*>(value);
    if (!rule) return 1;
    FreeSubSelectors(rule->subSelectors);
    Mem_Free(rule->source);
    for (CssProperty* p = rule->properties; p;) {
        CssProperty* next = p->next;
        FreeProperty(p);
        p = next;
    }
    Mem_Free(rule);
    return 1;
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

}  // namespace

// One pass over the bytes with four states. There is at most one current
// rule, sub-selector and property; the token collects the bytes between
// the punctuation that gives them a meaning.
class CssParser {
public:
    CssParser(CssAnalyzer* sheet, const char* source, int firstLine)
        : sheet_(sheet), source_(source), line_(firstLine) {}

    void Run(const unsigned char* p, const unsigned char* end);

private:
    enum State { kSelector, kSubSelector, kName, kValue };

    void Append(unsigned char c) {
        if (length_ < kCssTokenBytes - 1) {
            token_[length_++] = static_cast<char>(c);
        } else {
            overflow_ = true;
        }
    }
    void ClearToken() {
        length_ = 0;
        overflow_ = false;
    }
    // A private copy of the token, or null when it was too long for the
    // buffer or memory ran out.
    char* TakeToken() {
        char* copy = nullptr;
        if (!overflow_) {
            token_[length_] = 0;
            copy = Str_Dup(token_);
        }
        ClearToken();
        return copy;
    }

    // Reads the bytes up to the closing byte (not included) into the token
    // and leaves p after it, or at the end.
    void Enclosed(const unsigned char** p, const unsigned char* end, unsigned char close) {
        const unsigned char* q = *p + 1;
        while (q < end && *q != close) {
            CountLine(*q);
            Append(*q++);
        }
        *p = q < end ? q + 1 : end;
    }
    void CountLine(unsigned char c) {
        if (c == '\n' && line_ > 0) ++line_;
    }

    void EnterRule();
    template <class Node>
    Node* AppendNamed(Node** head, Node*** at);
    void AddSubSelector();
    void AddProperty();
    void SetValue();
    void DropCurrent() {
        rule_ = nullptr;
        property_ = nullptr;
        propertyLink_ = nullptr;
    }

    CssAnalyzer* sheet_;
    const char* source_;
    int line_;  // of the byte being read; 0 when lines are not counted
    State state_ = kSelector;
    CssRule* rule_ = nullptr;
    CssProperty* property_ = nullptr;
    CssProperty** propertyLink_ = nullptr;  // the link that points at property_
    char token_[kCssTokenBytes];
    int64_t length_ = 0;
    bool overflow_ = false;
};

void CssParser::EnterRule() {
    DropCurrent();
    MemPtr<char> selector(TakeToken());
    if (!selector) return;  // an over-long selector takes its pairs with it
    auto* rule = static_cast<CssRule*>(Mem_Calloc(1, sizeof(CssRule)));
    if (!rule) return;
    // Without memory for its name the rule still works; only notes about it
    // lack the file.
    if (source_) rule->source = Str_Dup(source_);
    // A rule of the same selector is replaced and freed, never merged.
    if (!sheet_->m_rules->SetAtGetKey(selector.get(), rule)) {
        FreeRule(rule);
        return;
    }
    rule_ = rule;
}

// A new list node named by the token, appended to the list at head; its
// link is written to *at. Null when there is no rule, no name or no memory.
template <class Node>
Node* CssParser::AppendNamed(Node** head, Node*** at) {
    MemPtr<char> name(TakeToken());
    if (!name || !rule_) return nullptr;
    auto* node = static_cast<Node*>(Mem_Calloc(1, sizeof(Node)));
    if (!node) return nullptr;
    node->name = name.release();
    Node** link = head;
    while (*link) link = &(*link)->next;
    *link = node;
    if (at) *at = link;
    return node;
}

void CssParser::AddSubSelector() {
    AppendNamed(rule_ ? &rule_->subSelectors : nullptr, static_cast<CssSubSelector***>(nullptr));
}

void CssParser::AddProperty() {
    propertyLink_ = nullptr;
    property_ = AppendNamed(rule_ ? &rule_->properties : nullptr, &propertyLink_);
    if (property_) property_->line = line_;
}

void CssParser::SetValue() {
    bool tooLong = overflow_;
    char* value = TakeToken();
    if (!property_) {
        Mem_Free(value);
        return;
    }
    if (tooLong) {
        // The pair goes rather than carrying a value cut to another text.
        *propertyLink_ = property_->next;
        FreeProperty(property_);
        property_ = nullptr;
        propertyLink_ = nullptr;
        return;
    }
    Mem_Free(property_->value);
    property_->value = value;
}

void CssParser::Run(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        unsigned char c = *p;
        if (IsBlank(c)) {
            CountLine(c);
            ++p;
            continue;
        }
        if ((c == '"' || c == '(') && state_ == kValue) {
            // Quoted and parenthesised values keep their blanks and
            // punctuation; the quotes and parentheses themselves go.
            Enclosed(&p, end, c == '"' ? '"' : ')');
            if (c == '"') {
                SetValue();
                state_ = kName;
            }
            continue;
        }
        ++p;
        switch (c) {
            case '"':
            case '(':
                break;  // outside a value they mean nothing
            case ':':
                if (state_ == kSelector) {
                    EnterRule();
                    state_ = kSubSelector;
                } else if (state_ == kSubSelector) {
                    AddSubSelector();
                } else if (state_ == kName) {
                    AddProperty();
                    state_ = kValue;
                } else {
                    // Only the first colon parts name and value: a value
                    // keeps the others ("src: ORBITA:\pic.png").
                    Append(c);
                }
                break;
            case ';':
                if (state_ == kValue) {
                    SetValue();
                    state_ = kName;
                }
                break;
            case '{':
                if (state_ == kSelector) {
                    EnterRule();
                } else {
                    AddSubSelector();
                }
                state_ = kName;
                break;
            case '}':
                // Outside a value the token is kept: its text begins the
                // next selector.
                if (state_ == kValue) SetValue();
                DropCurrent();
                state_ = kSelector;
                break;
            default:
                Append(c);
                break;
        }
    }
}

CssAnalyzer::CssAnalyzer(CBaseSprite* pageRoot)
    : m_pageRoot(pageRoot), m_rules(CHashTable::Create(CHashTable::kKeyText, FreeRule)) {}

CssAnalyzer::~CssAnalyzer() { delete m_rules; }

int CssAnalyzer::Parse(const char* text, int64_t length, const char* source, int firstLine) {
    if (!text || length <= 0 || !m_rules) return 1;
    // The parser carries an 8 KB token; it lives on the heap, not the stack.
    void* block = Mem_Alloc(sizeof(CssParser));
    if (!block) return 1;
    auto* parser = new (block) CssParser(this, source, firstLine);
    auto* bytes = reinterpret_cast<const unsigned char*>(text);
    parser->Run(bytes, bytes + length);
    parser->~CssParser();
    Mem_Free(parser);
    return 1;
}

namespace {
bool g_lastFileTooLong = false;
}  // namespace

bool CssAnalyzer::LastFileTooLong() { return g_lastFileTooLong; }

int CssAnalyzer::LoadFile(const char* name) {
    g_lastFileTooLong = false;
    if (!name || !*name) return 0;
    WChar path[kCssPathUnits + 1] = {};
    if (Str_NICmp(name, "file://", 7) == 0) {
        if (!MapModulePathUtf8(name, path, kCssPathUnits + 1)) return 0;
    } else {
        int64_t length = Str_Len(name);
        if (Str_Utf8ToWBuf(name, length, nullptr, 0) > kCssPathUnits) return 0;  // never cut
        Str_Utf8ToWBuf(name, length, path, kCssPathUnits);
    }
    char* data = nullptr;
    // A style sheet is a document like a page, and bounded like one.
    int64_t length = File_ReadAllBounded(path, static_cast<int64_t>(kScriptDocumentBytes), &data,
                                         LuaPort_BudgetSpent);
    MemPtr<char> owned(data);
    if (length == kFileReadTooLong) {
        g_lastFileTooLong = true;
        Sys_Log(kLogError, "style sheet %s: the file is longer than %d MB", name,
                static_cast<int>(kScriptDocumentBytes >> 20));
    }
    if (length <= 0) return 0;
    return Parse(data, length, name, 1);
}

int CssAnalyzer::ParseStyleNode(mxml_node_t* node) {
    if (!node || mxmlGetType(node) != MXML_ELEMENT) return 0;
    const char* type = mxmlElementGetAttr(node, "type");
    if (!type || Str_Cmp(type, "text/css") != 0) return 0;
    mxml_node_t* child = mxmlGetFirstChild(node);
    if (!child) return 0;
    GrowBuffer text;
    for (; child; child = mxmlGetNextSibling(child)) {
        const char* part = nullptr;
        if (mxmlGetType(child) == MXML_TEXT) {
            int whitespace = 0;
            part = mxmlGetText(child, &whitespace);
            // Words lose the blanks between them; a quoted value needs one back.
            if (whitespace && text.Length() && !text.Push(' ')) return 0;
        } else if (mxmlGetType(child) == MXML_OPAQUE) {
            part = mxmlGetOpaque(child);
        }
        if (part && !text.Append(part, Str_Len(part))) return 0;
    }
    if (text.Length() == 0) return 0;
    const char* joined = text.Text();
    if (!joined) return 0;
    // Text read as words has lost its line feeds: its declarations are told
    // at the line the element begins on.
    const char* page = PageLoad_MarkupFile();
    return Parse(joined, text.Length(), page ? page : "a style element", PageMarkup_LineOf(node));
}

const CssRule* CssAnalyzer::FindRule(const char* selector) const {
    if (!selector || !m_rules) return nullptr;
    return static_cast<const CssRule*>(m_rules->Lookup(selector));
}

int64_t CssAnalyzer::GetRuleCount() const { return m_rules ? m_rules->GetCount() : 0; }
