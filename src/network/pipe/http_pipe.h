#pragma once
// CHttpPipe: the network manager behind the "HttpPipe" component. One per
// process, created by the component's first instance and destroyed when the
// last one goes. It owns the HTTP client, the HTTP cache tables, the network
// configuration and two queues of waiting requests: commands (pages, scripts'
// data requests, error reports, analytics), taken from the head, and
// resources (images for the engine's resource fetcher), kept in priority
// order. Requests start in their queue's order, except that a request
// whose origin (server) may not take another of the client's request
// records (CHttpClient::MayTakeRecord: one that holds records leaves some
// free) waits while the first request that goes elsewhere starts, so that
// a server that answers nothing cannot hold every record, whether the
// other servers' requests came with its own or after them.
//
// Threads. The entry points that queue work, the network events and every
// component method run on the main thread; scheduling and response handling
// run on the HTTP client's worker thread, inside its callback. Global lock 0
// guards the queues, the active list and the answer bookkeeping; it is never
// held while a message is sent or the client is asked to abort. Every answer
// (commands and resources alike) travels to the main thread through the
// completion queue and is delivered there by "OnCompleteCmd", so the worker
// never waits for the main thread and the network-down abort (which waits
// for the worker's current event) cannot deadlock with it.
//
// Answers: the observer gets a component message whose id is the request's
// event id (+0x5000 when a refresh brought a new body for an existing file,
// +0x8000 on failure) with one argument, the user value as type 6. When the
// completion ring is full the answer waits in the manager, unchanged, and
// goes into the ring as soon as there is room, after those that waited
// before it: no answer is lost, none changes its outcome, and they keep
// their order.
#include <atomic>
#include <cstdint>

#include "network/pipe/http_cmd.h"
#include "platform/base/base_class.h"
#include "platform/containers/array.h"
#include "platform/containers/ptr_list.h"

class CHttpCache;
class CHttpClient;
class CHttpHeaderProfile;
class CHttpVessel;
class CNetConfig;
class CResourcePack;
struct HookEntry;
class CHttpPipe;

// The network's up/down event from the shell.
constexpr int kEventNetworkState = 261;
// Default time-outs per kind of request, in milliseconds.
constexpr int64_t kCommandTimeOut = 15000;
constexpr int64_t kDownloadTimeOut = 40000;
constexpr int64_t kUploadTimeOut = 20000;
// A resource follows at most this many redirects.
constexpr int64_t kResourceMaxRedirects = 5;

class CHttpPipe : public BaseClass {
public:
    // The manager, made (and started) on first use; null when out of memory.
    static CHttpPipe* GetInstance();
    // The manager if it exists.
    static CHttpPipe* PeekInstance();
    static void Free();
    // The process-wide header profile of the segmented downloads.
    static CHttpHeaderProfile* GetHeaderProfile();

    // Queues a command, or answers it at once from its local file or with a
    // failure while the network is down. 1 queued or answered; 0 for an
    // address that is not "http://" or "https://", a local file outside the
    // application root or too long, or while the network is down.
    int AppendCommand(int64_t method, const char* address, const void* body, int64_t bodyLength,
                      const WChar* localFile, CToy* observer, int32_t eventId, void* user,
                      int64_t flags, int64_t priority, int64_t timeOut, const char* extraHeaders);
    // Queues an image fetch; 1 queued, 0 refused or already queued / in
    // flight (its answer not yet delivered).
    int AppendResource(const char* address, const WChar* localPath, int64_t priority,
                       CToy* observer, int32_t eventId, void* user, int32_t packable,
                       int64_t timeOut);
    // 1 when a request of that kind with that address is in flight (for a
    // resource also inside a resource pack).
    int IsActive(const char* address, int64_t kind);
    // 1 when the request was in the active list (now removed).
    int RemoveActive(CBaseCmd* request);
    // Main thread, when an observer is released (a page that leaves): its
    // commands still queued are dropped unsent, as there is no one left to
    // answer; one that holds a request record but was not sent yet is
    // failed unsent by the client; one on the wire runs its course. The
    // answers of all of them go to no one (an instance made later at the
    // same address does not get them). The number of commands dropped.
    int64_t ForgetObserver(CToy* observer);
    // 0 up; down: 2 when the last bearer was the carrier network, else 1.
    int GetNetworkStatus() const;

    // Network events (main thread).
    static int OnSystemEvent(void* user, int code, int64_t a, int64_t b);
    void OnNetworkUp(int64_t bearer);
    void OnNetworkDown();
    // "OnNetworkStart": schedules without a network event.
    void OnNetworkStart();
    // Rewrites the client's and the profile's global headers for a bearer
    // (1 carrier network through the configured proxy, else WLAN).
    void ApplyBearerHeaders(int64_t bearer);

    // The client's callback (worker thread; also the main thread during an
    // abort).
    static int OnClientEvent(CHttpClient* client, void* user, CHttpVessel* vessel, int type);
    // One scheduling pass; 1 when it ran, 0 when halted or not started.
    int Schedule();
    int StartCommand();
    int StartResource();
    int OnResponse(CHttpVessel* vessel);
    int OnRequestError(CHttpVessel* vessel);
    int OnCommandResponse(CHttpVessel* vessel, CCmd* cmd);
    int OnCommandError(CHttpVessel* vessel, CCmd* cmd);
    int OnResourceResponse(CHttpVessel* vessel, CResource* resource);
    int OnResourceError(CHttpVessel* vessel, CResource* resource);
    // A pack's reply or failed request: there is no combined answer to
    // read, so the pack leaves the active list and its images return to
    // the head of the resource queue in their order, each fetched and
    // answered on its own. The pack is deleted; 1.
    int OnResourcePackAnswer(CResourcePack* pack);

    // The download tasks' paths (the download manager's hooks call them):
    // one start attempt per pass for each list, 1 when a request started;
    // the handlers of kinds 2, 4 and 9 answer 1 (vessel may be reset) or 0
    // (re-armed).
    int StartSystemDownload();
    int StartUserDownload();
    int OnSystemDownloadResponse(CHttpVessel* vessel);
    int OnSystemDownloadError(CHttpVessel* vessel);
    int OnUserDownloadResponse(CHttpVessel* vessel);
    int OnUserDownloadError(CHttpVessel* vessel);
    int OnDownloadAddressResponse(CHttpVessel* vessel);
    int OnDownloadAddressError(CHttpVessel* vessel);
    // A partial body of a user download (more than 16 KiB buffered).
    int OnPartialData(CHttpVessel* vessel);

    // The upload tasks' paths (the upload manager's hooks call them): one
    // start attempt per pass, 1 when a request started; the handlers of
    // kinds 5 (position query), 6 (slice) and 7 (multipart POST) answer 1
    // (vessel may be reset) or 0 (re-armed).
    int StartUpload();
    int OnUploadPositionReply(CHttpVessel* vessel);
    int OnUploadPositionError(CHttpVessel* vessel);
    int OnUploadSliceReply(CHttpVessel* vessel);
    int OnUploadSliceError(CHttpVessel* vessel);
    int OnMultipartReply(CHttpVessel* vessel);
    int OnMultipartError(CHttpVessel* vessel);

    // Main thread: delivers one answer that the completion queue carried
    // (the record's first value; a value that was not posted by this
    // manager, or was delivered already, is ignored) and frees it. 1 when
    // delivered.
    int OnCompleteCmd(int64_t record);
    // Hands an answer to the completion queue; a full ring ends the request
    // in failure and keeps its answer until there is room.
    void PostAnswer(CBaseCmd* answer);
    // Moves waiting answers into the ring while it has room.
    void FlushLateAnswers();

    // Component methods' helpers.
    void SetReportErrorUrl(const char* address);
    const char* GetReportErrorUrl() const { return m_reportErrorUrl; }
    int SetProxy(const char* address);
    // The global headers of the acting application (http_client.h).
    int SetGlobalHeader(const char* name, const char* value);
    void ClearGlobalHeader(const char* name);
    // The host's cookies joined by ";" (new text, Mem_Free), "" when none.
    char* GetCookies(const char* host);
    void SetCookies(const char* host, const char* value);
    int64_t QueryAutoPassword(const char* user);
    // False, the account as it was, when it has no memory for the texts.
    bool SetCmccAccount(const char* user, const char* password, int64_t flag);
    int CheckPortal(const char* argument);
    void NetworkStop();

    // Test seam: with a budget of n >= 0, only n more idle ticks run a
    // scheduling pass (-1: every tick, the default). Passes counts the
    // passes that ran.
    void SetPassBudget(int64_t passes) { m_passBudget = passes; }
    int64_t PassesRun() const { return m_passes; }
    // Number of queued commands and resources, and of requests in flight.
    int64_t QueuedCommands();
    int64_t QueuedResources();
    int64_t ActiveCount();

    ~CHttpPipe() override;
    CHttpPipe(const CHttpPipe&) = delete;
    CHttpPipe& operator=(const CHttpPipe&) = delete;

    CPtrList m_commands;   // CCmd, taken from the head
    CPtrList m_resources;  // CResource, by priority
    CPtrArray m_active{128};
    CHttpClient* m_client = nullptr;
    CHttpCache* m_cache = nullptr;
    CNetConfig* m_config = nullptr;
    std::atomic<int64_t> m_bearer{1};
    std::atomic<int64_t> m_down{1};
    std::atomic<int64_t> m_halted{1};
    std::atomic<int64_t> m_started{0};
    // One request of each at a time (the transfer managers' flags).
    std::atomic<int64_t> m_busySystemDownload{0};
    std::atomic<int64_t> m_busyUserDownload{0};
    std::atomic<int64_t> m_busyUploadQuery{0};
    std::atomic<int64_t> m_busyUploadTransfer{0};
    std::atomic<int64_t> m_busyPacking{0};
    // The task whose turn it is in each download list, and the ticket of
    // the request that holds the turn (0: none on the wire). The busy flag
    // is cleared only by the end of that request: an answer of any other
    // request (an earlier one of a task that was paused, removed or gave
    // its turn away) neither ends the turn nor touches its task.
    int64_t m_systemTaskId = -1;
    int64_t m_userTaskId = -1;
    uint64_t m_systemTurnTicket = 0;
    uint64_t m_userTurnTicket = 0;
    // The request of a slow user download that goes on beside the turn
    // (0: none); its task gave its turn to the tasks waiting behind it. One
    // at a time, for as long as that request is on the wire.
    uint64_t m_userAsideTicket = 0;
    int64_t m_uploadTaskId = -1;
    // The ticket of the upload request in flight: only its end clears the
    // upload busy flags.
    uint64_t m_uploadTurnTicket = 0;
    int64_t m_sliceStart = 0;  // current upload slice, end exclusive
    int64_t m_sliceEnd = 0;
    char* m_reportErrorUrl = nullptr;
    CmccAccount* m_account = nullptr;
    char* m_autoPassword = nullptr;  // kAutoPasswordBytes

private:
    CHttpPipe();
    void Start();
    // Under lock 0: answers that the ring could not take yet, and every
    // record handed to the ring and not yet delivered.
    CPtrList m_lateAnswers;
    CPtrArray m_posted{128};
    HookEntry* m_hook = nullptr;
    std::atomic<int64_t> m_passBudget{-1};
    std::atomic<int64_t> m_passes{0};

    int Dispatch(CHttpVessel* vessel, bool done);
    // Under lock 0: whether an answer of a resource of that address waits
    // to be delivered.
    bool ResourceAnswerWaits(const char* address);
    // Under lock 0: the request of the queue to start next, into *next: the
    // first whose origin may take a request record now
    // (CHttpClient::MayTakeRecord). False when there is none.
    bool NextToStart(CPtrList* queue, CPtrList::iterator* next);
    // Whether a failed resource's second attempt goes back to the resource
    // queue, to take its turn there, instead of keeping its request record:
    // it does when its origin could not take that record were it free
    // (CHttpClient::MayKeepRecord), as after a time-out while other
    // servers' requests hold the records kept free, or after a redirect to
    // a server that holds its share. It is then out of the active list and
    // queued ahead of the resources of its priority (false, nothing
    // changed, when it stays or the queue cannot take it).
    bool RequeueRetry(CResource* resource);
    // The same for a command's attempt after a redirect: back at the head
    // of the command queue.
    bool RequeueRedirected(CCmd* cmd);
    // Headers of a command's attempt: encoding, extra headers, validators.
    void AddCommandHeaders(CHttpVessel* vessel, CCmd* cmd, bool removeMissing);
    // False, with the reason logged, when the vessel's copy of the body
    // does not fit in the application's memory.
    bool SetCommandBody(CHttpVessel* vessel, CCmd* cmd);
    // Answers a request in failure (event id + 0x8000) after it left the
    // active list; a resource pack's images each in the order added (the
    // pack is deleted).
    void Fail(CBaseCmd* request);
    // The address a redirect leads to, or empty when it goes nowhere new.
    bool RedirectTarget(CHttpVessel* vessel, const char* oldAddress, char** out);
};

// Event id of an answer.
int32_t HttpPipe_AnswerEvent(const CBaseCmd* answer);
// Whether the HTTP client takes an address ("http://" or "https://", an
// authority of at most 255 characters).
bool HttpPipe_AddressAccepted(const char* address);
// Whether a body may be written to the local file: none given, or one that
// is not protected (platform/files/protected_path.h). Pages choose these
// paths, and a download must not replace what the engine trusts at start.
bool HttpPipe_LocalFileAccepted(const WChar* localFile);
// Where a redirect's "Location" leads from oldAddress, whose request went to
// host and port: an absolute web address as it is, a relative one on the
// same scheme, host and port. False (and *out null) when it goes nowhere
// new, to another scheme ("file:", ...) or to an address the client does
// not take; otherwise *out is a new text (Mem_Free).
bool HttpPipe_RedirectTarget(const char* location, const char* oldAddress, const char* host,
                             int64_t port, char** out);
