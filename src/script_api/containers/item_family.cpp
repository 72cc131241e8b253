#include "script_api/containers/item_family.h"

#include <cstring>

#include "engine/data/template.h"
#include "engine/page/page_loader.h"
#include "engine/page/page_markup.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_charge.h"
#include "engine/script/script_repeat.h"
#include "graphics/core/engine_state.h"
#include "platform/base/host_notes.h"
#include "platform/files/file.h"
#include "platform/text/str_format.h"
#include "platform/xml/xml.h"
#include "script_api/binding/binding.h"
#include "script_api/element_tree/element_limit.h"
#include "sprites/base/base_sprite.h"

namespace itemfamily {

namespace {

// The header step of a markup file reports fetched header files to the
// item (element event 45), as LoadSprite does.
constexpr int64_t kNotifyElement = 45;

// An item made by the loop that its container did not take: it leaves the
// container's links and is deleted, unless the callback put it elsewhere.
void Discard(CBaseSprite* container, CBaseSprite* item, Attach attach) {
    if (!IsLive(item)) return;
    if (attach == Attach::kChild) {
        if (item->m_parent != container || !container->RemoveChild(item)) return;
    } else if (item->m_parent == container) {
        item->SetParent(nullptr);
    } else if (item->m_parent) {
        return;
    }
    delete item;
}

// Parsed markup released when the loop ends, however it ends.
struct Markup {
    mxml_node_t* tree = nullptr;
    ~Markup() {
        if (tree) mxmlDelete(tree);
    }
};

// Whether markup has what a page has, a "root" element with a "body".
bool IsPage(mxml_node_t* tree) {
    mxml_node_t* root = mxmlGetType(tree) == MXML_ELEMENT && mxmlGetElement(tree) &&
                                strcmp(mxmlGetElement(tree), "root") == 0
                            ? tree
                            : mxmlFindElement(tree, tree, "root", nullptr, nullptr, MXML_DESCEND);
    return root && mxmlFindElement(root, root, "body", nullptr, nullptr, MXML_DESCEND);
}

// An item file that cannot be read makes no item; the host hears which file
// and which script line asked for it.
void NoteUnread(lua_State* L, const char* path, const char* what) {
    lua_Debug ar;
    const char* function =
        lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name ? ar.name : "loading items";
    char note[kBindingPathUnits * 3 + 160];
    Str_NFormat(note, sizeof note, "%s: the item file %s %s: no item is made", function, path,
                what);
    Binding_NoteAtCaller(L, note);
}

mxml_node_t* ReadMarkup(lua_State* L, const char* path) {
    WChar wide[kBindingPathUnits];
    if (!Binding_ToWide(path, wide, kBindingPathUnits) || !wide[0]) return nullptr;
    FileHandle* file = File_Open(wide, 0);
    if (!file) {
        NoteUnread(L, path, File_Exists(wide) ? "cannot be opened" : "does not exist");
        return nullptr;
    }
    mxml_node_t* tree = PageMarkup_LoadItemFile(file);
    File_Close(file);
    if (!tree) NoteUnread(L, path, "is empty or does not parse as XML");
    // Its items are built as always (empty); the host hears why.
    if (tree && !IsPage(tree))
        HostNotes_Once(path, 0,
                       "the item file is not a page (no <root> with a <body>): its items are "
                       "empty");
    return tree;
}


// The loop proper; the arguments are read and the container is live. false
// when it stopped because the application holds as many elements as it may.
bool MakeItems(lua_State* L, CBaseSprite* container, CBaseSprite* model, mxml_node_t* markup,
               const char* path, int64_t count, const char* callback, const LoadSteps& steps) {
    CScript* host = callback ? CScript::FromState(Binding_HostState(L)) : nullptr;
    const PageBuildTarget target{kNotifyElement, nullptr, 0};
    const int64_t limit = ScriptCharge_ElementLimit();
    for (int64_t i = 0; i < count; ++i) {
        // Each item builds a tree and may call the page: the loop stops when
        // the call's time is up, and the caller raises the error.
        if (LuaPort_BudgetSpent()) return true;
        if (model && !IsLive(model)) return true;
        // The item and a copy of the model (which a callback may have grown)
        // must fit; markup stops at the bound by itself.
        if (!ScriptCharge_RoomForElements(1 + (model ? elementtree::SubtreeSize(model, limit) : 0)))
            return false;
        const int64_t cuts = PageBuild_Cuts();
        CBaseSprite* item = steps.make(container);
        if (!item) return true;
        if (steps.attach == Attach::kChild) {
            if (!container->AddChild(item)) {
                delete item;
                return true;
            }
        } else if (steps.attach == Attach::kParentLink) {
            item->SetParent(container);
        }
        if (model)
            CloneTemplateChildren(item, model);
        else
            BuildPage(item, markup, nullptr, &target, path);
        // Building may run the markup's own scripts.
        if (!IsLive(container)) {
            if (steps.attach == Attach::kParentLink && IsLive(item) &&
                item->m_parent == container) {
                item->SetParent(nullptr);
                delete item;
            }
            return true;
        }
        if (!IsLive(item)) return true;
        if (PageBuild_Cuts() != cuts) {
            // Its markup stopped at the bound: no item is left half made.
            Discard(container, item, steps.attach);
            return false;
        }
        if (steps.add && !steps.addAfterCallback && !steps.add(container, item)) {
            Discard(container, item, steps.attach);
            return true;
        }
        bool more = true;
        if (host) {
            more =
                host->CallFunction_ItemLoaded(callback, container, item, static_cast<int>(i)) != 0;
            if (!IsLive(container)) {
                // An item the dead container never took still names it.
                if (steps.attach == Attach::kParentLink && IsLive(item) &&
                    item->m_parent == container) {
                    item->SetParent(nullptr);
                    delete item;
                }
                return true;
            }
            if (!IsLive(item)) return true;
        }
        if (steps.add && steps.addAfterCallback && !steps.add(container, item)) {
            if (!steps.indexOf || steps.indexOf(container, item) < 0) {
                Discard(container, item, steps.attach);
                return true;
            }
        }
        if (steps.afterCallback) steps.afterCallback(container, item);
        if (!more || !IsLive(container)) return true;
    }
    return true;
}

}  // namespace

bool IsLive(const CBaseSprite* element) {
    return ScriptHandles_IsLive(kHandleElement, element);
}

CBaseSprite* LiveParent(const CBaseSprite* element) {
    CBaseSprite* parent = element ? element->m_parent : nullptr;
    return IsLive(parent) ? parent : nullptr;
}

void QueueDelete(CBaseSprite* item) {
    CScript::QueueDelete(item);
}

void Unqueue(CBaseSprite* item) {
    CScript::Unqueue(item);
}

int Adjust(lua_State* L) {
    if (CBaseSprite* e = Arg_Element(L, 1)) e->OnSpriteEvent(5, nullptr);
    return 0;
}

int Load(lua_State* L, CBaseSprite* container, const LoadSteps& steps) {
    CBaseSprite* model = nullptr;
    const char* path = nullptr;
    if (lua_type(L, 2) == LUA_TSTRING)
        path = Arg_Text(L, 2);
    else
        model = Arg_Element(L, 2);
    const int64_t count = Arg_Integer(L, 3);
    const char* callback = Arg_OptText(L, 4, nullptr);
    if (!container || (!model && !path) || count < 1) return 0;
    bool room = true;
    {
        // The items meet the same mistakes of their file and of the
        // callback: the host hears each once, with how often it came.
        ScriptRepeatScope repeats;
        Markup markup;
        if (path && !(markup.tree = ReadMarkup(L, path))) return 0;
        room = MakeItems(L, container, model, markup.tree, path, count, callback, steps);
        if (steps.finish && IsLive(container)) steps.finish(container);
    }
    // The parsed markup is gone: a call past its time may end here, and so
    // may one that met the element bound (the items made stay).
    LuaPort_CheckBudget(L);
    if (!room)
        return LuaPort_Error(L, "too many items to load: the engine holds as many elements as "
                                "pages may make (%d)",
                             static_cast<int>(ScriptCharge_ElementLimit()));
    return 0;
}

void QueueDeleteAll(CBaseSprite* const* items, int64_t count) {
    CScript::QueueDeleteAll(items, count);
}

}  // namespace itemfamily
