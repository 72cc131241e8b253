#pragma once
// CDownloadEx: one resumable download of the "DownloadEx" component. It
// does not go through the network manager's scheduler: a running task has a
// worker thread of its own that opens its own non-blocking connections, one
// per segment of the file (CDownloadExSegment), asks each for a byte range,
// (an "https://" address inside TLS verified as the HTTP client's is, through
// the proxy inside a CONNECT tunnel; nothing of it ever goes out in clear),
// writes what arrives at its offset in the target file (CDownloadFile) and
// keeps every segment's progress in a state file (the target path followed
// by ".ves": 24-byte records {start, done, length}, little-endian), from
// which the download resumes after a pause or a restart.
//
// Threads. The worker owns the segments, sockets and open files. The task's
// flags (pause, delete, stop) are set by the manager and polled by the
// worker at every pass; the task's fields that the manager reads (state,
// sizes, address) are guarded by the manager's lock. The worker never reads
// the address or the header profile that the main thread may replace
// ("UpdateURLEx"): it takes copies of both under the lock when it
// (re)starts its connections. A worker that misses the stop wait is never
// killed: its task is kept until it has ended, and it is joined then.
#include <atomic>
#include <cstdint>

#include "network/http/byte_buffer.h"
#include "network/http/http_header_profile.h"
#include "network/http/http_vessel.h"
#include "network/pipe/base_cmd.h"
#include "platform/base/base_class.h"
#include "platform/net/tls_stream.h"
#include "platform/text/wstr.h"
#include "platform/threads/thread.h"

class CDownloadEx;
class CDownloadExMan;
struct FileHandle;

// Task states.
enum DownloadExState : int32_t {
    kExWaiting = 0,
    kExWriteError = 1,
    kExDownloading = 2,
    kExPaused = 3,
    kExFinished = 4,
    kExFailed = 5,
    kExAwaitingAddress = 7,
    kExConnecting = 8,
};
// Event 262 value of a task that needs a new address ("UpdateURLEx").
constexpr int kDownloadEventNewAddress = 0x1000;
// Error codes ("GetErrCodeEx").
enum DownloadExError : int32_t {
    kExErrorRetries = 1,
    kExErrorReopenUp = 2,
    kExErrorReopenDown = 3,
    kExErrorNoAddress = 4,
    kExErrorPostRefused = 5,
    kExErrorGetRefused = 6,
    kExErrorStatus = 8,
    kExErrorNoRange = 10,
    kExErrorCreate = 11,
    kExErrorTotal = 12,
    kExErrorWrite = 14,
    kExErrorPartialNoRange = 15,
    kExErrorPartialCreate = 16,
    kExErrorPartialTotal = 17,
    kExErrorPartialWrite = 19,
};

constexpr int64_t kExMaxSegments = 512;
constexpr int64_t kExStateRecordBytes = 24;
constexpr int64_t kExReceiveBytes = 524288;
constexpr int64_t kExWriteBlock = 65536;
constexpr int64_t kExMaxActive = 4;
constexpr int64_t kExMaxErrors = 7;
constexpr uint32_t kExConnectLimitMs = 20000;
constexpr uint32_t kExIdleLimitMs = 15000;
constexpr uint32_t kExAddressWaitMs = 15000;
constexpr int64_t kExStopWaitMs = 500;
// A pass of the worker that opened a connection, or that neither received,
// wrote nor moved a connection on, lasts at least this long: a server that
// fails every request fast is not asked at the speed of the loop, while
// passes that move the download go on at once.
constexpr int64_t kExPassMs = 100;

// One state record.
struct ExSegmentRecord {
    int64_t start;
    int64_t done;
    int64_t length;
};

// Reads state records from bytes: at most 512, each within [0, fileSize),
// none overlapping another, their done sum at most fileSize. The count read,
// or -1 when the bytes describe no usable state (a record out of range,
// overlapping, or claiming more than the file holds).
int64_t DownloadEx_ReadState(const uint8_t* bytes, int64_t n, int64_t fileSize,
                             ExSegmentRecord* out, int64_t capacity);
// The segments of a split: total T, setting n > 1. The count (at most 512;
// 1 or less: no split) and the records, idle, with done 0.
int64_t DownloadEx_Split(int64_t total, int64_t setting, ExSegmentRecord* out, int64_t capacity);

class CDownloadFile : public BaseClass {
public:
    explicit CDownloadFile(CDownloadEx* task) : m_task(task) {}
    ~CDownloadFile() override { Close(); }
    CDownloadFile(const CDownloadFile&) = delete;
    CDownloadFile& operator=(const CDownloadFile&) = delete;

    // Deletes the file and makes it again, empty, open for writing; 1 open.
    int Create(const WChar* path, int64_t size);
    // Writes n bytes at the offset (opening the file when needed); 1, or 0
    // (the file closed, the task's state 1) on failure.
    int Write(const WChar* path, const void* bytes, int64_t n, int64_t offset);
    void Close();
    // Hands buffered bytes to the system.
    void Flush();

private:
    FileHandle* m_file = nullptr;
    CDownloadEx* m_task;
};

class CDownloadExSegment : public BaseClass {
public:
    CDownloadExSegment(CDownloadEx* task, int64_t index, int64_t start, int64_t done,
                       int64_t length);
    ~CDownloadExSegment() override;
    CDownloadExSegment(const CDownloadExSegment&) = delete;
    CDownloadExSegment& operator=(const CDownloadExSegment&) = delete;

    // Closes the connection (after one non-blocking TLS close_notify).
    void CloseSocket();
    // Sends once on the connection (inside TLS when it carries it): the
    // count, 0 when it would block, -1 on errors.
    int64_t Send(const void* bytes, int64_t length);
    // Receives once: the count, 0 when nothing is there yet (*closed set when
    // the peer ended the stream), -1 on errors.
    int64_t Recv(void* buffer, int64_t size, bool* closed);

    int64_t m_start;
    int64_t m_done;
    int64_t m_length;     // -1: up to the end of the file
    int64_t m_state = 0;  // 0 idle, 1 active, 2 finished
    int64_t m_index;
    CHttpVessel m_request;
    CByteBuffer m_send{1024};
    CByteBuffer m_receive{1024};
    int64_t m_firstReply = 0;
    // The head of the current answer was checked (status, "Content-Range").
    bool m_headChecked = false;
    // The current rate window of the answer's bytes (kStreamMinRate over
    // kStreamRateWindowMs, as the HTTP client holds a download's body).
    uint32_t m_windowTick = 0;
    int64_t m_windowBytes = 0;
    int m_socket = -1;
    SSL* m_tls = nullptr;  // the TLS stream over the socket, once it starts
    bool m_tlsWantWrite = false;
    // 1 connecting, 2 the request going out, 3 request sent, 4 the proxy's
    // CONNECT going out, 5 connect failed, 6 waiting for the proxy's
    // answer, 7 TLS handshake.
    int32_t m_phase = 0;
    int64_t m_errors = 0;
    uint32_t m_lastActivity = 0;
    uint32_t m_limit = kExConnectLimitMs;
    CDownloadEx* m_task;
};

class CDownloadEx : public CBaseCmd {
public:
    struct Fields {
        int64_t kind;
        int64_t id;
        const char* remote;
        const char* base;
        const char* parse;
        const WChar* local;
        const WChar* title;
        int32_t state;
        int32_t networkStamp;
        int64_t total;
        int64_t done;
        bool fresh;  // a new task: a leftover "~" file is deleted
        int64_t sizeLimit;
        const char* buildFun;
        const char* action;
        const char* args;
        int64_t addTime;
        int64_t startTime;
        int64_t endTime;
        int64_t totalDownTime;
    };
    // Null when out of memory.
    static CDownloadEx* Create(const Fields& fields, CDownloadExMan* manager);
    ~CDownloadEx() override;
    CDownloadEx(const CDownloadEx&) = delete;
    CDownloadEx& operator=(const CDownloadEx&) = delete;

    int Start(bool withThread);
    void Pause();
    void Reset();
    // Asks the worker to stop and waits up to the time for it; 1 when it
    // ended (and was joined), 0 when it still runs.
    int StopWorker(int64_t waitMs);
    // Joins a worker that has ended; true when none runs any more.
    bool JoinIfEnded();
    void UpdateUrl(const char* address);

    int64_t m_id = 0;
    char* m_remote = nullptr;
    char* m_base = nullptr;
    char* m_parse = nullptr;
    WChar* m_local = nullptr;
    WChar* m_title = nullptr;
    int64_t m_total = 0;
    int64_t m_done = 0;
    std::atomic<int32_t> m_state{kExWaiting};
    std::atomic<int32_t> m_pauseRequested{0};
    std::atomic<int32_t> m_deleteRequested{0};
    char* m_buildFun = nullptr;
    int32_t m_networkStamp = 0;
    int64_t m_sizeLimit = 0;
    std::atomic<int32_t> m_errorCode{0};
    CDownloadExMan* m_manager = nullptr;
    std::atomic<int32_t> m_stopRequested{0};
    std::atomic<int32_t> m_workerState{0};  // 0 not started, 1 running, 2 ended
    char* m_action = nullptr;
    char* m_args = nullptr;
    int64_t m_addTime = 0;
    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
    int64_t m_totalDownTime = 0;
    std::atomic<uint32_t> m_addressWaitStart{0};
    std::atomic<int32_t> m_addressArrived{0};

    // The worker's own (segments, files, connections).
    CDownloadExSegment* m_segments[kExMaxSegments] = {};
    int64_t m_segmentCount = 0;
    int64_t m_active = 0;
    uint32_t m_runStart = 0;
    int64_t m_downTimeAtStart = 0;
    CDownloadFile m_file{this};
    FileHandle* m_stateFile = nullptr;
    int64_t m_firstBlockSeen = 0;
    // Moves on whenever the segments are deleted, so a step that may have
    // lost its segment can tell.
    int64_t m_generation = 0;
    // The headers and proxy of the segmented downloads, copied from the
    // network manager's profile on the main thread when the task starts or
    // gets a new address (guarded by the manager's lock), and the worker's
    // own copies of it and of the address, taken under the lock when the
    // connections (re)start: the worker reads only these.
    CHttpHeaderProfile m_nextProfile;
    CHttpHeaderProfile m_profile;
    char* m_workRemote = nullptr;
    // What the current pass did: file bytes written, connections opened,
    // connections moved on (connected, tunnel, handshake, request sent),
    // answer bytes received.
    int64_t m_passWritten = 0;
    int64_t m_passOpened = 0;
    int64_t m_passAdvanced = 0;
    int64_t m_passReceived = 0;
    SSL_CTX* m_tlsContext = nullptr;
    int m_tlsGeneration = 0;

    // Worker steps (also driven by tests one pass at a time).
    int RunPass();
    int Prepare();
    // Copies the address and the header profile for the connections, under
    // the manager's lock; false when out of memory.
    bool TakeAddress();
    // The segments of the state file: 1 taken, 0 none (a state that does
    // not fit the file is dropped with it), -1 when a file could not be
    // opened for want of descriptors (both files left as they are).
    int LoadState();
    int SaveState();
    void SplitSegments(int64_t total);
    void Fail(int64_t segment, int32_t code);
    void AddProgress(int64_t n);
    void Teardown();
    // Deletes the state file and the work file.
    void DeleteFiles();
    void DeleteSegments();
    int PollSegments();
    int RetrySegment(CDownloadExSegment* segment);
    // Receives on a segment; false when the connection failed.
    bool ReceiveSegment(CDownloadExSegment* segment);
    // Checks the status of an answer; false when it was handled here.
    bool CheckStatus(CDownloadExSegment* segment);
    int OpenSegment(CDownloadExSegment* segment);
    // Moves a segment's connection on once its socket is ready (connected,
    // the tunnel, the handshake, the request); false when the try failed.
    bool AdvanceConnection(CDownloadExSegment* segment);
    // The TLS client context of this task's connections (made on first use
    // and again after a change of the CA setting); null when none can be made.
    SSL_CTX* TlsContext();
    // Whether the connections go through the profile's proxy.
    bool ViaProxy() const { return m_profile.GetProxyHost() && m_profile.GetProxyPort() > 0; }
    // Handles what an answer brought: its head, and its body in blocks of
    // kExWriteBlock (the first block and the end of the answer whatever
    // their size). With keepHeld the bytes held below a block are written
    // too: the connection is about to go.
    void OnSegmentData(CDownloadExSegment* segment, bool complete, bool keepHeld = false);
    // Writes what a segment's answer brought and holds below a block before
    // its connection is cut; false when that ended the segments (a failure
    // or the end of the download).
    bool KeepHeld(CDownloadExSegment* segment);
    void StartIdleSegment();
    // The path followed by ".ves" and the work file into out.
    bool StatePath(WChar* out) const;
    bool WorkPath(WChar* out) const;

private:
    CDownloadEx() = default;
    static void* WorkerMain(void* argument);
    ThreadHandle m_worker = 0;
    bool m_joinable = false;
};
