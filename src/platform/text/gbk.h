#pragma once
// Code page 936 (GBK) text to UTF-8.
#include <cstdint>

#include "platform/text/wstr.h"

// Decodes GBK bytes into units; the text ends at the first unit that has no
// mapping (or a 0 byte). out must hold count units; returns the units written.
int64_t Gbk_DecodeUnits(const unsigned char* bytes, int64_t count, WChar* out);

// GBK bytes to a new terminated UTF-8 text (caller frees with Mem_Free),
// its length through length; null when memory runs out.
char* Gbk_ToUtf8Dup(const unsigned char* bytes, int64_t count, int64_t* length);

// Reads at most the first 1 MB of a GBK text file at a virtual path and
// hands out a new UTF-8 text. Only the charset pair "UTF-8" / "GBK" converts;
// otherwise, or when the file cannot be opened, the outputs are left
// untouched. A longer file gives the text of its first 1 MB.
void File_ConvertGbkToUtf8(const char* targetCharset, const char* sourceCharset,
                           const WChar* path, int64_t* length, char** text);
