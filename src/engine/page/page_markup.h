#pragma once
// Reading page markup. Pages are read with the streaming reader: comments
// and empty text nodes are dropped, the text of "style" elements is kept as
// written, and every CDATA section becomes the pending inline chunk (the
// last one read wins), which the page header step runs and releases. A
// document that fails to read leaves the pending chunk as it was.
#include <mxml.h>

#include <cstdint>

struct FileHandle;

// The markup of an open file or a text; null on any read or parse error.
// A file is read only when its content is at most kScriptDocumentBytes, and
// only while the frame's time budget lasts; *status (may be null) is then
// kFileReadTooLong or kFileReadStopped.
mxml_node_t* PageMarkup_LoadFile(FileHandle* file, int64_t* status = nullptr);
mxml_node_t* PageMarkup_LoadText(const char* text);
// The markup of a list item file, read whole as the plain XML reader reads
// a document (CDATA, comments and blank text kept, no chunk made pending),
// with the line of each element for the host's notes about it.
mxml_node_t* PageMarkup_LoadItemFile(FileHandle* file);

// The line (from 1) of an element read by these readers; 0 for one made
// otherwise (a template's copy, markup handed in as a tree).
int PageMarkup_LineOf(mxml_node_t* node);

// The pending inline chunk as a 32-bit byte count followed by the bytes (the
// form the script host runs), or null when none is pending. It stays the
// reader's until released.
const void* PageMarkup_PendingChunk();
// Whether the pending chunk is precompiled script code.
int PageMarkup_PendingIsPrecompiled();
// Frees the pending chunk.
void PageMarkup_ReleasePendingChunk();

// Loading markup nests (a page's script may build elements from markup
// while the page itself loads), and each document's chunk belongs to that
// document alone. A loader sets the pending chunk aside before it reads and
// restores it when done; whatever its own document left pending goes.
void* PageMarkup_SetAsidePendingChunk();
void PageMarkup_RestorePendingChunk(void* saved);
