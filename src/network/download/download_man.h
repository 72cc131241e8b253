#pragma once
// CDownloadMan: the persistent download tasks that the network manager runs
// through its scheduler: user downloads, which pages create and watch through
// the "Download" component, and system downloads. Both lists survive
// restarts in XML files on "MODULE:\"; a task that was running when the
// program ended comes back stopped, and a page resumes it.
//
// Threads. Component methods run on the main thread; the scheduler and the
// response handlers (CHttpPipe's download paths) run on the network worker.
// One recursive lock per manager guards every access to the lists and to the
// tasks' fields. Tasks are never freed while the manager lives (Remove moves
// them to a removed list), so a request's owner pointer stays valid. The
// address-building and reply-parsing scripts of kind 9 tasks run on the main
// thread at its frame event: the worker asks for them and takes the answer
// up at a later pass.
#include <atomic>
#include <cstdint>

#include "network/http/xcrit_sec.h"
#include "network/pipe/base_cmd.h"
#include "platform/containers/array.h"
#include "platform/text/wstr.h"

struct _tagDISPPARAMS;

// Task states.
enum DownloadState : int32_t {
    kDownloadWaiting = 0,
    kDownloadRunning = 2,
    kDownloadStopped = 3,
    kDownloadFinished = 4,
    kDownloadFailed = 5,
};

// System event 262 (value << 16, the task id as data).
constexpr int kEventDownload = 262;
constexpr int kDownloadEventFinished = 2;
constexpr int kDownloadEventFailed = 3;
constexpr int kDownloadEventOverLimit = 4;
// Texts read from the list files are cut to this many UTF-16 units.
constexpr int64_t kDownloadListTextUnits = 512;
// A list holds at most this many tasks when it is read.
constexpr int64_t kDownloadListMaxTasks = 4096;
// A task fails once this many requests in a row brought no byte of the
// file (answers that do not fit, method flips, empty parts), as a segmented
// download does: a server that never answers usefully is not asked for ever.
constexpr int64_t kDownloadMaxFruitlessTries = 8;

void Download_PostEvent(int value, int64_t id);

class CDownloadMan {
public:
    class CDownload : public CBaseCmd {
    public:
        CDownload() = default;
        ~CDownload() override;
        // An answer has somewhere to go only while the task runs and the
        // answer is its latest request's: the client drops the connection
        // of one that was paused, removed or ended, or of a request the task
        // no longer waits for.
        int WantsAnswer(uint64_t ticket) const override {
            return m_state == kDownloadRunning && ticket != 0 && m_ticket == ticket;
        }
        // Replaces a text with a copy; false when out of memory.
        bool SetRemote(const char* remote);

        int64_t m_id = 0;
        char* m_remote = nullptr;
        char* m_base = nullptr;
        char* m_parse = nullptr;
        WChar* m_local = nullptr;
        WChar* m_title = nullptr;
        int64_t m_total = 0;
        int64_t m_done = 0;
        std::atomic<int32_t> m_state{kDownloadWaiting};
        char* m_buildFun = nullptr;
        int32_t m_bearerStamp = 0;
        int64_t m_sizeLimit = 0;
        int64_t m_limitNotice = 1;
        int64_t m_resumedRange = 0;
        // Redirects followed since the last block was written.
        int64_t m_redirects = 0;
        // Requests started since the last byte of the file was written.
        int64_t m_fruitless = 0;
        // When the current request started (the engine clock).
        uint32_t m_requestTick = 0;
        // Script requests of kind 9 tasks: what the worker asked for, and the
        // main thread's answer (null when the script gave no text).
        int32_t m_script = 0;
        char* m_scriptAnswer = nullptr;
        uint8_t* m_reply = nullptr;  // the address reply to parse
        int64_t m_replyLength = 0;
        // Set when the address was rebuilt: the next start uses it as it is.
        int64_t m_addressFresh = 0;
        // Set while what the "~" file holds is not known: no descriptor was
        // to be had to measure it when the list was read. It is measured
        // when the task starts.
        int64_t m_unmeasured = 0;
    };
    // m_script values.
    enum : int32_t {
        kScriptNone = 0,
        kScriptBuild = 1,  // the worker asks for the build function
        kScriptParse = 2,  // ... for the reply parser
        kScriptBuilt = 3,  // answered, m_scriptAnswer holds the text or null
        kScriptParsed = 4,
    };

    // The singleton, made on first use with the default user list path.
    static CDownloadMan* GetInstance();
    static CDownloadMan* PeekInstance();
    // Makes the singleton with that user list path (null: the default) when
    // none exists; none is made while a list cannot be opened for want of
    // descriptors (LoadTasks).
    static void Create(const WChar* path);
    // Saves both lists, deletes every task and frees the singleton.
    static void Destroy();

    // The lock that guards the lists and every task's fields.
    XCritSec* GetLock() { return &m_lock; }

    // Reads both lists (a missing or unreadable one is an empty list); 0
    // when one could not be opened for want of descriptors.
    int LoadTasks();
    // Read tasks from a loaded list tree into the user or system list.
    void ReadList(void* tree, bool system);
    int SaveUserTasks();
    int SaveSystemTasks();

    int64_t Append(const char* remote, const char* base, const char* parse, const WChar* local,
                   const WChar* title, int64_t sizeLimit, const char* buildFun, int64_t timeOut);
    int64_t SystemAppend(const char* remote, const WChar* local, const WChar* title,
                         int64_t timeOut);
    int Remove(int64_t id, bool system);
    int Pause(int64_t id, bool system);
    int Resume(int64_t id, bool system);
    int64_t Count(bool system);
    CDownload* Find(int64_t id, bool system);
    CDownload* FindAny(int64_t id);
    CDownload* GetAt(int64_t index, bool system);
    // The next task to start: for users the preferred one (then forgotten),
    // else the first waiting task; null when none.
    CDownload* NextTask(bool system);

    int32_t m_userSuspended = 0;
    int32_t m_systemSuspended = 0;

    // The two scripts, on the main thread; 1 when they gave an address.
    int BuildUrl(CDownload* task);
    int ParseAddressReply(CDownload* task, const uint8_t* bytes, int64_t n);
    // Main thread, at its frame event: runs the scripts the worker asked for.
    void RunScriptRequests();

    CDownloadMan(const CDownloadMan&) = delete;
    CDownloadMan& operator=(const CDownloadMan&) = delete;

private:
    explicit CDownloadMan(const WChar* path);
    ~CDownloadMan();
    CPtrArray* List(bool system) { return system ? &m_systemTasks : &m_userTasks; }
    int SaveList(bool system);

    XCritSec m_lock;
    WChar* m_userListPath = nullptr;
    CPtrArray m_userTasks{16};
    CPtrArray m_systemTasks{16};
    CPtrArray m_removed{16};
    int64_t m_preferredNext = -1;
};

using CDownload = CDownloadMan::CDownload;

// A task from a list element (the list reader): null when out of memory or
// when its target is not a path the manager takes. An element without an
// id gives id 0: the reader gives it one once every list is read.
struct _mxml_node_s;
CDownload* DownloadMan_ReadTask(_mxml_node_s* element, bool system);
// Takes what the task's "~" file holds as its bytes done (a file of some
// bytes is resumed from there). False, and nothing taken, when no
// descriptor was to be had to open it: that says nothing of the file.
bool DownloadMan_MeasureWork(CDownload* task);

// The task id counter: a task without an id takes the next one; a loaded id
// moves the counter past it.
int64_t Download_TakeId(int64_t wanted);
