#pragma once
// The network manager's own request owners: CCmd, one command (pages,
// scripts' data requests, error reports, analytics), and CResource, one
// image fetch for the engine's resource fetcher; and the carrier WLAN
// account that scripts store.
#include <atomic>
#include <cstdint>

#include "network/pipe/base_cmd.h"
#include "platform/text/wstr.h"

class CToy;

// Command flags.
enum : int64_t {
    kCmdFlagUseLocal = 1,      // answer from the local file when it exists
    kCmdFlagLocalWhenDown = 4, // network down: answer from the local file when it exists
    kCmdFlagRefresh = 8,       // with kCmdFlagUseLocal and a file: also revalidate it
};

constexpr int32_t kEventRefreshed = 0x5000;  // added when a refresh brought a new body
constexpr int32_t kEventFailed = 0x8000;     // added on failure
// A local file path is kept in UTF-8 of at most this many bytes.
constexpr int64_t kCmdLocalFileBytes = 1023;

class CCmd : public CBaseCmd {
public:
    // Copies every text and the body. The local file (a virtual path) must
    // stay inside the application root and fit kCmdLocalFileBytes of UTF-8:
    // null otherwise (never cut), or when memory runs out. An empty local
    // file is none.
    static CCmd* Create(int64_t kind, int64_t method, const char* address, const void* body,
                        int64_t bodyLength, const WChar* localFile, CToy* observer,
                        int32_t eventId, void* user, int64_t flags, int64_t priority,
                        int64_t timeout, const char* extraHeaders);
    // A copy of a command under another kind, flags, priority and time-out
    // (an immediate answer or a refresh of the same file); null when out of
    // memory.
    static CCmd* CopyOf(const CCmd& other, int64_t kind, int64_t flags, int64_t priority,
                        int64_t timeout);
    // A bare answer: observer, event id and user value only.
    static CCmd* Bare(CToy* observer, int32_t eventId, void* user);
    ~CCmd() override;

    // Whether the local file exists.
    bool LocalFileExists() const;
    // The local file as a UTF-16 virtual path into out (units); false when
    // there is none or it does not fit.
    bool LocalFileW(WChar* out, int64_t units) const;
    // Replaces the address with a copy; false when out of memory.
    bool SetAddress(const char* address);
    int MaySend() const override { return m_ownerGone ? 0 : 1; }

    char* m_address = nullptr;
    unsigned char* m_body = nullptr;
    int64_t m_bodyLength = 0;
    char* m_localFile = nullptr;  // UTF-8 virtual path, or null
    CToy* m_observer = nullptr;
    int32_t m_eventId = 0;
    void* m_user = nullptr;
    int64_t m_priority = 2;
    uint32_t m_startTime = 0;
    int64_t m_flags = 0;
    int64_t m_redirects = 0;  // a command follows one redirect
    // Set on the main thread when the observer it was made for is released
    // (CHttpPipe::ForgetObserver); read by the client before it sends.
    std::atomic<bool> m_ownerGone{false};

private:
    CCmd(int64_t kind, int64_t method) {
        m_kind = kind;
        m_method = method;
    }
};

class CResource : public CBaseCmd {
public:
    // Copies the texts; the local path must stay inside the application
    // root; null otherwise or when memory runs out. A page may ask for
    // resources without end: each waiting resource is charged to the acting
    // application (its record and copies) and counts against a bound of
    // kResourcesPerApp per application (graphics/core/app_queue.h); past
    // either it is not made. Its answer's body is charged to the same
    // application as it arrives (m_charge names it), and refused past its
    // ceiling.
    static CResource* Create(const char* address, const WChar* localPath, int64_t priority,
                             CToy* observer, int32_t eventId, void* user, int32_t packable,
                             int64_t timeout);
    ~CResource() override;
    bool SetAddress(const char* address);

    char* m_address = nullptr;
    WChar* m_localPath = nullptr;
    int64_t m_priority = 0;
    CToy* m_observer = nullptr;
    int32_t m_eventId = 0;
    void* m_user = nullptr;
    uint32_t m_sendTime = 0;
    int32_t m_packable = 1;
    int64_t m_redirects = 0;  // redirects followed so far

    static constexpr int64_t kResourcesPerApp = 2048;

private:
    CResource() { m_kind = kCmdResource; }
    // What the resource holds of its application's bound, given back when
    // it is deleted (on whichever thread).
    int32_t m_quotaApp = -1;
    uint64_t m_quotaBytes = 0;
    bool m_admitted = false;
};

// The carrier WLAN account that scripts store; nothing reads it back. The
// password is wiped before its memory is given back and never logged.
class CmccAccount : public BaseClass {
public:
    CmccAccount() = default;
    ~CmccAccount() override;
    CmccAccount(const CmccAccount&) = delete;
    CmccAccount& operator=(const CmccAccount&) = delete;
    // Keeps copies of the non-null texts and the flag; false, the account
    // as it was, when there is no memory for a copy.
    bool Set(const char* user, const char* password, int64_t flag);

    char* m_user = nullptr;
    char* m_password = nullptr;
    int64_t m_flag = 0;
};

// Wipes a text's bytes, then frees it.
void Secret_Free(char* text);
// Whether an address begins with "http://" or "https://" (ignoring case).
bool Net_IsWebAddress(const char* address);
// Whether a body may be written to a virtual path: it resolves inside the
// application root and names no protected file
// (ProtectedPath_ResolveForPageWrite).
bool Net_IsLocalPathWritable(const WChar* path);
