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
