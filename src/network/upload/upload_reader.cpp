/*
 * Reads the server's position replies and the entries of the upload list file. UploadReply_Parse
 * takes the STATUS of a RESULT document and, when it is 1, the PHASE ranges under LIST, filling a
 * reply the caller provides. UploadList_ReadEntry turns one list element into an UploadListEntry
 * whose every text is allocated: it clamps state and timeout, cuts descriptive texts and refuses
 * overlong or rejected paths. An entry that fails is freed before 0 is returned, so the caller
 * owns an entry only when the result is 1.
 */
#include "network/upload/upload_reader.h"

#include <initializer_list>

#include "network/download/task_list.h"
#include "network/upload/upload_man.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"

namespace {

// A decimal number with optional blanks around it; false when it is not
// one or does not fit in 63 bits.
bool ReadDecimal(const char* text, int64_t* out) {
    if (!text) return false;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    // Takes at most one sign; "  42 " reads 42, "-5" reads -5, and "1 2" or "12a" fail.
    bool negative = *text == '-';
    if (negative || *text == '+') ++text;
    if (*text < '0' || *text > '9') return false;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Keeps value * 10 + digit within INT64_MAX; 9223372036854775808 fails at its last digit.
        // Since the value never exceeds INT64_MAX, negating it cannot overflow.
        if (value > (INT64_MAX - (*text - '0')) / 10) return false;
        value = value * 10 + (*text - '0');
    }
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    // Any text left after the trailing blanks makes the whole string invalid.
    if (*text) return false;
    *out = negative ? -value : value;
    return true;
}

mxml_node_t* Find(mxml_node_t* top, const char* name) {
    // Searches the whole subtree under top, not just its direct children.
    return mxmlFindElement(top, top, name, nullptr, nullptr, MXML_DESCEND);
}

// The element's text: its first text child.
const char* TextOf(mxml_node_t* element) {
    for (mxml_node_t* child = mxmlGetFirstChild(element); child;
         child = mxmlGetNextSibling(child)) {
        // Child elements and other node types before the first text node are skipped.
        if (mxmlGetType(child) == MXML_OPAQUE) return mxmlGetOpaque(child);
    }
    return nullptr;
}

// A missing attribute reads as 0; one that is there but is no decimal
// number (or does not fit in 63 bits) is false: the reply cannot be
// trusted, and read as 0 it would say the server has every byte.
bool NumberAttr(mxml_node_t* element, const char* name, int64_t* out) {
    const char* text = mxmlElementGetAttr(element, name);
    *out = 0;
    return !text || ReadDecimal(text, out);
}

int ReadPhases(mxml_node_t* list, UploadPositionReply* out) {
    for (mxml_node_t* phase =
             mxmlFindElement(list, list, "PHASE", nullptr, nullptr, MXML_DESCEND_FIRST);
         phase; phase = mxmlFindElement(phase, list, "PHASE", nullptr, nullptr, MXML_NO_DESCEND)) {
        // Each PHASE counts against the limit, empty ones included; one too many rejects the whole
        // reply.
        if (out->phases >= kUploadMaxPhases) return 0;
        ++out->phases;
        int64_t start = 0;
        int64_t end = 0;
        if (!NumberAttr(phase, "START", &start) || !NumberAttr(phase, "END", &end)) return 0;
        // A negative start is read as 0, while empty or reversed ranges count as phases but store
        // no range. A list whose only PHASE has START=10 and END=10 therefore returns 1 with count
        // 0.
        if (start < 0) start = 0;
        if (start < end) {
            out->ranges[2 * out->count] = start;
            out->ranges[2 * out->count + 1] = end;
            ++out->count;
        }
    }
    return out->phases > 0 ? 1 : 0;
}

// A UTF-16 copy of an attribute ("" when missing) of at most units units:
// longer ones are cut, or refused (null) when refuse is set.
WChar* WideAttr(mxml_node_t* element, const char* name, int64_t units, bool refuse) {
    const char* text = mxmlElementGetAttr(element, name);
    WChar* wide = Str_Utf8ToWDup(text ? text : "");
    // Null when the conversion fails for want of memory.
    if (!wide) return nullptr;
    if (WStr_Len(wide) > units) {
        if (refuse) return static_cast<WChar*>(Mem_Free(wide));
        // Cut in place at units, keeping the first units UTF-16 units.
        wide[units] = 0;
    }
    return wide;
}

}  // namespace

int UploadReply_Parse(const char* body, int64_t length, UploadPositionReply* out) {
    // Cleared first, so every failed parse leaves zero status, phases and ranges.
    out->status = 0;
    out->phases = 0;
    out->count = 0;
    if (!body || length <= 0 || length > kUploadReplyMaxBytes) return 0;
    mxml_node_t* tree =
        Xml_ParseBuffer(nullptr, body, length, MXML_OPAQUE_CALLBACK, nullptr, nullptr);
    if (!tree) return 0;
    int read = 0;
    // Without a declaration the document's top node is RESULT itself.
    const char* top = mxmlGetElement(tree);
    mxml_node_t* result = top && Str_Cmp(top, "RESULT") == 0 ? tree : Find(tree, "RESULT");
    mxml_node_t* status = result ? Find(result, "STATUS") : nullptr;
    if (status && ReadDecimal(TextOf(status), &out->status)) {
        read = 1;
        // A status other than 1 still returns 1 but carries no ranges; status 1 without a LIST
        // returns 0.
        if (out->status == 1) {
            mxml_node_t* list = Find(result, "LIST");
            read = list ? ReadPhases(list, out) : 0;
        }
    }
    mxmlDelete(tree);
    return read;
}

void UploadList_FreeEntry(UploadListEntry* entry) {
    for (WChar* text : {entry->remote, entry->param, entry->local, entry->title, entry->desc,
                        entry->type, entry->sendFile, entry->replyFile}) {
        Mem_Free(text);
    }
    for (char* text : {entry->fileField, entry->formFields, entry->notice}) Mem_Free(text);
    *entry = UploadListEntry{};
}

int UploadList_ReadEntry(mxml_node_t* element, UploadListEntry* out) {
    *out = UploadListEntry{};
    // A missing id reads -1, which MakeTask treats as no id.
    out->id = TaskList_GetNumber(element, "id", -1);
    int64_t state = TaskList_GetNumber(element, "status", kUploadPaused);
    // Waiting, querying and sending are not kept: a task stopped in the middle of a transfer loads
    // as paused.
    out->state = state == kUploadPaused || state == kUploadFinished || state == kUploadFailed
                     ? static_cast<int32_t>(state)
                     : kUploadPaused;
    out->timeOut = TaskList_GetNumber(element, "nTimeOut", 0);
    // Timeouts below 0 or above UINT32_MAX are read as 0.
    if (out->timeOut < 0 || out->timeOut > UINT32_MAX) out->timeOut = 0;
    out->multipart = TaskList_GetNumber(element, "kind", 0) == 7 ? 1 : 0;
    out->title = WideAttr(element, "title", kUploadShortTextUnits, false);
    out->type = WideAttr(element, "type", kUploadShortTextUnits, false);
    out->desc = WideAttr(element, "desc", kUploadLongTextUnits, false);
    out->remote = WideAttr(element, "remote", kUploadLongTextUnits, true);
    out->param = WideAttr(element, "param", kUploadLongTextUnits, true);
    // The limit of kUploadPathUnits - 1 refuses a path of 512 units or more, matching the check in
    // Upload_PathAccepted.
    out->local = WideAttr(element, "local", kUploadPathUnits - 1, true);
    // A resumable entry gets empty send and reply files, which the completeness and path checks
    // below accept.
    out->sendFile =
        out->multipart ? WideAttr(element, "send", kUploadPathUnits - 1, true) : Str_Utf8ToWDup("");
    out->replyFile = out->multipart ? WideAttr(element, "reply", kUploadPathUnits - 1, true)
                                    : Str_Utf8ToWDup("");
    out->fileField = out->multipart ? TaskList_GetText(element, "fileField") : Str_Dup("");
    out->formFields = out->multipart ? TaskList_GetText(element, "formFields") : Str_Dup("");
    out->notice = out->multipart ? TaskList_GetText(element, "notice") : Str_Dup("");
    bool complete = out->title && out->type && out->desc && out->remote && out->param &&
                    out->local && out->sendFile && out->replyFile && out->fileField &&
                    out->formFields && out->notice;
    // A list file edited to name a path outside the root sends nothing.
    if (!complete || !Upload_PathAccepted(out->local) || !Upload_PathAccepted(out->sendFile) ||
        !Upload_ReplyPathAccepted(out->replyFile)) {
        UploadList_FreeEntry(out);
        return 0;
    }
    return 1;
}
