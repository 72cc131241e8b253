/*
 * Reads and writes the download managers' task lists with mxml. The loaders turn bytes or a file
 * into a tree, First and Next walk the Task elements under Root/List, and the getters read
 * attributes with fallbacks. The builder and setters make a new tree, which Save writes out. Every
 * getter accepts a null task and then gives its fallback, and the text getters return new copies.
 */
#include "network/download/task_list.h"

#include <cerrno>

#include "engine/script/lua_port.h"
#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"

namespace {
mxml_node_t* Child(mxml_node_t* parent, const char* name) {
    return parent ? mxmlFindElement(parent, parent, name, nullptr, nullptr, MXML_DESCEND_FIRST)
                  : nullptr;
}

// Accepts either the document node or a tree whose top is the Root element itself.
mxml_node_t* ListOf(mxml_node_t* tree) {
    if (!tree) return nullptr;
    mxml_node_t* root =
        mxmlGetType(tree) == MXML_ELEMENT && Str_Cmp(mxmlGetElement(tree), "Root") == 0
            ? tree
            : Child(tree, "Root");
    return Child(root, "List");
}

// The list's file open to read; null when it does not open, *refused set
// when that was for want of descriptors.
FileHandle* OpenList(const WChar* path, bool* refused) {
    if (refused) *refused = false;
    if (!path) return nullptr;
    // errno is cleared first so that a stale value is not taken for a descriptor refusal.
    errno = 0;
    FileHandle* file = File_Open(path, 0);
    if (!file && refused) *refused = Descriptors_Refused(errno);
    return file;
}

}  // namespace

mxml_node_t* TaskList_Parse(const char* data, int64_t length) {
    if (!data || length <= 0) return nullptr;
    return Xml_ParseBuffer(nullptr, data, length, nullptr, nullptr, nullptr);
}

mxml_node_t* TaskList_Load(const WChar* path, bool* refused) {
    FileHandle* file = OpenList(path, refused);
    if (!file) return nullptr;
    mxml_node_t* tree = Xml_LoadFile(nullptr, file, nullptr);
    File_Close(file);
    return tree;
}

mxml_node_t* TaskList_LoadMetered(const WChar* path, const WorkMeter* meter, bool* stopped,
                                  bool* refused) {
    if (stopped) *stopped = false;
    FileHandle* file = OpenList(path, refused);
    if (!file) return nullptr;
    int64_t status = 0;
    mxml_node_t* tree = Xml_SaxLoadFileBounded(nullptr, file, kFileReadAllBytes, LuaPort_BudgetSpent,
                                               nullptr, nullptr, nullptr, &status, meter);
    File_Close(file);
    // Only kFileReadStopped sets *stopped, so a budget or meter stop can be told apart from a file
    // that failed.
    if (stopped) *stopped = status == kFileReadStopped;
    return tree;
}

mxml_node_t* TaskList_First(mxml_node_t* tree) {
    return Child(ListOf(tree), "Task");
}

mxml_node_t* TaskList_Next(mxml_node_t* task) {
    if (!task) return nullptr;
    mxml_node_t* list = mxmlGetParent(task);
    // The search starts at the task, keeps the list as its top and does not descend. It therefore
    // finds only later sibling Tasks, never elements nested inside a task.
    return mxmlFindElement(task, list, "Task", nullptr, nullptr, MXML_NO_DESCEND);
}

int64_t TaskList_GetNumber(mxml_node_t* task, const char* name, int64_t fallback) {
    const char* text = task ? mxmlElementGetAttr(task, name) : nullptr;
    if (!text) return fallback;
    while (*text == ' ') ++text;
    bool negative = *text == '-';
    if (negative) ++text;
    if (*text < '0' || *text > '9') return fallback;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // The check comes before the multiply. With value 922337203685477580 and digit 8,
        // (9223372036854775807-8)/10 = 922337203685477579 is less than value, so the fallback is
        // returned.
        if (value > (INT64_MAX - (*text - '0')) / 10) return fallback;
        value = value * 10 + (*text - '0');
    }
    // Text after the digits is ignored, so "12kb" reads 12. A lone "-" gives the fallback because
    // a digit must follow it.
    return negative ? -value : value;
}

int64_t TaskList_GetSize(mxml_node_t* task, const char* name) {
    int64_t value = TaskList_GetNumber(task, name, 0);
    // A 32-bit signed size read back: -1 becomes 4294967295 and -2147483648 becomes 2147483648.
    // Anything below INT32_MIN reads as 0.
    if (value < 0 && value >= INT32_MIN) return value & 0xFFFFFFFFll;
    return value < 0 ? 0 : value;
}

int32_t TaskList_GetState(mxml_node_t* task) {
    int64_t state = TaskList_GetNumber(task, "status", 3);
    return state == 3 || state == 4 || state == 5 ? static_cast<int32_t>(state) : 3;
}

char* TaskList_GetText(mxml_node_t* task, const char* name) {
    const char* text = task ? mxmlElementGetAttr(task, name) : nullptr;
    return Str_Dup(text ? text : "");
}

WChar* TaskList_GetWText(mxml_node_t* task, const char* name) {
    const char* text = task ? mxmlElementGetAttr(task, name) : nullptr;
    WChar units[kTaskListTextUnits] = {};
    // The conversion writes at most 511 units and the last unit is zeroed again, so an overlong
    // text is cut and stays terminated.
    if (text) Str_Utf8ToWBuf(text, Str_Len(text), units, kTaskListTextUnits - 1);
    units[kTaskListTextUnits - 1] = 0;
    return WStr_Dup(units);
}

mxml_node_t* TaskList_NewTree(mxml_node_t** list) {
    mxml_node_t* tree = mxmlNewXML("1.0");
    mxml_node_t* root = tree ? mxmlNewElement(tree, "Root") : nullptr;
    *list = root ? mxmlNewElement(root, "List") : nullptr;
    // A failure at any step deletes the partial document, so a null return always comes with a
    // null *list.
    if (!*list && tree) {
        mxmlDelete(tree);
        tree = nullptr;
    }
    return tree;
}

mxml_node_t* TaskList_AddTask(mxml_node_t* list) {
    return mxmlNewElement(list, "Task");
}

bool TaskList_SetNumber(mxml_node_t* task, const char* name, int64_t value) {
    char text[24];
    Str_NFormat(text, sizeof text, "%lld", static_cast<long long>(value));
    mxmlElementSetAttr(task, name, text);
    // Success is read back from the attribute, because mxmlElementSetAttr reports nothing.
    return mxmlElementGetAttr(task, name) != nullptr;
}

bool TaskList_SetText(mxml_node_t* task, const char* name, const char* text) {
    mxmlElementSetAttr(task, name, text ? text : "");
    return mxmlElementGetAttr(task, name) != nullptr;
}

bool TaskList_SetWText(mxml_node_t* task, const char* name, const WChar* text) {
    // A null text is stored as an empty attribute, as in TaskList_SetText.
    char* utf8 = WStr_ToUtf8Dup(text ? text : u"");
    if (!utf8) return false;
    bool ok = TaskList_SetText(task, name, utf8);
    Mem_Free(utf8);
    return ok;
}

int TaskList_Save(mxml_node_t* tree, const WChar* path) {
    if (!tree || !path) return 0;
    // A user list's path comes from whoever loaded the manager, a page too.
    WChar real[kVfsPathUnits];
    // A path the page may not write ends the save with 0 before any directory is made.
    if (!ProtectedPath_ResolveForPageWrite(path, real, kVfsPathUnits)) return 0;
    Vfs_MakeDirs(real);
    // A manager's list is the engine's own file, also when a task's worker
    // (whose files are a page's) saves it: it opens from the engine's
    // reserve of descriptors (descriptor_gate.h).
    EngineDescriptors own;
    return Xml_SaveToPath(tree, path, nullptr);
}
