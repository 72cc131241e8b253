#pragma once
// Tests of the network manager: a network manager behind a real "HttpPipe" component, a recording observer
// component and a local HTTP server: what the pipe tests share. The
// completion queue is emptied the way the engine's frame step does it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "network/pipe/http_pipe.h"
#include "platform/component/variant.h"
#include "support/http_route_server.h"
#include "support/vfs_root.h"

class CToy;

struct Answer {
    int message;
    void* user;
};

class PipeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Event 261 as the shell sends it: 7 and 1 (WLAN) or 0x10001 (carrier
    // network), or 0 (down).
    static void Network(int64_t state);
    CHttpPipe* manager() const { return CHttpPipe::PeekInstance(); }

    // Empties the completion queue into "OnCompleteCmd" as EngineTick does;
    // the number of records handed over.
    int Pump();
    // Pumps until the condition holds; false after the time-out.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 60000);
    // Pumps until n answers have arrived.
    bool WaitForAnswers(size_t n, int timeoutMs = 60000);

    // Invokes a method of the pipe instance; the result value.
    _tagVARIANT Invoke(const char16_t* method, std::vector<_tagVARIANT>* args);
    // "AppendCommand" with the seven required arguments and the optional
    // ones given (flags < 0: left out).
    int64_t Command(int64_t method, const std::string& url, const std::string& body,
                    const std::u16string& local, int eventId, void* user, int64_t flags = -1,
                    int64_t priority = -1);
    int64_t Resource(const std::string& url, const std::u16string& local, int64_t priority,
                     int eventId, void* user);

    testsupport::VfsRoot root;
    testsupport::HttpRouteServer server;
    CToy* pipe = nullptr;
    CToy* observer = nullptr;
    std::vector<Answer>& answers();
};

void* UserValue(int n);
