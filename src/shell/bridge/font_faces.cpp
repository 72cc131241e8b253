#include "shell/bridge/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <utility>

namespace shellfont {
namespace {

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

// Faces stay open for the life of the process: fonts hold sizes of them, and
// the set of files a page uses is small.
std::map<std::pair<std::string, int>, FT_Face>& Faces() {
    static std::map<std::pair<std::string, int>, FT_Face> faces;
    return faces;
}

// A chain made by fontconfig keeps its font set, which owns the coverage sets.
struct FcChain : FaceChain {
    FcFontSet* set = nullptr;
    ~FcChain() {
        if (set) FcFontSetDestroy(set);
    }
};

std::map<std::string, std::shared_ptr<const FaceChain>>& Chains() {
    static std::map<std::string, std::shared_ptr<const FaceChain>> chains;
    return chains;
}

std::shared_ptr<const FaceChain>& FixedChain() {
    static std::shared_ptr<const FaceChain> fixed;
    return fixed;
}

std::shared_ptr<const FaceChain> ResolveWithFontconfig(const std::string& family) {
    auto chain = std::make_shared<FcChain>();
    if (!FcInit()) return chain;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return chain;
    if (!family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Sorted by closeness to the request, trimmed to fonts that add coverage:
    // the first is what the family resolves to (the default family when the
    // machine lacks it), the rest stand in for glyphs it lacks.
    FcCharSet* unused = nullptr;
    chain->set = FcFontSort(nullptr, pattern, FcTrue, &unused, &result);
    if (unused) FcCharSetDestroy(unused);
    FcPatternDestroy(pattern);
    if (!chain->set) return chain;
    for (int i = 0; i < chain->set->nfont; ++i) {
        FcPattern* font = chain->set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        FcCharSet* charset = nullptr;
        FcPatternGetCharSet(font, FC_CHARSET, 0, &charset);
        chain->sources.push_back({reinterpret_cast<const char*>(file), index, charset});
    }
    return chain;
}

}  // namespace

std::shared_ptr<const FaceChain> ResolveFamily(const std::string& family) {
    if (FixedChain()) return FixedChain();
    auto& chains = Chains();
    auto it = chains.find(family);
    if (it != chains.end()) return it->second;
    auto chain = ResolveWithFontconfig(family);
    chains.emplace(family, chain);
    return chain;
}

bool CoverageLacks(const FaceSource& source, unsigned code) {
    if (!source.coverage) return false;
    return !FcCharSetHasChar(static_cast<const FcCharSet*>(source.coverage), code);
}

FT_Face OpenFace(const FaceSource& source) {
    auto key = std::make_pair(source.path, source.index);
    auto& faces = Faces();
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    FT_Library lib = Library();
    if (!lib || FT_New_Face(lib, source.path.c_str(), source.index, &face) != 0) face = nullptr;
    // A file that fails stays remembered as null, so it is not retried per glyph.
    faces.emplace(key, face);
    return face;
}

int UseFontFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        FixedChain().reset();
        return 0;
    }
    auto chain = std::make_shared<FaceChain>();
    int opened = 0;
    for (const auto& path : paths) {
        FaceSource source{path, 0, nullptr};
        if (OpenFace(source)) ++opened;
        chain->sources.push_back(source);
    }
    FixedChain() = chain;
    return opened;
}

}  // namespace shellfont
