#pragma once
// XML documents as Mini-XML node trees, read by the engine's own parse loop
// and written by its own renderer. Every XML text the engine reads (pages,
// configuration, replies, script strings, SVG) goes through Xml_LoadString /
// Xml_SaxLoadString (or Xml_ParseBuffer when the length is known); nothing
// here prints anything.
//
// Shape of the trees (as Mini-XML builds them):
// - a comment is an element named "!--" + text + "--", a processing
//   instruction "?" + text + "?", a declaration "!DOCTYPE ..." ;
// - a CDATA section is an element named "![CDATA[" + text + "]]" (text
//   undecoded); see Xml_GetCData;
// - a CDATA section whose first two bytes are 1B 4C (compiled script code) is
//   a blob: a custom node holding a length-prefixed block (a 32-bit length L,
//   then L bytes "![CDATA[" + raw bytes + "]]"), NUL bytes included;
// - a document that starts with a declaration or processing instruction has
//   it as its top node, with the rest of the document as its children.
//
// Mini-XML 3.3 allocates its nodes with malloc (it has no allocation hooks);
// nodes are freed with mxmlDelete / mxmlRelease as usual.
#include <mxml.h>

#include <cstdint>

#include "platform/base/work_meter.h"
#include "platform/text/wstr.h"

struct FileHandle;

// Asked by a render between nodes with the bytes it has written so far;
// false stops the render.
using XmlGoOn = bool (*)(void* user, int64_t bytesSoFar);

// Elements nested deeper than this are refused, so no walk over a loaded
// tree can run out of stack.
constexpr int kXmlMaxDepth = 256;
// More attributes on one element than this are refused (each one is checked
// against the others, so the count must stay small).
constexpr int kXmlMaxAttributes = 1024;

// The load loop. Parses length bytes of UTF-8 (a byte-order mark skipped) or
// UTF-16 (after its byte-order mark, either order). parent: the node the
// document is loaded under, or null. type: gives for an element the kind of
// node its text becomes (text words when null). sax: called for every node
// made (events MXML_SAX_*); a node it does not retain (mxmlRetain) is
// released right after its event. Returns the first node made (with no
// parent: the document's top node), or null for an empty document and for
// every error, after freeing what the load made.
mxml_node_t* Xml_ParseBuffer(mxml_node_t* parent, const char* data, int64_t length,
                             mxml_load_cb_t type, mxml_sax_cb_t sax, void* saxData);
// Whether the loader reads this text back as it is: valid UTF-8 of
// characters XML allows (no control characters but tab, line feed and
// carriage return, no surrogates, no U+FFFE or U+FFFF). A writer that wants
// its text back must encode anything else.
bool Xml_IsValidText(const char* text);
// The length of the character at p (1-4 bytes of UTF-8) as the loader reads
// one in a text, or 0 for one it refuses (as Xml_IsValidText judges them).
int Xml_CharLength(const unsigned char* p, const unsigned char* end);
// Whether the loader takes the code point a character reference names.
bool Xml_IsChar(unsigned long cp);
// As Xml_ParseBuffer over the NUL-terminated text at *cursor, which is moved
// past what was read. A blob with NUL bytes needs Xml_ParseBuffer.
mxml_node_t* Xml_ParseText(mxml_node_t* parent, const char** cursor, mxml_load_cb_t type,
                           mxml_sax_cb_t sax, void* saxData);
// The string entry points (in place of Mini-XML's own string loaders).
mxml_node_t* Xml_LoadString(mxml_node_t* parent, const char* text, mxml_load_cb_t type);
mxml_node_t* Xml_SaxLoadString(mxml_node_t* parent, const char* text, mxml_load_cb_t type,
                               mxml_sax_cb_t sax, void* saxData);
// Loads that tell a meter (may be null) of their work as they go (every byte
// read, every node and attribute made, every named entity looked up) and of
// the memory the nodes take, near enough (a node's record and text, an
// attribute's record, name and value). Once the meter answers false the load
// stops there, frees what it made and answers null.
mxml_node_t* Xml_ParseBufferMetered(mxml_node_t* parent, const char* data, int64_t length,
                                    mxml_load_cb_t type, const WorkMeter* meter);
mxml_node_t* Xml_LoadStringMetered(mxml_node_t* parent, const char* text, mxml_load_cb_t type,
                                   const WorkMeter* meter);

// Files: the whole open file is read (a file container is removed and a
// compressed body inflated) and parsed as Xml_ParseBuffer does. Null for an
// empty or unreadable file, a body that does not inflate, and every parse
// error.
mxml_node_t* Xml_LoadFile(mxml_node_t* parent, FileHandle* file, mxml_load_cb_t type);
mxml_node_t* Xml_SaxLoadFile(mxml_node_t* parent, FileHandle* file, mxml_load_cb_t type,
                             mxml_sax_cb_t sax, void* saxData);
// The same with the content bounded by limit bytes (kFileReadAllBytes for
// the two above) and stop (may be null) asked between blocks of the read;
// *status (may be null) is 0, or kFileReadTooLong or kFileReadStopped when
// the file was refused or its read stopped. A meter (may be null) is told of
// the content read (held while it is parsed) and of the load as
// Xml_ParseBufferMetered's: once it answers false the load answers null with
// *status kFileReadStopped.
mxml_node_t* Xml_SaxLoadFileBounded(mxml_node_t* parent, FileHandle* file, int64_t limit,
                                    bool (*stop)(), mxml_load_cb_t type, mxml_sax_cb_t sax,
                                    void* saxData, int64_t* status,
                                    const WorkMeter* meter = nullptr);
// Xml_LoadFile with the read asking stop (may be null) between its blocks and
// the load metered as Xml_ParseBufferMetered's; *status as above.
mxml_node_t* Xml_LoadFileMetered(mxml_node_t* parent, FileHandle* file, mxml_load_cb_t type,
                                 bool (*stop)(), const WorkMeter* meter, int64_t* status);
// Renders the tree (as Xml_SaveString) and writes it to the open file with
// one write. 0, or -1 when rendering or the write failed or wrote short.
int Xml_SaveFile(mxml_node_t* tree, FileHandle* file, mxml_save_cb_t whitespace);
// Replaces the real file at a virtual path with the rendered tree: written to
// a temporary file beside it and renamed over it, so a failure keeps the old
// file. 1, or 0 on any failure.
int Xml_SaveToPath(mxml_node_t* tree, const WChar* path, mxml_save_cb_t whitespace);
// The same, rendered as Xml_SaveStringWhile: a render that goOn stops
// leaves the old file as it is and answers 0.
int Xml_SaveToPathWhile(mxml_node_t* tree, const WChar* path, mxml_save_cb_t whitespace,
                        XmlGoOn goOn, void* user);
// The same, refusing a rendering longer than limit bytes: the file is left as
// it is, 0 is answered and *refused (may be null) is set to 1.
int Xml_SaveToPathBounded(mxml_node_t* tree, const WChar* path, mxml_save_cb_t whitespace,
                          int64_t limit, int64_t* refused);

// Line (from 1) on which the first CDATA section of the last load began, so
// errors in a page's inline script can point into the page file; 1 when that
// load had none.
int Xml_GetFirstCDataLine();
// Line (from 1) at which the last load stopped on an error in the markup; 0
// when it did not (or had nothing to read).
int Xml_GetErrorLine();
// Inside a SAX callback's MXML_SAX_ELEMENT_OPEN event: the line (from 1) on
// which that element's tag begins; 0 anywhere else.
int Xml_SaxOpenLine();

// Renders the tree at node (the node, its children and, for a top node, the
// whole document) into a new Mem_Alloc'ed text; *length (when given)
// receives its length, which counts the bytes of blobs (they may hold NUL).
// whitespace: Mini-XML's whitespace callback; without one a line feed follows
// every opening and closing tag. A final line feed ends a last line that is
// not empty. Null when memory runs out.
char* Xml_SaveString(mxml_node_t* node, mxml_save_cb_t whitespace, int64_t* length);
// The same, asking goOn (user, the bytes rendered so far) before every node
// (may be null: never stops). Once it answers false the render stops, frees
// what it built and answers null, so a caller can meter a long render and
// end it at its deadline.
char* Xml_SaveStringWhile(mxml_node_t* node, mxml_save_cb_t whitespace, int64_t* length,
                          XmlGoOn goOn, void* user);

// Attribute as UTF-16 into buffer (capacity units, zeroed first); a value is
// cut to capacity - 1 units so the buffer stays terminated; a missing
// attribute leaves it empty. 1, or 0 for bad arguments.
int Xml_GetAttrW(mxml_node_t* element, const char* name, WChar* buffer, int64_t capacity);
// Sets the attribute from UTF-16 (null gives the empty text), encoded to at
// most 512 bytes of UTF-8, cut at a whole character. 1, or 0 for bad arguments.
int Xml_SetAttrW(mxml_node_t* element, const char* name, const WChar* value);

// CDATA: a new element under parent in the loader's form. Null for null text.
mxml_node_t* Xml_NewCData(mxml_node_t* parent, const char* text);
// A new blob under parent holding a copy of length bytes (normally
// "![CDATA[" + code + "]]"). Null for null bytes or a negative length.
mxml_node_t* Xml_NewBlobElement(mxml_node_t* parent, const void* bytes, int64_t length);
// 1 when node is a blob.
int Xml_IsBlob(mxml_node_t* node);
// A blob's block: the L bytes after the length, and L through *length.
const unsigned char* Xml_GetBlob(mxml_node_t* node, int64_t* length);
// The content of a CDATA section, text or blob (the bytes between "![CDATA["
// and the closing "]]"), and its length; null when node is neither.
const char* Xml_GetCData(mxml_node_t* node, int64_t* length);

// A new detached copy of an element (name, attributes, children that can be
// copied) or text node; null for other nodes.
mxml_node_t* Xml_CloneTree(mxml_node_t* node);

// Templates. Expands every use of templateName among node's children: the
// sibling right before a use is its definition; each child of the use is an
// instance that gets a copy of the definition (the last one the definition
// itself), with "$(name)" placeholders filled from the instance's attributes
// and placeholder elements replaced by the instance's children of the same
// "id". A use without definition or instances is removed with its
// definition. Returns node.
mxml_node_t* Xml_ExpandTemplates(mxml_node_t* node, const char* templateName);
// Fills "$(name)" placeholders in every attribute of copy and its
// descendants from instance's attributes; a value whose placeholders do not
// all resolve stays whole.
void Xml_SubstituteAttrs(mxml_node_t* copy, mxml_node_t* instance);
// Replaces each element named templateName with an "id" inside copy by
// instance's child element of that name and "id", moved out of instance.
void Xml_ReplaceIdRefs(mxml_node_t* copy, mxml_node_t* instance, const char* templateName);
