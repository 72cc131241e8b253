// The network manager's queues: appending commands and resources, the active
// list, and the answers that travel through the completion queue.
#include "network/pipe/http_pipe.h"

#include "network/pipe/resource_pack.h"
#include "platform/component/component.h"
#include "platform/text/str.h"
#include "platform/threads/completion_queue.h"
#include "platform/threads/lock.h"

namespace {
// The queues, the active list, m_posted and m_lateAnswers are all guarded by this one global
// mutex. The methods below take it through a scoped CLock, so it is released on every return path.
Mutex* QueueLock() { return Sys_GetMutex(0); }
}  // namespace

// The kind decides the cast, because resources and commands keep m_eventId in their own classes. A
// null answer gives 0, and any kind other than kCmdResource is read as a CCmd.
int32_t HttpPipe_AnswerEvent(const CBaseCmd* answer) {
    if (!answer) return 0;
    if (answer->m_kind == kCmdResource) return static_cast<const CResource*>(answer)->m_eventId;
    return static_cast<const CCmd*>(answer)->m_eventId;
}

// The state and arguments pick one of four paths. While down, the command is answered at once.
// Priority 5 or more puts it at the head of the queue. Without kCmdFlagUseLocal it goes to the
// tail. With that flag, an existing local file answers at once and only an optional refresh is
// queued. A failed Create returns 0 on every path.
int CHttpPipe::AppendCommand(int64_t method, const char* address, const void* body,
                             int64_t bodyLength, const WChar* localFile, CToy* observer,
                             int32_t eventId, void* user, int64_t flags, int64_t priority,
                             int64_t timeOut, const char* extraHeaders) {
    // Both checks run before anything is created, so a refused address or file gets no answer at
    // all, not even a failure.
    if (!HttpPipe_AddressAccepted(address) || !HttpPipe_LocalFileAccepted(localFile)) return 0;
    if (m_down) {
        // While down, the command is built only to carry the answer, with flags 0, priority 2 and
        // no time-out. It is never queued.
        CCmd* answer = CCmd::Create(kCmdCommand, method, address, body, bodyLength, localFile,
                                    observer, eventId, user, 0, 2, 0, extraHeaders);
        if (!answer) return 0;
        // The plain event id is kept only when the caller allowed a local answer while down and
        // the file exists. Otherwise it becomes the failure id: eventId 7 with no file becomes 7 +
        // kEventFailed.
        if (!((flags & kCmdFlagLocalWhenDown) && answer->LocalFileExists())) {
            answer->m_eventId = eventId + kEventFailed;
        }
        PostAnswer(answer);
        // The extra notice that the network is down (scripts see {errno}).
        if (CCmd* notice = CCmd::Bare(observer, kEventFailed, nullptr)) PostAnswer(notice);
        // This returns 0 even though answers were posted, because for the caller the command was
        // not queued.
        return 0;
    }
    // The queue is taken from the head, so pushing to the front makes this command start before
    // anything already waiting. It is stored with priority 2.
    if (priority >= 5) {
        CCmd* cmd = CCmd::Create(kCmdCommand, method, address, body, bodyLength, localFile,
                                 observer, eventId, user, flags, 2, timeOut, extraHeaders);
        if (!cmd) return 0;
        CLock hold(QueueLock());
        m_commands.PushFront(cmd);
        return 1;
    }
    // Without the use-local flag, the caller's priority is kept and the command joins the tail.
    if (!(flags & kCmdFlagUseLocal)) {
        CCmd* cmd = CCmd::Create(kCmdCommand, method, address, body, bodyLength, localFile,
                                 observer, eventId, user, flags, priority, timeOut, extraHeaders);
        if (!cmd) return 0;
        CLock hold(QueueLock());
        m_commands.PushBack(cmd);
        return 1;
    }
    // The command is built first so that LocalFileExists can look at its file. With no file, it is
    // queued like any other.
    CCmd* cmd = CCmd::Create(kCmdCommand, method, address, body, bodyLength, localFile, observer,
                             eventId, user, flags, 2, timeOut, extraHeaders);
    if (!cmd) return 0;
    if (!cmd->LocalFileExists()) {
        CLock hold(QueueLock());
        m_commands.PushBack(cmd);
        return 1;
    }
    // The caller gets its answer from the file it already has.
    CCmd* refresh = nullptr;
    if (flags & kCmdFlagRefresh) {
        // The copy has kind kCmdRefresh and keeps the caller's flags and time-out. It is queued
        // only after the local answer has been posted.
        refresh = CCmd::CopyOf(*cmd, kCmdRefresh, flags, 2, timeOut);
    }
    // The command posted as the answer has its flags and time-out zeroed. The refresh copy was
    // taken before this, so it keeps them.
    cmd->m_flags = 0;
    cmd->m_timeOut = 0;
    PostAnswer(cmd);
    // A null copy only means there is no refresh. The local answer has already gone out, and 1 is
    // still returned.
    if (refresh) {
        CLock hold(QueueLock());
        m_commands.PushBack(refresh);
    }
    return 1;
}

// Duplicates are refused with 0: an address in flight (also inside a pack), an address whose
// answer is still waiting, and the same address with the same local path already queued. A queued
// duplicate asked with positive priority is first moved to the head.
int CHttpPipe::AppendResource(const char* address, const WChar* localPath, int64_t priority,
                              CToy* observer, int32_t eventId, void* user, int32_t packable,
                              int64_t timeOut) {
    if (!HttpPipe_AddressAccepted(address) || !HttpPipe_LocalFileAccepted(localPath)) return 0;
    {
        CLock hold(QueueLock());
        // Asked again before its answer reached the asker (its file
        // written and the answer on its way): that answer is the ask's.
        if (IsActive(address, kCmdResource) || ResourceAnswerWaits(address)) return 0;
        for (CPtrList::iterator it = m_resources.Begin(); it != m_resources.End(); ++it) {
            auto* queued = static_cast<CResource*>(*it);
            // A match needs both the address and the local path to be equal. A null localPath
            // never matches, so a second null-path ask for the same address is queued again.
            if (Str_Cmp(queued->m_address, address) != 0 || !localPath ||
                WStr_Cmp(queued->m_localPath, localPath) != 0) {
                continue;
            }
            if (priority > 0) {
                m_resources.Erase(it);
                m_resources.PushFront(queued);
            }
            return 0;
        }
    }
    // The resource is created without the lock held. The lock is taken again only for the
    // insertion.
    CResource* resource = CResource::Create(address, localPath, priority, observer, eventId, user,
                                            packable, timeOut);
    if (!resource) return 0;
    CLock hold(QueueLock());
    // Priority 0 or less goes to the tail. A higher priority is placed before the first entry of
    // strictly lower priority, so equal priorities keep arrival order. For example, with queued
    // priorities 3, 2, 2, 0, a new 2 lands between the last 2 and the 0.
    if (priority <= 0) {
        m_resources.PushBack(resource);
        return 1;
    }
    for (CPtrList::iterator it = m_resources.Begin(); it != m_resources.End(); ++it) {
        if (static_cast<CResource*>(*it)->m_priority < priority) {
            m_resources.InsertBefore(it, resource);
            return 1;
        }
    }
    m_resources.PushBack(resource);
    return 1;
}

// A null address gives 0. The pack test comes before the kind test, because a pack's kind never
// equals kCmdResource but the pack can still hold that address.
int CHttpPipe::IsActive(const char* address, int64_t kind) {
    if (!address) return 0;
    CLock hold(QueueLock());
    for (int64_t i = 0; i < m_active.GetSize(); ++i) {
        auto* request = static_cast<CBaseCmd*>(m_active.GetAt(i));
        if (kind == kCmdResource && request->m_kind == kCmdResourcePack &&
            static_cast<CResourcePack*>(request)->HasAddress(address)) {
            return 1;
        }
        if (request->m_kind != kind) continue;
        const char* own = nullptr;
        // Only the resource, command and refresh kinds have an address to compare. An active
        // request of any other kind never matches.
        if (kind == kCmdResource) {
            own = static_cast<CResource*>(request)->m_address;
        } else if (kind == kCmdCommand || kind == kCmdRefresh) {
            own = static_cast<CCmd*>(request)->m_address;
        }
        if (own && Str_Cmp(own, address) == 0) return 1;
    }
    return 0;
}

// Both places an undelivered answer can sit are checked: the ring (m_posted) and the wait list
// (m_lateAnswers). No lock is taken here; AppendResource calls it with lock 0 held.
bool CHttpPipe::ResourceAnswerWaits(const char* address) {
    auto sameResource = [address](void* answer) {
        auto* request = static_cast<CBaseCmd*>(answer);
        return request->m_kind == kCmdResource &&
               Str_Cmp(static_cast<CResource*>(request)->m_address, address) == 0;
    };
    for (int64_t i = 0; i < m_posted.GetSize(); ++i)
        if (sameResource(m_posted.GetAt(i))) return true;
    for (CPtrList::iterator it = m_lateAnswers.Begin(); it != m_lateAnswers.End(); ++it)
        if (sameResource(*it)) return true;
    return false;
}

// Queued commands of the observer are unlinked under the lock and deleted after it is released.
// Commands in flight or awaiting delivery keep running but lose their observer, so OnCompleteCmd
// frees their records without sending a message.
int64_t CHttpPipe::ForgetObserver(CToy* observer) {
    if (!observer) return 0;
    CPtrArray dropped(16);
    {
        CLock hold(QueueLock());
        // Each pass restarts from the head because Erase invalidates the iterator. A command that
        // could not be noted has its observer cleared, so later passes walk past it and the loop
        // ends.
        for (;;) {
            CPtrList::iterator it = m_commands.Begin();
            while (it != m_commands.End() && static_cast<CCmd*>(*it)->m_observer != observer) ++it;
            if (it == m_commands.End()) break;
            auto* cmd = static_cast<CCmd*>(*it);
            if (dropped.Add(cmd) > 0) {
                m_commands.Erase(it);
            } else {
                // No room to note it: the client fails it unsent when it starts.
                cmd->m_observer = nullptr;
                cmd->m_ownerGone = true;
            }
        }
        auto forget = [observer](void* request) {
            auto* base = static_cast<CBaseCmd*>(request);
            // Only command and refresh records are changed here. Resource and pack records are
            // left as they are.
            if (base->m_kind == kCmdCommand || base->m_kind == kCmdRefresh) {
                auto* cmd = static_cast<CCmd*>(base);
                if (cmd->m_observer == observer) {
                    cmd->m_observer = nullptr;
                    cmd->m_ownerGone = true;
                }
            }
        };
        // One holding a record but not sent yet (waiting for a connection,
        // or re-armed for another attempt) is failed by the client unsent.
        for (int64_t i = 0; i < m_active.GetSize(); ++i) forget(m_active.GetAt(i));
        for (int64_t i = 0; i < m_posted.GetSize(); ++i) forget(m_posted.GetAt(i));
        for (CPtrList::iterator it = m_lateAnswers.Begin(); it != m_lateAnswers.End(); ++it)
            forget(*it);
    }
    // Deletion happens after lock 0 is released. The count returned covers only the commands
    // dropped unsent, not those whose observer was cleared.
    for (int64_t i = 0; i < dropped.GetSize(); ++i) delete static_cast<CCmd*>(dropped.GetAt(i));
    return dropped.GetSize();
}

int CHttpPipe::RemoveActive(CBaseCmd* request) {
    CLock hold(QueueLock());
    // Only the first matching pointer is removed, and 0 is returned when the request is not
    // listed.
    int64_t i = m_active.Find(request);
    if (i < 0) return 0;
    m_active.RemoveAt(i);
    return 1;
}

int CHttpPipe::GetNetworkStatus() const {
    // Up gives 0 whatever the bearer. Down gives 2 for bearer 1 and 1 for any other bearer. No
    // lock is needed because both fields are atomics.
    if (!m_down) return 0;
    return m_bearer == 1 ? 2 : 1;
}

int64_t CHttpPipe::QueuedCommands() {
    CLock hold(QueueLock());
    return m_commands.GetCount();
}

int64_t CHttpPipe::QueuedResources() {
    CLock hold(QueueLock());
    return m_resources.GetCount();
}

int64_t CHttpPipe::ActiveCount() {
    CLock hold(QueueLock());
    return m_active.GetSize();
}

// The answer is recorded in m_posted before it is posted, so OnCompleteCmd can find it as soon as
// the main thread gets the record. If the ring refuses it, that record is taken out again. If
// m_posted cannot take it, the answer waits too.
void CHttpPipe::PostAnswer(CBaseCmd* answer) {
    if (!answer) return;
    CLock hold(QueueLock());
    // Earlier answers waiting for room go first, so answers keep their order.
    if (m_lateAnswers.GetCount() == 0) {
        if (m_posted.Add(answer) > 0) {
            if (CompletionQueue_Post(answer, 0)) return;
            // Add appended at the end, so the last element is the one just added.
            m_posted.RemoveAt(m_posted.GetSize() - 1);
        }
    }
    // The ring is full: the answer waits, as it is (a file fetched is still
    // there when the frame gets to it), and goes out once the frame has
    // emptied the ring.
    m_lateAnswers.PushBack(answer);
}

// Answers move head first. The first one refused by m_posted or by the ring stays at the head and
// stops the loop, which keeps answers in order.
void CHttpPipe::FlushLateAnswers() {
    CLock hold(QueueLock());
    while (void* answer = m_lateAnswers.GetHead()) {
        if (m_posted.Add(answer) <= 0) return;
        if (!CompletionQueue_Post(answer, 0)) {
            m_posted.RemoveAt(m_posted.GetSize() - 1);
            return;
        }
        // An answer leaves the wait list only after its post has succeeded.
        m_lateAnswers.RemoveFront();
    }
}

// The posted record is found and unlinked under the lock, waiting answers are flushed into the
// room just freed, and delivery happens outside the lock. A record that is not in m_posted returns
// 0.
int CHttpPipe::OnCompleteCmd(int64_t record) {
    CBaseCmd* answer = nullptr;
    {
        CLock hold(QueueLock());
        for (int64_t i = 0; i < m_posted.GetSize(); ++i) {
            auto value = reinterpret_cast<int64_t>(m_posted.GetAt(i));
            // An int argument carries only the low half of the address.
            if (value == record || static_cast<int64_t>(static_cast<int32_t>(value)) == record) {
                answer = static_cast<CBaseCmd*>(m_posted.GetAt(i));
                m_posted.RemoveAt(i);
                break;
            }
        }
    }
    // FlushLateAnswers takes the lock itself, so it runs after this block. It also runs before the
    // early return, so even an unknown record lets waiting answers move.
    FlushLateAnswers();
    if (!answer) return 0;
    // The observer, user value and event id are all read before the delete, because the record
    // must not be touched afterwards.
    CToy* observer = nullptr;
    void* user = nullptr;
    if (answer->m_kind == kCmdResource) {
        auto* resource = static_cast<CResource*>(answer);
        observer = resource->m_observer;
        user = resource->m_user;
    } else {
        auto* cmd = static_cast<CCmd*>(answer);
        observer = cmd->m_observer;
        user = cmd->m_user;
    }
    int32_t message = HttpPipe_AnswerEvent(answer);
    // The record goes before the observer runs: what it does next (another
    // request, a page built) no longer sees this one.
    delete answer;
    if (observer) {
        // The user value goes out as the message's single object argument. A null observer, for
        // example a forgotten one, means the record is freed with no message.
        _tagVARIANT value;
        Variant_SetObject(&value, user);
        _tagDISPPARAMS params{1, &value};
        Component_SendMessage(observer, message, &params, nullptr);
    }
    return 1;
}
