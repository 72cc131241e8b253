/*
 * Exposes the download task manager to pages as the static "Download" component. Each kMethods row
 * pairs a method name with a handler, and the kSignatures row at the same position gives that
 * method's parameter types for GetParamTypes. Handlers look up the manager singleton on every call
 * and write their answer as a long. A handler leaves the result untouched when too few arguments
 * arrive. Create and Release track whether an instance is live, and Release decides whether the
 * manager is destroyed or only saved.
 */
#include "network/download/download_component.h"

#include "network/download/download_man.h"
#include "network/download/method_signatures.h"
#include "network/pipe/http_pipe.h"
#include "platform/component/component.h"
#include "platform/text/str.h"

const WChar kDownloadClassName[] = u"Download";

namespace {
bool g_live = false;

// Null parameters count as no arguments.
int64_t Count(const _tagDISPPARAMS* params) {
    return params ? params->count : 0;
}

void SetLong(_tagVARIANT* result, int64_t value) {
    if (result) Variant_SetLong(result, value);
}

CDownloadMan* Manager() {
    return CDownloadMan::GetInstance();
}

// An optional time-out: only a long counts.
int64_t TimeOutAt(const _tagDISPPARAMS* p, int64_t index) {
    // Example: a long in slot 7 is the time-out, while a value of any other type there, or no
    // eighth argument, gives 0.
    return Count(p) > index && Params_Is(p, index, kVarLong) ? Params_GetLong(p, index) : 0;
}

// Without a manager (its lists could not be read) a new task is refused as
// one the manager does not take: nothing would keep it.
int Append(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadMan* manager = Manager();
    // With fewer than five arguments, the result is left untouched.
    if (Count(p) < 5) return 1;
    if (!manager) {
        SetLong(result, -1);
        return 1;
    }
    // Arguments 5 and 6 are optional and default to 0 and null.
    int64_t sizeLimit = Count(p) > 5 ? Params_GetInt(p, 5) : 0;
    const char* buildFun = Count(p) > 6 ? Params_GetUtf8(p, 6) : nullptr;
    // Arguments 0, 3 and 4 are UTF-8 texts; 1 (local path) and 2 (title) are UTF-16.
    SetLong(result, manager->Append(Params_GetUtf8(p, 0), Params_GetUtf8(p, 3),
                                    Params_GetUtf8(p, 4), Params_GetWStr(p, 1),
                                    Params_GetWStr(p, 2), sizeLimit, buildFun, TimeOutAt(p, 7)));
    return 1;
}

int SystemAppend(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadMan* manager = Manager();
    if (Count(p) < 3) return 1;
    if (!manager) {
        SetLong(result, -1);
        return 1;
    }
    SetLong(result, manager->SystemAppend(Params_GetUtf8(p, 0), Params_GetWStr(p, 1),
                                          Params_GetWStr(p, 2), TimeOutAt(p, 3)));
    return 1;
}

template <bool kSystem>
int Remove(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadMan* manager = Manager();
    if (Count(p) < 1 || !manager) return 1;
    SetLong(result, manager->Remove(Params_GetLong(p, 0), kSystem));
    return 1;
}

template <bool kSystem>
int Pause(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadMan* manager = Manager();
    if (Count(p) < 1 || !manager) return 1;
    SetLong(result, manager->Pause(Params_GetLong(p, 0), kSystem));
    return 1;
}

template <bool kSystem>
int Resume(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadMan* manager = Manager();
    if (Count(p) < 1 || !manager) return 1;
    SetLong(result, manager->Resume(Params_GetLong(p, 0), kSystem));
    return 1;
}

template <bool kSystem>
int CountTasks(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    CDownloadMan* manager = Manager();
    // With no manager, the count is 0.
    SetLong(result, manager ? manager->Count(kSystem) : 0);
    return 1;
}

template <bool kSystem>
int GetItem(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadMan* manager = Manager();
    if (Count(p) < 8 || !manager) return 1;
    // The lock is held across the lookup and every copy, so the task stays as it is while its
    // fields are read; it is released on return.
    XCritSecHold hold(manager->GetLock());
    CDownload* task = manager->GetAt(Params_GetLong(p, 0), kSystem);
    if (!task) {
        SetLong(result, 0);
        return 1;
    }
    Variant_SetLong(&p->values[1], task->m_id);
    // The slot is cleared first, then given a duplicate of the remote address that the receiver
    // owns.
    Variant_Clear(&p->values[2]);
    p->values[2].type = kVarUtf8Owned;
    p->values[2].szVal = Str_Dup(task->m_remote);
    Variant_SetWStr(&p->values[3], task->m_local);
    Variant_SetWStr(&p->values[4], task->m_title);
    Variant_SetLong(&p->values[5], task->m_total);
    Variant_SetLong(&p->values[6], task->m_done);
    Variant_SetLong(&p->values[7], task->m_state);
    SetLong(result, 1);
    return 1;
}

int LoadAppDownloadMan(void*, _tagDISPPARAMS* p, _tagVARIANT*) {
    // Without an argument, the manager is created with a null path.
    CDownloadMan::Create(Count(p) > 0 ? Params_GetWStr(p, 0) : nullptr);
    return 1;
}

// Rows are in kMethods order; the static_assert below checks that the counts match.
const MethodSignature kSignatures[] = {
    {"75577272", "iiiiiiii"},  // Append
    {"1", "i"},                // Remove
    {"1", "i"},                // Pause
    {"1", "i"},                // Resume
    {"1", "i"},                // Reset
    {"", ""},                  // Count
    {"11555111", "iooooooo"},  // GetItem
    {"7552", "iiii"},          // SystemAppend
    {"1", "i"},                // SystemRemove
    {"1", "i"},                // SystemPause
    {"1", "i"},                // SystemResume
    {"1", "i"},                // SystemReset
    {"", ""},                  // SystemCount
    {"11555111", "iooooooo"},  // SystemGetItem
    {"5", "i"},                // LoadAPPDownloadMan
};
constexpr int kMethodCount = sizeof(kSignatures) / sizeof(kSignatures[0]);

const ComponentMethod kMethods[] = {
    {u"Append", Append, nullptr},
    {u"Remove", Remove<false>, nullptr},
    {u"Pause", Pause<false>, nullptr},
    {u"Resume", Resume<false>, nullptr},
    {u"Reset", Resume<false>, nullptr},
    {u"Count", CountTasks<false>, nullptr},
    {u"GetItem", GetItem<false>, nullptr},
    {u"SystemAppend", SystemAppend, nullptr},
    {u"SystemRemove", Remove<true>, nullptr},
    {u"SystemPause", Pause<true>, nullptr},
    {u"SystemResume", Resume<true>, nullptr},
    {u"SystemReset", Resume<true>, nullptr},
    {u"SystemCount", CountTasks<true>, nullptr},
    {u"SystemGetItem", GetItem<true>, nullptr},
    {u"LoadAPPDownloadMan", LoadAppDownloadMan, nullptr},
    {nullptr, nullptr, nullptr},
};
constexpr int64_t kRows = sizeof(kMethods) / sizeof(kMethods[0]);
// kMethods ends with a null row, hence the extra one.
static_assert(kRows == kMethodCount + 1, "one signature per method");

const char kHandle[] = "Download";

void* Create(const WChar*) {
    // No instance is made while there is no manager.
    if (!CDownloadMan::GetInstance()) return nullptr;
    g_live = true;
    // Every instance receives this same handle, because the class is static.
    return const_cast<char*>(kHandle);
}

int Release(void*) {
    g_live = false;
    // While the network manager runs, its scheduler still uses the manager;
    // its stop frees it then.
    if (!CHttpPipe::PeekInstance()) {
        CDownloadMan::Destroy();
    } else if (CDownloadMan* manager = CDownloadMan::PeekInstance()) {
        // The manager stays for the scheduler, but both task lists are written out now.
        manager->SaveUserTasks();
        manager->SaveSystemTasks();
    }
    return 1;
}

int GetIDsOfNames(void* handle, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kMethods, kRows, handle, names, count, ids);
}

int GetParamTypes(void*, int64_t id, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
                  _tagVARIANT* result) {
    // The table is built once, on the first call.
    static const CSignatureTable table(kSignatures, kMethodCount);
    return table.Get(id, types, directions, result);
}

int Invoke(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return MethodTable_Invoke(kMethods, kRows, handle, id, params, result);
}

// Messages are accepted and ignored.
int OnMessage(void*, int, _tagDISPPARAMS*, _tagVARIANT*) {
    return 1;
}
}  // namespace

bool DownloadComponent_IsLive() {
    return g_live;
}

int RegisterDownloadComponent() {
    // Returns 1 only when both the registration and the method table succeed.
    return Component_Register(kDownloadClassName, Create, Release, GetIDsOfNames, GetParamTypes,
                              Invoke, OnMessage, kMoldStatic, u"Download", u"1.0.0") &&
           Component_SetMethodTable(kDownloadClassName, kMethods, kRows);
}
