#pragma once
// Shared by the page loader's files and the templates; not for other callers.
#include <mxml.h>

class CBaseSprite;

// BuildChildren that also tells a veto (PreBuildChildren or
// BuildChildrenFinished answered 0) apart from a chain that simply made no
// element.
int PageBuild_Children(CBaseSprite* parent, mxml_node_t* first, bool* vetoed);
// The first element named name at node or below it (node itself first).
mxml_node_t* PageMarkup_Find(mxml_node_t* node, const char* name);

// The template step for a "plate" node under the element being built: the
// number of elements built at once.
int Template_FromPlate(CBaseSprite* element, mxml_node_t* plate);
// Whether template copies are being built right now (they do not run the
// template step again).
bool Template_BuildingCopies();

// Whether the markup being built was read from a file of the framework
// package, whose precompiled inline chunk may run.
bool PageLoad_MarkupIsTrusted();

// The file of the markup being built, or null when the markup was handed
// in (as a text or a tree).
const char* PageLoad_MarkupFile();

// Tells the host of a mistake in the markup at node: the page file (or
// that the markup was handed in) and the element's line.
void PageMarkup_Note(mxml_node_t* node, const char* text);
// Tells the host of each handler the node's attributes gave the element
// that names no function of the page's script as it is built (a misspelt
// name, most often): such a handler is never called.
void PageBuild_NoteMissingHandlers(CBaseSprite* element, mxml_node_t* node);
