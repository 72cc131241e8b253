/*
 * Implements the MapView script methods. Most of them record the caller's observer and event id in
 * the shared request records, then pass the request to the shell through the bridge; the answer
 * arrives later through the MapView_On functions. The records are one process-wide object, so a
 * later request of a kind replaces the earlier observer of that kind. Search also keeps its
 * keyword and point, so that repeating an answered search keeps the stored answer. Release frees
 * all records.
 */
#include "components/common/feature_component.h"
#include "components/map_view/map_view.h"
#include "components/map_view/map_view_requests.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {

void SetLong(_tagVARIANT* result, int64_t value) {
    if (result) Variant_SetLong(result, value);
}

int64_t Long(const _tagDISPPARAMS* p, int64_t index) {
    return Params_GetLong(p, index);
}

// The observer and event id of the first two arguments.
MapViewWaiter WaiterOf(const _tagDISPPARAMS* p) {
    return {static_cast<CToy*>(Params_GetObject(p, 0)), Long(p, 1)};
}

bool HasText(const char* text) {
    return text && text[0];
}

int Release(void*) {
    MapView_ResetRequests();
    return 1;
}

int Open(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    auto side = [p](int64_t i) {
        const int64_t v = Long(p, i);
        // The bridge takes int, so a value outside 32 bits is clamped rather than truncated:
        // 5000000000 becomes 2147483647.
        return static_cast<int>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    };
    ObjC().MapView_Open(side(0), side(1), side(2), side(3));
    SetLong(result, 1);
    return 1;
}

int Close(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    ObjC().MapView_Close();
    SetLong(result, 1);
    return 1;
}

int GetCurrentPosition(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // The observer is stored before the request goes out, so an answer given during the call still
    // finds it; if the records cannot be made, the request runs with no one to answer.
    if (MapViewRecords* r = MapView_Records()) r->position = WaiterOf(p);
    ObjC().MapView_GetCurrentPosition();
    SetLong(result, 1);
    return 1;
}

// Requests this platform does not serve: their observer is kept, nothing runs.
int SignToMap(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (MapViewRecords* r = MapView_Records()) r->sign = WaiterOf(p);
    SetLong(result, 0);
    return 1;
}

int SetPoiItemDetailObserver(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (MapViewRecords* r = MapView_Records()) r->poiDetail = WaiterOf(p);
    SetLong(result, 1);
    return 1;
}

int SetRouteObserver(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (MapViewRecords* r = MapView_Records()) r->route = WaiterOf(p);
    SetLong(result, 1);
    return 1;
}

int Search(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    const char* keyword = Params_GetUtf8(p, 2);
    // An empty or missing keyword stops here, before the records change or the shell is asked.
    if (!HasText(keyword)) {
        SetLong(result, 0);
        return 1;
    }
    const int64_t latitude = Long(p, 3), longitude = Long(p, 4), radius = Long(p, 5);
    if (MapViewRecords* r = MapView_Records()) {
        // Sameness needs the keyword and all three numbers to be equal.
        const bool same = r->keyword && Str_Cmp(r->keyword, keyword) == 0 &&
                          r->searchLatitude == latitude && r->searchLongitude == longitude &&
                          r->searchRadius == radius;
        // The same search again, answered before, keeps its answer: only who
        // waits changes.
        if (!(same && r->searchAnswer)) {
            MapView_ReplaceText(&r->keyword, keyword);
            r->searchLatitude = latitude;
            r->searchLongitude = longitude;
            r->searchRadius = radius;
            // A changed search drops the old answer, so MapView_StoredAnswer gives null until the
            // shell answers the new one.
            MapView_ReplaceText(&r->searchAnswer, nullptr);
        }
        // The waiter is set in both cases, replacing any earlier search observer.
        r->search = WaiterOf(p);
    }
    // The script gets whatever the bridge answers for the search.
    SetLong(result, ObjC().MapView_Search(keyword, latitude, longitude, radius));
    return 1;
}

int Reverse(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    const int64_t latitude = Long(p, 2), longitude = Long(p, 3);
    if (MapViewRecords* r = MapView_Records()) r->reverse = WaiterOf(p);
    // Unlike Search, nothing about the point is kept; the answer only replaces the stored address.
    ObjC().MapView_Reverse(latitude, longitude);
    SetLong(result, 1);
    return 1;
}

int ShowMap(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    const char* title = Params_GetUtf8(p, 2);
    // A missing title is sent as empty text.
    ObjC().MapView_ShowMap(Long(p, 0), Long(p, 1), title ? title : "", Long(p, 3));
    SetLong(result, 1);
    return 1;
}

// Shared by the entries that have no effect here; it ignores its arguments.
int NotOffered(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    SetLong(result, 0);
    return 1;
}

int PoiSearchInCity(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    const char* keyword = Params_GetUtf8(p, 3);
    if (HasText(keyword)) {
        if (MapViewRecords* r = MapView_Records()) {
            MapView_ReplaceText(&r->keyword, keyword);
            // The city argument is not read. The search is recorded at point 0,0 with radius 0 and
            // no answer, so the next OnSearchResult goes to this observer, although the shell is
            // not asked.
            r->searchLatitude = r->searchLongitude = r->searchRadius = 0;
            MapView_ReplaceText(&r->searchAnswer, nullptr);
            r->search = WaiterOf(p);
        }
    }
    SetLong(result, 0);
    return 1;
}

int ShowPOIs(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // Nothing routes a shell answer to this observer; it is only kept.
    if (MapViewRecords* r = MapView_Records()) r->poiDisplay = WaiterOf(p);
    const char* text = Params_GetUtf8(p, 2);
    ObjC().MapView_ShowPOIs(text ? text : "", Long(p, 3));
    SetLong(result, 0);
    return 1;
}

const ComponentMethod kTable[] = {
    {u"Open", Open, nullptr},
    {u"Close", Close, nullptr},
    {u"getCurrentPosition", GetCurrentPosition, nullptr},
    {u"SignToMap", SignToMap, nullptr},
    {u"setPoiItemDetailObserver", SetPoiItemDetailObserver, nullptr},
    {u"setRouteObserver", SetRouteObserver, nullptr},
    {u"search", Search, nullptr},
    {u"reverse", Reverse, nullptr},
    {u"showMap", ShowMap, nullptr},
    {u"searchRoute", NotOffered, nullptr},
    {u"poiSearchInCity", PoiSearchInCity, nullptr},
    {u"ShowWeather", NotOffered, nullptr},
    {u"ShowLocationButton", NotOffered, nullptr},
    {u"DrawRoute", NotOffered, nullptr},
    {u"ShowPOIs", ShowPOIs, nullptr},
    {nullptr, nullptr, nullptr},
};
// There is one signature per table entry, in table order, so both lists must stay at 15 entries.
const FeatureSignature kSignatures[] = {
    {"1111", 4}, {"", 0},       {"61", 2},   {"61", 2},   {"61", 2},
    {"61", 2},   {"617111", 6}, {"6111", 4}, {"1171", 4}, {"177117711", 9},
    {"6177", 4}, {"11177", 5},  {"1", 1},    {"1", 1},    {"6171", 4},
};
const FeatureMethods kMethods = Feature_Methods(kTable, kSignatures);

}  // namespace

int RegisterMapViewComponent() {
    return Feature_Register<kMethods>(u"MapView", Feature_PlainHandle, Release, nullptr, nullptr);
}
