/*
 * Converts between emoticon characters and face tags, both ways, against a CFaceImagePool.
 * FaceTags_FromText walks the text unit by unit; ReadEmoticon recognises three spellings (a
 * two-unit pair, four units each holding one UTF-8 byte, and single symbol units) and builds a
 * byte key, which FindByKey turns into a face name wrapped in the tag prefix and suffix.
 * FaceTags_ToText finds the prefix, takes the name up to the next ';', checks the suffix, and
 * rebuilds units from the matched entry's key with AppendKeyUnits. Both build into a
 * std::u16string and copy it into a Mem allocation only when something was replaced. The shorter
 * forms take the table from the current engine state.
 */
#include "graphics/face/face_tags.h"

#include <string>

#include "graphics/core/engine_state.h"
#include "graphics/face/face_image_pool.h"
#include "platform/base/mem.h"
#include "platform/base/work_meter.h"

const WChar kFaceTagPrefix[] = u"<image:src=file://faceimage/";
const WChar kFaceTagSuffix[] = u";rect=0,0,32,32;style=autosize>";

namespace {

// Lengths in units without the terminating zero; the assert ties their sum to kFaceTagEmptyLength
// from the header.
constexpr int64_t kPrefixLength = sizeof(kFaceTagPrefix) / sizeof(WChar) - 1;
constexpr int64_t kSuffixLength = sizeof(kFaceTagSuffix) / sizeof(WChar) - 1;
static_assert(kPrefixLength + kSuffixLength == kFaceTagEmptyLength, "face tag length");

// The face shown for an emoticon the table does not know (U+1F60A in UTF-8).
const char kFallbackKey[] = "\xF0\x9F\x98\x8A";

// Symbols that are one unit and whose two bytes are the key.
bool IsSymbolUnit(uint32_t u) {
    // The whole 0x2600..0x27FF block, plus a few single code points.
    if (u >= 0x2600 && u <= 0x27FF) return true;
    switch (u) {
        case 0x2122:
        case 0x2B55:
        case 0x303D:
        case 0x3297:
        case 0x3299:
        case 0xA900:
        case 0xAE00:
            return true;
        default:
            return false;
    }
}

// A unit holding one byte, zero-extended (0x00..0xFF) or sign-extended
// (0xFF80..0xFFFF); the byte, or -1.
int UnitByte(uint32_t u) {
    // 0x41 gives 0x41, 0xFFF0 gives 0xF0, and 0x0100 gives -1.
    if (u <= 0xFF) return static_cast<int>(u);
    if (u >= 0xFF80) return static_cast<int>(u & 0xFF);
    return -1;
}

const CFaceImagePool* EnginePool() {
    CEngineState* engine = CEngineState::PeekInstance();
    // Null when no engine state exists, which makes the shorter forms return null.
    return engine ? engine->m_faceImages : nullptr;
}

WChar* DupUnits(const std::u16string& text) {
    return WStr_NDup(text.c_str(), static_cast<int64_t>(text.size()));
}

// The emoticon starting at text[i]: its key (NUL-terminated), the number
// of units it takes, and whether the fallback face may stand in. 0 units
// when no emoticon starts there.
int64_t ReadEmoticon(const WChar* text, int64_t i, int64_t n, char key[5], bool* fallback) {
    const uint32_t u = text[i];
    *fallback = true;
    for (int k = 0; k < 5; ++k) key[k] = 0;
    // The units D83C, D83D and F09F take the next unit whatever it holds; the key is both units
    // big-endian, so D83C DF19 gives D8 3C DF 19.
    if ((u == 0xD83C || u == 0xD83D || u == 0xF09F) && i + 1 < n) {
        const uint32_t v = text[i + 1];
        key[0] = static_cast<char>(u >> 8);
        key[1] = static_cast<char>(u & 0xFF);
        key[2] = static_cast<char>(v >> 8);
        key[3] = static_cast<char>(v & 0xFF);
        return 2;
    }
    // Four units that each carry one byte, starting F0 9F; units 00F0 009F 008F 00BB give the key
    // F0 9F 8F BB.
    if (i + 3 < n && UnitByte(u) == 0xF0 && UnitByte(text[i + 1]) == 0x9F &&
        UnitByte(text[i + 2]) >= 0 && UnitByte(text[i + 3]) >= 0) {
        bool signExtended = false;
        for (int k = 0; k < 4; ++k) {
            key[k] = static_cast<char>(UnitByte(text[i + k]));
            // Notes whether any unit was written in the 0xFF80 and above form; only then can the
            // fallback be ruled out.
            if (text[i + k] > 0xFF) signExtended = true;
        }
        const uint8_t b2 = static_cast<uint8_t>(key[2]);
        const uint8_t b3 = static_cast<uint8_t>(key[3]);
        // Skin tones and regional indicators written this way stand alone.
        if (signExtended && ((b2 == 0x8F && (b3 == 0xBB || b3 == 0xBC)) || b2 == 0x87))
            *fallback = false;
        return 4;
    }
    // A single symbol unit gives a two-byte key: 0x2614 gives 26 14.
    if (IsSymbolUnit(u)) {
        key[0] = static_cast<char>(u >> 8);
        key[1] = static_cast<char>(u & 0xFF);
        return 1;
    }
    return 0;
}

// The units a face's key stands for.
void AppendKeyUnits(const uint8_t* key, std::u16string* out) {
    // Units are rebuilt big-endian, two key bytes each. A 26xx or 27xx key or a listed symbol
    // gives one unit, a D83C or D83D key gives two, and any other key gives its first unit plus
    // the second when nonzero, so F0 9F 8F BB becomes the two units F09F 8FBB rather than four
    // byte units.
    const uint32_t first = (uint32_t{key[0]} << 8) | key[1];
    const uint32_t second = (uint32_t{key[2]} << 8) | key[3];
    if (key[0] == 0x26 || key[0] == 0x27 || first == 0x2122 || first == 0x2B55 || first == 0x303D ||
        first == 0x3297 || first == 0x3299 || first == 0xA900 || first == 0xAE00) {
        out->push_back(static_cast<char16_t>(first));
    } else if (key[0] == 0xD8 && (key[1] == 0x3C || key[1] == 0x3D)) {
        out->push_back(static_cast<char16_t>(first));
        out->push_back(static_cast<char16_t>(second));
    } else if (key[0] == 0) {
        out->push_back(u'\xD83D');
        out->push_back(u'\xDE0A');
    } else {
        out->push_back(static_cast<char16_t>(first));
        if (second) out->push_back(static_cast<char16_t>(second));
    }
}

bool MatchesAt(const WChar* text, int64_t n, int64_t i, const WChar* part, int64_t length) {
    // The bound is checked first, so WStr_NCmp never reads past the text's end.
    return i + length <= n && WStr_NCmp(text + i, part, length) == 0;
}

}  // namespace

WChar* FaceTags_FromText(const WChar* text) {
    return FaceTags_FromText(text, EnginePool());
}

WChar* FaceTags_FromText(const WChar* text, const CFaceImagePool* pool) {
    return FaceTags_FromText(text, pool, nullptr, nullptr);
}

WChar* FaceTags_FromText(const WChar* text, const CFaceImagePool* pool, const WorkMeter* meter,
                         bool* stopped) {
    // Units of work between two steps of the meter.
    constexpr uint64_t kPiece = 8192;
    // Cleared at entry, so a caller sees false on every return that the meter did not cause.
    if (stopped) *stopped = false;
    if (!text || !text[0] || !pool) return nullptr;
    const int64_t n = WStr_Len(text);
    // A look-up compares the key with every entry's (up to four bytes).
    const uint64_t lookup = 4 * static_cast<uint64_t>(pool->GetCount());
    uint64_t units = 0;
    std::u16string out;
    out.reserve(static_cast<size_t>(n));
    bool replaced = false;
    for (int64_t i = 0; i < n;) {
        // The meter is asked only between characters, once at least kPiece units have gathered; it
        // is given the count, and the count restarts at 0.
        if (units >= kPiece) {
            if (!WorkMeter_Step(meter, units, 0)) {
                if (stopped) *stopped = true;
                return nullptr;
            }
            units = 0;
        }
        char key[5];
        bool fallback = true;
        const int64_t read = ReadEmoticon(text, i, n, key, &fallback);
        if (read == 0) {
            // A unit that starts no emoticon is copied; the one read plus the one write count 2.
            out.push_back(text[i++]);
            units += 2;
            continue;
        }
        const WChar* name = pool->FindByKey(key);
        units += lookup;
        // A second look-up for the fallback face, unless ReadEmoticon ruled it out.
        if (!name && fallback) {
            name = pool->FindByKey(kFallbackKey);
            units += lookup;
        }
        const size_t before = out.size();
        if (name) {
            out.append(kFaceTagPrefix, static_cast<size_t>(kPrefixLength));
            out.append(name);
            out.append(kFaceTagSuffix, static_cast<size_t>(kSuffixLength));
            replaced = true;
        } else {
            // A character without a face is kept, never lost.
            out.append(text + i, static_cast<size_t>(read));
        }
        // Units read plus units written: with 100 entries, a two-unit emoticon that resolves
        // through the fallback to a tag with a four-unit name (63 units) costs 400 + 400 + 2 + 63
        // = 865.
        units += static_cast<uint64_t>(read) + (out.size() - before);
        i += read;
    }
    // Null when no tag was written, so callers keep their own text.
    return replaced ? DupUnits(out) : nullptr;
}

WChar* FaceTags_ToText(const WChar* text) {
    return FaceTags_ToText(text, EnginePool());
}

WChar* FaceTags_ToText(const WChar* text, const CFaceImagePool* pool) {
    if (!text || !pool) return nullptr;
    const int64_t n = WStr_Len(text);
    // A text of 59 units or fewer cannot hold a tag with a nonempty name, and FindByExactName
    // rejects an empty one.
    if (n <= kFaceTagEmptyLength) return nullptr;
    std::u16string out;
    out.reserve(static_cast<size_t>(n));
    bool replaced = false;
    for (int64_t i = 0; i < n;) {
        if (MatchesAt(text, n, i, kFaceTagPrefix, kPrefixLength)) {
            const int64_t nameStart = i + kPrefixLength;
            // The name ends at the first ';', which is also where the suffix must begin.
            int64_t semicolon = nameStart;
            while (semicolon < n && text[semicolon] != u';') ++semicolon;
            // Only a whole tag naming a face of the table is replaced.
            const FaceImageEntry* entry =
                semicolon < n && MatchesAt(text, n, semicolon, kFaceTagSuffix, kSuffixLength)
                    ? pool->FindByExactName(text + nameStart, semicolon - nameStart)
                    : nullptr;
            if (entry) {
                // On a match, the whole tag is consumed and the entry's key is written back as
                // units.
                AppendKeyUnits(entry->key, &out);
                replaced = true;
                i = semicolon + kSuffixLength;
                continue;
            }
        }
        // Anything else is copied one unit at a time, including a prefix with an unknown name or
        // without the whole suffix.
        out.push_back(text[i++]);
    }
    return replaced ? DupUnits(out) : nullptr;
}
