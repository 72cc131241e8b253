#pragma once
// The map's search client: place searches and reverse geocodings sent to
// the geocoding service of the map settings through the network manager.
// Each request is answered exactly once, on the main thread and never
// inside the call that asked: with what the service replied, or as failed
// (no service set, the network manager refused the request, the request
// failed, or the reply was not of the documented shape, map_geocoder.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/services/map_view/map_geocoder.h"

class MapSearchClient {
public:
    using PlacesDone = std::function<void(bool ok, const std::vector<MapPlace>& places)>;
    using AddressDone = std::function<void(bool ok, const MapAddress& address)>;

    MapSearchClient();
    ~MapSearchClient();
    MapSearchClient(const MapSearchClient&) = delete;
    MapSearchClient& operator=(const MapSearchClient&) = delete;

    // Degrees and metres.
    void placeSearch(const std::string& keyword, double latitude, double longitude, double radius,
                     PlacesDone done);
    void reverseGeocode(double latitude, double longitude, AddressDone done);
    // Answers still on their way are dropped.
    void reset();

private:
    // Fetches the address into a file of its own; done gets the reply text,
    // or false.
    void fetch(const std::string& address,
               std::function<void(bool ok, const std::string& reply)> done);

    std::shared_ptr<bool> alive_;
    uint64_t next_ = 1;
};
