/*
 * Runs geocoding requests through MapFetcher. Each reply lands in its own cache file, is read back
 * and parsed, and the result goes to the caller's callback. Pending callbacks share the alive_
 * flag, so reset or destruction silences them. A request that cannot be started fails through the
 * main queue, so its failure arrives later, as an answer would.
 */
#include "shell/services/map_view/map_search_client.h"

#include <cstdio>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "shell/services/map_view/map_fetcher.h"
#include "shell/services/map_view/map_settings.h"
#include "shell/start/main_thread_queue.h"

namespace {

std::u16string Wide(const std::string& ascii) {
    // Widens byte by byte, which is correct only for ASCII text such as the generated file names.
    return std::u16string(ascii.begin(), ascii.end());
}

// The reply file's text, or false when it is missing or over the bound.
bool ReadReply(const std::u16string& file, std::string* out) {
    char* bytes = nullptr;
    const int64_t n = File_ReadAll(file.c_str(), &bytes);
    // MemPtr frees the buffer on every return path.
    MemPtr<char> owned(bytes);
    if (n < 0 || !bytes || static_cast<uint64_t>(n) > kMapReplyMaxBytes) return false;
    out->assign(bytes, static_cast<size_t>(n));
    return true;
}

}  // namespace

MapSearchClient::MapSearchClient() : alive_(std::make_shared<bool>(true)) {}

MapSearchClient::~MapSearchClient() {
    *alive_ = false;
}

void MapSearchClient::reset() {
    *alive_ = false;
    // Later requests get a fresh flag, while earlier ones stay silenced.
    alive_ = std::make_shared<bool>(true);
}

void MapSearchClient::fetch(const std::string& address,
                            std::function<void(bool ok, const std::string& reply)> done) {
    char name[64];
    // A counter gives each request its own reply file.
    std::snprintf(name, sizeof name, "CACHE:\\map\\answer%llu.json",
                  static_cast<unsigned long long>(next_++));
    const std::u16string file = Wide(name);
    std::shared_ptr<bool> alive = alive_;
    // Removes any file already left under this name.
    File_Delete(file.c_str());
    // An empty address is never sent.
    const bool asked = !address.empty() && MapFetcher::sharedInstance()->fetch(
                                               address, file, false, [alive, file, done](bool ok) {
                                                   std::string reply;
                                                   // Even on success, a missing or oversized file
                                                   // counts as a failure. The file is deleted either
                                                   // way.
                                                   ok = ok && ReadReply(file, &reply);
                                                   File_Delete(file.c_str());
                                                   if (*alive) done(ok, reply);
                                               });
    // Not asked: the failure comes on the next turn, as any answer would.
    if (!asked)
        MainQueue_Post([alive, done] {
            if (*alive) done(false, std::string());
        });
}

void MapSearchClient::placeSearch(const std::string& keyword, double latitude, double longitude,
                                  double radius, PlacesDone done) {
    fetch(MapSettings_SearchAddress(keyword, latitude, longitude, radius),
          [done](bool ok, const std::string& reply) {
              std::vector<MapPlace> places;
              // A reply that does not parse is reported as failure. Success may still carry no
              // places.
              ok = ok && MapGeocoder_ParseSearch(reply, &places);
              done(ok, places);
          });
}

void MapSearchClient::reverseGeocode(double latitude, double longitude, AddressDone done) {
    fetch(MapSettings_ReverseAddress(latitude, longitude),
          [done](bool ok, const std::string& reply) {
              MapAddress address;
              // A reply that does not parse is reported as failure, with an empty address.
              ok = ok && MapGeocoder_ParseReverse(reply, &address);
              done(ok, address);
          });
}
