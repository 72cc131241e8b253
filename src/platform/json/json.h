#pragma once
// JSON trees. Parsed trees live in an arena and are released in one call
// through their root; trees built item by item live on the heap, each item,
// text and key in its own block. Json_Delete frees either kind, also a
// parsed tree that was placed inside a built one.
#include <cstdint>

#include "platform/base/work_meter.h"
#include "platform/files/file.h"
#include "platform/text/wstr.h"

enum JsonType : uint32_t {
    kJsonNull = 0,
    kJsonBool = 1,
    kJsonNumber = 2,
    kJsonObject = 4,
    kJsonArray = 5,
    kJsonString = 6,
};

// Bits above the type code in JsonItem::type.
constexpr uint32_t kJsonTypeMask = 0xFF;
constexpr uint32_t kJsonInArena = 0x100;    // item and its texts belong to an arena
constexpr uint32_t kJsonArenaRoot = 0x200;  // root of a parsed tree: deleting it frees the arena
constexpr uint32_t kJsonHeapKey = 0x400;    // an arena root's key given to it on the heap

// Objects and arrays nested deeper than this are refused by the parser and
// the printer, so neither can run out of stack.
constexpr int kJsonMaxDepth = 512;

struct JsonItem {
    JsonItem* next;      // siblings in document order
    JsonItem* previous;
    JsonItem* child;     // first member of an object or array
    uint32_t type;       // JsonType in the low byte, flags above
    int32_t integer;     // numbers truncated toward zero and clamped; booleans 0 or 1
    char* string;        // text of a string item (UTF-8)
    double number;       // value of a number item
    char* key;           // member name inside an object (UTF-8)
};

// Parsing. The text is UTF-8 ending with a 0 byte; whatever follows the first
// complete value is ignored. Null for a null or empty text and on any error.
JsonItem* Json_Parse(const char* text);
JsonItem* Json_ParseArena(const char* text);
// As Json_ParseArena; *stop (when given) receives where parsing stopped: after
// the value, or at the place of the error.
JsonItem* Json_ParseWithOptions(const char* text, const char** stop);
// As Json_ParseWithOptions, telling the meter (may be null) of the work as it
// goes (every byte read, every value made) and of the memory the tree takes
// (the bytes its arena hands out). Once the meter answers false the parse
// stops there, frees what it made and answers null.
JsonItem* Json_ParseMetered(const char* text, const char** stop, const WorkMeter* meter);
// Reads a virtual file whole (file container removed), skips a UTF-8
// byte-order mark and parses the rest. Null for every failure.
JsonItem* Json_LoadFile(const WChar* path, int flag);
// As Json_LoadFile, the read asking stop (may be null) between its blocks
// and the parse metered as Json_ParseMetered does. *status (may be null) is
// 0, or what File_ReadAllBounded answered when the read failed, was refused
// or stopped.
JsonItem* Json_LoadFileMetered(const WChar* path, FileReadStop stop, const WorkMeter* meter,
                               int64_t* status);

// Frees a tree: a parsed root frees its arena; a built item is freed with the
// siblings that follow it and everything below them. An item inside a parsed
// tree (not its root) is not freed on its own. Null is ignored.
void Json_Delete(JsonItem* item);

int Json_GetType(const JsonItem* item);  // the type code; 0 for null
// First member whose key equals key ignoring ASCII case, or null.
JsonItem* Json_GetObjectItem(const JsonItem* object, const char* key);
int Json_GetArraySize(const JsonItem* item);  // children of an array or object
// Child at index (a negative index gives the first), null past the end.
JsonItem* Json_GetArrayItem(const JsonItem* item, int index);
const char* Json_GetString(const JsonItem* item);  // belongs to the tree
int Json_GetInt(const JsonItem* item);
int64_t Json_GetLong(const JsonItem* item);
double Json_GetDouble(const JsonItem* item);

// Called for each child in order: for an object's members with its key, for
// any other item's children with a null key; index counts from 0 either way.
// Returning 0 stops the walk.
using JsonVisitor = int (*)(const char* key, int index, JsonItem* item, void* user);
// 1, or 0 when the visitor is null or stopped the walk.
int Json_ForEach(JsonItem* item, JsonVisitor visitor, void* user);

// New text from Mem_Alloc: format 1 prints with line feeds and tabs, any
// other value compactly. Null for a null item, an allocation failure or a
// tree nested deeper than kJsonMaxDepth.
char* Json_Print(const JsonItem* item, int format);
char* Json_PrintFormatted(const JsonItem* item);
char* Json_PrintCompact(const JsonItem* item);

// Builders: new heap items, null when memory runs out (or for a null text).
JsonItem* Json_CreateObject();
JsonItem* Json_CreateNumber(double value);
JsonItem* Json_CreateString(const char* text);
// Appends item as the object's last member under a copy of key (replacing a
// key it had). An item from inside a parsed tree is copied onto the heap
// first (the parsed tree keeps its own); a parsed root is taken as it is and
// freed with the object. 1 when the object took the item; 0 (null
// arguments, an object inside a parsed tree, no memory) leaves it with the
// caller.
int Json_AddItemToObject(JsonItem* object, const char* key, JsonItem* item);
