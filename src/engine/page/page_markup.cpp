#include "engine/page/page_markup.h"

#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"

namespace {

// The one engine-wide pending chunk (main thread only).
void* g_pendingChunk = nullptr;

// The chunk of the document being read. It becomes the pending one only
// when the whole document was read, so a document that fails leaves the
// chunk of the page before it in place.
struct Reading {
    void* chunk = nullptr;
};

void KeepChunk(mxml_node_t* cdata, Reading* reading) {
    int64_t length = 0;
    const char* bytes = Xml_GetCData(cdata, &length);
    if (!bytes || length < 0 || length > INT32_MAX) return;
    void* chunk = Mem_BlobDup(bytes, length);
    if (!chunk) return;
    Mem_Free(reading->chunk);
    reading->chunk = chunk;
}

mxml_node_t* Finish(mxml_node_t* tree, Reading* reading) {
    if (tree && reading->chunk) {
        Mem_Free(g_pendingChunk);
        g_pendingChunk = reading->chunk;
    } else {
        Mem_Free(reading->chunk);
    }
    return tree;
}

bool IsEmptyText(mxml_node_t* node) {
    if (mxmlGetType(node) != MXML_TEXT) return false;
    const char* text = mxmlGetText(node, nullptr);
    return !text || !*text;
}

void Keep(mxml_node_t* node, mxml_sax_event_t event, void* data) {
    switch (event) {
        case MXML_SAX_COMMENT:
            return;  // released by the reader
        case MXML_SAX_ELEMENT_CLOSE:
            return;  // retained when it opened
        case MXML_SAX_ELEMENT_OPEN:
            // Its line, for the host's notes about the element.
            mxmlSetUserData(node,
                            reinterpret_cast<void*>(static_cast<intptr_t>(Xml_SaxOpenLine())));
            break;
        case MXML_SAX_DATA:
            if (IsEmptyText(node)) return;
            break;
        case MXML_SAX_CDATA:
            KeepChunk(node, static_cast<Reading*>(data));
            break;
        default:
            break;
    }
    mxmlRetain(node);
}

// A list item file is kept whole, as the plain reader keeps a document;
// only the line of each element is added.
void KeepWhole(mxml_node_t* node, mxml_sax_event_t event, void*) {
    if (event == MXML_SAX_ELEMENT_CLOSE) return;  // retained when it opened
    if (event == MXML_SAX_ELEMENT_OPEN)
        mxmlSetUserData(node, reinterpret_cast<void*>(static_cast<intptr_t>(Xml_SaxOpenLine())));
    mxmlRetain(node);
}

// Style text keeps its blanks and line ends as written; everything else is
// read as words.
mxml_type_t TextKind(mxml_node_t* parent) {
    const char* name = parent ? mxmlGetElement(parent) : nullptr;
    return name && strcmp(name, "style") == 0 ? MXML_OPAQUE : MXML_TEXT;
}

}  // namespace

mxml_node_t* PageMarkup_LoadFile(FileHandle* file, int64_t* status) {
    if (!file) return nullptr;
    Reading reading;
    return Finish(Xml_SaxLoadFileBounded(nullptr, file, static_cast<int64_t>(kScriptDocumentBytes),
                                         LuaPort_BudgetSpent, TextKind, Keep, &reading, status),
                  &reading);
}

mxml_node_t* PageMarkup_LoadItemFile(FileHandle* file) {
    if (!file) return nullptr;
    return Xml_SaxLoadFile(nullptr, file, nullptr, KeepWhole, nullptr);
}

mxml_node_t* PageMarkup_LoadText(const char* text) {
    if (!text) return nullptr;
    Reading reading;
    return Finish(Xml_SaxLoadString(nullptr, text, TextKind, Keep, &reading), &reading);
}

const void* PageMarkup_PendingChunk() { return g_pendingChunk; }

int PageMarkup_PendingIsPrecompiled() {
    if (!g_pendingChunk) return 0;
    int32_t length = 0;
    std::memcpy(&length, g_pendingChunk, sizeof length);
    auto* bytes = static_cast<const unsigned char*>(g_pendingChunk) + sizeof length;
    return length >= 2 && bytes[0] == 0x1B && bytes[1] == 'L';
}

int PageMarkup_LineOf(mxml_node_t* node) {
    if (!node || mxmlGetType(node) != MXML_ELEMENT) return 0;
    const intptr_t line = reinterpret_cast<intptr_t>(mxmlGetUserData(node));
    return line > 0 && line <= INT32_MAX ? static_cast<int>(line) : 0;
}

void PageMarkup_ReleasePendingChunk() { g_pendingChunk = Mem_Free(g_pendingChunk); }

void* PageMarkup_SetAsidePendingChunk() {
    void* saved = g_pendingChunk;
    g_pendingChunk = nullptr;
    return saved;
}

void PageMarkup_RestorePendingChunk(void* saved) {
    Mem_Free(g_pendingChunk);
    g_pendingChunk = saved;
}
