#pragma once
// The engine's string library, 8-bit half: UTF-8 text and ASCII keys ending
// with a 0 byte. Orderings treat bytes as signed, so 0x80-0xFF sort before
// ASCII; case folding is ASCII only. New strings come from Mem_Alloc.
#include <cstdint>

#include "platform/text/str_format.h"
#include "platform/text/wstr.h"

// Character classes, ASCII only.
bool Char_IsDigit(int c);
bool Char_IsHex(int c);
bool Char_IsAlnum(int c);
bool Char_IsCntrl(int c);
bool Char_IsSpace(int c);
bool Char_IsAlpha(int c);
bool Char_IsLower(int c);
bool Char_IsUpper(int c);
int Char_Lwr(int c);

int64_t Str_Len(const char* s);
char* Str_Chr(const char* s, int c);
char* Str_RChr(const char* s, int c);
char* Str_Str(const char* haystack, const char* needle);
char* Str_NStr(const char* haystack, const char* needle, int64_t n);
char* Str_IStr(const char* haystack, const char* needle);

char* Str_Cpy(char* destination, const char* source);
// Copies at most n bytes and terminates after them: destination holds n + 1.
char* Str_NCpy(char* destination, const char* source, int64_t n);
char* Str_Cat(char* destination, const char* source);
char* Str_Dup(const char* s);
// A 32-bit length followed by the bytes, in one block.
void* Mem_BlobDup(const void* bytes, int64_t count);

int Str_Cmp(const char* a, const char* b);
int Str_NCmp(const char* a, const char* b, int64_t n);
int Str_ICmp(const char* a, const char* b);
int Str_NICmp(const char* a, const char* b, int64_t n);
// The length of a leading "http://" (7) or "https://" (8), in any case: the
// addresses that go to the network; 0 for anything else and for null.
int64_t Str_WebSchemeBytes(const char* text);

char* Str_Lwr(char* s);
char* Str_Trim(char* s);
char* Str_TrimRight(char* s);
char* Str_ReplaceChar(char* s, char from, char to);

// Integer parsing: leading spaces skipped, each "-" flips the sign, no "+";
// wraps silently instead of overflowing.
int64_t Str_ToL(const char* s, const char** end, int radix);
uint64_t Str_ToUL(const char* s, const char** end, int radix);
int Str_ToInt(const char* s);
double Str_ToD(const char* s, const char** end);
double Str_ToFloat(const char* s);
char* Str_FromInt(int64_t value, char* buffer, int radix);
char* Str_HexEncode(const void* bytes, int64_t count, char* buffer);

char* Str_Tok(char** cursor, const char* delimiters);
// Parses integers separated by one delimiter byte into values; returns how
// many it stored (never more than capacity).
int64_t Str_SplitInts(const char* text, char delimiter, int* values, int64_t capacity);

// Fixed-size records: a stable-reversed binary insertion sort and a binary search.
using RecordCompare = int (*)(const void* a, const void* b, void* context);
void Sort_Insertion(void* base, int64_t count, int64_t size, RecordCompare compare,
                    void* context);
void* Search_Binary(const void* key, const void* base, int64_t count, int64_t size,
                    RecordCompare compare, void* context);

// UTF-8 <-> UTF-16 (no surrogate pairing; a unit is a character). Buffer
// forms never write past the capacity and never terminate; a null buffer
// counts only. Dup forms always terminate.
int64_t Str_Utf8ToWBuf(const char* bytes, int64_t count, WChar* buffer, int64_t capacity);
int64_t WStr_ToUtf8Buf(const WChar* units, int64_t count, char* buffer, int64_t capacity);
WChar* Str_Utf8ToWDup(const char* text);
char* WStr_ToUtf8Dup(const WChar* text);
