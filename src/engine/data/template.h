#pragma once
// Page templates. A "plate" element in a page gives its parent an item
// template and, optionally, JSON data to fill it: every record of the
// dataset read from the data makes one copy of the template, with the
// placeholders $(key) filled from the record, built as a child element.
#include <mxml.h>

#include <cstdint>

class CPtrArray;

// A new copy of the template in which every attribute's placeholders $(key)
// are filled from the record (a list of CKeyValuePair pointers; the first
// pair with the key exactly gives the text). An attribute keeps its template
// value whole when one of its placeholders names no text pair or is not
// closed. A "platename" attribute anywhere in the copy names the copy's root
// element. Null only for a null template or when the copy cannot be made;
// the caller deletes the tree (mxmlDelete).
mxml_node_t* ExpandTemplate(mxml_node_t* templateNode, const CPtrArray* record);

class CBaseSprite;
class CDataSet;

// Fills the element's template from a JSON file (UTF-8 virtual path): the
// dataset of that name is read and applied. The number of elements built;
// 0 without a name, path or template, or when the file cannot be read or
// parsed.
int ApplyTemplateData(const char* name, const char* path, CBaseSprite* element);
// One expanded copy of the element's template per record of the dataset's
// nested record list, each built as a child of the element. The number of
// elements built.
int ApplyDataset(CBaseSprite* element, const CDataSet* dataset);
// Copies every child of the template element under the item (with the
// item's build hooks when it had no children yet). 1 when all were copied;
// 0 leaves no copy behind.
int CloneTemplateChildren(CBaseSprite* item, CBaseSprite* templateElement);
