// "Vestrel_AnalyticsObserver": the static component that receives the
// answers of the analytics reports and configuration updates and hands each
// to the sender that sent it, when that sender still exists.
#include "engine/analytics/analytics.h"
#include "platform/component/component.h"

namespace {

const char kHandle[] = "Vestrel_AnalyticsObserver";

void* Create(const WChar*) {
    return const_cast<char*>(kHandle);
}

int Release(void*) {
    return 1;
}

int OnMessage(void*, int code, _tagDISPPARAMS* params, _tagVARIANT*) {
    if (!Params_Is(params, 0, kVarObject)) return 1;
    auto* sender = static_cast<CAnalyticsSender*>(Params_GetObject(params, 0));
    if (CAnalyticsSender::IsLive(sender)) sender->OnAnswer(code);
    return 1;
}

}  // namespace

int RegisterAnalyticsObserver() {
    return Component_Register(u"Vestrel_AnalyticsObserver", Create, Release, nullptr, nullptr,
                              nullptr, OnMessage, kMoldStatic | kMoldEngineOnly, nullptr, nullptr);
}
