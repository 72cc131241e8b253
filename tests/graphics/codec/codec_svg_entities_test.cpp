#include "graphics/codec/codec_svg_entities.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/codec/svg_prepare.h"

namespace {

std::string WithSubset(const std::string& subset) {
    return "<!DOCTYPE svg [" + subset +
           "]><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect "
           "width=\"8\" height=\"8\" fill=\"#0c0\"/></svg>";
}

const char* Name(SvgSubset subset) {
    switch (subset) {
        case SvgSubset::kNone: return "none";
        case SvgSubset::kExpanded: return "expanded";
        case SvgSubset::kUnsupported: return "unsupported";
        case SvgSubset::kTooLarge: return "too large";
        case SvgSubset::kMalformed: return "malformed";
    }
    return "?";
}

// Internal subsets whose comments and processing instructions stand inside
// a notation or an element declaration (which ends at its first ">"), and
// ones left open: each reading moves on and ends. One whose markup is not
// closed is no document, refused as our reader refuses a broken one; the
// well-formed ones are read as ever.
TEST(SvgEntities, SubsetsWithMarkupInsideDeclarationsEnd) {
    struct Case {
        const char* name;
        std::string subset;
        SvgSubset expect;
        bool refused;  // by the preparation, as no XML document
    } cases[] = {
        // What is left after the notation's first ">" opens a processing
        // instruction that is never closed; the space before makes a scan
        // that wraps past the end land on the notation again.
        {"instruction left open after a notation", " <!NOTATION n <!-- > <? -->",
         SvgSubset::kMalformed, true},
        {"comment left open after a notation", "  <!NOTATION n <? > <!-- ?>",
         SvgSubset::kMalformed, true},
        {"instruction left open after an element", " <!ELEMENT e <!-- > <? -->",
         SvgSubset::kMalformed, true},
        {"comment left open after an element", "  <!ELEMENT e <? > <!-- ?>",
         SvgSubset::kMalformed, true},
        {"instruction left open, no space", "<!NOTATION n <!-- > <? -->", SvgSubset::kMalformed,
         true},
        {"comment left open, many spaces", "\n\n\n <!ELEMENT e <? > <!-- ?>",
         SvgSubset::kMalformed, true},
        {"an open comment", " <!-- never closed", SvgSubset::kMalformed, true},
        {"an open instruction", " <?pi never closed", SvgSubset::kMalformed, true},
        {"an element declaration without its end", " <!ELEMENT e (#PCDATA)",
         SvgSubset::kMalformed, true},
        {"a notation with an open literal", " <!NOTATION n SYSTEM \"x>", SvgSubset::kMalformed,
         true},
        {"a closed comment inside a notation", "<!NOTATION n <!-- > -->",
         SvgSubset::kUnsupported, false},
        {"declarations, a comment and an instruction",
         "<!ELEMENT e ANY> <!-- a comment --> <?pi x?> <!NOTATION n SYSTEM \"a>b\"> "
         "<!ENTITY x \"1\">",
         SvgSubset::kExpanded, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = WithSubset(c.subset);
        std::string out;
        const SvgSubset subset = SvgEntities_Expand(text, &out);
        EXPECT_STREQ(Name(subset), Name(c.expect));
        SvgRefusal why = SvgRefusal::kNone;
        SvgPrepared* prepared =
            SvgPrepare_Read(text.data(), static_cast<int64_t>(text.size()), &why);
        if (c.refused) {
            EXPECT_EQ(prepared, nullptr);
            EXPECT_EQ(why, SvgRefusal::kNotXml);
        } else if (c.expect == SvgSubset::kExpanded) {
            EXPECT_NE(prepared, nullptr);
        }
        SvgPrepare_Free(prepared);
    }
}

}  // namespace
