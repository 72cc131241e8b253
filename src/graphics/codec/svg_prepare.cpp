#include "graphics/codec/svg_prepare.h"

#include <mxml.h>

#include <atomic>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/codec/codec_svg_entities.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr char kDataPrefix[] = "data:image/png;base64,";

std::atomic<int64_t> g_reads{0};

mxml_type_t KeepTextAsIs(mxml_node_t*) { return MXML_OPAQUE; }
// No whitespace of our own is added when the document is written back.
const char* NoWhitespace(mxml_node_t*, int) { return nullptr; }

bool EndsWith(const char* text, const char* suffix) {
    int64_t n = Str_Len(text), m = Str_Len(suffix);
    return n >= m && Str_Cmp(text + n - m, suffix) == 0;
}

bool IsPictureElement(mxml_node_t* node) {
    const char* name = mxmlGetElement(node);
    return name && (Str_Cmp(name, "image") == 0 || EndsWith(name, ":image"));
}

bool IsReferenceAttribute(const char* name) {
    return Str_Cmp(name, "href") == 0 || EndsWith(name, ":href");
}

bool IsDataAddress(const char* value) { return Str_NICmp(value, "data:", 5) == 0; }

// A reference the caller may look up: one that could name a picture in the
// document's folder.
bool MayName(const char* reference) {
    return SvgPrepare_StaysInFolder(reference) && Str_Len(reference) <= kSvgMaxReferenceBytes;
}

bool IsNamed(mxml_node_t* node, const char* local) {
    const char* name = mxmlGetElement(node);
    if (!name) return false;
    int64_t n = Str_Len(name), m = Str_Len(local);
    return n >= m && Str_Cmp(name + n - m, local) == 0 && (n == m || name[n - m - 1] == ':');
}

bool IsReferenceElement(mxml_node_t* node) { return IsNamed(node, "use"); }

// The elements a renderer draws for a document, each reference counted as a
// copy of what it names (and what that names in turn), up to a limit.
struct Expansion {
    std::map<std::string, mxml_node_t*> ids;
    std::map<mxml_node_t*, int64_t> cost;  // -1 while being counted
    int64_t limit;
};

constexpr int kMostExpansionDepth = 1024;

// The element a reference node names ("#id" in its reference attribute).
mxml_node_t* Target(Expansion* x, mxml_node_t* node) {
    for (int i = mxmlElementGetAttrCount(node) - 1; i >= 0; --i) {
        const char* name = nullptr;
        const char* value = mxmlElementGetAttrByIndex(node, i, &name);
        if (!name || !IsReferenceAttribute(name) || !value || value[0] != '#') continue;
        auto target = x->ids.find(value + 1);
        return target != x->ids.end() ? target->second : nullptr;
    }
    return nullptr;
}

// The elements drawing node costs, its copies through references included.
int64_t CostOf(Expansion* x, mxml_node_t* node, int depth) {
    if (depth > kMostExpansionDepth) return x->limit + 1;
    auto known = x->cost.find(node);
    // A reference back into what is being counted draws nothing more.
    if (known != x->cost.end()) return known->second < 0 ? 0 : known->second;
    x->cost[node] = -1;
    int64_t total = 1;
    for (mxml_node_t* child = mxmlGetFirstChild(node); child && total <= x->limit;
         child = mxmlGetNextSibling(child)) {
        if (mxmlGetType(child) == MXML_ELEMENT) total += CostOf(x, child, depth + 1);
    }
    if (total <= x->limit && IsReferenceElement(node)) {
        mxml_node_t* target = Target(x, node);
        if (target) total += CostOf(x, target, depth + 1);
    }
    if (total > x->limit) total = x->limit + 1;
    x->cost[node] = total;
    return total;
}

// Whether drawing the document means more element copies through
// references than the bound allows.
bool ReferencesBeyondBound(mxml_node_t* root) {
    Expansion x;
    int64_t elements = 0;
    bool references = false;
    for (mxml_node_t* node = root; node; node = mxmlWalkNext(node, root, MXML_DESCEND)) {
        if (mxmlGetType(node) != MXML_ELEMENT) continue;
        ++elements;
        references = references || IsReferenceElement(node);
        const char* id = mxmlElementGetAttr(node, "id");
        if (id && !x.ids.count(id)) x.ids[id] = node;
    }
    if (!references) return false;
    x.limit = elements + kSvgMaxReferencedCopies;
    return CostOf(&x, root, 0) > x.limit;
}

// Elements our reader makes of what is not an element: comments, character
// data sections, declarations, processing instructions.
bool IsMarkup(mxml_node_t* node) {
    const char* name = mxmlGetElement(node);
    return !name || name[0] == '!' || name[0] == '?';
}

// The document's element: the first element that is not markup of another
// kind (a document that starts with a declaration has it as its top node).
mxml_node_t* DocumentElement(mxml_node_t* tree) {
    for (mxml_node_t* node = tree; node; node = mxmlWalkNext(node, tree, MXML_DESCEND))
        if (mxmlGetType(node) == MXML_ELEMENT && !IsMarkup(node)) return node;
    return nullptr;
}

// Leaves only elements and their attributes under root: character data
// (text elements' content, style sheets, scripts), character data sections,
// comments and processing instructions go. The renderer then draws no
// characters, reads no style sheet it was handed as text, and is asked for
// no file by an instruction.
void KeepOnlyElements(mxml_node_t* root) {
    mxml_node_t* node = mxmlWalkNext(root, root, MXML_DESCEND);
    while (node) {
        if (mxmlGetType(node) == MXML_ELEMENT && !IsMarkup(node)) {
            node = mxmlWalkNext(node, root, MXML_DESCEND);
            continue;
        }
        mxml_node_t* next = mxmlWalkNext(node, root, MXML_NO_DESCEND);
        mxmlDelete(node);
        node = next;
    }
}

// Calls each for every reference attribute of the document's picture
// elements, in the order of the document, until it answers false.
template <typename Each>
void ForEachReference(mxml_node_t* root, Each each) {
    for (mxml_node_t* node = root; node; node = mxmlWalkNext(node, root, MXML_DESCEND)) {
        if (mxmlGetType(node) != MXML_ELEMENT || !IsPictureElement(node)) continue;
        for (int i = mxmlElementGetAttrCount(node) - 1; i >= 0; --i) {
            const char* name = nullptr;
            const char* value = mxmlElementGetAttrByIndex(node, i, &name);
            if (name && IsReferenceAttribute(name) && !each(node, name, value)) return;
        }
    }
}

// The length of the data: address of length bytes.
int64_t AddressLength(int64_t length) {
    return static_cast<int64_t>(sizeof kDataPrefix - 1) + (length + 2) / 3 * 4;
}

// Writes the data: address of length bytes at out (AddressLength of room).
void WriteAddress(const char* bytes, int64_t length, char* out) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Mem_Copy(out, kDataPrefix, sizeof kDataPrefix - 1);
    char* p = out + sizeof kDataPrefix - 1;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    for (int64_t i = 0; i < length; i += 3) {
        const int64_t left = length - i;
        uint32_t v = uint32_t{in[i]} << 16;
        if (left > 1) v |= uint32_t{in[i + 1]} << 8;
        if (left > 2) v |= in[i + 2];
        *p++ = kAlphabet[(v >> 18) & 63];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        *p++ = left > 2 ? kAlphabet[v & 63] : '=';
    }
}

// A picture written in: its bytes as looked up (bytes 0: none) and the
// index of its mark.
struct Picture {
    const char* bytes = nullptr;
    int64_t length = 0;
    size_t index = 0;
    int64_t AddressBytes() const { return bytes ? AddressLength(length) : 0; }
};

// What an attribute holding a picture's address is written as before the
// address takes its place (Splice), so that each address is written once,
// straight into the text the renderer is given: an address is megabytes
// for a large picture, and every copy of it is memory the worker touches
// for the first time. A document whose own text holds the mark is written
// with its addresses in its tree instead.
constexpr char kMark[] = "#svg-picture-";
// A mark is as long as its address up to this length, and this long for a
// longer one: the writer breaks a line before an attribute by the width of
// what it has written on the line, against a margin far shorter than this,
// so the text is laid out as it would be with the addresses in place.
constexpr int64_t kMarkMostBytes = 128;

int64_t MarkLength(const Picture& picture) {
    const int64_t address = picture.AddressBytes();
    return address < kMarkMostBytes ? address : kMarkMostBytes;
}

// "#svg-picture-<index>", "-" up to its length, then "#".
std::string MarkOf(const Picture& picture) {
    std::string mark = kMark + std::to_string(picture.index);
    mark.append(static_cast<size_t>(MarkLength(picture)) - mark.size() - 1, '-');
    return mark + "#";
}

// The saved text with each mark replaced by its picture's address, in one
// block (Mem_Free); null when the marks found are not exactly those written
// (count of them), or there is no memory.
char* Splice(const char* saved, int64_t savedLength, const std::vector<const Picture*>& marked,
             size_t count, int64_t* length) {
    const std::string_view text(saved, static_cast<size_t>(savedLength));
    const size_t markLength = sizeof kMark - 1;
    struct Found {
        size_t at, end, index;
    };
    std::vector<Found> found;
    int64_t total = savedLength;
    for (size_t at = text.find(kMark); at != std::string_view::npos; at = text.find(kMark, at + 1)) {
        size_t end = at + markLength, index = 0, digits = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && digits < 9) {
            index = index * 10 + static_cast<size_t>(text[end] - '0');
            ++end;
            ++digits;
        }
        while (end < text.size() && text[end] == '-') ++end;
        if (digits == 0 || end >= text.size() || text[end] != '#' || index >= marked.size() ||
            !marked[index]->bytes ||
            static_cast<int64_t>(end + 1 - at) != MarkLength(*marked[index]))
            return nullptr;
        ++end;
        found.push_back({at, end, index});
        total += marked[index]->AddressBytes() - static_cast<int64_t>(end - at);
    }
    if (found.size() != count) return nullptr;
    auto* out = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(total) + 1));
    if (!out) return nullptr;
    char* p = out;
    size_t from = 0;
    for (const Found& f : found) {
        Mem_Copy(p, saved + from, f.at - from);
        p += f.at - from;
        const Picture* picture = marked[f.index];
        WriteAddress(picture->bytes, picture->length, p);
        p += picture->AddressBytes();
        from = f.end;
    }
    Mem_Copy(p, saved + from, static_cast<uint64_t>(savedLength) - from);
    p += static_cast<size_t>(savedLength) - from;
    *p = 0;
    *length = total;
    return out;
}

}  // namespace

struct SvgPrepared {
    mxml_node_t* tree = nullptr;
    mxml_node_t* root = nullptr;
};

const char* SvgRefusal_Why(SvgRefusal why) {
    switch (why) {
        case SvgRefusal::kTooLarge: return "it is larger than 8 MB";
        case SvgRefusal::kNotXml: return "it is not an XML document (it does not parse)";
        case SvgRefusal::kEntities: return "the entities it declares expand past 8 MB";
        case SvgRefusal::kReferences:
            return "its references (\"use\") would draw more than 20000 copies of its elements";
        case SvgRefusal::kPictures: return "the pictures it embeds pass 16 MB";
        case SvgRefusal::kManyPictures: return "it names more than 1024 pictures by reference";
        case SvgRefusal::kNoMemory: return "there was no memory to prepare it";
        case SvgRefusal::kNone: break;
    }
    return "it is not a document";
}

bool SvgPrepare_StaysInFolder(const char* reference) {
    if (!reference[0] || reference[0] == '/' || reference[0] == '\\') return false;
    if (Str_Chr(reference, ':')) return false;
    const char* part = reference;
    for (;;) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!*end) return true;
        part = end + 1;
    }
}

bool SvgPrepare_IsPicture(const char* bytes, int64_t length) {
    return bytes && length >= 8 && length <= kSvgMaxPictureBytes &&
           Mem_Compare(bytes, kPngSignature, sizeof kPngSignature) == 0;
}

int64_t SvgPrepare_ReadsInThisProcess() { return g_reads.load(std::memory_order_relaxed); }

SvgPrepared* SvgPrepare_Read(const char* text, int64_t length, SvgRefusal* why) {
    SvgRefusal unused = SvgRefusal::kNone;
    if (!why) why = &unused;
    *why = SvgRefusal::kNotXml;
    if (!text || length <= 0) return nullptr;
    g_reads.fetch_add(1, std::memory_order_relaxed);
    if (length > kSvgMaxDocumentBytes) {
        *why = SvgRefusal::kTooLarge;
        return nullptr;
    }
    try {
        // Entities a document declares are expanded here, within the
        // document bound, so that what the renderer is given holds none:
        // elements that entities multiply are counted as expanded, and drawn
        // so.
        std::string expanded;
        const SvgSubset subset =
            SvgEntities_Expand(std::string_view(text, static_cast<size_t>(length)), &expanded);
        if (subset == SvgSubset::kTooLarge) {
            *why = SvgRefusal::kEntities;
            return nullptr;
        }
        // A type declaration that cannot be read to its end is no document
        // our reader loads.
        if (subset == SvgSubset::kMalformed) return nullptr;
        const bool isExpanded = subset == SvgSubset::kExpanded;
        const char* document = isExpanded ? expanded.data() : text;
        const int64_t documentLength = isExpanded ? static_cast<int64_t>(expanded.size()) : length;
        // What our reader does not load is not a document (as a broken one).
        mxml_node_t* tree =
            Xml_ParseBuffer(nullptr, document, documentLength, KeepTextAsIs, nullptr, nullptr);
        mxml_node_t* root = tree ? DocumentElement(tree) : nullptr;
        if (!root) {
            mxmlDelete(tree);
            return nullptr;
        }
        KeepOnlyElements(root);
        bool beyond = false;
        try {
            beyond = ReferencesBeyondBound(root);
        } catch (...) {
            mxmlDelete(tree);
            throw;
        }
        if (beyond) {
            mxmlDelete(tree);
            *why = SvgRefusal::kReferences;
            return nullptr;
        }
        auto* prepared = static_cast<SvgPrepared*>(Mem_Calloc(1, sizeof(SvgPrepared)));
        if (!prepared) {
            mxmlDelete(tree);
            throw std::bad_alloc();
        }
        prepared->tree = tree;
        prepared->root = root;
        return prepared;
    } catch (const std::bad_alloc&) {
        *why = SvgRefusal::kNoMemory;
        return nullptr;
    }
}

void SvgPrepare_Free(SvgPrepared* prepared) {
    if (!prepared) return;
    mxmlDelete(prepared->tree);
    Mem_Free(prepared);
}

int64_t SvgPrepare_References(const SvgPrepared* prepared, SvgReferenceFn each, void* user) {
    if (!prepared || !prepared->root) return 0;
    std::set<std::string> seen;
    int64_t count = 0;
    ForEachReference(prepared->root, [&](mxml_node_t*, const char*, const char* value) {
        if (!value || IsDataAddress(value) || !MayName(value) || seen.count(value)) return true;
        if (++count > kSvgMaxPictureReferences) return false;
        seen.insert(value);
        if (each) each(user, value);
        return true;
    });
    return count > kSvgMaxPictureReferences ? -1 : count;
}

namespace {

// SvgPrepare_Finish, and with pictures false the same text with every
// picture reference dropped: what the document's own size is read from.
char* Finish(SvgPrepared* prepared, SvgPictureLookup lookup, void* user, bool pictures,
             int64_t* length, SvgRefusal* why) {
    SvgRefusal unused = SvgRefusal::kNone;
    if (!why) why = &unused;
    *why = SvgRefusal::kNoMemory;
    if (length) *length = 0;
    if (!prepared || !prepared->root || !length) return nullptr;
    if (SvgPrepare_References(prepared, nullptr, nullptr) < 0) {
        *why = SvgRefusal::kManyPictures;
        return nullptr;
    }
    std::map<std::string, Picture> found;   // by reference
    std::vector<const Picture*> marked;     // by index
    // The attributes to rewrite: changing one while walking the element's
    // attributes would move the others.
    struct Change {
        mxml_node_t* element;
        std::string name;
        const Picture* picture;
    };
    std::vector<Change> changes;
    size_t written = 0;
    try {
        // Each picture is looked up once, however many elements name it;
        // every copy of its address counts against the bound: the renderer
        // keeps each one.
        int64_t bytes = 0;
        bool overBound = false;
        ForEachReference(prepared->root, [&](mxml_node_t* element, const char* name,
                                             const char* value) {
            if (value && IsDataAddress(value)) return true;
            static const Picture kNone;
            const Picture* picture = &kNone;
            if (value && MayName(value)) {
                auto known = found.find(value);
                if (known == found.end()) {
                    Picture made;
                    const char* looked = nullptr;
                    int64_t count = 0;
                    if (lookup && lookup(user, value, &looked, &count) &&
                        SvgPrepare_IsPicture(looked, count)) {
                        made.bytes = looked;
                        made.length = count;
                    }
                    made.index = marked.size();
                    known = found.emplace(value, made).first;
                    marked.push_back(&known->second);
                }
                picture = &known->second;
            }
            // Without the pictures only the address's length counts: the
            // bound refuses as the drawing would.
            bytes += picture->AddressBytes();
            if (bytes > kSvgMaxInlinedBytes) {
                overBound = true;
                return false;
            }
            changes.push_back({element, name, pictures ? picture : &kNone});
            return true;
        });
        if (overBound) {
            *why = SvgRefusal::kPictures;
            return nullptr;
        }
        for (const Change& change : changes) {
            if (change.picture->bytes) {
                mxmlElementSetAttr(change.element, change.name.c_str(),
                                   MarkOf(*change.picture).c_str());
                ++written;
            } else {
                mxmlElementDeleteAttr(change.element, change.name.c_str());
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    MemPtr<char> saved(Xml_SaveString(prepared->root, NoWhitespace, length));
    if (!saved) {
        *length = 0;
        return nullptr;
    }
    if (written == 0) {
        *why = SvgRefusal::kNone;
        return saved.release();
    }
    char* out = nullptr;
    try {
        out = Splice(saved.get(), *length, marked, written, length);
    } catch (const std::bad_alloc&) {
        *length = 0;
        return nullptr;
    }
    if (!out) {
        // The document's own text holds a mark (or there was no memory for
        // the splice): the addresses go in the tree, written as they are.
        saved.reset();
        try {
            for (const Change& change : changes) {
                if (!change.picture->bytes) continue;
                std::string address(static_cast<size_t>(change.picture->AddressBytes()), '\0');
                WriteAddress(change.picture->bytes, change.picture->length, &address[0]);
                mxmlElementSetAttr(change.element, change.name.c_str(), address.c_str());
            }
        } catch (const std::bad_alloc&) {
            *length = 0;
            return nullptr;
        }
        out = Xml_SaveString(prepared->root, NoWhitespace, length);
        if (!out) {
            *length = 0;
            return nullptr;
        }
    }
    *why = SvgRefusal::kNone;
    return out;
}

}  // namespace

char* SvgPrepare_Finish(SvgPrepared* prepared, SvgPictureLookup lookup, void* user,
                        int64_t* length, SvgRefusal* why) {
    return Finish(prepared, lookup, user, true, length, why);
}

char* SvgPrepare_FinishWithoutPictures(SvgPrepared* prepared, SvgPictureLookup lookup, void* user,
                                       int64_t* length, SvgRefusal* why) {
    return Finish(prepared, lookup, user, false, length, why);
}
