// Loading pages: reading the markup of a file, a cached network page or a
// text, the page root, the body's attributes and the design resolution.
#include "engine/page/page_loader.h"
#include "engine/page/page_loader_internal.h"
#include "engine/page/page_markup.h"
#include "engine/page/page_request.h"
#include "engine/script/error_watch.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "platform/xml/xml.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"

namespace {

// The longest local page path, in UTF-16 units.
constexpr int64_t kPagePathUnits = 511;

bool g_markupTrusted = false;
// The file of the markup being built (null for markup handed in), for the
// host's notes about it.
const char* g_markupFile = nullptr;

// One markup document being read and built: the pending inline chunk of
// an outer load is set aside, and the trust of the outer markup with it.
class LoadScope {
public:
    explicit LoadScope(bool trusted)
        : savedChunk_(PageMarkup_SetAsidePendingChunk()), savedTrust_(g_markupTrusted),
          savedFile_(g_markupFile) {
        g_markupTrusted = trusted;
        g_markupFile = nullptr;
    }
    ~LoadScope() {
        PageMarkup_RestorePendingChunk(savedChunk_);
        g_markupTrusted = savedTrust_;
        g_markupFile = savedFile_;
    }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
    void SetTrusted(bool trusted) { g_markupTrusted = trusted; }
    void SetFile(const char* file) { g_markupFile = file; }

private:
    void* savedChunk_;
    bool savedTrust_;
    const char* savedFile_;
};

struct Markup {
    ~Markup() {
        if (tree) mxmlDelete(tree);
    }
    mxml_node_t* tree = nullptr;
};

// A UTF-8 path as UTF-16 in out; false when it is longer than the limit
// (refused, never cut).
bool WidePath(const char* path, WChar (&out)[kPagePathUnits + 1]) {
    int64_t length = Str_Len(path);
    if (Str_Utf8ToWBuf(path, length, nullptr, 0) > kPagePathUnits) return false;
    Str_Utf8ToWBuf(path, length, out, kPagePathUnits);
    return true;
}

// The host hears which page could not be read, and where its markup broke.
void NoteUnread(const WChar* path, const char* what, int line) {
    MemPtr<char> name(WStr_ToUtf8Dup(path));
    char note[kPagePathUnits * 3 + 128];
    if (line > 0)
        Str_NFormat(note, sizeof note, "%s:%d: %s", name ? name.get() : "?", line, what);
    else
        Str_NFormat(note, sizeof note, "%s: %s", name ? name.get() : "?", what);
    EngineErrors_Note(note);
}

// Reads the markup of a virtual file; trusted tells whether it came from
// the framework package.
mxml_node_t* ReadFile(const WChar* path, bool* trusted) {
    FileHandle* file = File_Open(path, 0);
    if (!file) {
        NoteUnread(path, "the page cannot be opened", 0);
        return nullptr;
    }
    *trusted = LuaPort_IsFrameworkHandle(file, path) != 0;
    int64_t status = 0;
    mxml_node_t* tree = PageMarkup_LoadFile(file, &status);
    File_Close(file);
    if (status == kFileReadTooLong)
        NoteUnread(path, "the page is longer than 4 MB", 0);
    else if (!tree)
        NoteUnread(path, "the page's markup does not parse", Xml_GetErrorLine());
    return tree;
}

// The folder part of a URL or path: up to and including its last "/" or
// "\" (empty without one).
char* FolderOf(const char* url) {
    const char* last = nullptr;
    for (const char* p = url; *p; ++p)
        if (*p == '/' || *p == '\\') last = p;
    int64_t length = last ? last - url + 1 : 0;
    auto* folder = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length) + 1));
    if (!folder) return nullptr;
    Mem_Copy(folder, url, static_cast<uint64_t>(length));
    folder[length] = 0;
    return folder;
}

void NameRoot(CBaseSprite* root, const char* url) {
    root->SetNameKey(url);
    MemPtr<char> folder(FolderOf(url));
    if (folder) root->SetData(folder.get());
}

// The design size of a "resolution" W,H: the scale is the smaller screen
// side over the smaller design side, exactly 1.0 when it comes within a few
// per cent. A side that is not above 0 gives no size and changes nothing.
void ApplyResolution(const char* text) {
    const char* end = nullptr;
    int64_t w = Str_ToL(text, &end, 10);
    int64_t h = 0;
    if (end && *end == ',') h = Str_ToL(end + 1, nullptr, 10);
    if (w <= 0 || h <= 0) return;
    Sprite_SetDesignSize(static_cast<float>(w), static_cast<float>(h));
    Sprite_SetPageScaling(1);
    CEngineState* engine = CEngineState::PeekInstance();
    if (!engine) return;
    int64_t sw = engine->m_screenRect.w;
    int64_t sh = engine->m_screenRect.h + (engine->m_cleanBarFlag ? engine->m_cleanBarHeight : 0);
    int64_t screen = sw < sh ? sw : sh;
    if (screen <= 0) return;  // no screen yet: the scale stays
    float scale = static_cast<float>(screen) / static_cast<float>(w < h ? w : h);
    if (scale > 0.94f && scale < 1.05f) scale = 1.0f;
    Sprite_SetScale(scale);
}

// The body's attributes configure the root (only for a page whose header
// made a script host).
void ApplyBody(CBaseSprite* root, mxml_node_t* body) {
    if (!root->m_script) return;
    const char* resolution = nullptr;
    int count = mxmlElementGetAttrCount(body);
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = mxmlElementGetAttrByIndex(body, i, &name);
        if (!name || !value) continue;
        if (Str_Cmp(name, "resolution") == 0) {
            resolution = value;
        } else if (Str_Cmp(name, "OnPluginEvent") == 0) {
            // The observer belongs to the page that owns the host.
            if (*value && root->SetHandlerName(kHandlerOnPluginEvent, value) &&
                root->m_script->GetOwnerPage() == root)
                root->m_script->CreatePluginObserver();
        } else {
            root->SetProperty(name, value, 0);
        }
    }
    if (resolution) ApplyResolution(resolution);
    PageBuild_NoteMissingHandlers(root, body);
}

int Build(CBaseSprite* root, mxml_node_t* markup, const char* data, const PageBuildTarget* target) {
    if (!root || !markup) return 0;
    mxml_node_t* rootNode = PageMarkup_Find(markup, "root");
    if (!rootNode) return 0;
    if (mxml_node_t* header = PageMarkup_Find(markup, "header")) {
        int result = LoadPageHeader(root, header, data, target);
        // A page with a header runs its animations in a controller of its own.
        if (!root->m_actCtrl) {
            if (auto* controller = new CSpriteActCtrl(root)) {
                root->m_actCtrl = controller;
                root->m_flags2 |= kSpriteOwnsActCtrl;
                root->AskForTicks(CBaseSprite::kTickForActCtrl, true);
            }
        }
        if (result != 1) return result;
    }
    mxml_node_t* body = PageMarkup_Find(rootNode, "body");
    if (!body) return 0;
    ApplyBody(root, body);
    bool vetoed = false;
    const int64_t cuts = PageBuild_Cuts();
    PageBuild_Children(root, mxmlGetFirstChild(body), &vetoed);
    // A body without elements is an empty page; only a veto fails it, or a
    // body with more elements than its application may hold: a page cut
    // short is not shown as if it were whole.
    if (vetoed) return 0;
    if (PageBuild_Cuts() != cuts) {
        // A script that builds markup hears of it by its own error; a page
        // of the history is logged.
        if (!target || target->kind == kPageTargetMessage)
            Sys_Log(kLogError,
                    "page load: the page makes more elements than an application may hold (%lld)",
                    static_cast<long long>(ScriptCharge_ElementLimit()));
        return 0;
    }
    // "OnSetFocus" also names the element that starts with the focus.
    if (const char* focus = mxmlElementGetAttr(body, "OnSetFocus"))
        CBaseSprite::SetFocus(root->FindChildByName(focus, nullptr, 1));
    return 1;
}

}  // namespace

bool PageLoad_MarkupIsTrusted() { return g_markupTrusted; }

const char* PageLoad_MarkupFile() { return g_markupFile; }

mxml_node_t* PageMarkup_Find(mxml_node_t* node, const char* name) {
    if (!node || !name) return nullptr;
    if (mxmlGetType(node) == MXML_ELEMENT && mxmlGetElement(node) &&
        Str_Cmp(mxmlGetElement(node), name) == 0)
        return node;
    return mxmlFindElement(node, node, name, nullptr, nullptr, MXML_DESCEND);
}

int BuildPage(CBaseSprite* root, mxml_node_t* markup, const char* data, const PageBuildTarget* target,
              const char* file) {
    // Markup handed in whole carries no chunk of a document read here.
    LoadScope scope(false);
    scope.SetFile(file);
    return Build(root, markup, data, target);
}

int LoadPageText(CBaseSprite* root, const char* text, const PageBuildTarget* target) {
    if (!root || !text) return 0;
    LoadScope scope(false);
    Markup markup;
    markup.tree = PageMarkup_LoadText(text);
    if (!markup.tree) return 0;
    return Build(root, markup.tree, nullptr, target);
}

int LoadPageFile(CBaseSprite* root, const char* path, const char* data, const PageBuildTarget* target) {
    if (!root || !path) return 0;
    WChar wide[kPagePathUnits + 1] = {};
    if (!WidePath(path, wide)) return 0;
    LoadScope scope(false);
    bool trusted = false;
    Markup markup;
    markup.tree = ReadFile(wide, &trusted);
    if (!markup.tree) return 0;
    scope.SetTrusted(trusted);
    scope.SetFile(path);
    NameRoot(root, path);
    return Build(root, markup.tree, data, target);
}

int LoadPage(CBaseSprite** out, const char* urlIn, const char* dataIn, void* value, CToy* observer) {
    if (out) *out = nullptr;
    if (!urlIn) return 0;
    // Private copies: the observer that calls this may replace the texts it
    // hands in while it is set up again.
    MemPtr<char> url(Str_Dup(urlIn));
    MemPtr<char> data(dataIn ? Str_Dup(dataIn) : nullptr);
    if (!url || (dataIn && !data)) return 0;

    WChar path[kPagePathUnits + 1] = {};
    if (PageRequest_IsWebAddress(url.get())) {
        if (!PageRequest_CachePath(url.get(), path, kPagePathUnits + 1)) return 0;
        if (!File_Exists(path)) {
            CToy* fetcher = PageRequest_NewSenceObserver(url.get(), data.get(), nullptr);
            if (!fetcher) return 0;
            if (!PageRequest_Get(url.get(), path, fetcher, kPageEventPageArrived)) {
                // Nothing would ever answer: the load fails now.
                Component_ReleaseObject(fetcher);
                return 0;
            }
            return 2;
        }
    } else if (!WidePath(url.get(), path)) {
        return 0;
    }

    LoadScope scope(false);
    bool trusted = false;
    Markup markup;
    markup.tree = ReadFile(path, &trusted);
    if (!markup.tree) return 0;
    scope.SetTrusted(trusted && !PageRequest_IsWebAddress(url.get()));
    scope.SetFile(url.get());

    CToy* made = nullptr;
    if (!observer) {
        observer = made = PageRequest_NewSenceObserver(url.get(), data.get(), value);
        if (!observer) return 0;
    } else if (!PageRequest_SetUpSenceObserver(observer, url.get(), data.get(), value)) {
        return 0;
    }

    CEngineState* engine = CEngineState::GetInstance();
    CBaseSprite* root = CBaseSprite::Create(engine);
    if (!root) {
        if (made) Component_ReleaseObject(made);
        return 0;
    }
    root->m_flags2 |= kSpritePageRoot;
    NameRoot(root, url.get());
    PageBuildTarget target{kPageTargetMessage, observer, kPageEventHeaderArrived};
    int result = Build(root, markup.tree, data.get(), &target);
    if (result == 1) {
        if (made) Component_ReleaseObject(made);
        if (out) *out = root;
        return 1;
    }
    // The page is read again from the start when its header files have
    // arrived; this root is not the one that will be shown.
    delete root;
    if (result == 2) return 2;
    if (made) Component_ReleaseObject(made);
    return 0;
}
