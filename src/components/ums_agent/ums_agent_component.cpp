/*
 * Serves the "UmsAgent" methods without any object. Each handler ignores its handle and passes its
 * method number, up to two texts and a long to the bridge's UmsAgent_Stub through Report, which
 * answers 1.
 */
#include "components/common/feature_component.h"
#include "components/ums_agent/ums_agent.h"
#include "platform/port/objc_bridge.h"

namespace {

// The values match each method's row index in kTable and are passed to the bridge as the method
// number, so the order must not change.
enum Method : int64_t {
    kSendEvent,
    kSendError,
    kSetDefaultReportPolicy,
    kOnActivate,
    kOnDeactivate
};

// Arguments a method doesn't use arrive as null texts or 0. The answer is 1 whatever the bridge
// does.
void Report(int64_t method, const char* first, const char* second, int64_t value,
            _tagVARIANT* result) {
    ObjC().UmsAgent_Stub(method, first, second, value);
    if (result) Variant_SetLong(result, 1);
}

int SendEvent(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    Report(kSendEvent, Params_GetUtf8(p, 0), Params_GetUtf8(p, 1), 0, result);
    return 1;
}

int SendError(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    Report(kSendError, Params_GetUtf8(p, 0), nullptr, 0, result);
    return 1;
}

int SetDefaultReportPolicy(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // The policy is the only long any method passes; both texts are null here.
    Report(kSetDefaultReportPolicy, nullptr, nullptr, Params_GetLong(p, 0), result);
    return 1;
}

int OnActivate(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    Report(kOnActivate, Params_GetUtf8(p, 0), Params_GetUtf8(p, 1), 0, result);
    return 1;
}

// Takes no arguments, so everything passed to the bridge is empty.
int OnDeactivate(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    Report(kOnDeactivate, nullptr, nullptr, 0, result);
    return 1;
}

const ComponentMethod kTable[] = {
    {u"SendEvent", SendEvent, nullptr},
    {u"SendError", SendError, nullptr},
    {u"SetDefaultReportPolicy", SetDefaultReportPolicy, nullptr},
    {u"OnActivate", OnActivate, nullptr},
    {u"OnDeactivate", OnDeactivate, nullptr},
    {nullptr, nullptr, nullptr},
};
// The rows follow kTable order: SendEvent, SendError, SetDefaultReportPolicy, OnActivate,
// OnDeactivate.
const FeatureSignature kSignatures[] = {
    {"77", 2}, {"7", 1}, {"1", 1}, {"77", 2}, {"", 0},
};
const FeatureMethods kMethods = Feature_Methods(kTable, kSignatures);

}  // namespace

int RegisterUmsAgentComponent() {
    // Feature_PlainHandle and Feature_NothingToRelease stand in for making and freeing an object,
    // since the handlers use no handle.
    return Feature_Register<kMethods>(u"UmsAgent", Feature_PlainHandle, Feature_NothingToRelease,
                                      u"This is a UmsAgent addin", u"1.0.0");
}
