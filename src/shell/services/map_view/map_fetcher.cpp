#include "shell/services/map_view/map_fetcher.h"

#include "network/pipe/http_cmd.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/component/variant.h"

namespace {

const WChar kPipeClass[] = u"HttpPipe";
const WChar kObserverClass[] = u"MapView_HttpObserver";
constexpr int64_t kTimeOutMs = 15000;

void* ObserverCreate(const WChar*) {
    return Mem_Alloc(1);
}
int ObserverRelease(void* handle) {
    Mem_Free(handle);
    return 1;
}

}  // namespace

MapFetcher* MapFetcher::sharedInstance() {
    static MapFetcher* fetcher = new MapFetcher();
    return fetcher;
}

int MapFetcher::OnMessage(void*, int message, _tagDISPPARAMS* params, _tagVARIANT*) {
    const int base = message & ~(kEventFailed | kEventRefreshed);
    if (base != kMapFetchEvent) return 1;
    const auto id = reinterpret_cast<uintptr_t>(Params_GetObject(params, 0));
    sharedInstance()->answer(id, (message & kEventFailed) == 0);
    return 1;
}

void MapFetcher::answer(uintptr_t id, bool ok) {
    // Only a request this fetcher made and still awaits is answered.
    auto it = waiting_.find(id);
    if (it == waiting_.end()) return;
    Done done = std::move(it->second);
    waiting_.erase(it);
    if (done) done(ok);
}

bool MapFetcher::ready() {
    // The component system may have been shut down and started again since
    // (tests do): instances are checked, the class registered again when gone.
    if (!observer_ || !Component_IsLive(observer_)) {
        observer_ = nullptr;
        // The shell's own: its answers name requests by plain numbers, which
        // a page's request could carry as its user value too.
        Component_Register(kObserverClass, ObserverCreate, ObserverRelease, nullptr, nullptr,
                           nullptr, &MapFetcher::OnMessage, kMoldEngineOnly, u"", u"1");
        if (!Component_CreateObject(kObserverClass, nullptr, &observer_)) observer_ = nullptr;
    }
    if (!pipe_ || !Component_IsLive(pipe_)) {
        pipe_ = nullptr;
        appendId_ = -1;
        if (Component_CreateObject(kPipeClass, nullptr, &pipe_) &&
            (!Component_GetIDsOfNames(pipe_, u"AppendCommand", 1, &appendId_) || appendId_ < 0)) {
            Component_ReleaseObject(pipe_);
            pipe_ = nullptr;
        }
        if (!pipe_) pipe_ = nullptr;
    }
    return observer_ && pipe_ && appendId_ >= 0;
}

bool MapFetcher::fetch(const std::string& address, const std::u16string& localFile, bool useLocal,
                       Done done) {
    if (address.empty() || !ready()) return false;
    const uintptr_t id = next_++;
    _tagVARIANT values[10];
    Variant_SetLong(&values[0], 0);  // GET
    Variant_SetUtf8(&values[1], address.c_str());
    Variant_SetBytes(&values[2], nullptr, 0);
    Variant_SetWStr(&values[3], localFile.c_str());
    Variant_SetObject(&values[4], observer_);
    Variant_SetInt(&values[5], kMapFetchEvent);
    Variant_SetObject(&values[6], reinterpret_cast<void*>(id));
    // A file already there answers, also while the network is down.
    Variant_SetInt(&values[7],
                   useLocal ? static_cast<int32_t>(kCmdFlagUseLocal | kCmdFlagLocalWhenDown) : 0);
    Variant_SetLong(&values[8], 2);
    Variant_SetInt(&values[9], static_cast<int32_t>(kTimeOutMs));
    _tagDISPPARAMS params{10, values};
    _tagVARIANT result;
    Variant_Clear(&result);
    // The answer may come before the call returns (a file answer is queued,
    // never sent at once), so the callback waits from here.
    waiting_[id] = std::move(done);
    if (!Component_Invoke(pipe_, appendId_, &params, &result) || result.type != kVarLong ||
        result.llVal < 1) {
        waiting_.erase(id);
        Sys_Log(kLogInfo, "map: a request was not taken by the network manager");
        return false;
    }
    return true;
}

void MapFetcher::reset() {
    waiting_.clear();
    if (pipe_ && Component_IsLive(pipe_)) Component_ReleaseObject(pipe_);
    if (observer_ && Component_IsLive(observer_)) Component_ReleaseObject(observer_);
    pipe_ = observer_ = nullptr;
    appendId_ = -1;
}
