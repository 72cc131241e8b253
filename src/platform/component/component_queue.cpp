// Messages to component instances, and the queue that carries messages sent
// from other threads to the owner thread's next frame.
#include <new>

#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/component/component_internal.h"
#include "platform/threads/lock.h"

using namespace component_internal;

namespace {

// How often a waiting sender looks at its request.
constexpr int64_t kSendPollMs = 10;

ComponentRequest* NewRequest() {
    void* block = Mem_Calloc(1, sizeof(ComponentRequest));
    return block ? new (block) ComponentRequest{} : nullptr;
}

void FreeRequest(ComponentRequest* request) {
    if (request->ownsParams) Params_FreeCopy(request->params);
    request->~ComponentRequest();
    Mem_Free(request);
}

// Marks the request answered. After the done flag the request belongs to its
// sender again, who may free it at once, so nothing touches it afterwards.
void Finish(ComponentRequest* request) {
    if (request->freeWhenDone) {
        FreeRequest(request);
        return;
    }
    request->done.store(1, std::memory_order_release);
}

// Queues a request from a thread other than the owner and waits for its
// answer; 0 when shutdown has begun or the queue cannot take it.
int SendAndWait(ComponentRequest* request) {
    {
        CLock hold(Lock());
        if (!g_manager || g_manager->shuttingDown || g_manager->queue.Add(request) <= 0) {
            FreeRequest(request);
            return 0;
        }
    }
    while (!request->done.load(std::memory_order_acquire)) Sleep_Ms(kSendPollMs);
    int answer = request->answer;
    FreeRequest(request);
    return answer;
}

}  // namespace

namespace component_internal {

int DeliverTo(CToy* instance, int message, _tagDISPPARAMS* params, _tagVARIANT* result) {
    if (!IsLive(instance)) return 0;
    return instance->GetMold()->OnMessage(instance->GetHandle(), message, params, result);
}

void DeliverToAll(uint64_t flags, int message, _tagDISPPARAMS* params, _tagVARIANT* result) {
    // A receiver may create or release instances: walk a snapshot and skip
    // whoever has gone meanwhile.
    CPtrArray receivers(128);
    {
        CLock hold(Lock());
        for (int64_t i = 0; g_manager && i < g_manager->instances.Slots(); ++i) {
            CToy* toy = g_manager->instances.At(i);
            if (toy && toy->GetMold()->GetFlags(flags)) receivers.Add(toy);
        }
    }
    for (int64_t i = 0; i < receivers.GetSize(); ++i)
        DeliverTo(static_cast<CToy*>(receivers.GetAt(i)), message, params, result);
}

int OnFrameEvent(void*, int code, int64_t, int64_t) {
    if (code != kComponentFrameEvent) return 0;
    int64_t pending;
    {
        CLock hold(Lock());
        pending = g_manager ? g_manager->queue.GetSize() : 0;
    }
    // Requests that arrive while these are delivered wait for the next frame.
    for (int64_t k = 0; k < pending; ++k) {
        ComponentRequest* request;
        {
            CLock hold(Lock());
            if (!g_manager || g_manager->queue.GetSize() == 0) break;
            request = static_cast<ComponentRequest*>(g_manager->queue.GetAt(0));
            g_manager->queue.RemoveAt(0);
        }
        _tagVARIANT local{};
        _tagVARIANT* result = request->result ? request->result : &local;
        if (request->broadcast)
            DeliverToAll(request->broadcastFlags, request->message, request->params, result);
        else
            request->answer = DeliverTo(request->target, request->message, request->params, result);
        Finish(request);
    }
    return 0;
}

void FailQueuedRequests(ComponentInstanceManager* manager) {
    while (manager->queue.GetSize() > 0) {
        auto* request = static_cast<ComponentRequest*>(manager->queue.GetAt(0));
        manager->queue.RemoveAt(0);
        request->answer = 0;
        Finish(request);
    }
}

}  // namespace component_internal

int Component_SendMessage(CToy* instance, int message, _tagDISPPARAMS* params,
                          _tagVARIANT* result) {
    if (OnOwnerThread()) return DeliverTo(instance, message, params, result);
    ComponentRequest* request = NewRequest();
    if (!request) return 0;
    request->target = instance;
    request->message = message;
    request->result = result;
    if (params) {
        // The sender's texts may not outlive its wait; a list that cannot be
        // copied whole is not delivered at all.
        request->params = Params_DeepCopy(params);
        request->ownsParams = true;
        if (!request->params) {
            FreeRequest(request);
            return 0;
        }
    }
    return SendAndWait(request);
}

void Component_BroadcastMessage(uint64_t flags, int message, _tagDISPPARAMS* params,
                                _tagVARIANT* result) {
    if (OnOwnerThread()) {
        DeliverToAll(flags, message, params, result);
        return;
    }
    ComponentRequest* request = NewRequest();
    if (!request) return;
    // The sender waits until delivery is over, so its own list serves.
    request->broadcast = true;
    request->broadcastFlags = flags;
    request->message = message;
    request->params = params;
    request->result = result;
    SendAndWait(request);
}

int64_t Component_PendingCount() {
    CLock hold(Lock());
    return g_manager ? g_manager->queue.GetSize() : 0;
}
