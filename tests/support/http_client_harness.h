#pragma once
// Runs a real CHttpClient (with its worker thread) for tests and plays its
// owner: jobs posted by the test run on the worker at the client's next idle
// tick, as the network manager's scheduling does, and every callback is
// recorded with a copy of what the vessel held at that moment. Tests wait on
// the record; nothing sleeps.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "network/http/http_client.h"

namespace testsupport {

struct HttpEventRecord {
    int vessel = -1;  // vessel number
    int type = -1;
    int64_t status = 0;
    int64_t state = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    std::string header(const std::string& name) const;  // "<none>" when missing
};

class HttpClientHarness {
public:
    using Job = std::function<void(CHttpClient&)>;
    // Runs inside the callback for every event but the schedule tick; its
    // answer goes back to the client (without one: 1).
    using Answer = std::function<int(CHttpClient&, CHttpVessel*, int type)>;

    HttpClientHarness();
    ~HttpClientHarness();  // stops the worker first

    CHttpClient& client() { return *client_; }
    bool ok() const { return ok_; }

    void post(Job job);
    // A GET (or, with a body, a POST) of the address on a new vessel.
    void request(const std::string& address, CBaseCmd* owner = nullptr,
                 const std::string& postBody = "", int64_t timeOut = 15000);
    void setAnswer(Answer answer);

    // Waits until count events (schedule ticks not counted) were recorded.
    bool waitForEvents(size_t count, int timeoutMs = 60000);
    // Waits until the posted jobs have run.
    bool waitForJobs(int timeoutMs = 60000);
    std::vector<HttpEventRecord> events();

private:
    static int OnEvent(CHttpClient* client, void* user, CHttpVessel* vessel, int type);

    CHttpClient* client_ = nullptr;
    bool ok_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Job> jobs_;
    size_t posted_ = 0;
    size_t done_ = 0;
    Answer answer_;
    std::vector<HttpEventRecord> events_;
};

}  // namespace testsupport
