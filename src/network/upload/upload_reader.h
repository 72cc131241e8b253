#pragma once
// The readers of what reaches the upload manager from outside: the server's
// position reply and the elements of the task list file. Both bound what
// they read and refuse rather than cut an address or a path.
#include <mxml.h>

#include <cstdint>

#include "platform/text/wstr.h"

// A position reply longer than this is not read.
constexpr int64_t kUploadReplyMaxBytes = 64 * 1024;
// A reply listing more missing ranges than this is not read.
constexpr int64_t kUploadMaxPhases = 256;

// A position reply: "RESULT" holding "STATUS" (a decimal code) and, for
// code 1, "LIST" with "PHASE" elements whose "START" and "END" attributes
// give a missing range (end exclusive; a missing number is 0).
struct UploadPositionReply {
    int64_t status;
    int64_t phases;  // PHASE elements read
    int64_t count;   // of them, ranges with START < END, in ranges
    int64_t ranges[2 * kUploadMaxPhases];
};

// 1 read; 0 when the body is empty, too long or not XML, when "RESULT" or
// "STATUS" is missing or its code is not a decimal number, for code 1 when
// "LIST" or its "PHASE" elements are missing, when there are more than
// kUploadMaxPhases of them, or when a START or END is there but is not a
// decimal number that fits in 63 bits.
int UploadReply_Parse(const char* body, int64_t length, UploadPositionReply* out);

// A "Task" element of the list, its texts owned (Mem_Alloc) until handed on.
struct UploadListEntry {
    int64_t id;       // -1 when missing
    int32_t state;    // 4, 5 or 6
    int64_t timeOut;  // milliseconds, 0 when missing
    int32_t multipart;
    WChar* remote;
    WChar* param;
    WChar* local;
    WChar* title;
    WChar* desc;
    WChar* type;
    WChar* sendFile;
    WChar* replyFile;
    char* fileField;
    char* formFields;
    char* notice;
};

// 1 read; 0 refused (nothing kept): out of memory, an address or parameter
// text longer than 1024 UTF-16 units, or a path longer than 512 units or
// outside the application root. Titles and types are cut to 256 units,
// descriptions to 1024. A state other than 4, 5 or 6 reads as 4.
int UploadList_ReadEntry(mxml_node_t* element, UploadListEntry* out);
void UploadList_FreeEntry(UploadListEntry* entry);
