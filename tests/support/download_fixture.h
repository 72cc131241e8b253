#pragma once
// Tests of the download managers: the network manager with the download
// hooks installed, a "Download" instance, a stand-in for the engine
// component's "ExecuteLua" (the page scripts of kind 9 tasks) and a
// recorder of event 262. Pumping plays the main thread's frame: the
// completion queue is emptied and the frame event dispatched.
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/pipe_fixture.h"

struct HookEntry;

class DownloadFixture : public PipeFixture {
public:
    // The page scripts: (function, argument) -> address ("" gives none).
    static std::function<std::string(const std::string&, const std::string&)> script;
    // The threads the scripts ran on.
    static std::vector<std::thread::id> scriptThreads;

protected:
    void SetUp() override;
    void TearDown() override;

    // One frame: the completion queue and the frame event.
    void Frame();
    // Frames until the condition holds; false after the time-out.
    bool FrameUntil(const std::function<bool()>& done, int timeoutMs = 60000);

    // A method of the "Download" instance; the result value.
    _tagVARIANT Call(const char16_t* method, std::vector<_tagVARIANT>* args);
    int64_t CallLong(const char16_t* method, std::vector<_tagVARIANT>* args);
    int64_t CallId(const char16_t* method, int64_t id);
    int64_t Append(const std::string& url, const std::u16string& local, const std::u16string& title,
                   const std::string& base = "", const std::string& parse = "");
    int64_t SystemAppend(const std::string& url, const std::u16string& local,
                         const std::u16string& title);

    // Event 262 as (value, task id), in arrival order.
    std::vector<std::pair<int64_t, int64_t>> Events();
    int CountEvents(int64_t value, int64_t id);
    // Frames until event 262 with that value and id arrived.
    bool WaitForEvent(int64_t value, int64_t id, int timeoutMs = 60000);

    // A virtual file's bytes ("" when missing) and whether it exists.
    std::string ReadFile(const std::u16string& path);
    bool Exists(const std::u16string& path);
    void WriteFile(const std::u16string& path, const std::string& bytes);

    CToy* download = nullptr;
    CToy* engine = nullptr;

private:
    static int OnEvent(void* user, int code, int64_t a, int64_t b);
    HookEntry* hook_ = nullptr;
    std::mutex mutex_;
    std::vector<std::pair<int64_t, int64_t>> events_;
};
