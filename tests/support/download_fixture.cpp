/*
 * Drives the Download component from a test as the main thread would. SetUp installs the download
 * hooks and an event hook, registers a fake engine component whose one method answers through the
 * static script function, and makes the engine and Download instances. Tests call Download methods
 * with variant arguments and advance work with Frame, which pumps the pipe and dispatches event
 * 13. Events of code 262 are kept in a list guarded by a mutex. Files are read and written at the
 * host paths the virtual file system resolves.
 */
#include "support/download_fixture.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "network/download/transfer_hooks.h"
#include "network/pipe/net_manager.h"
#include "platform/component/component.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"
#include "support/vfs_root.h"

// Static so that ExecuteLua, a plain callback with no fixture pointer, can reach them; SetUp and
// TearDown clear script.
std::function<std::string(const std::string&, const std::string&)> DownloadFixture::script;
std::vector<std::thread::id> DownloadFixture::scriptThreads;

namespace {
// The engine component's "ExecuteLua" as the page's script host answers it:
// the function's text result, handed over to the caller.
int ExecuteLua(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // Argument 1 is taken as UTF-8 text when given so, else as a wide string passed through
    // Narrow; when neither is given it stays empty.
    const char* function = Params_GetUtf8(p, 0);
    std::string argument;
    if (const char* text = Params_GetUtf8(p, 1)) {
        argument = text;
    } else if (const WChar* wide = Params_GetWStr(p, 1)) {
        argument = testsupport::Narrow(wide);
    }
    // Recorded before the script runs, whether or not one is set, so a test can check which thread
    // ran the task's script.
    DownloadFixture::scriptThreads.push_back(std::this_thread::get_id());
    std::string answer;
    if (function && DownloadFixture::script) answer = DownloadFixture::script(function, argument);
    // The answer is copied into result only when the caller asked for UTF-8 text. The copy goes to
    // the caller, and 1 is answered even when no script was set.
    if (result && result->type == kVarUtf8) result->szVal = Str_Dup(answer.c_str());
    return 1;
}

const ComponentMethod kEngineMethods[] = {
    {u"ExecuteLua", ExecuteLua, nullptr},
    {nullptr, nullptr, nullptr},
};
const char kEngineHandle[] = "Vestrel";
// Every create answers the same static handle and release does nothing, so the fake engine holds
// no state of its own.
void* EngineCreate(const WChar*) {
    return const_cast<char*>(kEngineHandle);
}
int EngineRelease(void*) {
    return 1;
}
int EngineIds(void* handle, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kEngineMethods, 2, handle, names, count, ids);
}
int EngineInvoke(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return MethodTable_Invoke(kEngineMethods, 2, handle, id, params, result);
}

// Maps a virtual path to its host path, or to "" when it cannot be resolved. Opening "" fails, so
// ReadFile then answers "" and Exists answers false.
std::string RealPath(const std::u16string& path) {
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path.c_str(), real, kVfsPathUnits)) return "";
    return testsupport::Narrow(real);
}
}  // namespace

int DownloadFixture::OnEvent(void* user, int code, int64_t a, int64_t b) {
    // Only code 262 is recorded, as (a, b) in arrival order, under the same mutex that Events
    // copies under.
    if (code != 262) return 0;
    auto* self = static_cast<DownloadFixture*>(user);
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->events_.emplace_back(a, b);
    return 0;
}

// script is cleared first so that an earlier test's function cannot answer. The hooks go in before
// the base SetUp, and the fake engine is registered before any instance is made, since the
// Download tasks' page scripts call its ExecuteLua.
void DownloadFixture::SetUp() {
    script = nullptr;
    scriptThreads.clear();
    Downloads_Install();
    hook_ = Hook_AddEvent(100, OnEvent, this);
    PipeFixture::SetUp();
    ASSERT_EQ(Component_Register(u"Vestrel", EngineCreate, EngineRelease, EngineIds, nullptr,
                                 EngineInvoke, nullptr, kMoldStatic, u"", u"1"),
              1);
    ASSERT_EQ(Component_CreateObject(u"Vestrel", nullptr, &engine), 1);
    ASSERT_EQ(Component_CreateObject(u"Download", nullptr, &download), 1);
    Network(1);
}

void DownloadFixture::TearDown() {
    // The base is torn down first, then the event and transfer hooks are removed. script is
    // cleared again so that no later code runs a function bound to this test's state.
    PipeFixture::TearDown();
    Hook_RemoveEvent(hook_);
    NetManager_SetTransferHooks(nullptr);
    script = nullptr;
}

void DownloadFixture::Frame() {
    Pump();
    Hook_DispatchEvent(13, 0, 0);
}

bool DownloadFixture::FrameUntil(const std::function<bool()>& done, int timeoutMs) {
    // The condition is checked after each frame, so at least one frame always runs, even with a
    // time-out of 0.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Frame();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
}

_tagVARIANT DownloadFixture::Call(const char16_t* method, std::vector<_tagVARIANT>* args) {
    int64_t id = -1;
    _tagVARIANT result;
    // Cleared first so that an unknown method leaves an empty variant; the missing method is also
    // reported as a test failure.
    Variant_Clear(&result);
    if (!Component_GetIDsOfNames(download, method, 1, &id)) {
        ADD_FAILURE() << "no method";
        return result;
    }
    _tagDISPPARAMS params{static_cast<int64_t>(args->size()), args->data()};
    Component_Invoke(download, id, &params, &result);
    return result;
}

int64_t DownloadFixture::CallLong(const char16_t* method, std::vector<_tagVARIANT>* args) {
    _tagVARIANT result = Call(method, args);
    // -999 marks an answer that is not a long, for example when the method is unknown.
    return result.type == kVarLong ? result.llVal : -999;
}

int64_t DownloadFixture::CallId(const char16_t* method, int64_t id) {
    std::vector<_tagVARIANT> args(1);
    Variant_SetLong(&args[0], id);
    return CallLong(method, &args);
}

int64_t DownloadFixture::Append(const std::string& url, const std::u16string& local,
                                const std::u16string& title, const std::string& base,
                                const std::string& parse) {
    std::vector<_tagVARIANT> args(5);
    Variant_SetUtf8(&args[0], url.c_str());
    Variant_SetWStr(&args[1], local.c_str());
    Variant_SetWStr(&args[2], title.c_str());
    Variant_SetUtf8(&args[3], base.c_str());
    Variant_SetUtf8(&args[4], parse.c_str());
    return CallLong(u"Append", &args);
}

int64_t DownloadFixture::SystemAppend(const std::string& url, const std::u16string& local,
                                      const std::u16string& title) {
    std::vector<_tagVARIANT> args(3);
    Variant_SetUtf8(&args[0], url.c_str());
    Variant_SetWStr(&args[1], local.c_str());
    Variant_SetWStr(&args[2], title.c_str());
    return CallLong(u"SystemAppend", &args);
}

std::vector<std::pair<int64_t, int64_t>> DownloadFixture::Events() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
}

int DownloadFixture::CountEvents(int64_t value, int64_t id) {
    int n = 0;
    // Counts matches over a copy taken under the lock, so events that arrive meanwhile are seen
    // only by the next call.
    for (const auto& event : Events()) n += event.first == value && event.second == id;
    return n;
}

bool DownloadFixture::WaitForEvent(int64_t value, int64_t id, int timeoutMs) {
    // Keeps running frames until the event is seen, so work that finishes only within a frame can
    // still deliver it.
    return FrameUntil([&] { return CountEvents(value, id) > 0; }, timeoutMs);
}

std::string DownloadFixture::ReadFile(const std::u16string& path) {
    std::ifstream in(RealPath(path), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool DownloadFixture::Exists(const std::u16string& path) {
    std::ifstream in(RealPath(path), std::ios::binary);
    return in.good();
}

void DownloadFixture::WriteFile(const std::u16string& path, const std::string& bytes) {
    std::string real = RealPath(path);
    // The parent folder is made through the shell first, since ofstream does not create folders;
    // the parent is the text before the last slash.
    testsupport::RunCommand("mkdir -p '" + real.substr(0, real.rfind('/')) + "'");
    std::ofstream out(real, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
