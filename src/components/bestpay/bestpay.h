#pragma once
// The "Bestpay" component: payments. This platform has no payment service:
// orders go to a stub, and what works is the road back to the page, a
// message to the observer of the last order.
//
//   0 "PayOrder"  observer, event id, order text -> 1; the observer and the
//                 event id replace those of an earlier order
//   1 "IPay"      observer, long, text -> 1 (no effect)
//   2 "AliPay"    observer, long, text -> 1 (no effect)
//   3 "PostMsg"   message, text -> 1; sends the order's observer the event
//                 id as message with the list [long message, long value of
//                 the text's leading digits], while that observer lives
#include <cstdint>

#include "platform/base/base_class.h"

class CToy;

class _Bestpay : public BaseClass {
public:
    virtual int64_t PayOrder(CToy* observer, int64_t eventId, const char* order) = 0;
    virtual int64_t IPay(CToy* observer, int64_t value, const char* text) = 0;
    virtual int64_t AliPay(CToy* observer, int64_t value, const char* text) = 0;
    virtual int64_t PostMsg(int64_t message, const char* text) = 0;
};

// One per handle; the order's observer and event id are process-wide.
class CBestpay : public _Bestpay {
public:
    int64_t PayOrder(CToy* observer, int64_t eventId, const char* order) override;
    int64_t IPay(CToy* observer, int64_t value, const char* text) override;
    int64_t AliPay(CToy* observer, int64_t value, const char* text) override;
    int64_t PostMsg(int64_t message, const char* text) override;
};

// Back to no order (tests).
void Bestpay_Reset();

// Registers the class (static, "Bestpay", "1.0.0"); 1.
int RegisterBestpayComponent();
