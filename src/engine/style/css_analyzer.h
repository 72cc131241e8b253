#pragma once
// A page's style sheet: the rules of its style sheet files and inline
// "style" elements, kept by selector text. A rule is a selector followed by
// name:value pairs in braces; only the first colon of a pair parts name and
// value, so a value keeps its colons (a drive path). Its values reach an
// element's attribute setters unchanged, so every attribute can be styled.
// Rules reach only elements that carry a class, and only one rule applies
// to an element. A property no element class knows, or a value the
// element's own setter refuses, is passed over and the host told, once for
// each file, line and property.
#include <mxml.h>

#include <cstdint>

#include "platform/base/base_class.h"

class CBaseSprite;
class CHashTable;

// A part of a selector after ":"; it carries no properties.
struct CssSubSelector {
    char* name;
    int64_t reserved;
    CssSubSelector* next;
};

// One name:value pair, in declaration order.
struct CssProperty {
    char* name;
    char* value;  // null when the pair had no value
    CssProperty* next;
    int line;  // where its name ended, from 1; 0 when not known
};

struct CssRule {
    CssSubSelector* subSelectors;
    CssProperty* properties;
    char* source;  // the file its text came from, for the host's notes; may be null
};

// The longest token the parser keeps, terminator included. A longer
// selector, name or value is refused whole (the rule, pair or value it would
// have made is left out) instead of being cut to a different text.
constexpr int64_t kCssTokenBytes = 8192;

class CssAnalyzer : public BaseClass {
public:
    explicit CssAnalyzer(CBaseSprite* pageRoot);
    ~CssAnalyzer() override;
    CssAnalyzer(const CssAnalyzer&) = delete;
    CssAnalyzer& operator=(const CssAnalyzer&) = delete;

    // Reads a style sheet file: a "file://" name lies in the current
    // application's module folder, any other name is a virtual path (at most
    // 511 units). 1, or 0 when nothing could be read (or the name was
    // refused).
    int LoadFile(const char* name);
    // Whether the last LoadFile failed on a file longer than a document may be.
    static bool LastFileTooLong();
    // A "style" element whose "type" is exactly "text/css": the texts of its
    // children, joined, are parsed. 1, or 0 for another type, no children or
    // empty text.
    int ParseStyleNode(mxml_node_t* node);
    // Adds the rules of length bytes of text; malformed text only shapes
    // names and values. source names where the text came from and firstLine
    // is the line its first byte stands on (0: lines not known), for the
    // host's notes. Always 1.
    int Parse(const char* text, int64_t length, const char* source = nullptr,
              int firstLine = 0);

    // Applies the element's rule: tag.class, then .class, then .tag; the
    // first found wins. Always 1; nothing happens without a style sheet or a
    // class on the element.
    static int ApplyToSprite(CBaseSprite* element, CssAnalyzer* styleSheet, int apply);

    // The rule of a selector, or null.
    const CssRule* FindRule(const char* selector) const;
    int64_t GetRuleCount() const;
    CBaseSprite* GetPageRoot() const { return m_pageRoot; }

private:
    friend class CssParser;

    CBaseSprite* m_pageRoot;
    CHashTable* m_rules;  // selector text -> CssRule (freed with its lists)
};
