/*
 * Drives the real HttpPipe component from gtest. SetUp starts the component system, registers the
 * pipe and a recording observer component, and creates one object of each. Command and Resource
 * build argument lists for the pipe's methods. Pump hands completion-queue records to the pipe's
 * OnCompleteCmd, and every message the pipe sends to the observer lands in g_answers for the test
 * to read. The completion queue and g_answers belong to the whole process, so SetUp and TearDown
 * empty them to keep tests apart.
 */
#include "support/pipe_fixture.h"

#include <mutex>

#include "network/pipe/http_pipe_component.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/threads/completion_queue.h"
#include "platform/threads/hook.h"

namespace {
// Shared by every fixture instance and cleared in each SetUp.
std::vector<Answer> g_answers;

// Records the message and the first parameter as an object, which is the user value the request
// carried; returning 1 reports the message as handled.
int RecorderOnMessage(void*, int message, _tagDISPPARAMS* params, _tagVARIANT*) {
    g_answers.push_back({message, Params_GetObject(params, 0)});
    return 1;
}
// A one-byte allocation serves as the observer's handle and is freed again in RecorderRelease.
void* RecorderCreate(const WChar*) { return Mem_Alloc(1); }
int RecorderRelease(void* handle) {
    Mem_Free(handle);
    return 1;
}

// Discards records without handing them to anyone.
void DrainRing() {
    CompletionRecord record;
    while (CompletionQueue_Pop(CompletionQueue_Get(), &record)) {
    }
}
}  // namespace

// Distinct non-null pointer values that tag requests and can be compared with Answer::user:
// UserValue(2) is 0x1002.
void* UserValue(int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(0x1000 + n)); }

std::vector<Answer>& PipeFixture::answers() { return g_answers; }

void PipeFixture::SetUp() {
    ASSERT_TRUE(server.ok());
    g_answers.clear();
    // Records left by an earlier test would otherwise be pumped into this test's pipe.
    DrainRing();
    Component_Init();
    ASSERT_EQ(RegisterHttpPipeComponent(), 1);
    ASSERT_EQ(Component_Register(u"TestObserver", RecorderCreate, RecorderRelease, nullptr,
                                 nullptr, nullptr, RecorderOnMessage, 0, u"", u"1"),
              1);
    ASSERT_EQ(Component_CreateObject(u"HttpPipe", nullptr, &pipe), 1);
    ASSERT_EQ(Component_CreateObject(u"TestObserver", nullptr, &observer), 1);
    // Creating the HttpPipe object must have created the manager instance.
    ASSERT_NE(manager(), nullptr);
}

void PipeFixture::TearDown() {
    Component_Shutdown();
    // Shutting the component system down must have destroyed the manager; any records it queued
    // meanwhile are then discarded.
    EXPECT_EQ(CHttpPipe::PeekInstance(), nullptr);
    DrainRing();
}

void PipeFixture::Network(int64_t state) { Hook_DispatchEvent(kEventNetworkState, 7, state); }

int PipeFixture::Pump() {
    int handed = 0;
    CompletionRecord record;
    while (CompletionQueue_Pop(CompletionQueue_Get(), &record)) {
        CToy* instance = Component_FindObject(u"HttpPipe", nullptr);
        // A record is already popped, so it is dropped when no pipe object or no OnCompleteCmd
        // method exists.
        if (!instance) continue;
        int64_t id = -1;
        if (!Component_GetIDsOfNames(instance, u"OnCompleteCmd", 1, &id)) continue;
        _tagVARIANT values[2];
        Variant_SetLong(&values[0], record.value1);
        // The second value is narrowed to 32 bits to fill the int argument.
        Variant_SetInt(&values[1], static_cast<int32_t>(record.value2));
        _tagDISPPARAMS params{2, values};
        _tagVARIANT result;
        Variant_Clear(&result);
        Component_Invoke(instance, id, &params, &result);
        ++handed;
    }
    return handed;
}

bool PipeFixture::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Pumps before each check, so even a condition already true costs one pump, and the check
        // after the last pump still counts before the time-out ends the loop.
        Pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // Yields instead of sleeping, so the loop retries at once without a fixed delay.
        std::this_thread::yield();
    }
}

bool PipeFixture::WaitForAnswers(size_t n, int timeoutMs) {
    return PumpUntil([&] { return g_answers.size() >= n; }, timeoutMs);
}

_tagVARIANT PipeFixture::Invoke(const char16_t* method, std::vector<_tagVARIANT>* args) {
    int64_t id = -1;
    _tagVARIANT result;
    Variant_Clear(&result);
    if (!Component_GetIDsOfNames(pipe, method, 1, &id)) {
        // A missing method is a non-fatal test failure; the cleared result is returned, and
        // Command and Resource turn any result that is not a long into -1.
        ADD_FAILURE() << "no method";
        return result;
    }
    // The parameters point into args, which must stay alive until Component_Invoke returns.
    _tagDISPPARAMS params{static_cast<int64_t>(args->size()), args->data()};
    Component_Invoke(pipe, id, &params, &result);
    return result;
}

int64_t PipeFixture::Command(int64_t method, const std::string& url, const std::string& body,
                             const std::u16string& local, int eventId, void* user, int64_t flags,
                             int64_t priority) {
    std::vector<_tagVARIANT> args(7);
    Variant_SetLong(&args[0], method);
    Variant_SetUtf8(&args[1], url.c_str());
    // The arguments point into url, body and local, which outlive the Invoke call below.
    Variant_SetBytes(&args[2], const_cast<char*>(body.data()), static_cast<int64_t>(body.size()));
    Variant_SetWStr(&args[3], local.c_str());
    Variant_SetObject(&args[4], observer);
    Variant_SetInt(&args[5], eventId);
    Variant_SetObject(&args[6], user);
    // Each optional argument is appended only when it is non-negative, after the seven required
    // ones.
    if (flags >= 0) {
        args.emplace_back();
        Variant_SetInt(&args.back(), static_cast<int32_t>(flags));
    }
    if (priority >= 0) {
        args.emplace_back();
        Variant_SetLong(&args.back(), priority);
    }
    _tagVARIANT result = Invoke(u"AppendCommand", &args);
    return result.type == kVarLong ? result.llVal : -1;
}

int64_t PipeFixture::Resource(const std::string& url, const std::u16string& local,
                              int64_t priority, int eventId, void* user) {
    std::vector<_tagVARIANT> args(6);
    Variant_SetUtf8(&args[0], url.c_str());
    Variant_SetWStr(&args[1], local.c_str());
    Variant_SetLong(&args[2], priority);
    Variant_SetObject(&args[3], observer);
    Variant_SetInt(&args[4], eventId);
    Variant_SetObject(&args[5], user);
    _tagVARIANT result = Invoke(u"AppendResource", &args);
    return result.type == kVarLong ? result.llVal : -1;
}
