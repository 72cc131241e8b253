#pragma once
// A stand-in for the network component "HttpPipe": it answers requests from
// texts the test gives it instead of a server, and delivers every answer
// the way the network does: the response body is written to the request's
// local file, the finished command goes through the completion queue, and
// the frame step (here Pump) hands it back to the component as
// "OnCompleteCmd", which sends the request's observer its event id (plus
// 0x8000 on failure) with the user value.
//
// Methods: "AppendCommand" (id 0), "AppendResource", "OnCompleteCmd",
// "GetReportErrorURL", with the argument types of the real component.
// Register it after Component_Init and drop it before Component_Shutdown;
// one at a time. It keeps one instance of its own alive, as the engine's
// resource fetcher does.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CToy;

namespace testsupport {

class FakeHttpPipe {
public:
    struct Request {
        std::string kind;  // "command" or "resource"
        int64_t method = 0;
        std::string url;
        std::string body;  // what a POST carried
        std::u16string localFile;
        CToy* observer = nullptr;
        int eventId = 0;
        void* user = nullptr;
        int64_t flags = 1;
        bool answeredFromCache = false;
    };

    FakeHttpPipe();
    ~FakeHttpPipe();
    FakeHttpPipe(const FakeHttpPipe&) = delete;
    FakeHttpPipe& operator=(const FakeHttpPipe&) = delete;

    // The body served for an address; an address without one fails.
    void Serve(const std::string& url, const std::string& body);
    void Forget(const std::string& url);
    // While down, requests are refused (answer 0).
    void SetNetworkUp(bool up) { up_ = up; }
    void SetReportErrorUrl(const std::string& url) { reportUrl_ = url; }

    // Empties the completion queue as the frame step does; the number of
    // completions delivered.
    int Pump();
    // Completions posted and not yet delivered.
    int64_t Pending() const { return static_cast<int64_t>(commands_.size()); }

    const std::vector<Request>& requests() const { return requests_; }

    // Used by the component's callbacks.
    struct Command;
    static FakeHttpPipe* Current();
    int Append(Request request);
    int Complete(int64_t value);
    const std::string& ReportUrl() const { return reportUrl_; }

private:
    std::map<std::string, std::string> bodies_;
    std::vector<Request> requests_;
    std::vector<std::unique_ptr<Command>> commands_;
    std::string reportUrl_;
    bool up_ = true;
    CToy* instance_ = nullptr;
};

}  // namespace testsupport
