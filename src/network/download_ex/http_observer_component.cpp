/*
 * Registers "Http_HttpObserver" as a static component: its create callback answers the interface
 * name string, and its release and message callbacks only answer 1.
 */
#include "network/download_ex/http_observer_component.h"

#include "platform/component/component.h"

namespace {
const char kInterfaceName[] = "IHttpObserverObject";

void* Create(const WChar*) {
    return const_cast<char*>(kInterfaceName);
}
int Release(void*) {
    return 1;
}
int OnMessage(void*, int, _tagDISPPARAMS*, _tagVARIANT*) {
    return 1;
}
}  // namespace

int RegisterHttpObserverComponent() {
    return Component_Register(u"Http_HttpObserver", Create, Release, nullptr, nullptr, nullptr,
                              OnMessage, kMoldStatic, u"Http_HttpObserver", u"1.0.0");
}
