// CFormatText: the angle-bracket markup into a display text and runs.
#include <string>

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"
#include "sprites/image/sprite_image.h"
#include "sprites/text_layout/format_text.h"

namespace {

// The hexadecimal number at the start of a text (low 32 bits).
template <class Char>
uint32_t ReadHex(const Char* text, int64_t length) {
    // Stops at the first unit that is not a hex digit, so "1A2;" gives 0x1A2 and an empty or
    // non-hex start gives 0; value * 16 wraps in uint32_t.
    uint32_t value = 0;
    for (int64_t i = 0; i < length; ++i) {
        const uint32_t c = static_cast<uint32_t>(text[i]);
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Whether the units are exactly the ASCII name.
bool NameIs(const WChar* name, int64_t length, const char* ascii) {
    // Case-sensitive and whole: "B" matches neither "b" nor "BR".
    int64_t i = 0;
    for (; i < length && ascii[i]; ++i) {
        if (name[i] != static_cast<WChar>(ascii[i])) return false;
    }
    return i == length && ascii[i] == 0;
}

// Exact, case-sensitive match of [begin, end); a prefix of the name does not match.
bool SpanIs(const char* begin, const char* end, const char* ascii) {
    const int64_t length = end - begin;
    return Str_Len(ascii) == length && Str_NCmp(begin, ascii, length) == 0;
}

// False when fewer units than the name's length remain after i.
bool MatchesAt(const WChar* text, int64_t count, int64_t i, const char* ascii) {
    const int64_t length = Str_Len(ascii);
    if (count - i < length) return false;
    for (int64_t k = 0; k < length; ++k) {
        if (text[i + k] != static_cast<WChar>(ascii[k])) return false;
    }
    return true;
}

// The attributes an inline element may take from text: pictures and their
// placement, never handlers or build hooks.
const char* const kInlineAttributes[] = {"src", "rect", "style"};

}  // namespace

// Appends the text to m_text with escapes resolved; it returns without appending anything when
// refused, when the deadline meter fails midway, or when m_text cannot grow.
void CFormatText::AppendText(const WChar* text, int64_t count) {
    if (!text || count <= 0 || m_refused) return;
    std::u16string out;
    out.reserve(static_cast<size_t>(count));
    // A page's text of megabytes without a tag is one piece of text: its
    // units are metered as they are read and written (two units each).
    int64_t read = 0;
    for (int64_t i = 0; i < count; ++i) {
        // Every kMeterUnits / 2 units read are charged kMeterUnits (two units each); the remainder
        // is charged after the loop.
        if (++read == kMeterUnits / 2) {
            read = 0;
            if (!Metered(kMeterUnits)) return;
        }
        const WChar c = text[i];
        if (c == u'\\' && i + 1 < count) {
            const WChar next = text[i + 1];
            switch (next) {
                case u'n':
                case u'N':
                case u'r':
                case u'R':
                    out.push_back(u'\n');
                    ++i;
                    continue;
                case u'[':
                case u']':
                case u'\\':
                    out.push_back(next);
                    ++i;
                    continue;
                case u't':
                    out.append(u"    ");
                    ++i;
                    continue;
                default:
                    out.push_back(c);
                    continue;
            }
        }
        // A tab or a lone carriage return as the last unit is kept unchanged; CR LF becomes one
        // line feed.
        if (c == u'\t' && i + 1 < count) {
            out.append(u"    ");
        } else if (c == u'\r' && i + 1 < count && text[i + 1] == u'\n') {
            out.push_back(u'\n');
            ++i;
        } else if (c == u'&' &&
                   (MatchesAt(text, count, i, "&ldquo;") || MatchesAt(text, count, i, "&rdquo;"))) {
            out.push_back(u'"');
            // Six here plus the loop's step skip the seven units of the entity; both become a
            // straight double quote.
            i += 6;
        } else {
            out.push_back(c);
        }
    }
    const auto bytes = static_cast<int64_t>(out.size() * sizeof(WChar));
    if (!Metered(2 * read)) return;
    // Two extra bytes keep a zero unit after the text.
    if (!GrowCharged(&m_text, m_text.GetLength() + bytes + 2)) return;
    m_text.Append(out.data(), bytes);
    m_text.ZeroPad(2);
}

// Makes a run from a copy of the template's fields and moves the template's element into it.
void CFormatText::AddRun(CFormat* templ) {
    // A run that does not fit is not made; the template keeps its element,
    // which goes with the template.
    const int64_t needed = (m_runs.GetSize() + 1) * static_cast<int64_t>(sizeof(CFormat*));
    if (!GrowCharged(&m_runs, needed, sizeof(CFormat))) return;
    CFormat* run = nullptr;
    {
        MemNoCharge counted;  // in m_charge, just taken
        run = new CFormat();
    }
    // The template no longer refers to its element, though no run holds it.
    if (!run) {
        templ->element = nullptr;
        return;
    }
    run->start = templ->start;
    run->color = templ->color;
    run->pressedColor = templ->pressedColor;
    run->selectedColor = templ->selectedColor;
    run->style = templ->style;
    run->element = templ->element;
    run->tagLength = templ->tagLength;
    run->tagPosition = templ->tagPosition;
    run->engine = templ->engine;
    // The template is reused for later runs in Parse; clearing it gives the element to this run
    // only.
    templ->element = nullptr;
    // A pointer the array did not take is freed.
    if (m_runs.Add(run) <= 0) delete run;
}

// Reads "name=value;name=value": the three colour names set the template's colours, any name in
// kInlineAttributes goes to the element's SetProperty, and others are dropped; e.g.
// "src=a.png;text_normal=ff0000" gives SetProperty("src", "a.png", 0) and colour 0xFF0000.
void CFormatText::ParseElementAttributes(CBaseSprite* element, const char* value, CFormat* templ) {
    if (!value) return;
    std::string name;
    std::string text;
    const char* p = value;
    while (*p) {
        // A name runs to the next "=" (a ";" does not end it), its value to
        // the next ";".
        const char* equals = Str_Chr(p, '=');
        // A trailing piece without '=' ends the parsing.
        if (!equals) break;
        const char* valueEnd = equals + 1;
        while (*valueEnd && *valueEnd != ';') ++valueEnd;
        // Colours need a template; without one those names reach the element branch, where the
        // list does not hold them.
        if (templ && SpanIs(p, equals, "text_normal")) {
            templ->color = ReadHex(equals + 1, valueEnd - equals - 1);
        } else if (templ && SpanIs(p, equals, "text_selecteing")) {
            templ->pressedColor = ReadHex(equals + 1, valueEnd - equals - 1);
        } else if (templ && SpanIs(p, equals, "text_selected")) {
            templ->selectedColor = ReadHex(equals + 1, valueEnd - equals - 1);
        } else if (element) {
            for (const char* allowed : kInlineAttributes) {
                if (!SpanIs(p, equals, allowed)) continue;
                name.assign(p, equals);
                text.assign(equals + 1, valueEnd);
                element->SetProperty(name.c_str(), text.c_str(), 0);
                break;
            }
        }
        // Skips the ';', or stops at the string's end.
        p = *valueEnd ? valueEnd + 1 : valueEnd;
    }
}

// Builds the display text m_text and the runs from m_source; the first run, in m_color, is added
// before anything is read, so even an empty source keeps one run.
void CFormatText::Parse() {
    CEngineState* engine = m_owner ? m_owner->GetEngine() : CEngineState::PeekInstance();
    CFormat templ;
    templ.color = m_color;
    templ.engine = engine;
    AddRun(&templ);

    const WChar* s = m_source;
    if (!s || !s[0]) return;
    const int64_t n = WStr_Len(s);
    // Without markup the whole source is text, with escapes still resolved.
    if (!m_markup) {
        AppendText(s, n);
        return;
    }
    // The first index from `from` on where found holds, or -1 (none, or the
    // page's deadline stopped the search); the units passed over metered.
    auto scan = [&](int64_t from, auto found) -> int64_t {
        for (int64_t q = from; q < n;) {
            const int64_t start = q;
            // Windows of kMeterUnits let the deadline stop a long search between windows; callers
            // check m_refused after each scan.
            const int64_t end = n - q > kMeterUnits ? q + kMeterUnits : n;
            for (; q < end; ++q) {
                if (found(q)) {
                    Metered(q - start);
                    return q;
                }
            }
            if (!Metered(end - start)) return -1;
        }
        return -1;
    };

    int64_t p = 0;
    while (p < n && !m_refused) {
        // The next "<" not escaped by a backslash; one at the very start of
        // the window counts.
        const int64_t open =
            scan(p, [&](int64_t q) { return s[q] == u'<' && (q == p || s[q - 1] != u'\\'); });
        if (m_refused) return;
        if (open < 0) {
            AppendText(s + p, n - p);
            return;
        }
        const int64_t close =
            scan(open + 1, [&](int64_t q) { return s[q] == u'>' && s[q - 1] != u'\\'; });
        if (m_refused) return;
        // An unterminated or empty tag: the rest is shown as it stands.
        if (close < 0 || close == open + 1) {
            AppendText(s + p, n - p);
            return;
        }
        // The text before the tag.
        AppendText(s + p, open - p);

        const WChar* tag = s + open + 1;
        int64_t tagUnits = close - open - 1;
        // The cap only limits what is read as name and value; the tag's full span open..close
        // still sets tagLength and the next p.
        if (tagUnits > kMaxTagUnits) tagUnits = kMaxTagUnits;
        int64_t nameLength = tagUnits;
        // The name runs to the first ':' after the first unit, so "C:ff0000" gives name "C" and
        // value "ff0000"; a leading ':' stays in the name.
        for (int64_t k = 1; k < tagUnits; ++k) {
            if (tag[k] == u':') {
                nameLength = k;
                break;
            }
        }
        const WChar* value = nameLength < tagUnits ? tag + nameLength + 1 : tag + tagUnits;
        const int64_t valueLength = nameLength < tagUnits ? tagUnits - nameLength - 1 : 0;

        bool known = true;
        if (NameIs(tag, nameLength, "C")) {
            templ.color = ReadHex(value, valueLength);
        } else if (NameIs(tag, nameLength, "B")) {
            templ.style |= kFormatBold;
        } else if (NameIs(tag, nameLength, "/B")) {
            templ.style &= ~kFormatBold;
        } else if (NameIs(tag, nameLength, "U")) {
            templ.style |= kFormatUnderline;
        } else if (NameIs(tag, nameLength, "/U")) {
            templ.style &= ~kFormatUnderline;
        } else if (NameIs(tag, nameLength, "N")) {
            // Back to the default colour, with the low 16 style bits cleared.
            templ.color = m_color;
            templ.style &= ~0xFFFFu;
        } else if (NameIs(tag, nameLength, "BR")) {
            const WChar lineFeed[2] = {u'\n', 0};
            // If m_text cannot grow, no line feed is added, but the tag still makes a run.
            if (GrowCharged(&m_text, m_text.GetLength() + static_cast<int64_t>(sizeof(WChar)) + 2)) {
                m_text.Append(lineFeed, sizeof(WChar));
                m_text.ZeroPad(2);
            }
        } else if (NameIs(tag, nameLength, "image") || NameIs(tag, nameLength, "node")) {
            // The first unit tells "image" from "node".
            const bool image = tag[0] == u'i';
            CBaseSprite* element =
                image ? CSpriteImage::Create(engine) : CBaseSprite::Create(engine);
            if (element && m_owner) element->SetParent(m_owner);
            // The value goes to UTF-8 for the attribute reader.
            std::u16string wide(value, static_cast<size_t>(valueLength));
            MemPtr<char> utf8(WStr_ToUtf8Dup(wide.c_str()));
            templ.element = element;
            ParseElementAttributes(element, utf8.get(), &templ);
            // A node underlines the text after it until "/node" clears the underline.
            if (!image) templ.style |= kFormatUnderline;
        } else if (NameIs(tag, nameLength, "/image")) {
        } else if (NameIs(tag, nameLength, "/node")) {
            templ.color = m_color;
            templ.style &= ~kFormatUnderline;
        } else {
            known = false;
        }

        // Tags holding an element are charged kElementUnits more.
        Metered(tagUnits + (templ.element ? kElementUnits : 0));
        if (known) {
            // The run starts at the current display length and records the tag's source span,
            // which SourceIndex and RemoveRunAt map back through; colour and style carry over to
            // later runs, these three fields do not.
            templ.start = GetDisplayLength();
            templ.tagPosition = open;
            templ.tagLength = close - open + 1;
            AddRun(&templ);
            templ.start = 0;
            templ.tagPosition = 0;
            templ.tagLength = 0;
        } else {
            // An unknown tag is shown as text, brackets included.
            AppendText(s + open, close - open + 1);
        }
        p = close + 1;
    }
}
