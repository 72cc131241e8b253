// The page header: script files, style sheet files (fetched first when they
// are remote and not cached), the inline script and inline styles.
#include <cstring>

#include "engine/page/page_loader.h"
#include "engine/page/page_loader_internal.h"
#include "engine/page/page_markup.h"
#include "engine/page/page_request.h"
#include "engine/script/error_watch.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/style/css_analyzer.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/containers/array.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "sprites/base/base_sprite.h"

namespace {

enum FileKind { kScriptFile = 1, kStyleFile = 2 };
enum Location { kLocalPresent = 1, kRemoteCached = 2, kLocalMissing = 5, kRemoteToFetch = 6 };

// The longest header file name taken as a virtual path.
constexpr int64_t kHeaderPathUnits = 511;

struct HeaderFile {
    char* name;
    int kind;
    int location;
    int line;  // of its element in the page file; 0 when not known
};

// The header's files in running order: the first "script" element's files,
// then every style sheet link.
class HeaderFiles {
public:
    HeaderFiles() : files_(sizeof(HeaderFile), 8 * sizeof(HeaderFile)) {}
    ~HeaderFiles() {
        for (int64_t i = 0; i < Count(); ++i) Mem_Free(At(i)->name);
    }
    HeaderFiles(const HeaderFiles&) = delete;
    HeaderFiles& operator=(const HeaderFiles&) = delete;

    bool Add(const char* name, int64_t length, int kind, int line);
    int64_t Count() const { return files_.GetSize(); }
    HeaderFile* At(int64_t i) const { return static_cast<HeaderFile*>(files_.ElementAt(i)); }
    int64_t CountOf(int kind) const {
        int64_t n = 0;
        for (int64_t i = 0; i < Count(); ++i) n += At(i)->kind == kind;
        return n;
    }
    int64_t ToFetch() const {
        int64_t n = 0;
        for (int64_t i = 0; i < Count(); ++i) n += At(i)->location == kRemoteToFetch;
        return n;
    }

private:
    CArray files_;
};

int Locate(const char* name) {
    if (PageRequest_IsWebAddress(name)) {
        WChar cache[kVfsPathUnits] = {};
        return PageRequest_CachePath(name, cache, kVfsPathUnits) && File_Exists(cache)
                   ? kRemoteCached
                   : kRemoteToFetch;
    }
    int64_t length = Str_Len(name);
    if (Str_Utf8ToWBuf(name, length, nullptr, 0) > kHeaderPathUnits) return kLocalMissing;
    WChar path[kHeaderPathUnits + 1] = {};
    Str_Utf8ToWBuf(name, length, path, kHeaderPathUnits);
    return File_Exists(path) ? kLocalPresent : kLocalMissing;
}

bool HeaderFiles::Add(const char* name, int64_t length, int kind, int line) {
    HeaderFile file{static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length) + 1)), kind, 0,
                    line};
    if (!file.name) return false;
    Mem_Copy(file.name, name, static_cast<uint64_t>(length));
    file.name[length] = 0;
    file.location = Locate(file.name);
    if (files_.Add(&file) <= 0) {
        Mem_Free(file.name);
        return false;
    }
    return true;
}

bool IsNameSeparator(char c) { return c == ' ' || c == ';' || c == '\r' || c == '\n' || c == '\t'; }

// Only the header's first "script" element runs; a page that lists its
// files in several is missing the later ones, and the host hears where.
void NoteLaterScripts(mxml_node_t* header, mxml_node_t* first) {
    for (mxml_node_t* later = mxmlFindElement(first, header, "script", nullptr, nullptr, MXML_DESCEND);
         later; later = mxmlFindElement(later, header, "script", nullptr, nullptr, MXML_DESCEND)) {
        const char* src = mxmlElementGetAttr(later, "src");
        if (!src) continue;
        char note[512];
        Str_NFormat(note, sizeof note,
                    "<script src=\"%.200s\"> is passed over: only the header's first <script> "
                    "element runs its files (name them all in its src, split by \";\" or blanks)",
                    src);
        PageMarkup_Note(later, note);
    }
}

bool Collect(mxml_node_t* header, HeaderFiles* files) {
    mxml_node_t* script = mxmlFindElement(header, header, "script", nullptr, nullptr, MXML_DESCEND);
    if (script) NoteLaterScripts(header, script);
    if (const char* src = script ? mxmlElementGetAttr(script, "src") : nullptr) {
        const char* p = src;
        while (*p) {
            while (*p && IsNameSeparator(*p)) ++p;
            const char* start = p;
            while (*p && !IsNameSeparator(*p)) ++p;
            if (p > start &&
                !files->Add(start, p - start, kScriptFile, PageMarkup_LineOf(script)))
                return false;
        }
    }
    for (mxml_node_t* link = mxmlFindElement(header, header, "link", "rel", "stylesheet", MXML_DESCEND);
         link; link = mxmlFindElement(link, header, "link", "rel", "stylesheet", MXML_DESCEND)) {
        const char* href = mxmlElementGetAttr(link, "href");
        if (href && *href &&
            !files->Add(href, Str_Len(href), kStyleFile, PageMarkup_LineOf(link)))
            return false;
    }
    return true;
}

// Fetches the missing remote files through one require observer that
// reports to the target when the last has arrived. 2, or 0 when the
// requests cannot be made.
int FetchMissing(const HeaderFiles& files, const PageBuildTarget* target) {
    if (files.ToFetch() > kPageMaxFetchedHeaderFiles) {
        // More files than the observer has slots: the page could never
        // complete, so it fails now and says why.
        Sys_Log(kLogError, "page header: %lld files to fetch, at most %d",
                static_cast<long long>(files.ToFetch()), kPageMaxFetchedHeaderFiles);
        return 0;
    }
    CToy* require = PageRequest_NewRequireObserver(target);
    if (!require) return 0;
    CDWordArray ids(128);
    for (int64_t i = 0; i < files.Count(); ++i) {
        if (files.At(i)->location != kRemoteToFetch) continue;
        int64_t id = PageRequest_AddRequiredFile(require, files.At(i)->name);
        if (id < 0 || ids.Add(id) <= 0) {
            Sys_Log(kLogError, "page header: no request slot left for a header file");
            Component_ReleaseObject(require);
            return 0;
        }
    }
    int64_t next = 0;
    for (int64_t i = 0; i < files.Count(); ++i) {
        const HeaderFile* file = files.At(i);
        if (file->location != kRemoteToFetch) continue;
        WChar cache[kVfsPathUnits] = {};
        if (!PageRequest_CachePath(file->name, cache, kVfsPathUnits) ||
            !PageRequest_Get(file->name, cache, require, static_cast<int>(ids.GetAt(next++)))) {
            // Answers already under way find the observer gone and are
            // dropped; the page does not wait for a group that cannot end.
            Component_ReleaseObject(require);
            return 0;
        }
    }
    return 2;
}

// The host hears which style sheet failed the page, and where it is linked.
void NoteStyleSheet(CBaseSprite* root, const HeaderFile& file) {
    const char* page = root->m_name ? root->m_name->text : nullptr;
    const char* what =
        CssAnalyzer::LastFileTooLong() ? "is longer than 4 MB" : "is missing or empty";
    char note[2048];
    if (file.line > 0)
        Str_NFormat(note, sizeof note, "%s:%d: the style sheet %s %s", page ? page : "?",
                    file.line, file.name, what);
    else
        Str_NFormat(note, sizeof note, "%s: the style sheet %s %s", page ? page : "?",
                    file.name, what);
    EngineErrors_Note(note);
}

// What this header step made, so a failure takes back exactly that.
struct Made {
    CScript* script = nullptr;
    CssAnalyzer* sheet = nullptr;
};

// The root's own script host; a root that owns one already keeps it (its
// script may be the one loading this markup).
CScript* EnsureHost(CBaseSprite* root, const char* data, Made* made) {
    if (root->m_script && (root->m_flags2 & kSpriteOwnsScript)) return root->m_script;
    auto* host = new CScript(root);
    if (!host) return nullptr;
    if (data && *data) {
        MemPtr<char> pairs(Str_Dup(data));  // split in place by the host
        if (pairs) host->SetQueryGlobals(pairs.get());
    }
    root->m_script = host;
    root->m_flags2 |= kSpriteOwnsScript;
    made->script = host;
    return host;
}

CssAnalyzer* EnsureSheet(CBaseSprite* root, Made* made) {
    if (root->m_styleSheet && (root->m_flags2 & kSpriteOwnsStyleSheet)) return root->m_styleSheet;
    auto* sheet = new CssAnalyzer(root);
    if (!sheet) return nullptr;
    root->m_styleSheet = sheet;
    root->m_flags2 |= kSpriteOwnsStyleSheet;
    made->sheet = sheet;
    return sheet;
}

int Fail(CBaseSprite* root, const Made& made) {
    if (made.script && root->m_script == made.script) {
        root->m_script = nullptr;
        root->m_flags2 &= ~kSpriteOwnsScript;
        made.script->CancelTimers();
        delete made.script;
    }
    if (made.sheet && root->m_styleSheet == made.sheet) {
        root->m_styleSheet = nullptr;
        root->m_flags2 &= ~kSpriteOwnsStyleSheet;
        delete made.sheet;
    }
    return 0;
}

// Runs the inline chunk in the page's host under the page's name.
bool RunInlineChunk(CBaseSprite* root, CScript* host) {
    const void* chunk = PageMarkup_PendingChunk();
    const char* url = root->m_name ? root->m_name->text : nullptr;
    MemPtr<char> name(static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(url ? Str_Len(url) : 0) + 2)));
    bool ran = false;
    if (name) {
        Str_Cpy(name.get(), url ? "@" : "?");
        if (url) Str_Cat(name.get(), url);
        int trusted = PageMarkup_PendingIsPrecompiled() && PageLoad_MarkupIsTrusted();
        ran = host->RunBuffer(chunk, name.get(), trusted) != 0;
    }
    PageMarkup_ReleasePendingChunk();
    return ran;
}

}  // namespace

int LoadPageHeader(CBaseSprite* root, mxml_node_t* header, const char* data,
                   const PageBuildTarget* target) {
    if (!root || !header) return 0;
    HeaderFiles files;
    if (!Collect(header, &files)) return 0;
    if (files.ToFetch() && target) return FetchMissing(files, target);

    Made made;
    if (files.CountOf(kScriptFile) && !EnsureHost(root, data, &made)) return Fail(root, made);
    if (files.CountOf(kStyleFile) && !EnsureSheet(root, &made)) return Fail(root, made);
    for (int64_t i = 0; i < files.Count(); ++i) {
        const HeaderFile* file = files.At(i);
        MemPtr<char> cached;
        const char* path = file->name;
        if (file->location == kRemoteCached || file->location == kRemoteToFetch) {
            WChar cache[kVfsPathUnits] = {};
            if (!PageRequest_CachePath(file->name, cache, kVfsPathUnits)) return Fail(root, made);
            cached.reset(WStr_ToUtf8Dup(cache));
            if (!cached) return Fail(root, made);
            path = cached.get();
        }
        bool ok = file->kind == kScriptFile ? root->m_script->RunFile(path) != 0
                                            : root->m_styleSheet->LoadFile(path) != 0;
        if (!ok && file->kind == kStyleFile) NoteStyleSheet(root, *file);
        if (!ok) return Fail(root, made);
    }
    if (PageMarkup_PendingChunk()) {
        CScript* host = EnsureHost(root, data, &made);
        if (!host) {
            PageMarkup_ReleasePendingChunk();
            return Fail(root, made);
        }
        if (!RunInlineChunk(root, host)) return Fail(root, made);
    }
    for (mxml_node_t* style = mxmlFindElement(header, header, "style", "type", "text/css", MXML_DESCEND);
         style; style = mxmlFindElement(style, header, "style", "type", "text/css", MXML_DESCEND)) {
        CssAnalyzer* sheet = EnsureSheet(root, &made);
        if (!sheet || !sheet->ParseStyleNode(style)) return Fail(root, made);
    }
    return 1;
}
