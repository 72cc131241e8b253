#pragma once
// Page templates. A "plate" element in a page gives its parent an item
// template and, optionally, JSON data to fill it: every record of the
// dataset read from the data makes one copy of the template, with the
// placeholders $(key) filled from the record, built as a child element.
#include <mxml.h>

#include <cstdint>

#include "platform/text/wstr.h"

class CPtrArray;
struct WorkMeter;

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
//
// The data is page input: its file is read, parsed and read as a dataset
// with the work metered against the frame's deadline and the memory charged
// to the acting application as it grows (Template_ApplyJsonFile), so a file
// whose tree passes the ceiling builds nothing.
int ApplyTemplateData(const char* name, const char* path, CBaseSprite* element);
// The JSON file (a virtual path) read, parsed and read as the dataset of
// that name, each step telling the meter (may be null) of its work and of the
// memory the tree and the dataset take (held until they are freed, after the
// copies are built); once the meter answers false nothing is built. Then
// the element's template is filled as ApplyDataset fills it. The number of
// elements built; *read (may be null) says whether the file was read and
// parsed whole.
int Template_ApplyJsonFile(CBaseSprite* element, const char* name, const WChar* path,
                           const WorkMeter* meter, bool* read);
// One expanded copy of the element's template per record of the dataset's
// nested record list, each built as a child of the element. The number of
// elements built. A record costs a look at the frame's deadline: once it
// has passed no more copies are made (the caller in page code raises the
// time error).
int ApplyDataset(CBaseSprite* element, const CDataSet* dataset);
// Copies every child of the template element under the item (with the
// item's build hooks when it had no children yet). 1 when all were copied;
// 0 leaves no copy behind.
int CloneTemplateChildren(CBaseSprite* item, CBaseSprite* templateElement);
