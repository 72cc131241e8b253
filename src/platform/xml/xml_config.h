#pragma once
// The global configuration document ("MODULE:\agentdef.xml"), loaded at engine
// start and kept until engine stop. Nothing else reads it.
#include <mxml.h>

#include "platform/text/wstr.h"

// Releases the document loaded before, then loads the file at a virtual path
// (none for an empty path), keeping every node except comments and empty
// text. 1 when a document resulted.
int XmlConfig_Load(const WChar* path);
// Releases the document; the release's answer, 0 when none was loaded.
int XmlConfig_Free();
// The loaded document, or null.
mxml_node_t* XmlConfig_Document();

// SAX filter of XmlConfig_Load.
void XmlConfig_KeepNode(mxml_node_t* node, mxml_sax_event_t event, void* data);
