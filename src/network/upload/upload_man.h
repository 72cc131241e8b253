#pragma once
// CUploadMan: the persistent upload tasks that the network manager sends
// through its scheduler. A resumable task asks the server which byte ranges
// of a local file it still lacks and sends them in slices; a multipart task
// is one multipart/form-data POST of a file. The list survives restarts in an
// XML file ("MODULE:\uploadtask.xml" unless the application names another);
// every finished upload adds a record to the journal "MODULE:\upload.log".
//
// Threads. Component methods run on the main thread; the scheduler and the
// reply handlers (CHttpPipe's upload paths) run on the network worker. One
// process-wide recursive lock guards the singleton, the task lists, every
// task's fields and its ranges: a handler holds it from finding its task to
// the end of its work, so Switch cannot free a manager under it. Tasks are
// never freed while a request may own them: Remove moves them to a removed
// list, and a manager destroyed while a task of it is on the wire hands
// that task to a retired list that lives until the network manager is gone.
#include <cstdint>

#include "network/http/xcrit_sec.h"
#include "network/pipe/base_cmd.h"
#include "platform/base/work_meter.h"
#include "platform/containers/array.h"
#include "platform/text/wstr.h"

// Task states.
enum UploadState : int32_t {
    kUploadWaiting = 0,
    kUploadQuerying = 2,
    kUploadSending = 3,
    kUploadPaused = 4,
    kUploadFinished = 5,
    kUploadFailed = 6,
};

// Resumable slices are at most this many bytes.
constexpr int64_t kUploadSliceBytes = 30720;
// A multipart POST waits this long for its answer.
constexpr int64_t kMultipartTimeOut = 25000;
// The longest texts a task keeps, in UTF-16 units without the terminator.
// Longer addresses and paths are refused (never cut); longer descriptive
// texts are cut when a list is read.
constexpr int64_t kUploadShortTextUnits = 256;  // title, type
constexpr int64_t kUploadLongTextUnits = 1024;  // desc, remote, param
constexpr int64_t kUploadPathUnits = 512;       // local, send and reply files
// A slice refused by the server this many times in a row fails its task.
constexpr int32_t kUploadMaxRefusals = 3;
// A task whose position replies report no fewer missing bytes than the best
// reply so far this many times in a row fails: a server that keeps asking for
// the same range, keeps saying nothing arrived, or swings between the two
// would make it loop.
constexpr int32_t kUploadMaxStaleRounds = 3;

class CUploadMan {
public:
    class CUpload : public CBaseCmd {
    public:
        CUpload() = default;
        ~CUpload() override;

        const char* GetFormFields() const override { return m_formFields; }
        const char* GetFileField() const override { return m_fileField; }
        void SetTransferTotal(int64_t bytes) override { m_total = bytes; }
        void AddBytesSent(int64_t bytes, int notify) override;

        // The missing ranges, pairs {start, end} with end exclusive.
        void ClearRanges();
        // Adds [start, end) when start < end.
        void AddRange(int64_t start, int64_t end);
        // The first missing range, cut to limit bytes: 1, or 0 with none.
        int NextSlice(int64_t* start, int64_t* end, int64_t limit) const;
        // Marks [start, end) of the first range as sent; 1, or 0 with no
        // range or a start before the first range's.
        int MarkSent(int64_t start, int64_t end);
        // Drops the first range; 1, or 0 with none.
        int DropFirstRange();
        int64_t RangeCount() const { return m_ranges.GetSize() / 2; }
        int64_t RangeStart(int64_t i) const { return m_ranges.GetAt(2 * i); }
        int64_t RangeEnd(int64_t i) const { return m_ranges.GetAt(2 * i + 1); }

        int64_t m_id = 0;
        WChar* m_remote = nullptr;
        WChar* m_param = nullptr;
        WChar* m_local = nullptr;
        WChar* m_title = nullptr;
        WChar* m_desc = nullptr;
        WChar* m_type = nullptr;
        WChar* m_sendFile = nullptr;
        WChar* m_replyFile = nullptr;
        char* m_work[3] = {nullptr, nullptr, nullptr};
        char* m_fileField = nullptr;
        char* m_notice = nullptr;
        char* m_formFields = nullptr;
        int64_t m_fileSize = 0;
        int64_t m_missing = 0;
        int64_t m_sent = 0;
        int64_t m_total = 0;
        CDWordArray m_ranges{8};
        int32_t m_resumable = 1;
        int32_t m_state = kUploadWaiting;
        // Slices the server refused in a row.
        int32_t m_refusals = 0;
        // The fewest missing bytes any position reply reported since the task
        // was resumed (-1: none yet), and the replies in a row since then
        // that reported no fewer.
        int64_t m_bestMissing = -1;
        int32_t m_staleRounds = 0;
        // Set while a request of this task is on the wire.
        int32_t m_inFlight = 0;
    };

    // The lock of every upload manager and task.
    static XCritSec* GetLock();
    // The singleton, made on first use with the default list (which is
    // loaded); null when out of memory.
    static CUploadMan* GetInstance();
    static CUploadMan* PeekInstance();
    // Destroys the manager (saving its list) and makes one with that list
    // (null or empty: the default). A list a page names is read told to its
    // meter (may be null; platform/base/work_meter.h) and while the frame's
    // budget lasts: when they stop the read, and for a path of
    // kUploadPathUnits units or more (refused, never cut), the manager stays
    // as it was, its list saved.
    static void Switch(const WChar* path, const WorkMeter* meter = nullptr);
    // Saves the list and frees the manager and its tasks.
    static void Destroy();
    // Frees the tasks that were on the wire when their manager went; only
    // once no request can own them (the network manager is gone).
    static void FreeRetired();

    // A resumable task: id, or -1 for an address that is not "http://" or
    // "https://", a local file outside the application root, texts too long
    // to keep, or a task with the same remote and param.
    int64_t Append(const WChar* remote, const WChar* param, const WChar* local, const WChar* title,
                   const WChar* desc, const WChar* type, int64_t timeOut, int32_t resumable,
                   const char* notice);
    // A multipart task: id, or -1 as Append (send and reply files inside the
    // root; the same remote and send file twice).
    int64_t AppendMultipart(const WChar* remote, const WChar* sendFile, const WChar* replyFile,
                            const char* fileField, const char* formFields, const char* notice);
    int Remove(int64_t id);
    int Pause(int64_t id);
    // Resume and Reset: the file is measured again and the state is 0; 1,
    // or 0 when the task is not found or the file's open was refused for
    // descriptors (nothing changed).
    int Resume(int64_t id);
    int64_t Count();
    CUpload* Find(int64_t id);
    CUpload* GetAt(int64_t index);
    // The first waiting task, or null.
    CUpload* FirstWaiting();
    // Stores a state; a task that becomes finished first adds its journal
    // record. The list is saved when the state changed.
    void SetState(CUpload* task, int32_t state);

    int SaveTasks();
    // Reads the list file (a missing or unreadable one is an empty list); 0
    // when the meter (may be null) or the deadline stopped the read, or the
    // file could not be opened for want of descriptors.
    int LoadTasks(const WorkMeter* meter = nullptr);
    const WChar* GetListPath() const { return m_listPath; }

    CUploadMan(const CUploadMan&) = delete;
    CUploadMan& operator=(const CUploadMan&) = delete;

private:
    explicit CUploadMan(const WChar* path);
    ~CUploadMan();
    // The platform hears of every task, and the list is saved, as the
    // manager goes.
    void Leave();
    // Frees the manager (its list as it was last saved); the lock is held.
    static void FreeCurrent();
    bool HasDuplicate(const WChar* remote, const WChar* param, const WChar* sendFile) const;
    int64_t Add(CUpload* task);

    WChar* m_listPath = nullptr;
    CPtrArray m_tasks{16};
    CPtrArray m_removed{16};
};

using CUpload = CUploadMan::CUpload;

// The task id counter: a task without an id takes the next one; a loaded id
// moves the counter past it.
int64_t Upload_TakeId(int64_t wanted);
// Whether a file path given by a page is taken: empty, or resolving inside
// the application root in fewer than kUploadPathUnits units.
bool Upload_PathAccepted(const WChar* path);
// The same for a reply file, which is written: it must also be a path a
// page may write (ProtectedPath_ResolveForPageWrite).
bool Upload_ReplyPathAccepted(const WChar* path);
// The size of a file; 0 when it is empty, -1 when it cannot be opened,
// kUploadFileRefused when no descriptor was to be had for it (the pages
// hold their share, descriptor_gate.h): that says nothing of the file, so
// no size is taken from it.
constexpr int64_t kUploadFileRefused = -2;
int64_t Upload_FileSize(const WChar* path);
// The platform's transfer notice for a task (nothing shows on this host).
void Upload_Notice(const CUpload* task);
