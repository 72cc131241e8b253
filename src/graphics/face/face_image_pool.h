#pragma once
// The engine's emoticon table: which small picture ("face") stands for
// which emoticon character. Each entry pairs a key of up to four bytes with
// a face name; texts carry faces as image tags of the formatted-text markup
// (face_tags.h). The table is read once from "ORBITA:\faceImage.conf" and
// kept for the life of the engine. Main thread only.
#include <cstdint>

#include "graphics/core/base_object.h"
#include "platform/containers/array.h"
#include "platform/text/wstr.h"

// One row of the table. The key is followed by zero bytes, so it also reads
// as a NUL-terminated byte string of up to four bytes.
struct FaceImageEntry {
    uint8_t key[8];
    WChar* name;  // owned
};

class CFaceImagePool : public CBaseObject {
public:
    // Where the engine keeps the table.
    static const WChar kConfPath[];
    // Larger tables are refused whole: the file is read into memory at once.
    static constexpr int64_t kMaxConfBytes = 1 << 20;

    // An empty table.
    explicit CFaceImagePool(CEngineState* engine);
    // Frees every entry and its name.
    ~CFaceImagePool() override;
    CFaceImagePool(const CFaceImagePool&) = delete;
    CFaceImagePool& operator=(const CFaceImagePool&) = delete;

    // Reads the table from kConfPath; a missing or empty file loads
    // nothing. The number of entries added.
    int64_t Load();
    // Reads the table from another path (the same format).
    int64_t LoadFile(const WChar* path);
    // Adds the entries of a text in the file's format: one entry per line,
    // "0x%x,0x%x,0x%x,0x%x" (the low byte of each number is one key byte),
    // ";", then the face name up to the line's end. Lines end with LF; a CR
    // anywhere is dropped. Lines without ";", without a number before it
    // or without a name add nothing. The number of entries added.
    int64_t LoadText(const char* text, int64_t length);

    // Appends an entry with the UTF-8 name converted to UTF-16; 1, or 0
    // for a null or empty name or no memory.
    int AddEntry(const uint8_t key[4], const char* name);

    // The name of the first entry whose key begins with the NUL-terminated
    // query (up to four bytes compared); null when none matches or the
    // query is empty.
    const WChar* FindByKey(const char* key) const;
    // The first entry whose name begins with the given name (compared over
    // the given name's length), or null.
    const FaceImageEntry* FindByName(const WChar* name) const;
    // The first entry whose name is exactly the length units given.
    const FaceImageEntry* FindByExactName(const WChar* name, int64_t length) const;

    int64_t GetCount() const { return m_entries.GetSize(); }
    const FaceImageEntry* GetAt(int64_t i) const {
        return static_cast<const FaceImageEntry*>(m_entries.GetAt(i));
    }

private:
    CPtrArray m_entries;  // FaceImageEntry*, in file order
};
