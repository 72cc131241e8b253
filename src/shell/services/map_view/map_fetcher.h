#pragma once
// The map's way onto the network: requests go through the engine's network
// manager (the "HttpPipe" component), so they share its connections, proxy,
// TLS checks and file cache. Each body lands in a virtual file of the
// application root; the answer comes back on the main thread when the frame
// step empties the completion queue. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CToy;
struct _tagDISPPARAMS;
struct _tagVARIANT;

// The event id of the map's requests.
constexpr int32_t kMapFetchEvent = 0x0471;

class MapFetcher {
public:
    // true: the body is in the file.
    using Done = std::function<void(bool ok)>;

    // Made on first use, kept for the process.
    static MapFetcher* sharedInstance();

    // Asks for the address, its body to be written to the virtual file
    // (answered from that file when useLocal and it exists, also while the
    // network is down). False when the request was not taken (no network
    // manager, an address or file it refuses, the network down): done is
    // then never called.
    bool fetch(const std::string& address, const std::u16string& localFile, bool useLocal,
               Done done);
    // Requests in flight whose answer is still awaited.
    size_t waiting() const { return waiting_.size(); }
    // Forgets every awaited answer (they are ignored when they come) and
    // lets the network manager's instances go.
    void reset();

private:
    MapFetcher() = default;
    bool ready();
    static int OnMessage(void* handle, int message, _tagDISPPARAMS* params, _tagVARIANT* result);
    void answer(uintptr_t id, bool ok);

    CToy* pipe_ = nullptr;
    CToy* observer_ = nullptr;
    int64_t appendId_ = -1;
    uintptr_t next_ = 1;
    std::map<uintptr_t, Done> waiting_;
};
