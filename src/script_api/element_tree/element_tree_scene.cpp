// Element tree functions for the page history: opening pages by URL, going
// back and forward, making a page current, the list of pages, freeing pages
// and elements, turning the screen, and the calling page's state.
#include <initializer_list>

#include "engine/core/engine.h"
#include "engine/navigation/navigation.h"
#include "engine/page/page_request.h"
#include "engine/script/script.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "script_api/binding/binding.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites/base/base_sprite.h"

namespace elementtree {

namespace {

CNavigation* Navigation() {
    CEngineState* engine = CEngineState::PeekInstance();
    return engine ? engine->m_navigation : nullptr;
}

bool IsLive(CBaseSprite* e) { return ScriptHandles_IsLive(kHandleElement, e); }

CBaseSprite* PageOnScreen() {
    CEngineState* engine = CEngineState::PeekInstance();
    CBaseSprite* root = engine ? engine->m_pageRoot : nullptr;
    return IsLive(root) ? root : nullptr;
}

// Whether deleting the element now would delete a page whose script may be
// on the stack: the calling page, the page on screen, or a tree holding
// either. Such an element goes only through the navigation.
bool HoldsRunningPage(lua_State* L, CBaseSprite* e) {
    CBaseSprite* pages[2] = {CScript::GetPageSprite(Binding_HostState(L)), PageOnScreen()};
    for (CBaseSprite* page : pages)
        for (CBaseSprite* p = page; p; p = p->m_parent)
            if (p == e) return true;
    return false;
}

void FreeOne(lua_State* L, CBaseSprite* e) {
    if (!e) return;
    if (e->IsPageRoot()) {
        // A page of the history goes with its entry (the page shown stays
        // until it is left).
        CNavigation* navigation = Navigation();
        if (navigation && navigation->RemoveSprite(e)) return;
    }
    if (IsLive(e) && !HoldsRunningPage(L, e)) DeleteElement(e);
}

void AddScene(lua_State* L, CBaseSprite* root, int* key) {
    if (!IsLive(root)) return;
    lua_createtable(L, 0, 2);
    Push_Handle(L, root);
    lua_setfield(L, -2, "sprite");
    lua_pushstring(L, root->m_data ? root->m_data : "");
    lua_setfield(L, -2, "url");
    lua_rawseti(L, -2, (*key)++);
}

// A page of the application that is not there fails the navigation (the
// engine says so, naming the page); the host also hears which script line
// asked for it. A query after "?" is no part of the file's name.
void NoteMissingPage(lua_State* L, const char* url) {
    if (PageRequest_IsWebAddress(url)) return;
    const char* question = Str_RChr(url, '?');
    const int64_t length = question ? question - url : Str_Len(url);
    MemPtr<char> path(static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length) + 1)));
    if (!path) return;
    Mem_Copy(path.get(), url, static_cast<uint64_t>(length));
    path.get()[length] = 0;
    WChar wide[kBindingPathUnits];
    if (!Binding_ToWide(path.get(), wide, kBindingPathUnits) || File_Exists(wide)) return;
    char note[kBindingPathUnits * 3 + 64];
    Str_NFormat(note, sizeof note, "LoadScene: the page %s does not exist", path.get());
    Binding_NoteAtCaller(L, note);
}

}  // namespace

// url [, release = 0 [, reload = 0 [, keep = 1]]] -> 1 switched, being
// fetched or waiting for the next frame (asked once the frame's page code
// had spent its budget), 0 for the current URL or a page that cannot be
// loaded
int LoadScene(lua_State* L) {
    const char* url = Arg_Text(L, 1);
    int64_t release = Arg_OptInteger(L, 2, 0);
    int64_t reload = Arg_OptInteger(L, 3, 0);
    int64_t keep = Arg_OptInteger(L, 4, 1);
    CNavigation* navigation = Navigation();
    NoteMissingPage(L, url);
    WChar* wide = Str_Utf8ToWDup(url);
    int result = 0;
    if (navigation && wide) {
        if (release) navigation->MarkCurrentForRelease();
        result = navigation->Navigate(wide, static_cast<int>(reload), static_cast<int>(keep));
    }
    Mem_Free(wide);
    lua_pushinteger(L, result);
    return 1;
}

// [release = 0 [, keep = 1]] -> 1, or 0 when the list is empty
int SceneBack(lua_State* L) {
    int64_t release = Arg_OptInteger(L, 1, 0);
    int64_t keep = Arg_OptInteger(L, 2, 1);
    CNavigation* navigation = Navigation();
    lua_pushinteger(L, navigation ? navigation->SceneBack(static_cast<int>(release), static_cast<int>(keep)) : 0);
    return 1;
}

int SceneForward(lua_State* L) {
    int64_t release = Arg_OptInteger(L, 1, 0);
    int64_t keep = Arg_OptInteger(L, 2, 1);
    CNavigation* navigation = Navigation();
    lua_pushinteger(L, navigation ? navigation->SceneForward(static_cast<int>(release), static_cast<int>(keep)) : 0);
    return 1;
}

// scene -> 1 when it became the page shown, else 0
int SetCurScene(lua_State* L) {
    CBaseSprite* scene = Arg_Element(L, 1);
    CNavigation* navigation = Navigation();
    int result = scene && navigation && navigation->NavigateSprite(scene) ? 1 : 0;
    if (result && IsLive(scene)) scene->m_flags2 |= kSpritePageRoot;
    lua_pushinteger(L, result);
    return 1;
}

// scene, a, b, c, d -> 1 when a slide towards the scene starts (its
// direction, start offset and limits are the engine's), 0 while another
// runs or for none.
int SetCurSceneForAnimate(lua_State* L) {
    CBaseSprite* scene = Arg_Element(L, 1);
    int64_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = Arg_Integer(L, 2 + i);
    CEngine* engine = CEngine::PeekInstance();
    int result = 0;
    if (scene && engine)
        result = engine->SetCurSceneForAnimate(scene, static_cast<int>(v[0]), static_cast<int>(v[1]),
                                               static_cast<int>(v[2]), static_cast<int>(v[3]));
    if (result && IsLive(scene)) scene->m_flags2 |= kSpritePageRoot;
    lua_pushinteger(L, result ? 1 : 0);
    return 1;
}

int GetCurScene(lua_State* L) {
    Push_Handle(L, PageOnScreen());
    return 1;
}

// -> {[0] = {sprite = root, url = its folder}, ...} of every page of the
// history (the page shown first), or nil when there is none
int GetCurSceneList(lua_State* L) {
    CNavigation* navigation = Navigation();
    if (!navigation) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    int key = 0;
    if (CNavigationInfo* current = navigation->GetCurrent()) AddScene(L, current->m_root, &key);
    for (const CPtrArray* list : {&navigation->GetBackList(), &navigation->GetForwardList(),
                                  &navigation->GetDetachedList()}) {
        for (int64_t i = 0; i < list->GetSize(); ++i)
            AddScene(L, static_cast<CNavigationInfo*>(list->GetAt(i))->m_root, &key);
    }
    if (key == 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return 1;
}

int GetCurSceneDirPath(lua_State* L) {
    CBaseSprite* root = PageOnScreen();
    lua_pushstring(L, root && root->m_data ? root->m_data : "");
    return 1;
}

// The element under the cursor of the page's key-navigation list, or 0.
int GetCurFocusSprite(lua_State* L) {
    CBaseSprite* root = PageOnScreen();
    CBaseSprite::KeyList* list = root ? root->m_keyList : nullptr;
    Push_Handle(L, list && list->cursor ? list->cursor->element : nullptr);
    return 1;
}

// e: a page of the history goes with its entry (the page shown stays until
// it is left); any other live element is deleted at once with its children.
int FreeSprite(lua_State* L) {
    FreeOne(L, Arg_Element(L, 1));
    return 0;
}

int FreeListSprite(lua_State* L) {
    int count = Arg_Count(L);
    for (int n = 1; n <= count; ++n) Arg_Handle(L, n);
    // Each is looked up as it comes: freeing one may free another.
    for (int n = 1; n <= count; ++n) FreeOne(L, Arg_Element(L, n));
    return 0;
}

// orientation: the shell turns the screen; the canvas, the screen rectangle
// and the page follow the new size.
int ScreenRotate(lua_State* L) {
    int64_t orientation = Arg_Integer(L, 1);
    Sys_RotateScreen(static_cast<int>(orientation));
    CEngineState* engine = CEngineState::PeekInstance();
    if (!engine) return 0;
    int64_t width = Sys_GetScreenWidth();
    int64_t height = Sys_GetScreenHeight();
    if (engine->m_canvas) Device_Resize(engine->m_canvas->GetDevice(), width, height);
    engine->m_screenRect = CanvasRect{0, 0, width, height};
    if (CBaseSprite* root = PageOnScreen()) root->OnScaleChanged(1);
    return 0;
}

// The calling page's script state as a handle.
int GetCurState(lua_State* L) {
    Push_Handle(L, Binding_HostState(L));
    return 1;
}

// Kept for old pages; they do nothing.
int PrintPageKeylistSprite(lua_State*) { return 0; }
int ImmediatelyDrawSprite(lua_State*) { return 0; }

}  // namespace elementtree
