/*
 * Drives a CHttpClient from a test thread. post and request queue jobs under mutex_, and the
 * client's callback OnEvent runs them when it reports kHttpEventSchedule, then counts them as
 * done. Every other event is copied into an HttpEventRecord and passed to the test's Answer if one
 * is set. The record is then appended to events_. Both paths notify changed_, which waitForEvents
 * and waitForJobs wait on.
 */
#include "support/http_client_harness.h"

#include <chrono>
#include <utility>

#include "network/pipe/base_cmd.h"

namespace testsupport {

std::string HttpEventRecord::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return "<none>";
}

HttpClientHarness::HttpClientHarness() : client_(new CHttpClient) {
    // The harness passes itself as the user pointer, which OnEvent casts back; ok_ stays false
    // when the client refuses the callback.
    ok_ = client_ && client_->SetCallback(OnEvent, this) == 1;
}

HttpClientHarness::~HttpClientHarness() { delete client_; }

void HttpClientHarness::post(Job job) {
    std::lock_guard<std::mutex> hold(mutex_);
    jobs_.push_back(std::move(job));
    // posted_ only grows here and done_ only in OnEvent, so waitForJobs can compare the two
    // counts.
    ++posted_;
}

void HttpClientHarness::request(const std::string& address, CBaseCmd* owner,
                                const std::string& postBody, int64_t timeOut) {
    // Everything is captured by value because the job runs later, inside the client's callback,
    // after request has returned.
    post([address, owner, postBody, timeOut](CHttpClient& client) {
        CHttpVessel* vessel = client.AcquireVessel(address.c_str(), timeOut);
        // With no vessel to be had the job does nothing, yet it still counts as done.
        if (!vessel) return;
        vessel->SetOwner(owner);
        // An empty body means a GET; any other body is sent as a POST of its bytes.
        if (postBody.empty())
            vessel->SetGetBody(nullptr, 0);
        else
            vessel->SetPostBody(postBody.data(), static_cast<int64_t>(postBody.size()));
    });
}

void HttpClientHarness::setAnswer(Answer answer) {
    std::lock_guard<std::mutex> hold(mutex_);
    answer_ = std::move(answer);
}

bool HttpClientHarness::waitForEvents(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return events_.size() >= count; });
}

bool HttpClientHarness::waitForJobs(int timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return done_ == posted_; });
}

std::vector<HttpEventRecord> HttpClientHarness::events() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
}

int HttpClientHarness::OnEvent(CHttpClient* client, void* user, CHttpVessel* vessel, int type) {
    auto* self = static_cast<HttpClientHarness*>(user);
    if (type == kHttpEventSchedule) {
        std::vector<Job> jobs;
        {
            std::lock_guard<std::mutex> hold(self->mutex_);
            // Swapping under the lock and running the jobs outside it lets a job call post or
            // setAnswer without blocking on mutex_, which those methods lock.
            jobs.swap(self->jobs_);
        }
        for (Job& job : jobs) job(*client);
        std::lock_guard<std::mutex> hold(self->mutex_);
        // Counted only after the jobs ran, so waitForJobs returns once their effects are in place.
        self->done_ += jobs.size();
        self->changed_.notify_all();
        return 1;
    }
    HttpEventRecord event;
    event.type = type;
    // Finds the vessel's number by comparing pointers; it stays -1 when vessel is null or matches
    // none.
    for (int i = 0; i < kHttpVessels; ++i)
        if (client->GetVessel(i) == vessel) event.vessel = i;
    if (vessel) {
        event.status = vessel->m_status;
        event.state = vessel->m_state;
        int64_t n = 0;
        const uint8_t* body = vessel->GetBody(&n);
        if (n > 0) event.body.assign(reinterpret_cast<const char*>(body), static_cast<size_t>(n));
        for (int slot = 0; slot < kVesselHeaderSlots; ++slot) {
            HttpHeaderPair pair = vessel->GetHeaderSlot(slot);
            if (pair.name) event.headers.emplace_back(pair.name, pair.value);
        }
    }
    Answer answer;
    {
        std::lock_guard<std::mutex> hold(self->mutex_);
        // The answer is copied so it runs without the lock. The event is appended only after it
        // returns, so a waiter that sees the event knows its answer already ran.
        answer = self->answer_;
    }
    int result = answer ? answer(*client, vessel, type) : 1;
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->events_.push_back(std::move(event));
    self->changed_.notify_all();
    return result;
}

}  // namespace testsupport
