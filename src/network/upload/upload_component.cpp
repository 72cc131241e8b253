/*
 * Exposes the upload task manager to pages as a static component whose numbered methods dispatch
 * through kMethods to handlers. Each handler fetches the CUploadMan singleton, checks the argument
 * count and writes a long result. kSignatures runs parallel to kMethods, giving each method's
 * argument types and directions for GetParamTypes. Create succeeds only while a manager exists and
 * counts instances in g_live, and Release counts down and destroys the manager when the last
 * instance goes. Every instance shares one static handle, so the handlers ignore it.
 */
#include "network/upload/upload_component.h"

#include "engine/script/ledger_meter.h"
#include "network/download/method_signatures.h"
#include "network/upload/upload_man.h"
#include "platform/component/component.h"

const WChar kUploadClassName[] = u"Upload";

namespace {
// Live instance count; Release never drops it below zero.
int g_live = 0;

// Append with exactly six arguments waits this long for each request.
constexpr int64_t kAppendDefaultTimeOut = 25000;

int64_t Count(const _tagDISPPARAMS* params) {
    return params ? params->count : 0;
}

void SetLong(_tagVARIANT* result, int64_t value) {
    if (result) Variant_SetLong(result, value);
}

// Without a manager (its list could not be read) a new task is refused as
// one the manager does not take: nothing would keep it.
int Append(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CUploadMan* manager = CUploadMan::GetInstance();
    if (Count(p) < 6) return 1;
    if (!manager) {
        SetLong(result, -1);
        return 1;
    }
    int64_t timeOut = kAppendDefaultTimeOut;
    // For example, seven arguments with a non-long seventh give a time-out of 0, while exactly six
    // keep 25000.
    if (Count(p) > 6) timeOut = Params_Is(p, 6, kVarLong) ? Params_GetLong(p, 6) : 0;
    const char* notice = Count(p) > 7 ? Params_GetUtf8(p, 7) : nullptr;
    SetLong(result,
            manager->Append(Params_GetWStr(p, 0), Params_GetWStr(p, 1), Params_GetWStr(p, 2),
                            Params_GetWStr(p, 3), Params_GetWStr(p, 4), Params_GetWStr(p, 5),
                            timeOut, 1, notice));
    return 1;
}

int AppendEx(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CUploadMan* manager = CUploadMan::GetInstance();
    if (Count(p) < 5) return 1;
    if (!manager) {
        SetLong(result, -1);
        return 1;
    }
    // The notice is optional; without a sixth argument null is passed.
    const char* notice = Count(p) > 5 ? Params_GetUtf8(p, 5) : nullptr;
    SetLong(result, manager->AppendMultipart(Params_GetWStr(p, 0), Params_GetWStr(p, 1),
                                             Params_GetWStr(p, 2), Params_GetUtf8(p, 3),
                                             Params_GetUtf8(p, 4), notice));
    return 1;
}

int Remove(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CUploadMan* manager = CUploadMan::GetInstance();
    // A missing manager or id leaves the result unset; otherwise the manager's answer is returned
    // as a long.
    if (Count(p) < 1 || !manager) return 1;
    SetLong(result, manager->Remove(Params_GetLong(p, 0)));
    return 1;
}

int Pause(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CUploadMan* manager = CUploadMan::GetInstance();
    if (Count(p) < 1 || !manager) return 1;
    SetLong(result, manager->Pause(Params_GetLong(p, 0)));
    return 1;
}

int Resume(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CUploadMan* manager = CUploadMan::GetInstance();
    if (Count(p) < 1 || !manager) return 1;
    SetLong(result, manager->Resume(Params_GetLong(p, 0)));
    return 1;
}

int CountTasks(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    CUploadMan* manager = CUploadMan::GetInstance();
    // Unlike the other handlers, a missing manager still yields a result, 0.
    SetLong(result, manager ? manager->Count() : 0);
    return 1;
}

int GetItem(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // The lock is held for the whole call, so the task pointer and the fields copied from it are
    // read under the manager's lock.
    XCritSecHold hold(CUploadMan::GetLock());
    CUploadMan* manager = CUploadMan::GetInstance();
    // Eleven arguments are needed: the index plus ten out slots, values[1] through values[10].
    if (Count(p) < 11 || !manager) return 1;
    CUpload* task = manager->GetAt(Params_GetLong(p, 0));
    if (!task) {
        // An index with no task gives 0 and leaves the out slots as they were.
        SetLong(result, 0);
        return 1;
    }
    Variant_SetLong(&p->values[1], task->m_id);
    Variant_SetWStr(&p->values[2], task->m_remote);
    Variant_SetWStr(&p->values[3], task->m_param);
    Variant_SetWStr(&p->values[4], task->m_local);
    Variant_SetWStr(&p->values[5], task->m_title);
    Variant_SetWStr(&p->values[6], task->m_desc);
    Variant_SetWStr(&p->values[7], task->m_type);
    Variant_SetLong(&p->values[8], task->m_fileSize);
    Variant_SetLong(&p->values[9], task->m_sent);
    Variant_SetLong(&p->values[10], task->m_state);
    SetLong(result, 1);
    return 1;
}

int LoadAppUploadMan(void*, _tagDISPPARAMS* p, _tagVARIANT*) {
    // With no argument, null is passed on.
    UploadComponent_LoadAppList(Count(p) > 0 ? Params_GetWStr(p, 0) : nullptr);
    return 1;
}

// There is one row per method in kMethods' order: the argument type codes, then each argument's
// direction, i for in and o for out.
const MethodSignature kSignatures[] = {
    {"55555527", "iiiiiiii"},        // Append
    {"555777", "iiiiii"},            // AppendEx
    {"1", "i"},                      // Remove
    {"1", "i"},                      // Pause
    {"1", "i"},                      // Resume
    {"1", "i"},                      // Reset
    {"", ""},                        // Count
    {"11555555111", "ioooooooooo"},  // GetItem
    {"5", "i"},                      // LoadAPPUploadMan
};
constexpr int kMethodCount = sizeof(kSignatures) / sizeof(kSignatures[0]);

// Reset shares the Resume handler, and the null row ends the table and is counted in kRows.
const ComponentMethod kMethods[] = {
    {u"Append", Append, nullptr},
    {u"AppendEx", AppendEx, nullptr},
    {u"Remove", Remove, nullptr},
    {u"Pause", Pause, nullptr},
    {u"Resume", Resume, nullptr},
    {u"Reset", Resume, nullptr},
    {u"Count", CountTasks, nullptr},
    {u"GetItem", GetItem, nullptr},
    {u"LoadAPPUploadMan", LoadAppUploadMan, nullptr},
    {nullptr, nullptr, nullptr},
};
constexpr int64_t kRows = sizeof(kMethods) / sizeof(kMethods[0]);
// Keeps the two tables parallel, so a method added without a signature fails to build.
static_assert(kRows == kMethodCount + 1, "one signature per method");

const char kHandle[] = "Upload";

void* Create(const WChar*) {
    // Without a manager the create fails and g_live stays as it was.
    if (!CUploadMan::GetInstance()) return nullptr;
    ++g_live;
    return const_cast<char*>(kHandle);
}

int Release(void*) {
    if (g_live > 0) --g_live;
    // The manager lives until the last instance goes (an application's list
    // switched in through one instance outlives a page's own instance); its
    // list is saved and a later scheduling pass makes the manager again.
    if (g_live == 0) CUploadMan::Destroy();
    return 1;
}

int GetIDsOfNames(void* handle, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kMethods, kRows, handle, names, count, ids);
}

int GetParamTypes(void*, int64_t id, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
                  _tagVARIANT* result) {
    // Built once on first use and reused by every call.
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

// True between the first Create and the matching last Release.
bool UploadComponent_IsLive() {
    return g_live > 0;
}

void UploadComponent_LoadAppList(const WChar* path) {
    // The list is any file a page names: its read is the page's work, charged
    // to its application while the list's tree lives and stopped at the
    // deadline of the page's call.
    LedgerMeter meter;
    CUploadMan::Switch(path, meter.Meter());
}

int RegisterUploadComponent() {
    // The method table is set only when registration succeeded, and a result of 1 needs both
    // steps.
    return Component_Register(kUploadClassName, Create, Release, GetIDsOfNames, GetParamTypes,
                              Invoke, OnMessage, kMoldStatic, u"Upload", u"1.0.0") &&
           Component_SetMethodTable(kUploadClassName, kMethods, kRows);
}
