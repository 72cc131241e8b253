// The image editor's life, attributes, its two pictures and saving.
#include "sprites/image_editor/sprite_image_editor.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_save_path.h"
#include "platform/base/mem.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"

namespace {

// Effect names, matched in full and ignoring case, to effect codes.
struct EffectName {
    const char* name;
    uint32_t code;
};

const EffectName kEffects[] = {
    {"normal", 1}, {"old", 2}, {"gray", 3},   {"sketch", 4}, {"fisheye", 5},    {"lomo", 6},
    {"blue", 7},   {"red", 8}, {"tewlin", 9}, {"gauss", 10}, {"darkgauss", 11},
};

// "fuzzy" is a prefix that may be followed by a decimal blur radius.
constexpr char kFuzzy[] = "fuzzy";
constexpr int64_t kFuzzyBytes = 5;

// A null path stays null.
WChar* DupPath(const WChar* path) {
    return path ? WStr_Dup(path) : nullptr;
}

}  // namespace

SPRITE_CLASS_DEFINE(CSpriteImageEditor, CSpriteImage, "image-editor")

const SpritePropertyEntry CSpriteImageEditor::kPropertyTable[] = {
    {"src", kSpriteKindText, SpriteAccessor(&CSpriteImageEditor::SetProperty_EditorSrc), 0},
    {"filter", kSpriteKindText, SpriteAccessor(&CSpriteImageEditor::SetProperty_Filter), 0},
    {"mask", kSpriteKindText, SpriteAccessor(&CSpriteImageEditor::SetProperty_Mask), 0},
    {"merge", kSpriteKindText, SpriteAccessor(&CSpriteImageEditor::SetProperty_Merge), 0},
    {"touch-area", kSpriteKindInt, SpriteAccessor(&CSpriteImageEditor::SetProperty_TouchArea), 0},
    {"clip-size", kSpriteKindSize, SpriteAccessor(&CSpriteImageEditor::SetProperty_ClipSize), 0},
    {"clip-keep", kSpriteKindBool, SpriteAccessor(&CSpriteImageEditor::SetProperty_ClipKeep), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// ---- Life ----

CSpriteImageEditor::CSpriteImageEditor(CEngineState* engine) : CSpriteImage(engine) {
    // The editor starts visible, active, enabled and framed. Only the style bits of the image
    // state are replaced, with the max-size style.
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
    m_imageState = (m_imageState & ~kImageStyleMask) |
                   (static_cast<uint32_t>(kImageStyleMaxSize) << kImageStyleShift);
    // The picture is fitted into the element from the whole source, never
    // from a scaled copy: edits and saves work on its real pixels.
    SetState(kImagePreScale, false);
}

// Effect, the two picture paths, clip-keep and touch area are taken from the source. The working
// and result pictures and the edited path are not, so the copy builds its own.
CSpriteImageEditor::CSpriteImageEditor(const CSpriteImageEditor& source)
    : CSpriteImage(source),
      m_effect(source.m_effect),
      m_overlayPath(DupPath(source.m_overlayPath)),
      m_mergePath(DupPath(source.m_mergePath)),
      m_clipKeep(source.m_clipKeep),
      m_touchArea(source.m_touchArea) {
    SetState(kImagePreScale, false);
}

// The observers are released from the pool before the pictures and paths they belong with are
// freed.
CSpriteImageEditor::~CSpriteImageEditor() {
    ReleaseObserved(&m_overlay);
    ReleaseObserved(&m_merge);
    delete m_result;
    delete m_working;
    Mem_Free(m_overlayPath);
    Mem_Free(m_mergePath);
    Mem_Free(m_editedPath);
}

// An open clip allows a different zoom ceiling.
double CSpriteImageEditor::GetMaxZoom() {
    return m_clipOpen ? kClipMaxZoom : kViewMaxZoom;
}

double CSpriteImageEditor::GetMinZoom() {
    return kMinZoom;
}

// ---- Effects ----

uint32_t CSpriteImageEditor::ParseEffect(const char* text) {
    // Null text means no effect.
    if (!text) return kEditorEffectNone;
    // Case does not matter. "fuzzy12" gives radius 12, "fuzzy" or "fuzzyx" the default, and
    // "fuzzy300" gives 44.
    if (Str_NICmp(text, kFuzzy, kFuzzyBytes) == 0) {
        const char* digits = text + kFuzzyBytes;
        uint32_t radius = kEditorDefaultBlur;
        if (*digits >= '0' && *digits <= '9') {
            // Only the low 8 bits count, so any length of digits is fine.
            radius = 0;
            for (; *digits >= '0' && *digits <= '9'; ++digits)
                radius = (radius * 10 + static_cast<uint32_t>(*digits - '0')) & 0xFF;
        }
        return kEditorEffectFuzzy | (radius << kEditorBlurShift);
    }
    // Names not in the table give no effect.
    for (const EffectName& effect : kEffects)
        if (Str_ICmp(text, effect.name) == 0) return effect.code;
    return kEditorEffectNone;
}

// ---- Pictures ----

void CSpriteImageEditor::ReleaseObserved(CPixmapObserver* observer) {
    // With no pool the observer is just emptied.
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    if (pool) {
        pool->ReleasePixmap(nullptr, observer);
    } else {
        observer->pixmap = nullptr;
        observer->entry = nullptr;
    }
}

// A held picture is touched so it stays in the pool; otherwise it is asked for.
void CSpriteImageEditor::HoldPicture(const WChar* path, CPixmapObserver* observer) {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    if (!path || !pool) return;
    if (observer->pixmap)
        pool->TouchPixmap(observer);
    else
        pool->GetPixmap(path, observer);
    CPixmap* pixmap = observer->pixmap;
    // A picture that arrives after the result was built (a download, the
    // cache's paint budget) goes into it at the next build.
    if (pixmap && !pixmap->GetBitmap() && pixmap->Load(path, 0, 0, 0)) DeleteResult();
}

// The result is rebuilt from the working copy at the next GetPixmap.
void CSpriteImageEditor::DeleteResult() {
    delete m_result;
    m_result = nullptr;
}

// Drops the whole edit, so the next build copies the shown picture again.
void CSpriteImageEditor::DiscardEdit() {
    DeleteResult();
    delete m_working;
    m_working = nullptr;
    Mem_Free(m_editedPath);
    m_editedPath = nullptr;
}

void CSpriteImageEditor::OnPixmapChanged() {
    // The cache may drop the shown picture and read it again: the same
    // source keeps its crop, turns and effects.
    if (m_editedPath && m_shownPath && WStr_Cmp(m_editedPath, m_shownPath) == 0) return;
    DiscardEdit();
}

// The result is kept until deleted, so each build happens once per change of effect, mask, merge
// or source.
void CSpriteImageEditor::BuildResult(CPixmap* shown, const CanvasRect& source) {
    const bool merging = m_merge.pixmap != nullptr;
    // A working picture is an edit of its own (a crop or a turn): it is
    // shown even when no effect or merge asks for a result any more.
    if (m_result || !(m_effect || merging || m_working)) return;
    // The working copy is the shown picture's source rectangle with the normal effect. The path it
    // came from is recorded for OnPixmapChanged.
    if (!m_working) {
        auto* working = new CPixmap(m_engine);
        if (!working) return;
        if (!working->CopyRect(shown, source.x, source.y, source.w, source.h, kEditorEffectNormal,
                               nullptr)) {
            delete working;
            return;
        }
        m_working = working;
        Mem_Free(m_editedPath);
        m_editedPath = DupPath(m_shownPath);
    }
    const Bitmap* work = m_working->GetBitmap();
    if (!work) return;
    CPixmap* result = nullptr;
    // The mask takes part only once its bitmap is loaded.
    if (m_effect) {
        result = new CPixmap(m_engine);
        CPixmap* overlay =
            m_overlay.pixmap && m_overlay.pixmap->GetBitmap() ? m_overlay.pixmap : nullptr;
        if (result &&
            !result->CopyRect(m_working, 0, 0, work->width, work->height, m_effect, overlay)) {
            delete result;
            result = nullptr;
        }
    }
    // A merge picture is blended only when loaded.
    CPixmap* merge = m_merge.pixmap && m_merge.pixmap->GetBitmap() ? m_merge.pixmap : nullptr;
    // With no effect, or a failed one under a merge, the result starts as a copy of the working
    // picture. A failed effect with nothing to merge leaves no result, and the build is tried
    // again next time.
    if (!result && (merge || !m_effect)) result = m_working->Clone();
    if (result && merge) result->Blend(merge);
    m_result = result;
}

// The source rectangle of a built result is its whole bitmap.
CPixmap* CSpriteImageEditor::GetPixmap(CanvasRect* source) {
    CanvasRect shownSource{};
    CPixmap* shown = CSpriteImage::GetPixmap(&shownSource);
    if (!shown) return nullptr;
    // The engine's failure picture stands in unedited: an edit belongs to
    // the source it was made from.
    if (shown != m_shownObserver.pixmap) {
        *source = shownSource;
        return shown;
    }
    HoldPicture(m_overlayPath, &m_overlay);
    HoldPicture(m_mergePath, &m_merge);
    BuildResult(shown, shownSource);
    if (const Bitmap* bitmap = m_result ? m_result->GetBitmap() : nullptr) {
        *source = CanvasRect{0, 0, bitmap->width, bitmap->height};
        return m_result;
    }
    *source = shownSource;
    return shown;
}

// ---- Attributes ----

int CSpriteImageEditor::SetProperty_EditorSrc(const char* text, int apply) {
    // Always reports success; the repaint is asked for only when applying.
    SetProperty_Src(text, apply);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteImageEditor::SetProperty_Filter(const char* text, int apply) {
    // Empty text is refused. Unknown names store no effect, which removes any built result when
    // applied.
    if (!text || !text[0]) return 0;
    const uint32_t code = ParseEffect(text);
    if (code == m_effect) return 1;
    m_effect = code;
    if (apply) {
        DeleteResult();
        Invalidate(nullptr);
    }
    return 1;
}

// Resolves with a download of a missing remote picture. A text that resolves to nothing or to the
// current path leaves everything as it was. An empty resolved path clears the picture.
int CSpriteImageEditor::SetPicturePath(const char* text, int apply, WChar** path,
                                       CPixmapObserver* observer) {
    WChar* fresh = ResolveImagePath(*path, text, this, 0, 1);
    if (!fresh) return 1;
    DeleteResult();
    ReleaseObserved(observer);
    Mem_Free(*path);
    *path = nullptr;
    if (fresh[0])
        *path = fresh;
    else
        Mem_Free(fresh);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteImageEditor::SetProperty_Mask(const char* text, int apply) {
    return SetPicturePath(text, apply, &m_overlayPath, &m_overlay);
}

int CSpriteImageEditor::SetProperty_Merge(const char* text, int apply) {
    return SetPicturePath(text, apply, &m_mergePath, &m_merge);
}

int CSpriteImageEditor::SetProperty_TouchArea(int64_t value, int) {
    // Values from 0 to kMaxTouchArea inclusive are taken.
    if (value < 0 || value > kMaxTouchArea) return 0;
    m_touchArea = value;
    return 1;
}

// values holds a width then a height.
int CSpriteImageEditor::SetProperty_ClipSize(const int64_t* values, int apply) {
    if (values[0] == m_clipSize[0] && values[1] == m_clipSize[1]) return 1;
    m_clipSize[0] = values[0];
    m_clipSize[1] = values[1];
    // The size is stored even when the clip is closed; it is applied to the clip only when open
    // and both sides are positive.
    if (!apply || !m_clipOpen || values[0] <= 0 || values[1] <= 0) return 1;
    // The clip keeps its centre and takes the new size inside the picture.
    m_clip[0] = Sprite_Saturate(m_clip[0] + (SpriteWide(m_clip[2]) - values[0]) / 2);
    m_clip[1] = Sprite_Saturate(m_clip[1] + (SpriteWide(m_clip[3]) - values[1]) / 2);
    m_clip[2] = values[0];
    m_clip[3] = values[1];
    CutClipToDisplay();
    Invalidate(nullptr);
    return 1;
}

int CSpriteImageEditor::SetProperty_ClipKeep(int64_t value, int apply) {
    m_clipKeep = value != 0;
    if (apply) Invalidate(nullptr);
    return 1;
}

// ---- Saving ----

int CSpriteImageEditor::Save(const WChar* path, int jpeg) {
    // A path that cannot be mapped saves nothing.
    WChar target[kVfsPathUnits];
    if (!Pixmap_MapSavePath(path, target, kVfsPathUnits)) return 0;
    CanvasRect source;
    // What is saved is what GetPixmap gives for display: the edited result when built, else the
    // shown picture.
    CPixmap* picture = GetPixmap(&source);
    if (!picture || !picture->GetBitmap()) return 0;
    return jpeg ? picture->SaveAsJpeg(target) : picture->SaveToFile(target);
}

// Saved through SaveToFile.
int CSpriteImageEditor::SaveAsPng(const WChar* path) {
    return Save(path, 0);
}

// Saved through SaveAsJpeg.
int CSpriteImageEditor::SaveAsJpeg(const WChar* path) {
    return Save(path, 1);
}
