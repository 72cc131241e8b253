/*
 * Registers a component named "HttpPipe" whose script methods forward into the one live
 * FakeHttpPipe held in g_current, so component handles carry no state of their own. AppendCommand
 * and AppendResource unpack their arguments into a Request and call Append. Append records the
 * request and, for web addresses while the network is up, decides success from the served bodies
 * or the local cache, then posts a heap Command to the completion queue. Pump drains the queue
 * into the component's OnCompleteCmd, which reaches Complete; Complete finds the Command by
 * address, removes it and messages its observer.
 */
#include "support/fake_http_pipe.h"

#include <fstream>

#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/threads/completion_queue.h"
#include "support/vfs_root.h"

namespace testsupport {

// Holds what Complete needs after the queue round trip; owned by commands_ from posting until
// Complete matches its address.
struct FakeHttpPipe::Command {
    CToy* observer;
    int eventId;
    void* user;
    bool ok;
};

namespace {

// Set by the constructor and cleared by the destructor of the same object; every callback returns
// early while it is null.
FakeHttpPipe* g_current = nullptr;

// Writes the body to the real file behind a virtual path, making its
// folders; false when the path does not resolve.
bool WriteLocal(const std::u16string& path, const std::string& body) {
    WChar real[kVfsPathUnits] = {};
    if (!Vfs_ResolvePath(path.c_str(), real, kVfsPathUnits)) return false;
    Vfs_MakeDirs(real);
    std::ofstream out(Narrow(real), std::ios::binary | std::ios::trunc);
    out << body;
    // Returns the stream's state after writing, so an open or write failure gives false; an empty
    // body still yields an empty file and true.
    return static_cast<bool>(out);
}

std::string Utf8Of(const _tagDISPPARAMS* p, int64_t i) {
    const char* t = Params_GetUtf8(p, i);
    return t ? t : "";
}
std::u16string WideOf(const _tagDISPPARAMS* p, int64_t i) {
    const WChar* t = Params_GetWStr(p, i);
    return t ? t : u"";
}
// Longs give their 64-bit value, while ints, numbers and bools give their 32-bit one; an absent
// argument or any other type gives fallback.
int64_t IntegerOf(const _tagDISPPARAMS* p, int64_t i, int64_t fallback) {
    const _tagVARIANT* v = Params_At(p, i);
    if (!v) return fallback;
    if (v->type == kVarLong) return v->llVal;
    if (v->type == kVarInt || v->type == kVarNumber || v->type == kVarBool) return v->intVal;
    return fallback;
}

// Needs seven arguments; the eighth, the flags, is optional and defaults to 1, which lets Append
// answer from an existing local file.
int AppendCommand(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (!p || p->count < 7 || !g_current) return 1;  // too few: nothing happens
    FakeHttpPipe::Request r;
    r.kind = "command";
    r.method = IntegerOf(p, 0, 0);
    r.url = Utf8Of(p, 1);
    // The POST body is copied only when argument 2 is a byte array with data; otherwise it stays
    // empty.
    if (const _tagVARIANT* body = Params_At(p, 2); body && body->type == kVarBytes && body->byref)
        r.body.assign(static_cast<const char*>(body->byref), static_cast<size_t>(body->length));
    r.localFile = WideOf(p, 3);
    r.observer = static_cast<CToy*>(Params_GetObject(p, 4));
    r.eventId = static_cast<int>(IntegerOf(p, 5, 0));
    r.user = Params_GetObject(p, 6);
    r.flags = IntegerOf(p, 7, 1);
    if (result) Variant_SetLong(result, g_current->Append(r));
    return 1;
}

// Argument 2 is never read, and flags are 0, so a resource is never answered from the local cache.
int AppendResource(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (!p || p->count < 6 || !g_current) return 1;
    FakeHttpPipe::Request r;
    r.kind = "resource";
    r.url = Utf8Of(p, 0);
    r.localFile = WideOf(p, 1);
    r.observer = static_cast<CToy*>(Params_GetObject(p, 3));
    r.eventId = static_cast<int>(IntegerOf(p, 4, 0));
    r.user = Params_GetObject(p, 5);
    r.flags = 0;
    if (result) Variant_SetLong(result, g_current->Append(r));
    return 1;
}

int OnCompleteCmd(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    const _tagVARIANT* v = Params_At(p, 0);
    if (!v || !g_current) return 0;
    // An object argument is matched by its address, anything else as an integer; Complete accepts
    // either the full address or its low 32 bits.
    int64_t value = v->type == kVarObject ? reinterpret_cast<int64_t>(v->byref) : IntegerOf(p, 0, 0);
    int done = g_current->Complete(value);
    if (result) Variant_SetLong(result, done);
    return 1;
}

// Leaves result untouched when no report address is set; otherwise it points into the string this
// object owns, valid until the address is set again or the object goes.
int GetReportErrorURL(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    if (result && g_current && !g_current->ReportUrl().empty()) {
        Variant_Clear(result);
        result->type = kVarUtf8;
        result->szVal = const_cast<char*>(g_current->ReportUrl().c_str());
    }
    return 1;
}

const ComponentMethod kMethods[] = {
    {u"AppendCommand", AppendCommand, nullptr},
    {u"AppendResource", AppendResource, nullptr},
    {u"OnCompleteCmd", OnCompleteCmd, nullptr},
    {u"GetReportErrorURL", GetReportErrorURL, nullptr},
    {nullptr, nullptr, nullptr},
};
// Five rows: the four methods plus the null terminator row of kMethods.
constexpr int64_t kRows = 5;

// A one-byte allocation only gives each instance a distinct handle; all state lives in the object
// g_current points at.
void* Create(const WChar*) { return Mem_Alloc(1); }
int Release(void* handle) {
    Mem_Free(handle);
    return 1;
}
int GetIDs(void* h, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kMethods, kRows, h, names, count, ids);
}
int Invoke(void* h, int64_t id, _tagDISPPARAMS* p, _tagVARIANT* r) {
    return MethodTable_Invoke(kMethods, kRows, h, id, p, r);
}

}  // namespace

FakeHttpPipe::FakeHttpPipe() {
    g_current = this;
    Component_Register(u"HttpPipe", Create, Release, GetIDs, nullptr, Invoke, nullptr, 0,
                       u"HttpPipe", u"1.0.0");
    // The engine's resource fetcher keeps one instance for the engine's
    // life; this one stands for it, so the frame step always finds one.
    Component_CreateObject(u"HttpPipe", nullptr, &instance_);
}

FakeHttpPipe::~FakeHttpPipe() {
    // Completions nobody picked up are dropped with the queue's records.
    CompletionRecord record;
    while (CompletionQueue_Pop(CompletionQueue_Get(), &record)) {
    }
    if (instance_) Component_ReleaseObject(instance_);
    // Clears the global only if no later object has replaced it.
    if (g_current == this) g_current = nullptr;
}

FakeHttpPipe* FakeHttpPipe::Current() { return g_current; }

void FakeHttpPipe::Serve(const std::string& url, const std::string& body) { bodies_[url] = body; }

void FakeHttpPipe::Forget(const std::string& url) { bodies_.erase(url); }

int FakeHttpPipe::Append(Request request) {
    bool web = Str_NICmp(request.url.c_str(), "http://", 7) == 0 ||
               Str_NICmp(request.url.c_str(), "https://", 8) == 0;
    if (!web || !up_) {
        requests_.push_back(request);
        return 0;
    }
    // Flag bit 1 plus an existing local file succeeds without consulting the served bodies. For
    // example, flags 1 with the file present gives ok even for an address never served.
    bool cached = (request.flags & 1) && !request.localFile.empty() &&
                  File_Exists(request.localFile.c_str());
    request.answeredFromCache = cached;
    bool ok = cached;
    if (!cached) {
        auto body = bodies_.find(request.url);
        // A missing body fails; with a local file the write must succeed too, while an empty file
        // name needs only the served entry.
        ok = body != bodies_.end() &&
             (request.localFile.empty() || WriteLocal(request.localFile, body->second));
    }
    requests_.push_back(request);
    auto command = std::make_unique<Command>(Command{request.observer, request.eventId, request.user, ok});
    // The queue carries the Command's address. If posting fails, the Command is freed on return
    // and 0 is answered, though the request stays recorded.
    if (!CompletionQueue_Post(command.get(), 0)) return 0;
    commands_.push_back(std::move(command));
    return 1;
}

int FakeHttpPipe::Complete(int64_t value) {
    for (auto it = commands_.begin(); it != commands_.end(); ++it) {
        Command* c = it->get();
        // Matching the truncated address as well lets a value that passed through a 32-bit integer
        // still find its Command.
        if (reinterpret_cast<int64_t>(c) != value &&
            static_cast<int32_t>(reinterpret_cast<int64_t>(c)) != value)
            continue;
        // Removed before messaging, so a repeated completion for the same value finds nothing and
        // returns 0.
        std::unique_ptr<Command> done = std::move(*it);
        commands_.erase(it);
        if (done->observer) {
            _tagVARIANT arg;
            Variant_SetObject(&arg, done->user);
            _tagDISPPARAMS params{1, &arg};
            // Failure adds 0x8000 to the event id, so event 7 arrives as 0x8007; the user value is
            // the only argument.
            Component_SendMessage(done->observer, done->eventId + (done->ok ? 0 : 0x8000), &params,
                                  nullptr);
        }
        return 1;
    }
    return 0;
}

int FakeHttpPipe::Pump() {
    int delivered = 0;
    CompletionRecord record;
    while (CompletionQueue_Pop(CompletionQueue_Get(), &record)) {
        // Looked up for each record; a record is dropped uncounted when no HttpPipe object exists
        // or it lacks OnCompleteCmd.
        CToy* pipe = Component_FindObject(u"HttpPipe", nullptr);
        if (!pipe) continue;
        int64_t ids[1] = {-1};
        if (!Component_GetIDsOfNames(pipe, u"OnCompleteCmd", 1, ids)) continue;
        _tagVARIANT args[2];
        Variant_SetLong(&args[0], record.value1);
        Variant_SetInt(&args[1], static_cast<int32_t>(record.value2));
        _tagDISPPARAMS params{2, args};
        _tagVARIANT result;
        Variant_Clear(&result);
        Component_Invoke(pipe, ids[0], &params, &result);
        // Counted once invoked, whether or not Complete matched a Command.
        ++delivered;
    }
    return delivered;
}

}  // namespace testsupport
