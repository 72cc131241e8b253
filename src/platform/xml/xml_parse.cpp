// The engine's XML load loop. It reads a whole text in memory and builds
// Mini-XML nodes with the library's constructors, in the shapes Mini-XML's
// own loader makes, with the engine's changes: compiled script code in a
// CDATA section is kept byte for byte as a blob, a CDATA element keeps its
// closing "]]" in its name, and every error (duplicate attribute, bad
// character, unclosed or mismatched tag, nesting too deep) ends the load with
// no result and nothing left behind.
#include <cstdlib>
#include <cstring>

#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/containers/grow_buffer.h"
#include "platform/text/utf8_encode.h"
#include "platform/xml/xml.h"
#include "platform/xml/xml_internal.h"

namespace {

// What the work of a load costs in a meter's units besides the bytes read:
// making a node, looking a named entity up in the table of entities, and
// checking an attribute against one the element has already.
constexpr uint64_t kNodeUnits = 64;
constexpr uint64_t kEntityUnits = 256;
constexpr uint64_t kAttributeUnits = 16;
// The memory a node holds, near enough: its record with the allocator's
// overhead, and a record per attribute, besides their texts.
constexpr int64_t kNodeBytes = 128;
constexpr int64_t kAttributeBytes = 48;
// The meter is told at least every this many units or bytes.
constexpr uint64_t kMeterEvery = 4096;

int g_firstCDataLine = 0;
int g_errorLine = 0;
// The line of the tag whose element-open event is being delivered; 0 outside one.
int g_openLine = 0;

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that may stand in a run of text without a closer look: printable
// ASCII other than the markup characters and space.
struct PlainTable {
    bool plain[256];
    constexpr PlainTable() : plain() {
        for (int c = 0x21; c < 0x80; ++c) plain[c] = c != '<' && c != '&';
    }
};
constexpr PlainTable kPlain;

// ASCII bytes that may stand in a name.
struct NameTable {
    bool plain[256];
    constexpr NameTable() : plain() {
        for (int c = 0x21; c < 0x80; ++c)
            plain[c] = c != '<' && c != '&' && c != '"' && c != '\'' && c != '/' && c != '>' &&
                       c != '=';
    }
};
constexpr NameTable kName;

// Whether a code point may stand in an XML text: no control characters
// but tab, line feed and carriage return, no surrogates (UTF-16 halves are
// not characters) and not U+FFFE or U+FFFF.
bool IsXmlChar(unsigned long cp) {
    if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    return cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

// Length of the valid character at p (1-4 bytes), or 0 for a control
// character, a broken or overlong UTF-8 sequence, a surrogate, U+FFFE,
// U+FFFF, or one beyond U+10FFFF.
int CharLength(const unsigned char* p, const unsigned char* end) {
    unsigned c = *p;
    if (c < 0x80) return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
    int n;
    if (c < 0xC2) return 0;
    if (c < 0xE0) n = 2;
    else if (c < 0xF0) n = 3;
    else if (c < 0xF5) n = 4;
    else return 0;
    if (end - p < n) return 0;
    for (int i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;
    if (c == 0xF4 && p[1] >= 0x90) return 0;
    if (c == 0xED && p[1] >= 0xA0) return 0;                  // U+D800..U+DFFF
    if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return n;
}

// Appends cp to a buffer as UTF-8.
bool AppendCode(GrowBuffer* buffer, unsigned cp) {
    char bytes[4];
    return buffer->Append(bytes, Utf8_Encode(cp, bytes));
}

class Loader {
public:
    Loader(const unsigned char* text, const unsigned char* end, mxml_node_t* top,
           mxml_load_cb_t typeCb, mxml_sax_cb_t sax, void* saxData, const WorkMeter* meter)
        : start_(text), p_(text), end_(end), top_(top), base_(top), typeCb_(typeCb), sax_(sax),
          saxData_(saxData), meter_(meter), metered_(text) {
        lastBefore_ = top ? mxmlGetLastChild(top) : nullptr;
        baseType_ = top ? TypeOf(top) : MXML_TEXT;
    }

    mxml_node_t* Run() {
        bool ok = true;
        while (ok && p_ < end_) ok = Meter(p_) && (*p_ == '<' ? Tag() : Data());
        // What is left untold is told: the meter may stop the load at its end.
        if (ok) ok = Meter(p_, 0, 0, true);
        if (ok && depth_ == 0) return first_;
        // Where the reading stopped is where the error is (the end, for a
        // tag left open).
        g_errorLine = 1;
        for (const unsigned char* q = start_; q < p_ && q < end_; ++q) g_errorLine += *q == '\n';
        Discard();
        return nullptr;
    }
    const unsigned char* Position() const { return p_; }

private:
    // Counts the text read up to at, more units of work and bytes of memory
    // taken; tells the meter when enough has gathered (or now). false once
    // the meter has stopped the load.
    bool Meter(const unsigned char* at, uint64_t more = 0, int64_t bytes = 0, bool now = false) {
        if (at > metered_) {
            units_ += static_cast<uint64_t>(at - metered_);
            metered_ = at;
        }
        units_ += more;
        bytes_ += bytes;
        if (!meter_ || stopped_ ||
            (!now && units_ < kMeterEvery && bytes_ < static_cast<int64_t>(kMeterEvery)))
            return !stopped_;
        stopped_ = !WorkMeter_Step(meter_, units_, bytes_);
        units_ = 0;
        bytes_ = 0;
        return !stopped_;
    }
    // A node was made holding a text of length bytes.
    bool NodeMade(const char* text) {
        return Meter(p_, kNodeUnits, kNodeBytes + (text ? static_cast<int64_t>(strlen(text)) : 0));
    }

    struct Level {
        mxml_node_t* node;
        mxml_type_t type;
    };

    mxml_node_t* Parent() const { return depth_ ? stack_[depth_ - 1].node : base_; }
    mxml_type_t Type() const { return depth_ ? stack_[depth_ - 1].type : baseType_; }
    mxml_type_t TypeOf(mxml_node_t* node) const { return typeCb_ ? typeCb_(node) : MXML_TEXT; }
    bool StartsWith(const char* s, int64_t n) const {
        return end_ - p_ >= n && memcmp(p_, s, static_cast<size_t>(n)) == 0;
    }

    // Delivers a finished node to the SAX callback; a node the callback did
    // not retain is released. Null when it is gone.
    mxml_node_t* Deliver(mxml_node_t* node, mxml_sax_event_t event) {
        if (!sax_) return node;
        sax_(node, event, saxData_);
        if (mxmlRelease(node) == 0) {
            if (first_ == node) first_ = nullptr;
            return nullptr;
        }
        return node;
    }
    // The element-open event, with the line of its tag at hand (counted on
    // from the tag before, so a whole load counts each line end once).
    void OpenEvent(mxml_node_t* node, const unsigned char* tagStart) {
        for (; lineAt_ < tagStart; ++lineAt_) line_ += *lineAt_ == '\n';
        g_openLine = line_;
        sax_(node, MXML_SAX_ELEMENT_OPEN, saxData_);
        g_openLine = 0;
    }
    void Made(mxml_node_t* node) {
        if (!first_) first_ = node;
    }

    // Frees everything this load made.
    void Discard() {
        if (top_) {
            mxml_node_t* node =
                lastBefore_ ? mxmlGetNextSibling(lastBefore_) : mxmlGetFirstChild(top_);
            while (node) {
                mxml_node_t* next = mxmlGetNextSibling(node);
                mxmlDelete(node);
                node = next;
            }
        } else if (first_) {
            mxmlDelete(first_);
        }
        first_ = nullptr;
    }

    bool Tag();
    bool Data();
    bool Word(mxml_node_t* parent, mxml_type_t type, bool whitespace);
    bool Entity(unsigned* cp);
    bool ScanTo(const char* terminator, int64_t length, const unsigned char** found);
    bool Special(int64_t skip, const char* terminator, int64_t terminatorLength,
                 int64_t keep, mxml_sax_event_t event);
    bool CData();
    bool Close();
    bool Open();
    bool Attribute(mxml_node_t* node, int* count);
    bool Name();

    const unsigned char* start_;
    const unsigned char* p_;
    const unsigned char* lineAt_ = start_;  // line ends before it are counted in line_
    int line_ = 1;
    const unsigned char* end_;
    mxml_node_t* top_;
    mxml_node_t* base_;  // parent while no element is open (top_, or a leading declaration)
    mxml_type_t baseType_;
    mxml_node_t* lastBefore_;
    mxml_node_t* first_ = nullptr;
    bool rootDone_ = false;  // no top_: the root element has been read
    mxml_load_cb_t typeCb_;
    mxml_sax_cb_t sax_;
    void* saxData_;
    const WorkMeter* meter_;
    const unsigned char* metered_;  // the text before it is counted in units_
    uint64_t units_ = 0;
    int64_t bytes_ = 0;
    bool stopped_ = false;
    Level stack_[kXmlMaxDepth];
    int depth_ = 0;
    GrowBuffer name_;
    GrowBuffer text_;
};

// "&name;", "&#decimal;" or "&#xhex;" at p_; the character through cp.
bool Loader::Entity(unsigned* cp) {
    constexpr int kMaxEntity = 64;
    char name[kMaxEntity + 1];
    int n = 0;
    const unsigned char* p = p_ + 1;
    while (p < end_ && *p != ';') {
        if (n == kMaxEntity || IsSpace(*p) || *p == '<' || *p == '&' || *p < 0x20) return false;
        name[n++] = static_cast<char>(*p++);
    }
    if (p >= end_ || n == 0) return false;
    name[n] = 0;
    long value;
    if (name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        const char* digits = name + (hex ? 2 : 1);
        char* stop = nullptr;
        if (!*digits || *digits == '-' || *digits == '+' || IsSpace(*digits)) return false;
        value = strtol(digits, &stop, hex ? 16 : 10);
        if (*stop || value <= 0 || !IsXmlChar(static_cast<unsigned long>(value))) return false;
    } else if (!strcmp(name, "amp")) {
        value = '&';  // the markup entities, without a search of the full table
    } else if (!strcmp(name, "lt")) {
        value = '<';
    } else if (!strcmp(name, "gt")) {
        value = '>';
    } else if (!strcmp(name, "quot")) {
        value = '"';
    } else {
        value = mxmlEntityGetValue(name);
        if (value < 0) return false;
    }
    *cp = static_cast<unsigned>(value);
    p_ = p + 1;
    return true;
}

// Moves p_ to the next terminator (checking every character on the way);
// false when the text ends first or holds a bad character.
bool Loader::ScanTo(const char* terminator, int64_t length, const unsigned char** found) {
    const unsigned char* p = p_;
    const unsigned char* told = p;
    while (p < end_) {
        // A long comment or section is told as it is read.
        if (p - told >= static_cast<int64_t>(kMeterEvery)) {
            if (!Meter(p)) return false;
            told = p;
        }
        if (*p == static_cast<unsigned char>(terminator[0]) && end_ - p >= length &&
            memcmp(p, terminator, static_cast<size_t>(length)) == 0) {
            *found = p;
            return true;
        }
        if (kPlain.plain[*p] || *p == '<' || *p == '&') {
            ++p;
            continue;
        }
        int n = CharLength(p, end_);
        if (!n) return false;
        p += n;
    }
    return false;
}

bool Loader::Tag() {
    if (StartsWith("<!--", 4)) return Special(4, "-->", 3, 2, MXML_SAX_COMMENT);
    if (StartsWith("<![CDATA[", 9)) return CData();
    if (StartsWith("<?", 2)) return Special(2, "?>", 2, 1, MXML_SAX_DIRECTIVE);
    if (StartsWith("<!", 2)) return Special(2, ">", 1, 0, MXML_SAX_DIRECTIVE);
    if (StartsWith("</", 2)) return Close();
    return Open();
}

// Comments, processing instructions and declarations: an element named by
// everything after "<" up to the terminator, keeping its first keep bytes.
// At the top level a declaration becomes the document's top node; comments
// there are dropped, and so is everything after the root element.
bool Loader::Special(int64_t skip, const char* terminator, int64_t terminatorLength, int64_t keep,
                     mxml_sax_event_t event) {
    const unsigned char* nameStart = p_ + 1;
    p_ += skip;
    const unsigned char* found = nullptr;
    if (!ScanTo(terminator, terminatorLength, &found)) return false;
    p_ = found + terminatorLength;
    mxml_node_t* parent = Parent();
    bool leading = !parent && !first_ && !rootDone_ && !top_;
    if (!parent && !(leading && event == MXML_SAX_DIRECTIVE)) return true;
    name_.Clear();
    if (!name_.Append(nameStart, found + keep - nameStart)) return false;
    const char* name = name_.Text();
    mxml_node_t* node = name ? mxmlNewElement(parent, name) : nullptr;
    if (!node) return false;
    Made(node);
    if (!NodeMade(name)) return false;
    if (leading) {
        // It holds the rest of the document, so it stays whether the
        // callback retained it or not, as in Mini-XML.
        if (sax_) sax_(node, event, saxData_);
        base_ = node;
        baseType_ = TypeOf(node);
    } else {
        Deliver(node, event);
    }
    return true;
}

bool Loader::CData() {
    const unsigned char* nameStart = p_ + 1;
    if (!g_firstCDataLine) {
        int line = 1;
        for (const unsigned char* q = start_; q < p_; ++q) line += *q == '\n';
        g_firstCDataLine = line;
    }
    p_ += 9;
    const unsigned char* found = nullptr;
    bool blob = end_ - p_ >= 2 && p_[0] == 0x1B && p_[1] == 0x4C;
    if (blob) {
        // Compiled code is taken raw: bytes are neither decoded nor checked.
        const void* hit = memmem(p_, static_cast<size_t>(end_ - p_), "]]>", 3);
        if (!hit) return false;
        found = static_cast<const unsigned char*>(hit);
    } else if (!ScanTo("]]>", 3, &found)) {
        return false;
    }
    p_ = found + 3;
    mxml_node_t* parent = Parent();
    if (!parent) return true;  // character data outside the document
    mxml_node_t* node;
    if (blob) {
        node = Xml_NewBlobElement(parent, nameStart, found + 2 - nameStart);
    } else {
        name_.Clear();
        if (!name_.Append(nameStart, found + 2 - nameStart)) return false;
        const char* name = name_.Text();
        node = name ? mxmlNewElement(parent, name) : nullptr;
    }
    if (!node) return false;
    Made(node);
    if (!Meter(p_, kNodeUnits, kNodeBytes + (found + 2 - nameStart))) return false;
    Deliver(node, MXML_SAX_CDATA);
    return true;
}

// Reads a name into name_ up to a space, "/", ">", "=" or the end; other
// markup characters inside it are errors.
bool Loader::Name() {
    name_.Clear();
    const unsigned char* run = p_;
    while (p_ < end_) {
        unsigned char c = *p_;
        if (kName.plain[c]) {
            ++p_;
        } else if (c >= 0x80) {
            int n = CharLength(p_, end_);
            if (!n) return false;
            p_ += n;
        } else {
            if (!IsSpace(c) && c != '/' && c != '>' && c != '=') return false;
            break;
        }
    }
    return p_ > run && name_.Append(run, p_ - run) && name_.Text();
}

bool Loader::Close() {
    p_ += 2;
    if (!Name() || depth_ == 0) return false;
    mxml_node_t* node = stack_[depth_ - 1].node;
    if (strcmp(name_.Text(), mxmlGetElement(node)) != 0) return false;
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    if (p_ >= end_ || *p_ != '>') return false;
    ++p_;
    --depth_;
    if (depth_ == 0 && !base_) rootDone_ = true;
    Deliver(node, MXML_SAX_ELEMENT_CLOSE);
    return true;
}

bool Loader::Open() {
    const unsigned char* tagStart = p_;
    ++p_;
    if (!Name()) return false;
    mxml_node_t* parent = Parent();
    if (!parent && rootDone_) return false;  // a second root element
    if (depth_ == kXmlMaxDepth) return false;
    mxml_node_t* node = mxmlNewElement(parent, name_.Text());
    if (!node) return false;
    Made(node);
    if (!NodeMade(name_.Text())) return false;
    int count = 0;
    for (;;) {
        while (p_ < end_ && IsSpace(*p_)) ++p_;
        if (p_ >= end_) return false;
        if (*p_ == '>') {
            ++p_;
            if (sax_) OpenEvent(node, tagStart);
            stack_[depth_++] = Level{node, TypeOf(node)};
            return true;
        }
        if (*p_ == '/') {
            if (end_ - p_ < 2 || p_[1] != '>') return false;
            p_ += 2;
            if (!parent) rootDone_ = true;
            if (sax_) OpenEvent(node, tagStart);
            Deliver(node, MXML_SAX_ELEMENT_CLOSE);
            return true;
        }
        if (!Attribute(node, &count)) return false;
    }
}

bool Loader::Attribute(mxml_node_t* node, int* count) {
    if (!Name()) return false;
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    if (p_ >= end_ || *p_ != '=') return false;  // a value is required
    ++p_;
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    if (p_ >= end_) return false;
    unsigned char quote = (*p_ == '"' || *p_ == '\'') ? *p_ : 0;
    if (quote) ++p_;
    // An unquoted value ends at a space, ">" or "/>".
    auto ends = [&](const unsigned char* q) {
        if (quote) return *q == quote;
        return IsSpace(*q) || *q == '>' || (*q == '/' && end_ - q > 1 && q[1] == '>');
    };
    text_.Clear();
    for (;;) {
        if (p_ >= end_) return false;
        if (ends(p_)) break;
        if (*p_ == '&') {
            unsigned cp;
            if (!Meter(p_, kEntityUnits) || !Entity(&cp) || !AppendCode(&text_, cp)) return false;
            continue;
        }
        const unsigned char* run = p_;
        while (p_ < end_ && (kPlain.plain[*p_] || *p_ == ' ' || *p_ == '<') && !ends(p_)) ++p_;
        if (p_ > run) {
            if (!text_.Append(run, p_ - run)) return false;
            continue;
        }
        int n = CharLength(p_, end_);
        if (!n || !text_.Append(p_, n)) return false;
        p_ += n;
    }
    if (quote) ++p_;
    else if (text_.Length() == 0) return false;
    const char* name = name_.Text();
    const char* value = text_.Text();
    // The element's attributes are each compared with the new one twice: to
    // refuse a duplicate, and where it is set.
    const uint64_t compared = 2 * kAttributeUnits * static_cast<uint64_t>(*count);
    const int64_t held = kAttributeBytes + static_cast<int64_t>(strlen(name) + text_.Length());
    if (!Meter(p_, compared, held)) return false;
    if (!value || mxmlElementGetAttr(node, name)) return false;  // duplicate attribute
    if (++*count > kXmlMaxAttributes) return false;
    mxmlElementSetAttr(node, name, value);
    return mxmlElementGetAttrCount(node) == *count;  // it fails silently when memory runs out
}

// One word of text (or number) for parent, from text_.
bool Loader::Word(mxml_node_t* parent, mxml_type_t type, bool whitespace) {
    const char* text = text_.Text();
    if (!text) return false;
    mxml_node_t* node;
    switch (type) {
        case MXML_TEXT: node = mxmlNewText(parent, whitespace, text); break;
        case MXML_INTEGER: {
            char* stop = nullptr;
            long value = strtol(text, &stop, 0);
            if (*stop) return false;
            node = mxmlNewInteger(parent, static_cast<int>(value));
            break;
        }
        case MXML_REAL: {
            char* stop = nullptr;
            double value = strtod(text, &stop);
            if (*stop) return false;
            node = mxmlNewReal(parent, value);
            break;
        }
        case MXML_IGNORE: return true;
        default: return false;  // no node kind for this text
    }
    if (!node) return false;
    Made(node);
    if (!NodeMade(text)) return false;
    Deliver(node, MXML_SAX_DATA);
    return true;
}

// Character data up to the next "<": words with their whitespace flags,
// one opaque text, numbers, or nothing, as the parent's type asks.
bool Loader::Data() {
    mxml_node_t* parent = Parent();
    if (!parent) {
        if (first_ || rootDone_) {  // after the document: ignored
            const void* next = memchr(p_, '<', static_cast<size_t>(end_ - p_));
            p_ = next ? static_cast<const unsigned char*>(next) : end_;
            return true;
        }
        while (p_ < end_ && IsSpace(*p_)) ++p_;
        return p_ >= end_ || *p_ == '<';  // text before the document is an error
    }
    mxml_type_t type = Type();
    bool opaque = type == MXML_OPAQUE;
    bool whitespace = false;
    text_.Clear();
    while (p_ < end_ && *p_ != '<') {
        if (!Meter(p_)) return false;
        unsigned char c = *p_;
        if (kPlain.plain[c]) {
            const unsigned char* run = p_;
            while (++p_ < end_ && kPlain.plain[*p_]) {
            }
            if (!text_.Append(run, p_ - run)) return false;
        } else if (IsSpace(c)) {
            ++p_;
            if (opaque) {
                if (!text_.Push(static_cast<char>(c))) return false;
            } else {
                if (text_.Length()) {
                    if (!Word(parent, type, whitespace)) return false;
                    text_.Clear();
                }
                whitespace = true;
            }
        } else if (c == '&') {
            unsigned cp;
            if (!Meter(p_, kEntityUnits) || !Entity(&cp) || !AppendCode(&text_, cp)) return false;
        } else {
            int n = CharLength(p_, end_);
            if (!n || !text_.Append(p_, n)) return false;
            p_ += n;
        }
    }
    // Text that runs to the end of the input (after a top node's last
    // child) is not kept, as in Mini-XML.
    if (p_ >= end_) return true;
    if (opaque) {
        if (!text_.Length()) return true;
        const char* text = text_.Text();
        mxml_node_t* node = text ? mxmlNewOpaque(parent, text) : nullptr;
        if (!node) return false;
        Made(node);
        if (!NodeMade(text)) return false;
        Deliver(node, MXML_SAX_DATA);
        return true;
    }
    if (text_.Length()) return Word(parent, type, whitespace);
    // Whitespace alone before a tag is kept as an empty word, as Mini-XML does.
    if (whitespace && type == MXML_TEXT) return Word(parent, type, true);
    return true;
}

void SilentError(const char*) {}

// UTF-16 after its byte-order mark, as UTF-8 in a new block (pairs joined).
char* Utf16ToUtf8(const unsigned char* data, int64_t length, bool bigEndian, int64_t* outLength) {
    if (length % 2) return nullptr;
    int64_t units = length / 2;
    auto* out = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(units) * 3 + 1));
    if (!out) return nullptr;
    char* o = out;
    for (int64_t i = 0; i < units; ++i) {
        auto unit = [&](int64_t k) -> unsigned {
            const unsigned char* b = data + 2 * k;
            return bigEndian ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]);
        };
        unsigned cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units) {
            unsigned low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp & 0x3FF) << 10) + (low & 0x3FF);
                ++i;
            }
        }
        o += Utf8_Encode(cp, o);
    }
    *o = 0;
    *outLength = o - out;
    return out;
}

mxml_node_t* Load(mxml_node_t* parent, const char* data, int64_t length, mxml_load_cb_t type,
                  mxml_sax_cb_t sax, void* saxData, int64_t* consumed, const WorkMeter* meter) {
    XmlInternal_Quiet();
    g_firstCDataLine = 0;
    g_errorLine = 0;
    *consumed = 0;
    if (!data || length <= 0) return nullptr;
    auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + length;
    MemPtr<char> converted;
    if (length >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
        int64_t n = 0;
        converted.reset(Utf16ToUtf8(p + 2, length - 2, p[0] == 0xFE, &n));
        if (!converted) return nullptr;
        *consumed = length;
        p = reinterpret_cast<const unsigned char*>(converted.get());
        end = p + n;
    } else if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        p += 3;
    }
    Loader loader(p, end, parent, type, sax, saxData, meter);
    mxml_node_t* result = loader.Run();
    if (!converted) *consumed = reinterpret_cast<const char*>(loader.Position()) - data;
    return result;
}

}  // namespace

void XmlInternal_Quiet() { mxmlSetErrorCallback(SilentError); }

int Xml_GetErrorLine() { return g_errorLine; }

int Xml_SaxOpenLine() { return g_openLine; }

int Xml_CharLength(const unsigned char* p, const unsigned char* end) {
    return CharLength(p, end);
}

bool Xml_IsChar(unsigned long cp) { return IsXmlChar(cp); }

bool Xml_IsValidText(const char* text) {
    if (!text) return false;
    auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + strlen(text);
    while (p < end) {
        int n = CharLength(p, end);
        if (!n) return false;
        p += n;
    }
    return true;
}

mxml_node_t* Xml_ParseBuffer(mxml_node_t* parent, const char* data, int64_t length,
                             mxml_load_cb_t type, mxml_sax_cb_t sax, void* saxData) {
    int64_t consumed = 0;
    return Load(parent, data, length, type, sax, saxData, &consumed, nullptr);
}

mxml_node_t* Xml_ParseBufferMetered(mxml_node_t* parent, const char* data, int64_t length,
                                    mxml_load_cb_t type, const WorkMeter* meter) {
    return XmlInternal_ParseMetered(parent, data, length, type, nullptr, nullptr, meter);
}

mxml_node_t* XmlInternal_ParseMetered(mxml_node_t* parent, const char* data, int64_t length,
                                      mxml_load_cb_t type, mxml_sax_cb_t sax, void* saxData,
                                      const WorkMeter* meter) {
    int64_t consumed = 0;
    return Load(parent, data, length, type, sax, saxData, &consumed, meter);
}

mxml_node_t* Xml_ParseText(mxml_node_t* parent, const char** cursor, mxml_load_cb_t type,
                           mxml_sax_cb_t sax, void* saxData) {
    if (!cursor || !*cursor) {
        g_firstCDataLine = 0;
        return nullptr;
    }
    int64_t consumed = 0;
    mxml_node_t* tree = Load(parent, *cursor, static_cast<int64_t>(strlen(*cursor)), type, sax,
                             saxData, &consumed, nullptr);
    *cursor += consumed;
    return tree;
}

mxml_node_t* Xml_LoadString(mxml_node_t* parent, const char* text, mxml_load_cb_t type) {
    return Xml_ParseText(parent, &text, type, nullptr, nullptr);
}

mxml_node_t* Xml_LoadStringMetered(mxml_node_t* parent, const char* text, mxml_load_cb_t type,
                                   const WorkMeter* meter) {
    if (!text) {
        g_firstCDataLine = 0;
        return nullptr;
    }
    // Finding the length reads the text once.
    const auto length = static_cast<int64_t>(strlen(text));
    if (!WorkMeter_Step(meter, static_cast<uint64_t>(length), 0)) return nullptr;
    return Xml_ParseBufferMetered(parent, text, length, type, meter);
}

mxml_node_t* Xml_SaxLoadString(mxml_node_t* parent, const char* text, mxml_load_cb_t type,
                               mxml_sax_cb_t sax, void* saxData) {
    return Xml_ParseText(parent, &text, type, sax, saxData);
}

int Xml_GetFirstCDataLine() { return g_firstCDataLine > 0 ? g_firstCDataLine : 1; }
