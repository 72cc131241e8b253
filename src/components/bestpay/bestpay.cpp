#include "components/bestpay/bestpay.h"

#include "components/common/feature_component.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {

// The last order's observer and event id; none before the first order.
struct Payment {
    CToy* observer = nullptr;
    int64_t eventId = 0;
};
Payment g_payment;

}  // namespace

void Bestpay_Reset() {
    g_payment = Payment{};
}

int64_t CBestpay::PayOrder(CToy* observer, int64_t eventId, const char* order) {
    g_payment.observer = observer;
    g_payment.eventId = eventId;
    ObjC().Bestpay_Stub(order);
    return 1;
}

int64_t CBestpay::IPay(CToy*, int64_t, const char*) {
    return 1;
}

int64_t CBestpay::AliPay(CToy*, int64_t, const char*) {
    return 1;
}

int64_t CBestpay::PostMsg(int64_t message, const char* text) {
    _tagVARIANT values[2];
    Variant_SetLong(&values[0], message);
    Variant_SetLong(&values[1], text ? Str_ToInt(text) : 0);
    _tagDISPPARAMS list{2, values};
    // The observer is a page's: it may be gone since the order, and then
    // nobody is told.
    Feature_SendToObserver(g_payment.observer, static_cast<int>(g_payment.eventId), &list);
    return 1;
}
