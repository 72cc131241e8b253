/*
 * Keeps HTTP headers in one zeroed block of 2*kHeaderTableSlots pointers: names in the first half,
 * and each value at the same index in the second half. The table owns copies of every string. Put
 * and Set copy strings in, and Set creates the block on first use through the pointer's address.
 * Get and CopyTo read pairs in slot order, while Remove, Empty and Clear free them.
 * Proxy_ParseAddress is separate and splits a proxy text into a host and a port.
 */
#include "network/http/http_header_table.h"

#include "network/http/http_vessel.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {
bool Empty(const char* text) { return !text || !*text; }

char** Names(char** table) { return table; }
// Value i sits kHeaderTableSlots after name i, so one index addresses a whole pair.
char** Values(char** table) { return table + kHeaderTableSlots; }
}  // namespace

char** HeaderTable_New() {
    return static_cast<char**>(Mem_Calloc(2 * kHeaderTableSlots, sizeof(char*)));
}

int HeaderTable_Put(char** table, const char* name, const char* value) {
    if (!table || !name || !value) return 0;
    char** names = Names(table);
    char** values = Values(table);
    int hole = -1;
    // The scan continues past the first hole, because after a removal a known name can sit in a
    // later slot than that hole.
    for (int i = 0; i < kHeaderTableSlots; ++i) {
        if (!names[i]) {
            if (hole < 0) hole = i;
            continue;
        }
        if (Str_ICmp(names[i], name) != 0) continue;
        // The new value is copied before the old one is freed, so when memory runs out the old
        // value stays.
        char* copy = Str_Dup(value);
        if (!copy) return 0;
        Mem_Free(values[i]);
        values[i] = copy;
        return 1;
    }
    if (hole < 0) return 0;
    char* nameCopy = Str_Dup(name);
    char* valueCopy = Str_Dup(value);
    if (!nameCopy || !valueCopy) {
        Mem_Free(nameCopy);
        Mem_Free(valueCopy);
        return 0;
    }
    names[hole] = nameCopy;
    values[hole] = valueCopy;
    return 1;
}

const char* HeaderTable_Get(char* const* table, const char* name) {
    if (!table || !name) return nullptr;
    for (int i = 0; i < kHeaderTableSlots; ++i)
        if (table[i] && Str_ICmp(table[i], name) == 0) return table[kHeaderTableSlots + i];
    return nullptr;
}

int HeaderTable_Set(char*** table, const char* name, const char* value) {
    if (!table || Empty(name) || Empty(value)) return 0;
    if (!*table) *table = HeaderTable_New();
    return HeaderTable_Put(*table, name, value);
}

void HeaderTable_Remove(char** table, const char* name) {
    if (!table || !name) return;
    char** names = Names(table);
    char** values = Values(table);
    for (int i = 0; i < kHeaderTableSlots; ++i) {
        if (!names[i] || Str_ICmp(names[i], name) != 0) continue;
        // Every slot carrying the name is freed, not only the first one.
        names[i] = static_cast<char*>(Mem_Free(names[i]));
        values[i] = static_cast<char*>(Mem_Free(values[i]));
    }
}

void HeaderTable_Empty(char** table) {
    if (!table) return;
    for (int i = 0; i < 2 * kHeaderTableSlots; ++i) table[i] = static_cast<char*>(Mem_Free(table[i]));
}

void HeaderTable_Clear(char*** table) {
    if (!table || !*table) return;
    HeaderTable_Empty(*table);
    *table = static_cast<char**>(Mem_Free(*table));
}

void HeaderTable_CopyTo(char* const* table, CHttpVessel* vessel) {
    if (!table || !vessel) return;
    for (int i = 0; i < kHeaderTableSlots; ++i)
        if (table[i]) vessel->SetHeader(table[i], table[kHeaderTableSlots + i]);
}

char* Proxy_ParseAddress(const char* proxy, int port, int* portOut) {
    if (portOut) *portOut = port;
    if (Empty(proxy)) return nullptr;
    const char* scheme = Str_Str(proxy, "://");
    const char* start = scheme ? scheme + 3 : proxy;
    char* host = Str_Dup(start);
    if (!host) return nullptr;
    char* colon = Str_Chr(host, ':');
    if (colon) {
        *colon = 0;
        if (portOut) *portOut = Str_ToInt(colon + 1);
    }
    return host;
}
