// Walking an element tree and writing it out for inspection.
#include <cinttypes>
#include <cstdio>

#include "engine/page/page_loader.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "platform/xml/xml.h"
#include "sprites/base/base_sprite.h"

namespace {

// Whitespace callback for saving: answering null adds no whitespace between elements.
const char* NoWhitespace(mxml_node_t*, int) { return nullptr; }

// Makes the XML node for one element under parent, named by its tag or "node" when it has none.
// Visible and enable are written only when off, and active only when on, so the usual states add
// no attributes. Null when the node cannot be made.
mxml_node_t* TraceNode(mxml_node_t* parent, CBaseSprite* e) {
    const char* tag = e->GetTagName();
    mxml_node_t* node = mxmlNewElement(parent, tag && *tag ? tag : "node");
    if (!node) return nullptr;
    if (e->m_name && e->m_name->text) mxmlElementSetAttr(node, "name", e->m_name->text);
    if (!(e->m_flags & kSpriteFlagVisible)) mxmlElementSetAttr(node, "visible", "false");
    if (!(e->m_flags & kSpriteFlagEnable)) mxmlElementSetAttr(node, "enable", "false");
    if (e->m_flags & kSpriteFlagActive) mxmlElementSetAttr(node, "active", "true");
    char text[96];
    snprintf(text, sizeof text, "%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64, e->m_rect.x,
             e->m_rect.y, e->m_rect.w, e->m_rect.h);
    mxmlElementSetAttr(node, "rect", text);
    // The element's address, so a traced node can be matched to the live object.
    snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(e));
    mxmlElementSetAttr(node, "addr", text);
    return node;
}

}  // namespace

// Pre-order successor of e within top's subtree: the first child when recursive, else the next
// sibling, else the climb through parents until one has a next sibling; reaching top ends the
// walk. A walk that is not recursive visits only e's siblings.
CBaseSprite* WalkSprites_Next(CBaseSprite* e, CBaseSprite* top, int recursive) {
    if (!e) return nullptr;
    if (recursive && e->m_firstChild) return e->m_firstChild;
    while (e && e != top) {
        if (e->m_nextSibling) return e->m_nextSibling;
        if (!recursive) return nullptr;
        e = e->m_parent;
    }
    return nullptr;
}

int WalkSprites(CBaseSprite* element, SpriteWalkFn callback, void* user, int recursive) {
    if (!element || !callback) return 1;
    // The next element is taken before the callback runs, so a callback may
    // take the current one out of the tree.
    CBaseSprite* e = element->m_firstChild;
    while (e) {
        CBaseSprite* next = WalkSprites_Next(e, element, recursive);
        if (!callback(e, user)) return 0;
        e = next;
    }
    return 1;
}

// Answers 1 when the file was written, and 0 for a null root, a path that does not convert, or a
// failure to make a node or save.
int TraceSpriteTree(CBaseSprite* root, const char* path) {
    if (!path) return 1;
    MemPtr<WChar> wide(Str_Utf8ToWDup(path));
    if (!wide || !root) return 0;
    mxml_node_t* doc = mxmlNewElement(nullptr, "root");
    if (!doc) return 0;
    mxml_node_t* body = mxmlNewElement(doc, "body");
    char tick[32];
    snprintf(tick, sizeof tick, "%" PRIu64, static_cast<uint64_t>(Sys_GetTickUs()));
    mxmlElementSetAttr(body, "tick", tick);
    // Depth first without recursion: each element's node goes under the
    // node of its parent element, found by walking back up in step.
    mxml_node_t* node = TraceNode(body, root);
    CBaseSprite* e = root;
    bool ok = node != nullptr;
    while (ok) {
        if (e->m_firstChild) {
            e = e->m_firstChild;
            node = TraceNode(node, e);
            ok = node != nullptr;
            continue;
        }
        // No child here: climb until an element has a next sibling, moving node up in step so that
        // it stays e's node; reaching root means the whole tree is done.
        while (e != root && !e->m_nextSibling) {
            e = e->m_parent;
            node = mxmlGetParent(node);
        }
        if (e == root) break;
        e = e->m_nextSibling;
        // The sibling's node goes under the same parent node as e's.
        node = TraceNode(mxmlGetParent(node), e);
        ok = node != nullptr;
    }
    int written = ok && Xml_SaveToPath(doc, wide.get(), NoWhitespace) ? 1 : 0;
    // Deleting the top node frees every node made beneath it.
    mxmlDelete(doc);
    return written;
}
