#pragma once
// The script-table form of an XML document: a run of sibling elements
// becomes one table with a field per element name, elements of one name that
// follow each other an array under that name, an element with children a
// table of its attributes and children, one with attributes only a table of
// its attributes and its text under key 0, any other element its text.
// Comments and CDATA sections count as text, not as elements.
#include <lua.hpp>
#include <mxml.h>

// Pushes the table made from first and its following siblings, or nil when
// first is null. Elements nested too deep for the script stack (past 256
// levels, or where the stack cannot grow) become nil instead.
void XmlToScriptTable(lua_State* L, mxml_node_t* first);
