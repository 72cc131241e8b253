#pragma once
// The page runtime's requests to the network: pages, header files and
// template data are fetched through the "HttpPipe" component into the
// network cache, and the answers come back to observer components of the
// engine ("Vestrel_SenceObserver", "Vestrel_RequireObserver"), which call
// the page loader again.
#include <cstdint>

#include "platform/text/wstr.h"

class CToy;
struct PageBuildTarget;

// Event ids of the engine's own requests.
constexpr int kPageEventPageArrived = 106;
constexpr int kPageEventHeaderArrived = 107;
constexpr int kPageEventDataArrived = 108;
// Added to an event id when the request failed.
constexpr int kPageEventFailed = 0x8000;

// The fixed method ids of the two observers (they have no name table).
constexpr int64_t kObserverSetUp = 1;
constexpr int64_t kObserverAddOrDetach = 2;

// A new "Vestrel_SenceObserver" set up with {first text, second text,
// target, itself}. Null (and nothing left behind) when it cannot be made or
// refuses the set-up.
CToy* PageRequest_NewSenceObserver(const char* first, const char* second, void* target);
// Sets an existing one up again the same way; 1, or 0 when it refuses.
int PageRequest_SetUpSenceObserver(CToy* observer, const char* first, const char* second,
                                   void* target);
// A new "Vestrel_RequireObserver" set up to notify the target. Null as above.
CToy* PageRequest_NewRequireObserver(const PageBuildTarget* target);
// Adds a file to a require observer's group: its event id (0 when the
// observer answers none), or -1 when the group is full.
int64_t PageRequest_AddRequiredFile(CToy* require, const char* name);
// "AppendCommand" on a new "HttpPipe" instance: GET url into the cache file,
// answered to the observer with the event id. 1 queued; 0 when the pipe or
// its method cannot be had or the request was refused.
int PageRequest_Get(const char* url, const WChar* cachePath, CToy* observer, int eventId);
// The network-cache path of an address for the current application, in a
// buffer of kVfsPathUnits; 0 when it does not fit.
int PageRequest_CachePath(const char* url, WChar* out, int64_t capacity);
// Whether a text begins with "http://" or "https://" (ASCII case ignored).
bool PageRequest_IsWebAddress(const char* text);
