// Node helpers over Mini-XML: CDATA and blob nodes, UTF-16 attributes and
// tree copies.
#include <cstring>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"
#include "platform/xml/xml_internal.h"

namespace {

// The name prefix of a CDATA element; only its 8 characters are compared, never the terminating
// NUL.
constexpr char kCDataOpen[] = "![CDATA[";
constexpr int64_t kCDataOpenLength = 8;
constexpr int64_t kCDataCloseLength = 2;  // "]]"
// Room for an attribute set from UTF-16, in bytes of UTF-8.
constexpr int64_t kAttrBytes = 512;

// Marks the custom nodes that are blobs (the user-data pointer), so other
// custom nodes are never read as one.
const char kBlobMarker = 0;

// The destructor given to mxmlNewCustom, so a blob's block is released with Mem_Free along with
// its node.
void FreeBlock(void* block) { Mem_Free(block); }

// A null name is not CDATA, and only the prefix is checked, so "![CDATA[x" without its closing
// "]]" still counts.
bool IsCDataName(const char* name) {
    return name && strncmp(name, kCDataOpen, kCDataOpenLength) == 0;
}

// Copies one element (with its attributes) or text node under parent.
// Sets *failed when memory ran out; other kinds give null.
mxml_node_t* CopyNode(mxml_node_t* from, mxml_node_t* parent, bool* failed) {
    mxml_node_t* copy = nullptr;
    switch (mxmlGetType(from)) {
        case MXML_ELEMENT: {
            copy = mxmlNewElement(parent, mxmlGetElement(from));
            if (!copy) break;
            int count = mxmlElementGetAttrCount(from);
            for (int i = 0; i < count; ++i) {
                const char* name = nullptr;
                const char* value = mxmlElementGetAttrByIndex(from, i, &name);
                mxmlElementSetAttr(copy, name, value);
                // Setting an attribute reports nothing, so a count that did not grow to i + 1 is
                // taken as running out of memory, and the half-made copy is deleted.
                if (mxmlElementGetAttrCount(copy) != i + 1) {
                    mxmlDelete(copy);
                    copy = nullptr;
                    break;
                }
            }
            break;
        }
        case MXML_TEXT: {
            int whitespace = 0;
            const char* text = mxmlGetText(from, &whitespace);
            // A text node with no string is copied as an empty word, keeping its whitespace flag.
            copy = mxmlNewText(parent, whitespace, text ? text : "");
            break;
        }
        // Other kinds, such as comments' custom nodes or opaque text, are left out without setting
        // failed, so the clone just skips them.
        default: return nullptr;
    }
    if (!copy) *failed = true;
    return copy;
}

}  // namespace

mxml_node_t* Xml_NewCData(mxml_node_t* parent, const char* text) {
    if (!text) return nullptr;
    int64_t length = Str_Len(text);
    MemPtr<char> name(static_cast<char*>(
        Mem_Alloc(static_cast<uint64_t>(kCDataOpenLength + length + kCDataCloseLength + 1))));
    if (!name) return nullptr;
    memcpy(name.get(), kCDataOpen, kCDataOpenLength);
    memcpy(name.get() + kCDataOpenLength, text, static_cast<size_t>(length));
    // Three bytes: the closing "]]" and the terminating NUL.
    memcpy(name.get() + kCDataOpenLength + length, "]]", 3);
    XmlInternal_Quiet();
    return mxmlNewElement(parent, name.get());
}

mxml_node_t* Xml_NewBlobElement(mxml_node_t* parent, const void* bytes, int64_t length) {
    if (!bytes || length < 0) return nullptr;
    void* block = Mem_BlobDup(bytes, length);
    if (!block) return nullptr;
    XmlInternal_Quiet();
    mxml_node_t* node = mxmlNewCustom(parent, block, FreeBlock);
    // No node owns the block yet, so it is freed here.
    if (!node) {
        Mem_Free(block);
        return nullptr;
    }
    // Only the marker's address matters; Xml_IsBlob compares the user data with it.
    mxmlSetUserData(node, const_cast<char*>(&kBlobMarker));
    return node;
}

int Xml_IsBlob(mxml_node_t* node) {
    return node && mxmlGetType(node) == MXML_CUSTOM && mxmlGetUserData(node) == &kBlobMarker &&
           mxmlGetCustom(node);
}

// The block is read as a 4-byte count followed by that many bytes.
const unsigned char* Xml_GetBlob(mxml_node_t* node, int64_t* length) {
    if (!Xml_IsBlob(node)) return nullptr;
    auto* block = static_cast<const unsigned char*>(mxmlGetCustom(node));
    uint32_t count;
    // memcpy reads the count even when the block is unaligned; it is taken in host byte order.
    memcpy(&count, block, 4);
    if (length) *length = count;
    return block + 4;
}

// A blob whose bytes begin with "![CDATA[" is read first: a blob of "![CDATA[xyz]]" (13 bytes)
// gives "xyz" with length 3. The result is followed by "]]", not a NUL, so callers must use the
// length.
const char* Xml_GetCData(mxml_node_t* node, int64_t* length) {
    int64_t count = 0;
    if (const unsigned char* block = Xml_GetBlob(node, &count)) {
        if (count < kCDataOpenLength + kCDataCloseLength ||
            memcmp(block, kCDataOpen, kCDataOpenLength) != 0)
            return nullptr;
        if (length) *length = count - kCDataOpenLength - kCDataCloseLength;
        return reinterpret_cast<const char*>(block) + kCDataOpenLength;
    }
    if (!node || mxmlGetType(node) != MXML_ELEMENT) return nullptr;
    const char* name = mxmlGetElement(node);
    if (!IsCDataName(name)) return nullptr;
    const char* text = name + kCDataOpenLength;
    // For the name "![CDATA[ab]]" the text is "ab]]" with count 4, which the check below cuts to
    // 2.
    count = Str_Len(text);
    // Sections made by the library's own constructor lack the closing "]]".
    if (count >= kCDataCloseLength && strcmp(text + count - kCDataCloseLength, "]]") == 0)
        count -= kCDataCloseLength;
    if (length) *length = count;
    return text;
}

// The whole buffer is zeroed and at most capacity - 1 units are written, so the result is always
// terminated. An absent attribute still returns 1, with an empty string.
int Xml_GetAttrW(mxml_node_t* element, const char* name, WChar* buffer, int64_t capacity) {
    if (!buffer || capacity <= 0) return 0;
    memset(buffer, 0, static_cast<size_t>(capacity) * sizeof(WChar));
    if (!element || !name) return 1;
    const char* value = mxmlElementGetAttr(element, name);
    if (value) Str_Utf8ToWBuf(value, Str_Len(value), buffer, capacity - 1);
    return 1;
}

int Xml_SetAttrW(mxml_node_t* element, const char* name, const WChar* value) {
    if (!element || !name) return 0;
    // One spare zeroed byte past kAttrBytes keeps the UTF-8 terminated; a null value sets an empty
    // attribute.
    char utf8[kAttrBytes + 1] = {};
    if (value) WStr_ToUtf8Buf(value, WStr_Len(value), utf8, kAttrBytes);
    XmlInternal_Quiet();
    mxmlElementSetAttr(element, name, utf8);
    return 1;
}

// Walks the source without recursion, keeping the copy's current parent in
// step, so any depth is copied.
mxml_node_t* Xml_CloneTree(mxml_node_t* node) {
    if (!node) return nullptr;
    XmlInternal_Quiet();
    bool failed = false;
    mxml_node_t* root = CopyNode(node, nullptr, &failed);
    // A text root has no children, and a null root is either a skipped kind or a failed copy.
    if (!root || mxmlGetType(node) != MXML_ELEMENT) return root;
    mxml_node_t* from = node;  // the source element whose children are copied
    mxml_node_t* to = root;    // its copy
    mxml_node_t* child = mxmlGetFirstChild(from);
    while (!failed) {
        if (child) {
            mxml_node_t* copy = CopyNode(child, to, &failed);
            // The walk descends only into element children that were copied and have children of
            // their own; a skipped child just moves on to its sibling.
            if (copy && mxmlGetType(child) == MXML_ELEMENT && mxmlGetFirstChild(child)) {
                from = child;
                to = copy;
                child = mxmlGetFirstChild(child);
            } else {
                child = mxmlGetNextSibling(child);
            }
            continue;
        }
        // When a level runs out, the walk resumes after the finished element, and both the source
        // and copy parents step up together.
        if (from == node) break;
        child = mxmlGetNextSibling(from);
        from = mxmlGetParent(from);
        to = mxmlGetParent(to);
    }
    // A partial copy is deleted whole, so a failure leaves nothing behind.
    if (failed) {
        mxmlDelete(root);
        return nullptr;
    }
    return root;
}
