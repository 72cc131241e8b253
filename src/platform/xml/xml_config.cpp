#include "platform/xml/xml_config.h"

#include "platform/files/file.h"
#include "platform/xml/xml.h"

namespace {
mxml_node_t* g_document = nullptr;
}  // namespace

void XmlConfig_KeepNode(mxml_node_t* node, mxml_sax_event_t event, void*) {
    switch (event) {
        case MXML_SAX_COMMENT:
        case MXML_SAX_ELEMENT_CLOSE:
            return;
        case MXML_SAX_DATA: {
            const char* text = mxmlGetText(node, nullptr);
            if (text && *text) mxmlRetain(node);
            return;
        }
        case MXML_SAX_DIRECTIVE:
            // A leading declaration is the document's top node and is kept
            // by the loader itself.
            if (mxmlGetParent(node)) mxmlRetain(node);
            return;
        default:
            mxmlRetain(node);
    }
}

int XmlConfig_Load(const WChar* path) {
    XmlConfig_Free();
    if (!path || !*path) return 0;
    FileHandle* file = File_Open(path, 0);
    if (!file) return 0;
    g_document = Xml_SaxLoadFile(nullptr, file, MXML_OPAQUE_CALLBACK, XmlConfig_KeepNode, nullptr);
    File_Close(file);
    return g_document ? 1 : 0;
}

int XmlConfig_Free() {
    if (!g_document) return 0;
    int result = mxmlRelease(g_document);
    g_document = nullptr;
    // Mini-XML answers the remaining reference count; a freed document is a
    // successful release.
    return result <= 0 ? 1 : result;
}

mxml_node_t* XmlConfig_Document() { return g_document; }
