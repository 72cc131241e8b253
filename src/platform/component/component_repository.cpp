// The component repository "MODULE:\comrepository.xml": the enabled state of
// every registered class, read at each registration and rewritten whenever a
// state changes.
#include <mxml.h>

#include <string_view>

#include "platform/component/component_internal.h"
#include "platform/files/file.h"
#include "platform/xml/xml.h"

namespace {

// Longest texts read from the file, terminator included.
constexpr int64_t kNameUnits = 257;
constexpr int64_t kEnableUnits = 11;

mxml_node_t* Child(mxml_node_t* parent, const char* name) {
    return mxmlFindElement(parent, parent, name, nullptr, nullptr, MXML_DESCEND_FIRST);
}

// The document element: the loaded tree starts with the XML declaration when
// the file has one, with the rest of the document below it.
mxml_node_t* FindRoot(mxml_node_t* tree) {
    const char* name = mxmlGetElement(tree);
    if (name && std::string_view(name) == "Root") return tree;
    return mxmlFindElement(tree, tree, "Root", nullptr, nullptr, MXML_DESCEND_FIRST);
}

mxml_node_t* AddComponent(mxml_node_t* list, const CMold* mold) {
    mxml_node_t* element = mxmlNewElement(list, "Component");
    if (!element) return nullptr;
    bool ok = Xml_SetAttrW(element, "name", mold->ObjectName()) &&
              Xml_SetAttrW(element, "module", mold->ObjectName()) &&
              Xml_SetAttrW(element, "enable", mold->GetFlags(kMoldEnabled) ? u"1" : u"0") &&
              Xml_SetAttrW(element, "version", mold->Version()) &&
              Xml_SetAttrW(element, "desc", mold->Desc()) &&
              (!mold->IsStatic() || Xml_SetAttrW(element, "style", u"static"));
    return ok ? element : nullptr;
}

}  // namespace

namespace component_internal {

void ReadEnabledState(CMold* mold) {
    FileHandle* file = File_Open(kComponentRepositoryPath, 0);
    if (!file) return;
    mxml_node_t* tree = Xml_LoadFile(nullptr, file, nullptr);
    File_Close(file);
    if (!tree) return;
    mxml_node_t* root = FindRoot(tree);
    mxml_node_t* list = root ? Child(root, "ComponentList") : nullptr;
    for (mxml_node_t* component = list ? Child(list, "Component") : nullptr; component;
         component = mxmlFindElement(component, list, "Component", nullptr, nullptr,
                                     MXML_NO_DESCEND)) {
        WChar name[kNameUnits];
        Xml_GetAttrW(component, "name", name, kNameUnits);
        if (WStr_Cmp(name, mold->ObjectName()) != 0) continue;
        WChar enable[kEnableUnits];
        Xml_GetAttrW(component, "enable", enable, kEnableUnits);
        mold->SetFlags(kMoldEnabled, (WStr_ToInt(enable) & 0xFF) != 0);
        break;
    }
    mxmlDelete(tree);
}

int WriteRepository() {
    mxml_node_t* tree = mxmlNewXML("1.0");
    if (!tree) return 0;
    mxml_node_t* root = mxmlNewElement(tree, "Root");
    mxml_node_t* list = root ? mxmlNewElement(root, "ComponentList") : nullptr;
    bool complete = list != nullptr;
    for (int64_t i = 0; complete && g_classes && i < g_classes->GetSize(); ++i)
        complete = AddComponent(list, MoldAt(i)) != nullptr;
    // A document that lost an element is not written: the old file stays.
    int written = complete ? Xml_SaveToPath(tree, kComponentRepositoryPath, nullptr) : 0;
    mxmlDelete(tree);
    return written;
}

}  // namespace component_internal
