#include "engine/data/template.h"

#include "engine/data/dataset.h"
#include "engine/page/page_loader.h"
#include "engine/page/page_loader_internal.h"
#include "engine/page/page_request.h"
#include "engine/script/ledger_meter.h"
#include "engine/script/lua_port.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/component/component.h"
#include "platform/component/variant.h"
#include "platform/containers/array.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/json/json.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"
#include "sprites/base/base_sprite.h"

namespace {

// Template copies being built (nested fills count too).
int g_copyDepth = 0;

// Tells the observer of an earlier fetch for the element to forget it, so
// its late answer touches nothing.
void DetachObserver(CBaseSprite* element) {
    CToy* observer = element->m_templateObserver;
    if (!observer) return;
    element->m_templateObserver = nullptr;
    _tagDISPPARAMS none{0, nullptr};
    _tagVARIANT result;
    Variant_Clear(&result);
    Component_Invoke(observer, kObserverAddOrDetach, &none, &result);
}

// Starts the fetch of remote template data; the observer fills the element
// on arrival. 0 (the plate is skipped) when the request cannot be made.
int FetchData(CBaseSprite* element, const char* url, const char* tag) {
    WChar cache[kVfsPathUnits] = {};
    if (!PageRequest_CachePath(url, cache, kVfsPathUnits)) return 0;
    CToy* observer = PageRequest_NewSenceObserver(url, tag, element);
    if (!observer) return 0;
    element->m_templateObserver = observer;
    if (!PageRequest_Get(url, cache, observer, kPageEventDataArrived)) {
        // Nothing will ever answer: the observer goes now.
        element->m_templateObserver = nullptr;
        Component_ReleaseObject(observer);
        return 0;
    }
    return 1;
}

// Takes a copy out of the tree (from wherever a hook put it) and deletes it.
void Unlink(CBaseSprite* copy) {
    if (copy->m_parent) copy->m_parent->RemoveChild(copy);
    delete copy;
}

// What expanding the template for one record and building the copy cost in
// the units of the engine's meter (LuaPort_Work): about what copying a few
// kilobytes does.
constexpr size_t kCopyUnits = 4096;

}  // namespace

bool Template_BuildingCopies() { return g_copyDepth > 0; }

int Template_FromPlate(CBaseSprite* element, mxml_node_t* plate) {
    if (!element || !plate) return 0;
    mxml_node_t* copy = Xml_CloneTree(plate);
    if (!copy) return 0;
    // A fetch for an earlier plate would fill the new template: it is
    // forgotten.
    DetachObserver(element);
    const char* url = mxmlElementGetAttr(plate, "plateurl");
    const char* tag = mxmlElementGetAttr(plate, "platetag");
    element->SetXmlSource(copy, url, tag);
    if (!url || !tag) return 0;  // kept for scripts to fill later
    if (!PageRequest_IsWebAddress(url)) return ApplyTemplateData(tag, url, element);
    WChar cache[kVfsPathUnits] = {};
    if (PageRequest_CachePath(url, cache, kVfsPathUnits) && File_Exists(cache)) {
        MemPtr<char> path(WStr_ToUtf8Dup(cache));
        return path ? ApplyTemplateData(tag, path.get(), element) : 0;
    }
    FetchData(element, url, tag);
    return 0;
}

int ApplyTemplateData(const char* name, const char* path, CBaseSprite* element) {
    if (!name || !path || !element || !element->m_templateNode) return 0;
    MemPtr<WChar> wide(Str_Utf8ToWDup(path));
    if (!wide) return 0;
    // Read for a page outside any script function: charged to the acting
    // application (the page's, also while the page loader builds it).
    LedgerMeter meter;
    return Template_ApplyJsonFile(element, name, wide.get(), meter.Meter(), nullptr);
}

int Template_ApplyJsonFile(CBaseSprite* element, const char* name, const WChar* path,
                           const WorkMeter* meter, bool* read) {
    if (read) *read = false;
    if (!element || !name || !path || !element->m_templateNode) return 0;
    CDataSet* dataset = nullptr;
    bool whole = false;
    {
        // The tree and the dataset are charged by the meter as they grow,
        // never by default too (mem.h).
        MemNoCharge metered;
        JsonItem* tree = Json_LoadFileMetered(path, LuaPort_BudgetSpent, meter, nullptr);
        if (!tree) return 0;
        dataset = new CDataSet();
        whole = dataset && dataset->LoadJsonMetered(tree, name, meter);
        // The dataset holds its own copies of the texts: the tree goes
        // before the copies are built.
        Json_Delete(tree);
    }
    int built = 0;
    if (whole) {
        if (read) *read = true;
        // The copies stay with the page: charged by default to the acting
        // application, also when the caller's meter holds the thread's payer.
        AppLedgerScope copies(AppLedger_Acting());
        built = ApplyDataset(element, dataset);
    }
    {
        MemNoCharge metered;  // the dataset was nobody's
        delete dataset;
    }
    return built;
}

int ApplyDataset(CBaseSprite* element, const CDataSet* dataset) {
    if (!element || !dataset) return 0;
    CDataSet* records = dataset->GetNested();
    if (!records || records->GetRecordCount() == 0) return 0;
    int built = 0;
    ++g_copyDepth;
    for (int64_t r = 0; r < records->GetRecordCount(); ++r) {
        // A file of a million records makes a million copies, or as many
        // attempts once the application holds all the elements it may.
        if (LuaPort_WorkSpent(kCopyUnits)) break;
        // The template is read again for every record: a hook may have
        // replaced it meanwhile.
        mxml_node_t* tree = ExpandTemplate(element->m_templateNode, records->GetRecord(r));
        if (!tree) continue;
        built += BuildChildren(element, tree);
        mxmlDelete(tree);
    }
    --g_copyDepth;
    return built;
}

int CloneTemplateChildren(CBaseSprite* item, CBaseSprite* templateElement) {
    if (!item || !templateElement) return 0;
    bool wasEmpty = item->m_firstChild == nullptr;
    // The hook's node argument is a markup node; a copy from an element has
    // none to give.
    if (wasEmpty && !item->PreBuildChildren(nullptr)) return 0;
    // The children as they are now: copying an element into itself appends
    // to the list being walked, which would never end.
    int64_t count = 0;
    for (CBaseSprite* child = templateElement->m_firstChild; child; child = child->m_nextSibling)
        ++count;
    CPtrArray sources(count * 8 + 8);
    for (CBaseSprite* child = templateElement->m_firstChild; child; child = child->m_nextSibling)
        if (sources.Add(child) <= 0) return 0;
    CPtrArray copies(count * 8 + 8);
    bool ok = true;
    CEngineState* engine = item->GetEngine();
    for (int64_t i = 0; i < sources.GetSize() && ok; ++i) {
        auto* child = static_cast<CBaseSprite*>(sources.GetAt(i));
        // Copies finish their building as they are made, which may free a
        // child of the template that is still to come (an engine without a
        // set of live elements cannot tell).
        if (engine && engine->m_liveSprites && !engine->IsLiveSprite(child)) continue;
        CBaseSprite* copy = CBaseSprite::CloneTree(child, item);
        if (!copy) {
            ok = false;
        } else if (copies.Add(copy) <= 0) {
            Unlink(copy);
            ok = false;
        }
    }
    if (ok && wasEmpty) ok = item->BuildChildrenFinished() != 0;
    if (ok) return 1;
    for (int64_t i = copies.GetSize() - 1; i >= 0; --i) Unlink(static_cast<CBaseSprite*>(copies.GetAt(i)));
    return 0;
}
