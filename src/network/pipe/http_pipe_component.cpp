/*
 * Exposes the network manager to scripts as the "HttpPipe" component. Each method id maps to a
 * wrapper that reads the script's arguments, calls the manager from PeekInstance and writes a long
 * result; several ids only answer 1 or do nothing. Create makes the manager through GetInstance
 * and hands back a fixed handle, and Release calls CHttpPipe::Free between the transfer hooks.
 * kSignatures and kMethods are parallel by method id, so one id indexes both Invoke's table and
 * GetParamTypes' lists, and the static_assert ties their lengths together.
 */
#include "network/pipe/http_pipe_component.h"

#include "network/config/wlan_portal.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/net_manager.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"

// Registration and the method-table call must use this same name.
const WChar kHttpPipeClassName[] = u"HttpPipe";

namespace {
// This never creates the manager. A wrapper called while it is absent does nothing or answers a
// default.
CHttpPipe* Pipe() { return CHttpPipe::PeekInstance(); }

// A null parameter block counts as zero arguments, so every wrapper's minimum-count check also
// rejects null.
int64_t Count(const _tagDISPPARAMS* params) { return params ? params->count : 0; }

// A null result pointer is skipped.
void SetLong(_tagVARIANT* result, int64_t value) {
    if (result) Variant_SetLong(result, value);
}

// A byte argument, when it has that type.
const void* BytesAt(const _tagDISPPARAMS* params, int64_t index, int64_t* length) {
    // Anything other than a non-empty byte buffer gives no body and a length of 0, so a wrongly
    // typed argument is sent as no body.
    const _tagVARIANT* v = Params_At(params, index);
    if (!v || v->type != kVarBytes || !v->byref || v->length <= 0) {
        *length = 0;
        return nullptr;
    }
    *length = v->length;
    return v->byref;
}

// The first seven arguments are required: method, address, body, local file, observer, event id
// and user. The last four are optional and default to flags kCmdFlagUseLocal, priority 2, time-out
// 0 and no extra headers. With too few arguments or no manager, the result is left untouched and 1
// is still returned.
int AppendCommand(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    if (Count(p) < 7 || !pipe) return 1;
    int64_t length = 0;
    const void* body = BytesAt(p, 2, &length);
    // Flags and the time-out are read as ints and widened, while the priority is read as a long. A
    // priority of 5 or more queues the command at the head.
    int64_t flags = Count(p) > 7 ? int64_t{Params_GetInt(p, 7)} : int64_t{kCmdFlagUseLocal};
    int64_t priority = Count(p) > 8 ? Params_GetLong(p, 8) : 2;
    int64_t timeOut = Count(p) > 9 ? Params_GetInt(p, 9) : 0;
    const char* extra = Count(p) > 10 ? Params_GetUtf8(p, 10) : nullptr;
    SetLong(result, pipe->AppendCommand(Params_GetLong(p, 0), Params_GetUtf8(p, 1), body, length,
                                        Params_GetWStr(p, 3),
                                        static_cast<CToy*>(Params_GetObject(p, 4)),
                                        Params_GetInt(p, 5), Params_GetUserValue(p, 6), flags,
                                        priority, timeOut, extra));
    return 1;
}

int AppendResource(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    if (Count(p) < 6 || !pipe) return 1;
    // packable defaults to 1, and its long value is narrowed to int32_t.
    int64_t packable = Count(p) > 6 ? Params_GetLong(p, 6) : 1;
    // Only a long reaches the time-out; the declared int never does.
    int64_t timeOut = Count(p) > 7 ? Params_GetLong(p, 7) : 0;
    SetLong(result, pipe->AppendResource(Params_GetUtf8(p, 0), Params_GetWStr(p, 1),
                                         Params_GetLong(p, 2),
                                         static_cast<CToy*>(Params_GetObject(p, 3)),
                                         Params_GetInt(p, 4), Params_GetUserValue(p, 5),
                                         static_cast<int32_t>(packable), timeOut));
    return 1;
}

// SetPackingUrl, NetworkStart, StartServer and FindServer share this wrapper: they only report 1.
int AnswerOne(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    SetLong(result, 1);
    return 1;
}

// GetGCBHttpPipe and CleanNetTotal use this wrapper; their result stays as the caller passed it.
int NoEffect(void*, _tagDISPPARAMS*, _tagVARIANT*) { return 1; }

int QueryAutoPassword(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    if (Count(p) < 2 || !pipe) {
        SetLong(result, 0);
        return 1;
    }
    // The second argument is an output. It is overwritten after the query whatever code came back.
    int64_t code = pipe->QueryAutoPassword(Params_GetUtf8(p, 0));
    // The manager's own text: valid until the next query.
    Variant_SetUtf8(&p->values[1], pipe->m_autoPassword);
    SetLong(result, code);
    return 1;
}

// The result is 1 when arguments or the manager are missing, since nothing changed then. It is 0
// only when the manager kept the old account for lack of memory.
int SetCmccAccount(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    bool kept = true;
    if (Count(p) >= 3 && pipe)
        kept = pipe->SetCmccAccount(Params_GetUtf8(p, 0), Params_GetUtf8(p, 1), Params_GetLong(p, 2));
    SetLong(result, kept ? 1 : 0);
    return 1;
}

// This works without the manager, since the portal session is its own instance. With no session,
// the output is an empty string and the code is 0.
int GetLoginResult(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (Count(p) < 1) return 1;
    int64_t code = 0;
    const WChar* text = nullptr;
    if (CPortalSession* session = CPortalSession::GetInstance()) session->GetResult(&code, &text);
    Variant_SetWStr(&p->values[0], text ? text : u"");
    SetLong(result, code);
    return 1;
}

int WlanIsPortal(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    if (Count(p) < 1 || !pipe) {
        SetLong(result, 0);
        return 1;
    }
    // The manager's CheckPortal answer becomes the result; 0 is written when the argument or the
    // manager is missing.
    SetLong(result, pipe->CheckPortal(Params_GetUtf8(p, 0)));
    return 1;
}

int GetNetworkStatus(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    // With no manager the answer is 2, the same value the manager gives when down on bearer 1.
    SetLong(result, pipe ? pipe->GetNetworkStatus() : 2);
    return 1;
}

int NetworkStop(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    if (CHttpPipe* pipe = Pipe()) pipe->NetworkStop();
    SetLong(result, 1);
    return 1;
}

int OnNetworkStart(void*, _tagDISPPARAMS*, _tagVARIANT*) {
    if (CHttpPipe* pipe = Pipe()) pipe->OnNetworkStart();
    return 1;
}

// The record is accepted as a long, an int or an object pointer, and any other type is ignored.
// The manager matches an int by its low 32 bits.
int OnCompleteCmd(void*, _tagDISPPARAMS* p, _tagVARIANT*) {
    CHttpPipe* pipe = Pipe();
    const _tagVARIANT* v = Params_At(p, 0);
    if (!pipe || !v) return 1;
    int64_t record = 0;
    if (v->type == kVarLong) {
        record = v->llVal;
    } else if (v->type == kVarInt) {
        // intVal is sign-extended into the 64-bit record, which is the form the manager's int32_t
        // comparison expects.
        record = v->intVal;
    } else if (v->type == kVarObject) {
        record = reinterpret_cast<int64_t>(v->byref);
    } else {
        return 1;
    }
    pipe->OnCompleteCmd(record);
    return 1;
}

int SetReportErrorUrl(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    if (Count(p) >= 1 && pipe) pipe->SetReportErrorUrl(Params_GetUtf8(p, 0));
    SetLong(result, 1);
    return 1;
}

int GetReportErrorUrl(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    // When no address is set, the result is left as the caller gave it.
    if (result && pipe && pipe->GetReportErrorUrl()) {
        Variant_SetUtf8(result, pipe->GetReportErrorUrl());
    }
    return 1;
}

int SetProxy(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    if (Count(p) >= 1 && pipe) pipe->SetProxy(Params_GetUtf8(p, 0));
    SetLong(result, 1);
    return 1;
}

// Traffic totals are not kept: the third argument is set to 0 and the fourth to the current
// bearer, or 1 with no manager. With fewer than four arguments nothing is written.
int GetNetTotal(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    if (Count(p) < 4) return 1;
    Variant_SetInt(&p->values[2], 0);
    Variant_SetInt(&p->values[3], pipe ? static_cast<int32_t>(pipe->m_bearer) : 1);
    SetLong(result, 1);
    return 1;
}

int SetGlobalHeader(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    // The result becomes 1 even without a manager, as long as both arguments are present.
    if (Count(p) < 2) return 1;
    if (pipe) pipe->SetGlobalHeader(Params_GetUtf8(p, 0), Params_GetUtf8(p, 1));
    SetLong(result, 1);
    return 1;
}

int ClearGlobalHeader(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    if (Count(p) >= 1 && pipe) pipe->ClearGlobalHeader(Params_GetUtf8(p, 0));
    // The result is cleared rather than set; GetCookies does the same.
    if (result) Variant_Clear(result);
    return 1;
}

int GetCookies(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    CHttpPipe* pipe = Pipe();
    if (Count(p) < 2 || !pipe) return 1;
    // The second argument's old value is cleared first. It then owns the new text through type
    // kVarUtf8Owned, which matches the 'b' letter in this method's signature.
    char* text = pipe->GetCookies(Params_GetUtf8(p, 0));
    // The receiver frees the text.
    Variant_Clear(&p->values[1]);
    p->values[1].type = kVarUtf8Owned;
    p->values[1].szVal = text;
    if (result) Variant_Clear(result);
    return 1;
}

int SetCookies(void*, _tagDISPPARAMS* p, _tagVARIANT*) {
    CHttpPipe* pipe = Pipe();
    if (Count(p) >= 2 && pipe) pipe->SetCookies(Params_GetUtf8(p, 0), Params_GetUtf8(p, 1));
    return 1;
}

// Declared parameter types and directions ('i' read from the caller, 'o'
// written back), by method id.
struct Signature {
    const char* types;  // one letter a parameter: 1 long, 2 int, 4 bytes, 5 UTF-16,
                        // 6 object, 7 UTF-8, b UTF-8 the receiver frees
    const char* directions;
};
// Rows follow method-id order and must line up one for one with kMethods. Each directions string
// has one letter per type letter. For example, GetNetTotal's "2222" with "iioo" reads two ints and
// writes two back.
const Signature kSignatures[] = {
    {"17456262127", "iiiiiiiiiii"},  // AppendCommand
    {"75162612", "iiiiiiii"},        // AppendResource
    {"7", "i"},                      // SetPackingUrl
    {"77", "io"},                    // QueryAutoPassword
    {"771", "iii"},                  // SetCMCCAccount
    {"5", "o"},                      // GetCMCCLoginResult
    {"7", "i"},                      // WLanIsPortalEx
    {"1", "o"},                      // GetNetworkStatus
    {"17771", "iiiii"},              // NetworkStart
    {"", ""},                        // NetworkStop
    {"", ""},                        // OnNetworkStart
    {"22", "ii"},                    // OnCompleteCmd
    {"", ""},                        // GetGCBHttpPipe
    {"7", "i"},                      // SetReportErrorURL
    {"", ""},                        // GetReportErrorURL
    {"7", "i"},                      // SetProxy
    {"", ""},                        // StartServer
    {"22", "ii"},                    // FindServer
    {"2222", "iioo"},                // GetNetTotal
    {"2", "i"},                      // CleanNetTotal
    {"77", "ii"},                    // SetGlobalHeader
    {"7", "i"},                      // ClearGlobalHeader
    {"7b", "io"},                    // GetCookies
    {"77", "ii"},                    // SetCookies
};
constexpr int kMethodCount = sizeof(kSignatures) / sizeof(kSignatures[0]);
// This is the length of the longest signature, AppendCommand's eleven. Lists would cut a longer
// one at eleven.
constexpr int kMaxParams = 11;

// The lists GetParamTypes hands out: built once, never freed.
struct TypeLists {
    _tagVARIANT types[kMethodCount][kMaxParams];
    _tagVARIANT directions[kMethodCount][kMaxParams];
    _tagDISPPARAMS typeList[kMethodCount];
    _tagDISPPARAMS directionList[kMethodCount];
};

// The lists are built once, on first use, by the static-local rule. Each parameter's type is its
// digit's value, or kVarUtf8Owned for 'b', and its direction is a long 1 for 'i' or else 0. For
// example, "7" becomes type 7 with direction 1.
const TypeLists& Lists() {
    static const TypeLists lists = [] {
        TypeLists l{};
        for (int m = 0; m < kMethodCount; ++m) {
            int n = 0;
            for (const char* t = kSignatures[m].types; *t && n < kMaxParams; ++t, ++n) {
                Variant_Clear(&l.types[m][n]);
                l.types[m][n].type = *t == 'b' ? kVarUtf8Owned : *t - '0';
                Variant_SetLong(&l.directions[m][n], kSignatures[m].directions[n] == 'i' ? 1 : 0);
            }
            // A method with no parameters gets a count of 0 that points at its unused row.
            l.typeList[m] = {n, l.types[m]};
            l.directionList[m] = {n, l.directions[m]};
        }
        return l;
    }();
    return lists;
}

// The terminating null row is counted in kRows and passed to both method-table helpers.
const ComponentMethod kMethods[] = {
    {u"AppendCommand", AppendCommand, nullptr},
    {u"AppendResource", AppendResource, nullptr},
    {u"SetPackingUrl", AnswerOne, nullptr},
    {u"QueryAutoPassword", QueryAutoPassword, nullptr},
    {u"SetCMCCAccount", SetCmccAccount, nullptr},
    {u"GetCMCCLoginResult", GetLoginResult, nullptr},
    {u"WLanIsPortalEx", WlanIsPortal, nullptr},
    {u"GetNetworkStatus", GetNetworkStatus, nullptr},
    {u"NetworkStart", AnswerOne, nullptr},
    {u"NetworkStop", NetworkStop, nullptr},
    {u"OnNetworkStart", OnNetworkStart, nullptr},
    {u"OnCompleteCmd", OnCompleteCmd, nullptr},
    {u"GetGCBHttpPipe", NoEffect, nullptr},
    {u"SetReportErrorURL", SetReportErrorUrl, nullptr},
    {u"GetReportErrorURL", GetReportErrorUrl, nullptr},
    {u"SetProxy", SetProxy, nullptr},
    {u"StartServer", AnswerOne, nullptr},
    {u"FindServer", AnswerOne, nullptr},
    {u"GetNetTotal", GetNetTotal, nullptr},
    {u"CleanNetTotal", NoEffect, nullptr},
    {u"SetGlobalHeader", SetGlobalHeader, nullptr},
    {u"ClearGlobalHeader", ClearGlobalHeader, nullptr},
    {u"GetCookies", GetCookies, nullptr},
    {u"SetCookies", SetCookies, nullptr},
    {nullptr, nullptr, nullptr},
};
constexpr int64_t kRows = sizeof(kMethods) / sizeof(kMethods[0]);
static_assert(kRows == kMethodCount + 1, "one signature per method");

// The class has no state of its own: the handle only marks the instance.
const char kHandle[] = "HttpPipe";

// The name argument is ignored. Every instance shares this one handle, and the first call makes
// and starts the manager.
void* Create(const WChar*) {
    // Without its manager the component would answer nothing: no instance.
    return CHttpPipe::GetInstance() ? const_cast<char*>(kHandle) : nullptr;
}

// Each transfer hook runs only when it is set, one before and one after the manager is freed. The
// function always returns 1.
int Release(void*) {
    const NetTransferHooks& hooks = NetManager_Hooks();
    if (hooks.releaseBefore) hooks.releaseBefore();
    CHttpPipe::Free();
    if (hooks.releaseAfter) hooks.releaseAfter();
    return 1;
}

int GetIDsOfNames(void* handle, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kMethods, kRows, handle, names, count, ids);
}

int GetParamTypes(void*, int64_t id, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
                  _tagVARIANT* result) {
    // An id outside the table returns 0 with nothing written. The lists handed out are the shared
    // static ones.
    if (id < 0 || id >= kMethodCount) return 0;
    const TypeLists& lists = Lists();
    if (types) *types = const_cast<_tagDISPPARAMS*>(&lists.typeList[id]);
    if (directions) *directions = const_cast<_tagDISPPARAMS*>(&lists.directionList[id]);
    if (result) Variant_SetLong(result, 1);
    return 1;
}

int Invoke(void* handle, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return MethodTable_Invoke(kMethods, kRows, handle, id, params, result);
}

// Messages sent to the component are ignored.
int OnMessage(void*, int, _tagDISPPARAMS*, _tagVARIANT*) { return 1; }
}  // namespace

int RegisterHttpPipeComponent() {
    // The method table is set only if registration succeeded, and both steps must succeed for a
    // nonzero return.
    return Component_Register(kHttpPipeClassName, Create, Release, GetIDsOfNames, GetParamTypes,
                              Invoke, OnMessage, kMoldStatic, u"HttpPipe", u"1.0.0") &&
           Component_SetMethodTable(kHttpPipeClassName, kMethods, kRows);
}
