/*
 * Holds contact picker requests in a PortRequestSet, each numbered from a counter that only grows,
 * and turns the shell's picker text into a linked list of UTF-16 name and number entries. A result
 * goes either to the current request or, through Contacts_DeliverTo, to the request whose serial
 * the shell noted earlier. Either way the list lives only for the duration of the callback.
 */
#include "platform/port/port_request.h"

#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/port_request_internal.h"
#include "platform/port/port_request_set.h"
#include "platform/text/str.h"

namespace {

PortRequestSet<ContactRequest> g_contacts;
int64_t g_lastContactSerial = 0;

// A new copy of the units [begin, end).
WChar* CopyRange(const WChar* begin, const WChar* end) {
    return WStr_NDup(begin, end - begin);
}

// Stops at the terminator, at stop, or at alsoStop when that is nonzero, and returns that
// position.
const WChar* Find(const WChar* p, WChar stop, WChar alsoStop = 0) {
    while (*p && *p != stop && (!alsoStop || *p != alsoStop)) ++p;
    return p;
}

}  // namespace

ContactEntry* Contacts_ParseList(const WChar* text) {
    ContactEntry* head = nullptr;
    ContactEntry** tail = &head;
    if (!text) return nullptr;
    const WChar* p = text;
    // For "Ann,12;Bob;Cy,9" this yields (Ann, 12), (Bob, empty) and (Cy, 9). In "a,b,c" the number
    // is "b,c", and a trailing ";" adds no empty entry.
    while (*p) {
        // Each field is held whole, however long, so a long name can
        // neither overrun its buffer nor spill into the number after it.
        // An entry without "," ends at its ";": it has no number, and the
        // next entry is not swallowed into its name.
        const WChar* nameEnd = Find(p, ',', ';');
        const WChar* number = *nameEnd == ',' ? nameEnd + 1 : nameEnd;
        const WChar* numberEnd = Find(number, ';');
        auto* entry = static_cast<ContactEntry*>(Mem_Calloc(1, sizeof(ContactEntry)));
        if (entry) {
            entry->name = CopyRange(p, nameEnd);
            entry->number = CopyRange(number, numberEnd);
            // An entry whose copies fail is dropped whole, and parsing goes on with the next one.
            if (entry->name && entry->number) {
                *tail = entry;
                tail = &entry->next;
            } else {
                Mem_Free(entry->name);
                Mem_Free(entry->number);
                Mem_Free(entry);
            }
        }
        p = *numberEnd ? numberEnd + 1 : numberEnd;
    }
    return head;
}

void Contacts_FreeList(ContactEntry* list) {
    while (list) {
        ContactEntry* next = list->next;
        Mem_Free(list->name);
        Mem_Free(list->number);
        Mem_Free(list);
        list = next;
    }
}

ContactRequest* ContactDialog_Create(const WChar* title, ContactCallback callback, void* user) {
    auto* request = static_cast<ContactRequest*>(Mem_Calloc(1, sizeof(ContactRequest)));
    if (!request) return nullptr;
    if (title) WStr_NCpy(request->title, title, kContactTitleUnits - 1);
    request->callback = callback;
    request->user = user;
    // The serial is taken before Adopt, so a failed adopt skips a number while serials stay
    // distinct.
    request->serial = ++g_lastContactSerial;
    if (!g_contacts.Adopt(request)) return nullptr;
    g_contacts.MakeCurrent(request);
    return request;
}

void ContactDialog_Free(ContactRequest* request) { g_contacts.Free(request); }

int ContactDialog_Open(ContactRequest* request) {
    // Opening an older live request makes it current again, so Contacts_Deliver then answers it.
    if (!g_contacts.MakeCurrent(request)) return 0;
    ObjC().OpenContactDialog(request->title);
    return 1;
}

void ContactDialog_FreeAll() { g_contacts.FreeAll(); }

namespace {

void Deliver(ContactRequest* request, const char* text, int chosen) {
    if (!request || !request->callback) return;
    if (!chosen) {
        request->callback(request, request->user, 1, nullptr);
        return;
    }
    // When the conversion fails, the callback still gets status 0, with a null list.
    MemPtr<WChar> wide(Str_Utf8ToWDup(text ? text : ""));
    ContactEntry* list = Contacts_ParseList(wide.get());
    request->callback(request, request->user, 0, list);
    Contacts_FreeList(list);
}

}  // namespace

void Contacts_Deliver(const char* text, int chosen) { Deliver(g_contacts.current(), text, chosen); }

int64_t Contacts_CurrentSerial() {
    ContactRequest* request = g_contacts.current();
    return request ? request->serial : 0;
}

void Contacts_DeliverTo(int64_t serial, const char* text, int chosen) {
    if (serial <= 0) return;
    Deliver(g_contacts.FindIf([serial](const ContactRequest* r) { return r->serial == serial; }),
            text, chosen);
}
