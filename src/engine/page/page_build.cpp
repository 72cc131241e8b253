// The element build protocol: each element node of a sibling chain becomes
// an element of its tag's class under the parent, with the build hooks
// around its attributes, its style rule and its children.
#include <cstring>

#include "engine/page/page_loader.h"
#include "engine/page/page_loader_internal.h"
#include "engine/page/tag_registry.h"
#include "engine/script/script.h"
#include "engine/script/script_charge.h"
#include "engine/style/css_analyzer.h"
#include "graphics/core/engine_state.h"
#include "engine/page/page_markup.h"
#include "platform/base/host_notes.h"
#include "platform/containers/array.h"
#include "platform/text/str_format.h"
#include "platform/xml/xml.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_property.h"
#include "sprites/classes/sprite_handlers.h"

namespace {

constexpr char kPreHookAttribute[] = "PrePropertySetting";

int64_t g_cuts = 0;

// Comments, CDATA sections, declarations and processing instructions share
// the element kind with tags; none of them is an element of the page.
bool IsTagNode(mxml_node_t* node, const char** tag) {
    if (mxmlGetType(node) != MXML_ELEMENT) return false;
    *tag = mxmlGetElement(node);
    return *tag && **tag && **tag != '!' && **tag != '?';
}

// Takes an element this build made back out of the tree and deletes it. A
// hook may have moved it elsewhere; it leaves from wherever it is.
void Discard(CBaseSprite* element) {
    if (element->m_parent) element->m_parent->RemoveChild(element);
    delete element;
}

void NoteMarkup(mxml_node_t* node, const char* text) { PageMarkup_Note(node, text); }

// Whether the attribute is one that names a handler (an event or a build
// hook) and the element took its value as that handler's function.
bool NamesHandler(CBaseSprite* element, const char* attribute, const char* value) {
    if (strncmp(attribute, "On", 2) != 0 && SpriteHandler_IdOf(attribute) < 0) return false;
    for (uint32_t id = 0; id < element->GetHandlerSlotCount(); ++id) {
        const char* name = element->GetHandlerName(static_cast<int>(id));
        if (name && strcmp(name, value) == 0) return true;
    }
    return false;
}

// The script host the element's handlers run in, found without the lookup
// that keeps it in the element (building leaves the elements as it always
// did).
CScript* HostOf(CBaseSprite* element) {
    for (CBaseSprite* e = element; e; e = e->m_parent)
        if (e->m_script) return e->m_script;
    return nullptr;
}

// Whether any class of the element's chain has a setter of that name.
bool HasSetter(CBaseSprite* element, const char* name) {
    for (const SpriteClassNode* node = element->GetClassInfo(); node; node = node->parent) {
        const SpritePropertyEntry* row = node->info ? node->info->table : nullptr;
        for (; row && row->name && row->accessor.IsSet(); ++row)
            if (!row->getter && strcmp(row->name, name) == 0) return true;
    }
    return false;
}

// The attributes of the node in document order (the pre-setting hook was
// taken already), each through the element's attribute setter. One that no
// setter knows (and no handler took) is passed over, and the host told.
void ApplyAttributes(CBaseSprite* element, mxml_node_t* node) {
    int count = mxmlElementGetAttrCount(node);
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = mxmlElementGetAttrByIndex(node, i, &name);
        if (!name || !value || strcmp(name, kPreHookAttribute) == 0) continue;
        CEngineState* engine = element->GetEngine();
        if (element->SetProperty(name, value, 0) || (engine && !engine->IsLiveSprite(element)) ||
            HasSetter(element, name))
            continue;
        char note[512];
        Str_NFormat(note, sizeof note, "<%s> has no %s %s: it is passed over",
                    mxmlGetElement(node), strncmp(name, "On", 2) == 0 ? "event" : "attribute",
                    name);
        NoteMarkup(node, note);
    }
}

}  // namespace

void PageMarkup_Note(mxml_node_t* node, const char* text) {
    const char* file = PageLoad_MarkupFile();
    HostNotes_Once(file ? file : "the markup given", PageMarkup_LineOf(node), text);
}

void PageBuild_NoteMissingHandlers(CBaseSprite* element, mxml_node_t* node) {
    CScript* host = nullptr;
    bool looked = false;
    const int count = mxmlElementGetAttrCount(node);
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = mxmlElementGetAttrByIndex(node, i, &name);
        if (!name || !value || !*value || !NamesHandler(element, name, value)) continue;
        if (!looked) {
            host = HostOf(element);
            looked = true;
        }
        // An element not yet placed under its page (an item its container
        // takes only once it is built) cannot be told about.
        if (!host || host->HasGlobalFunction(value) != 0) continue;
        char note[512];
        Str_NFormat(note, sizeof note,
                    "<%s> %s=\"%.200s\" names no function of the page's script: it is never "
                    "called",
                    mxmlGetElement(node), name, value);
        NoteMarkup(node, note);
    }
}

int64_t PageBuild_Cuts() { return g_cuts; }

int PageBuild_Children(CBaseSprite* parent, mxml_node_t* first, bool* vetoed) {
    *vetoed = false;
    // Elements need a parent to belong to; without one nothing is built.
    if (!first || !parent) return 0;
    if (!parent->PreBuildChildren(first)) {
        *vetoed = true;
        return 0;
    }
    CEngineState* engine = parent->GetEngine();
    // The direct children this call adds, so that a veto takes back exactly
    // those and never an older sibling.
    CPtrArray added(128);
    int count = 0;
    for (mxml_node_t* node = first; node; node = mxmlGetNextSibling(node)) {
        const char* tag = nullptr;
        if (!IsTagNode(node, &tag)) continue;
        // The engine's element bound: past it markup makes no more elements.
        if (!ScriptCharge_RoomForElements(1)) {
            ++g_cuts;
            break;
        }
        SpriteFactoryFn factory = LookupSpriteFactory(tag);
        if (!factory) {
            if (strcmp(tag, "plate") == 0) {
                // A copy of a template never starts another template step,
                // so data can never expand into itself.
                if (!Template_BuildingCopies()) count += Template_FromPlate(parent, node);
                continue;
            }
            // The plain element's own tag is not registered; any other
            // tag is a mistake that still makes a plain element.
            if (strcmp(tag, CBaseSprite::GetTag()) != 0) {
                char note[512];
                Str_NFormat(note, sizeof note,
                            "<%s> is not an element tag: a plain element is made", tag);
                NoteMarkup(node, note);
            }
            factory = CBaseSprite::Create;
        }
        CBaseSprite* element = factory(engine);
        if (!element) continue;
        // A tree already as deep as trees may be takes no more levels.
        if (!parent->AddChild(element)) {
            delete element;
            continue;
        }
        if (added.Add(element) <= 0) {
            Discard(element);
            continue;
        }
        if (const char* hook = mxmlElementGetAttr(node, kPreHookAttribute))
            element->SetHandlerName(kHandlerPrePropertySetting, hook);
        int keep = element->PrePropertySetting();
        ++count;
        if (!keep) {
            added.RemoveAt(added.GetSize() - 1);
            Discard(element);
            continue;
        }
        ApplyAttributes(element, node);
        PageBuild_NoteMissingHandlers(element, node);
        // The style rule comes after the markup's own attributes, so its
        // values win.
        CssAnalyzer::ApplyToSprite(element, element->GetStyleSheet(), 0);
        if (!element->PropertySettingFinished()) {
            added.RemoveAt(added.GetSize() - 1);
            Discard(element);
            continue;
        }
        if (mxmlGetFirstChild(node)) {
            Xml_ExpandTemplates(node, "dataset");
            count += BuildChildren(element, mxmlGetFirstChild(node));
        }
    }
    if (!parent->BuildChildrenFinished()) {
        CEngineState* state = engine;
        for (int64_t i = added.GetSize() - 1; i >= 0; --i) {
            auto* element = static_cast<CBaseSprite*>(added.GetAt(i));
            // Only what is still alive under this parent; a hook may have
            // handed an element to the script delete list meanwhile.
            if (state && !state->IsLiveSprite(element)) continue;
            if (element->m_parent != parent) continue;
            Discard(element);
        }
        *vetoed = true;
        return 0;
    }
    return count;
}

int BuildChildren(CBaseSprite* parent, mxml_node_t* first) {
    bool vetoed = false;
    return PageBuild_Children(parent, first, &vetoed);
}
