/*
 * Keeps the MapView request records as one object, made on first use, and routes the shell's
 * answers to them. Each MapView_On function stores a copy of the text in its slot and passes the
 * copy to the waiting observer. The waiter is cleared first, so each observer is answered at most
 * once. MapView_ResetRequests frees the texts and the object, and the next use makes fresh
 * records.
 */
#include "components/map_view/map_view_requests.h"

#include <new>

#include "components/common/feature_component.h"
#include "components/map_view/map_view.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {

MapViewRecords* g_records = nullptr;

// Replaces the stored answer and sends it to the waiting observer, once.
void Answer(MapViewWaiter* waiter, char** stored, const char* text) {
    MapView_ReplaceText(stored, text);
    CToy* observer = waiter->observer;
    if (!observer) return;
    // The waiter is cleared before sending, so a new request made from the observer's handler
    // keeps its waiter afterwards.
    waiter->observer = nullptr;
    _tagVARIANT value;
    // The observer gets the stored copy, not the caller's text.
    Variant_SetUtf8(&value, *stored);
    _tagDISPPARAMS list{1, &value};
    Feature_SendToObserver(observer, static_cast<int>(waiter->eventId), &list);
}

}  // namespace

MapViewRecords* MapView_Records() {
    if (!g_records) {
        MemNoCharge own;  // the engine's own, whichever page asked first
        // With nothrow, running out of memory leaves g_records null, and every caller then skips
        // recording.
        g_records = new (std::nothrow) MapViewRecords();
    }
    return g_records;
}

void MapView_ReplaceText(char** slot, const char* text) {
    Mem_Free(*slot);
    *slot = text ? Str_Dup(text) : nullptr;
}

void MapView_ResetRequests() {
    if (!g_records) return;
    // Only these four texts are owned by the records; the observers are not freed here.
    for (char* text : {g_records->positionAnswer, g_records->keyword, g_records->searchAnswer,
                       g_records->reverseAnswer})
        Mem_Free(text);
    delete g_records;
    g_records = nullptr;
}

void MapView_OnCurrentPosition(const char* text) {
    if (MapViewRecords* r = MapView_Records()) Answer(&r->position, &r->positionAnswer, text);
}

void MapView_OnSearchResult(const char* text) {
    if (MapViewRecords* r = MapView_Records()) Answer(&r->search, &r->searchAnswer, text);
}

void MapView_OnReverseResult(const char* text) {
    if (MapViewRecords* r = MapView_Records()) Answer(&r->reverse, &r->reverseAnswer, text);
}

// This never makes the records, so before any use it answers null.
const char* MapView_StoredAnswer(MapViewRequest request) {
    if (!g_records) return nullptr;
    switch (request) {
        case MapViewRequest::kCurrentPosition:
            return g_records->positionAnswer;
        case MapViewRequest::kSearch:
            return g_records->searchAnswer;
        case MapViewRequest::kReverse:
            return g_records->reverseAnswer;
    }
    return nullptr;
}
