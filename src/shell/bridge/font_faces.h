#pragma once
// Where the shell's fonts come from: one FreeType library, faces opened once
// per file and kept for the life of the process, and a family name resolved
// to a chain of font files (the best match first, then the fonts that can
// stand in for glyphs it lacks).
//
// By default fontconfig resolves families. Tests name font files instead, so
// their metrics do not depend on what the machine has installed.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <memory>
#include <string>
#include <vector>

namespace shellfont {

// One font file of a chain. `coverage` is the fontconfig character set of
// the file (owned by the chain's font set), or null when unknown; a null
// coverage means the face itself must be asked.
struct FaceSource {
    std::string path;
    int index = 0;
    const void* coverage = nullptr;
};

struct FaceChain {
    std::vector<FaceSource> sources;
};

// The chain for a family; never null, possibly empty when the machine has no
// fonts at all. Chains are cached per family name.
std::shared_ptr<const FaceChain> ResolveFamily(const std::string& family);

// Whether a source's coverage says it lacks a character (false when unknown).
bool CoverageLacks(const FaceSource& source, unsigned code);

// The face of a source, opened on first use; null when the file cannot be
// read as a font.
FT_Face OpenFace(const FaceSource& source);

// Replaces fontconfig with a fixed chain of files (first the primary font,
// then the fallbacks) for every family; an empty list goes back to
// fontconfig. Returns the number of files that opened as fonts.
int UseFontFiles(const std::vector<std::string>& paths);

}  // namespace shellfont
