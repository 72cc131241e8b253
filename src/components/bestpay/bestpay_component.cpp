/*
 * Adapts Bestpay's four rows to a CBestpay object, made per handle on first call. The order's
 * observer lives in process-wide state, so PostMsg through any handle reaches the observer of the
 * latest PayOrder made through any handle. Each adapter calls its method even when no result slot
 * was given.
 */
#include "components/bestpay/bestpay.h"
#include "components/common/feature_component.h"

namespace {

CBestpay* MakeBestpay() {
    return new CBestpay();
}

_Bestpay* Object(void* handle) {
    return FeatureHandle_Object<CBestpay>(handle, MakeBestpay);
}

// A null result only drops the answer; the method still runs.
void SetLong(_tagVARIANT* result, int64_t value) {
    if (result) Variant_SetLong(result, value);
}

// Argument 0 is the observer for PayOrder, IPay and AliPay alike.
CToy* Observer(const _tagDISPPARAMS* p) {
    return static_cast<CToy*>(Params_GetObject(p, 0));
}

int PayOrder(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_Bestpay* pay = Object(handle))
        SetLong(result, pay->PayOrder(Observer(p), Params_GetLong(p, 1), Params_GetUtf8(p, 2)));
    return 1;
}

int IPay(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_Bestpay* pay = Object(handle))
        SetLong(result, pay->IPay(Observer(p), Params_GetLong(p, 1), Params_GetUtf8(p, 2)));
    return 1;
}

int AliPay(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_Bestpay* pay = Object(handle))
        SetLong(result, pay->AliPay(Observer(p), Params_GetLong(p, 1), Params_GetUtf8(p, 2)));
    return 1;
}

int PostMsg(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_Bestpay* pay = Object(handle))
        SetLong(result, pay->PostMsg(Params_GetLong(p, 0), Params_GetUtf8(p, 1)));
    return 1;
}

const ComponentMethod kTable[] = {
    {u"PayOrder", PayOrder, nullptr}, {u"IPay", IPay, nullptr},    {u"AliPay", AliPay, nullptr},
    {u"PostMsg", PostMsg, nullptr},   {nullptr, nullptr, nullptr},
};
// "617" needs 3 arguments: object, long, UTF-8 text. PostMsg's "17" needs a long and a text.
const FeatureSignature kSignatures[] = {
    {"617", 3},
    {"617", 3},
    {"617", 3},
    {"17", 2},
};
const FeatureMethods kMethods = Feature_Methods(kTable, kSignatures);

}  // namespace

// 1 only when both the class registration and the method table succeed.
int RegisterBestpayComponent() {
    return Feature_Register<kMethods>(u"Bestpay", FeatureHandle_Create, FeatureHandle_Release,
                                      u"Bestpay", u"1.0.0");
}
