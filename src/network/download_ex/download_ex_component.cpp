/*
 * Exposes the segmented download manager to pages as the "DownloadEx" component class. Each method
 * adapter checks its argument count, takes the singleton manager, calls the matching manager
 * method, and writes a long result or fills out-parameters in place. kMethods pairs each method
 * name with its adapter, and kSignatures holds the type and direction strings for each method in
 * the same order; the static_assert keeps the two arrays the same length. Create hands out a fixed
 * handle only when a manager exists, and Release destroys the shared manager.
 * RegisterDownloadExComponent returns nonzero only if registration and the method-table install
 * both succeed.
 */
#include "network/download_ex/download_ex_component.h"

#include "network/download/method_signatures.h"
#include "network/download_ex/download_ex.h"
#include "network/download_ex/download_ex_man.h"
#include "platform/component/component.h"
#include "platform/text/str.h"

const WChar kDownloadExClassName[] = u"DownloadEx";

namespace {
// A null parameter block counts as zero arguments, so the count checks in every adapter reject it
// without dereferencing.
int64_t Count(const _tagDISPPARAMS* params) {
    return params ? params->count : 0;
}

void SetLong(_tagVARIANT* result, int64_t value) {
    if (result) Variant_SetLong(result, value);
}

CDownloadExMan* Manager() {
    return CDownloadExMan::GetInstance();
}

// Frees what the variant held before taking the copy. A null text becomes a copy of an empty
// string, so the receiver always gets something to free.
void SetOwnedText(_tagVARIANT* v, const char* text) {
    Variant_Clear(v);
    v->type = kVarUtf8Owned;
    v->szVal = Str_Dup(text ? text : "");
}

// Without a manager (its list could not be read) a new task is refused as
// one the manager does not take: nothing would keep it.
int AppendEx(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    // With fewer than five arguments the adapter returns without writing any result.
    if (Count(p) < 5) return 1;
    if (!manager) {
        SetLong(result, -1);
        return 1;
    }
    // Optional arguments are picked by position. For example, seven arguments give a size limit
    // and a build function, while action and args stay null.
    int64_t sizeLimit = Count(p) > 5 ? Params_GetInt(p, 5) : 0;
    const char* buildFun = Count(p) > 6 ? Params_GetUtf8(p, 6) : nullptr;
    const char* action = Count(p) > 7 ? Params_GetUtf8(p, 7) : nullptr;
    const char* args = Count(p) > 8 ? Params_GetUtf8(p, 8) : nullptr;
    SetLong(result, manager->AppendEx(Params_GetUtf8(p, 0), Params_GetWStr(p, 1),
                                      Params_GetWStr(p, 2), Params_GetUtf8(p, 3),
                                      Params_GetUtf8(p, 4), sizeLimit, buildFun, action, args));
    return 1;
}

int Suspend(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    // Any nonzero long becomes mode 1. A call with no argument still reports 1 but changes
    // nothing.
    if (Count(p) >= 1 && manager) manager->SuspendAll(Params_GetLong(p, 0) != 0 ? 1 : 0);
    SetLong(result, 1);
    return 1;
}

int RemoveEx(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    if (Count(p) >= 1 && manager) manager->RemoveEx(Params_GetLong(p, 0));
    SetLong(result, 1);
    return 1;
}

int PauseEx(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    if (Count(p) >= 1 && manager) {
        bool startNext = true;
        // An absent second argument means start the next task. A second argument that is present
        // but not a long counts as false.
        if (Count(p) > 1) startNext = Params_Is(p, 1, kVarLong) && Params_GetLong(p, 1) != 0;
        manager->PauseEx(Params_GetLong(p, 0), startNext);
    }
    SetLong(result, 1);
    return 1;
}

int ResumeEx(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    if (Count(p) >= 1 && manager) manager->ResumeEx(Params_GetLong(p, 0));
    SetLong(result, 1);
    return 1;
}

int ResetEx(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    if (Count(p) >= 1 && manager) manager->ResetEx(Params_GetLong(p, 0));
    SetLong(result, 1);
    return 1;
}

int CountEx(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    SetLong(result, manager ? manager->Count() : 0);
    return 1;
}

int GetErrCodeEx(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    if (Count(p) < 2 || !manager) return 1;
    // The manager lock is held across the lookup and the field read, so RemoveEx cannot take the
    // task out of the list while it is being read. The first argument is a list position, not a
    // task id.
    XCritSecHold hold(manager->GetLock());
    CDownloadEx* task = manager->GetAt(Params_GetLong(p, 0));
    // The code is written back into the caller's second argument as an out-value.
    if (task) Variant_SetLong(&p->values[1], task->m_errorCode);
    SetLong(result, task ? 1 : 0);
    return 1;
}

int GetItemEx(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    // Fewer than eight arguments, or no manager, returns without writing a result.
    if (Count(p) < 8 || !manager) return 1;
    XCritSecHold hold(manager->GetLock());
    CDownloadEx* task = manager->GetAt(Params_GetLong(p, 0));
    if (!task) {
        SetLong(result, 0);
        return 1;
    }
    _tagVARIANT* v = p->values;
    Variant_SetLong(&v[1], task->m_id);
    SetOwnedText(&v[2], task->m_remote);
    Variant_SetWStr(&v[3], task->m_local);
    Variant_SetWStr(&v[4], task->m_title);
    Variant_SetLong(&v[5], task->m_total);
    Variant_SetLong(&v[6], task->m_done);
    Variant_SetLong(&v[7], task->m_state);
    // Optional out-groups depend on the argument count. With 10 arguments, v[8] is filled but v[9]
    // is left untouched. The three times need at least 12 arguments, and the time spent needs at
    // least 13.
    if (Count(p) > 8) SetOwnedText(&v[8], task->m_args);
    if (Count(p) > 11) {
        Variant_SetLong(&v[9], task->m_addTime);
        Variant_SetLong(&v[10], task->m_startTime);
        Variant_SetLong(&v[11], task->m_endTime);
    }
    // The time spent is narrowed to 32 bits to fit this slot.
    if (Count(p) > 12) Variant_SetInt(&v[12], static_cast<int32_t>(task->m_totalDownTime));
    SetLong(result, 1);
    return 1;
}

int GetSpeedInfoEx(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    if (Count(p) < 2 || !manager) return 1;
    int64_t elapsed = 0;
    int64_t bytes = 0;
    // Reading the speed can restart the manager's measuring window, so two calls in a row split
    // the bytes between them.
    manager->GetSpeed(&elapsed, &bytes);
    Variant_SetInt(&p->values[0], static_cast<int32_t>(elapsed));
    Variant_SetLong(&p->values[1], bytes);
    SetLong(result, 1);
    return 1;
}

int UpdateUrlEx(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CDownloadExMan* manager = Manager();
    if (Count(p) >= 2 && manager) manager->UpdateUrl(Params_GetLong(p, 0), Params_GetUtf8(p, 1));
    SetLong(result, 1);
    return 1;
}

// Only makes sure a manager exists; the argument is ignored and the result is left unset.
int LoadAppDownloadManEx(void*, _tagDISPPARAMS*, _tagVARIANT*) {
    CDownloadExMan::Create();
    return 1;
}

// ':' is the number type (10).
const MethodSignature kSignatures[] = {
    {"755772777", "iiiiiiiii"},          // AppendEx
    {"1", "i"},                          // SuspendDownListEx
    {"1", "i"},                          // RemoveEx
    {"11", "ii"},                        // PauseEx
    {"1", "i"},                          // ResumeEx
    {"1", "i"},                          // ResetEx
    {"", ""},                            // CountEx
    {"11", "io"},                        // GetErrCodeEx
    {"11555::151112", "ioooooooooooo"},  // GetItemEx
    {"2:", "oo"},                        // GetSpeedInfoEx
    {"17", "ii"},                        // UpdateURLEx
    {"5", "i"},                          // LoadAPPDownloadManEx
};
constexpr int kMethodCount = sizeof(kSignatures) / sizeof(kSignatures[0]);

const ComponentMethod kMethods[] = {
    {u"AppendEx", AppendEx, nullptr},
    {u"SuspendDownListEx", Suspend, nullptr},
    {u"RemoveEx", RemoveEx, nullptr},
    {u"PauseEx", PauseEx, nullptr},
    {u"ResumeEx", ResumeEx, nullptr},
    {u"ResetEx", ResetEx, nullptr},
    {u"CountEx", CountEx, nullptr},
    {u"GetErrCodeEx", GetErrCodeEx, nullptr},
    {u"GetItemEx", GetItemEx, nullptr},
    {u"GetSpeedInfoEx", GetSpeedInfoEx, nullptr},
    {u"UpdateURLEx", UpdateUrlEx, nullptr},
    {u"LoadAPPDownloadManEx", LoadAppDownloadManEx, nullptr},
    {nullptr, nullptr, nullptr},
};
// Counts the terminating null row, which is why it is one more than the number of signatures.
constexpr int64_t kRows = sizeof(kMethods) / sizeof(kMethods[0]);
static_assert(kRows == kMethodCount + 1, "one signature per method");

const char kHandle[] = "DownloadEx";

void* Create(const WChar*) {
    // When no manager can be obtained, for example because the task list could not be read,
    // creation fails with a null handle.
    return CDownloadExMan::GetInstance() ? const_cast<char*>(kHandle) : nullptr;
}

int Release(void*) {
    // The manager is shared, so releasing any one handle tears it down for every instance.
    CDownloadExMan::Destroy();
    return 1;
}

int GetIDsOfNames(void* handle, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kMethods, kRows, handle, names, count, ids);
}

int GetParamTypes(void*, int64_t id, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
                  _tagVARIANT* result) {
    // Built once on the first query and reused for every later call.
    static const CSignatureTable table(kSignatures, kMethodCount);
    return table.Get(id, types, directions, result);
}

int Invoke(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return MethodTable_Invoke(kMethods, kRows, handle, id, params, result);
}

// Messages are ignored and always acknowledged with 1.
int OnMessage(void*, int, _tagDISPPARAMS*, _tagVARIANT*) {
    return 1;
}
}  // namespace

int RegisterDownloadExComponent() {
    return Component_Register(kDownloadExClassName, Create, Release, GetIDsOfNames, GetParamTypes,
                              Invoke, OnMessage, kMoldStatic, u"DownloadEx", u"1.0.0") &&
           Component_SetMethodTable(kDownloadExClassName, kMethods, kRows);
}
