#pragma once
// The table behind a request's headers, the client's global headers and the
// header profile: one block of 20 name pointers followed by 20 value
// pointers. Names compare ignoring ASCII case; a removed header leaves a hole
// that the next new name fills, so table order is slot order.
#include <cstdint>

class CHttpVessel;

constexpr int kHeaderTableSlots = 20;

// A zeroed block, or null when out of memory.
char** HeaderTable_New();
// Into an existing block: a known name gets the value, a new one the first
// hole. 1, or 0 for a null argument, no memory or a full table.
int HeaderTable_Put(char** table, const char* name, const char* value);
const char* HeaderTable_Get(char* const* table, const char* name);
// The global tables: made on first use, empty names and values refused.
int HeaderTable_Set(char*** table, const char* name, const char* value);
void HeaderTable_Remove(char** table, const char* name);
// Frees every pair; the block stays.
void HeaderTable_Empty(char** table);
// Frees every pair and the block.
void HeaderTable_Clear(char*** table);
// Sets every header of the table on the vessel in table order.
void HeaderTable_CopyTo(char* const* table, CHttpVessel* vessel);

// Splits a proxy address ("scheme://host:port/..." forms): a new host text
// (Mem_Free) and the port (the given one unless the address names one), or
// null for an empty or null address.
char* Proxy_ParseAddress(const char* proxy, int port, int* portOut);
