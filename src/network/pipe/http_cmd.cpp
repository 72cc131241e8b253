#include "network/pipe/http_cmd.h"

#include <new>

#include "graphics/core/app_queue.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"

bool Net_IsWebAddress(const char* address) {
    return address && (Str_NICmp(address, "http://", 7) == 0 || Str_NICmp(address, "https://", 8) == 0);
}

bool Net_IsLocalPathWritable(const WChar* path) {
    return path && *path && ProtectedPath_ResolveForPageWrite(path, nullptr, 0) != 0;
}

namespace {
// The resources waiting, counted per application; it lives as long as the
// process, so a resource deleted late still finds it.
AppQuota& ResourceQuota() {
    alignas(AppQuota) static unsigned char storage[sizeof(AppQuota)];
    static AppQuota* quota = new (storage) AppQuota(CResource::kResourcesPerApp);
    return *quota;
}

// A copy, or null for null; *failed is set when the copy could not be made.
char* CopyText(const char* text, bool* failed) {
    if (!text) return nullptr;
    char* copy = Str_Dup(text);
    if (!copy) *failed = true;
    return copy;
}
}  // namespace

namespace {
// Gives a new command its copies and values; false when a copy could not be
// made (the caller deletes the command).
bool Fill(CCmd* cmd, const char* address, const void* body, int64_t bodyLength,
          const char* extraHeaders, CToy* observer, int32_t eventId, void* user, int64_t flags,
          int64_t priority, int64_t timeout) {
    // Charged before anything is copied: a body past the ceiling of the
    // application asking is never copied, and the call answers failure.
    const uint64_t bytes = sizeof(CCmd) + (address ? Str_Len(address) + 1 : 0) +
                           (extraHeaders ? Str_Len(extraHeaders) + 1 : 0) +
                           (cmd->m_localFile ? Str_Len(cmd->m_localFile) + 1 : 0) +
                           (body && bodyLength > 0 ? static_cast<uint64_t>(bodyLength) : 0);
    if (!cmd->m_charge.Set(bytes)) {
        Sys_Log(kLogError,
                "HttpPipe: a request of %llu bytes does not fit in the application's memory",
                static_cast<unsigned long long>(bytes));
        return false;
    }
    bool failed = false;
    cmd->m_address = CopyText(address, &failed);
    cmd->m_extraText = CopyText(extraHeaders, &failed);
    if (body && bodyLength > 0) {
        cmd->m_body = static_cast<unsigned char*>(Mem_Alloc(static_cast<uint64_t>(bodyLength)));
        if (cmd->m_body) {
            Mem_Copy(cmd->m_body, body, static_cast<uint64_t>(bodyLength));
            cmd->m_bodyLength = bodyLength;
        } else {
            failed = true;
        }
    }
    cmd->m_observer = observer;
    cmd->m_eventId = eventId;
    cmd->m_user = user;
    cmd->m_flags = flags;
    cmd->m_priority = priority;
    cmd->m_timeOut = timeout;
    return !failed;
}
}  // namespace

CCmd* CCmd::Create(int64_t kind, int64_t method, const char* address, const void* body,
                   int64_t bodyLength, const WChar* localFile, CToy* observer, int32_t eventId,
                   void* user, int64_t flags, int64_t priority, int64_t timeout,
                   const char* extraHeaders) {
    // The command and its copies are charged by Fill, in m_charge.
    MemNoCharge counted;
    char* local = nullptr;
    if (localFile && *localFile) {
        // Cut paths would name another file: an over-long one is refused.
        int64_t units = WStr_Len(localFile);
        int64_t bytes = WStr_ToUtf8Buf(localFile, units, nullptr, 0);
        if (bytes > kCmdLocalFileBytes || !Net_IsLocalPathWritable(localFile)) return nullptr;
        local = WStr_ToUtf8Dup(localFile);
        if (!local) return nullptr;
    }
    CCmd* cmd = new CCmd(kind, method);
    if (!cmd) {
        Mem_Free(local);
        return nullptr;
    }
    cmd->m_localFile = local;
    if (!Fill(cmd, address, body, bodyLength, extraHeaders, observer, eventId, user, flags,
              priority, timeout)) {
        delete cmd;
        return nullptr;
    }
    return cmd;
}

CCmd* CCmd::CopyOf(const CCmd& other, int64_t kind, int64_t flags, int64_t priority,
                   int64_t timeout) {
    MemNoCharge counted;  // by Fill, in m_charge
    CCmd* cmd = new CCmd(kind, other.m_method);
    if (!cmd) return nullptr;
    bool failed = false;
    cmd->m_localFile = CopyText(other.m_localFile, &failed);
    if (failed || !Fill(cmd, other.m_address, other.m_body, other.m_bodyLength, other.m_extraText,
                        other.m_observer, other.m_eventId, other.m_user, flags, priority,
                        timeout)) {
        delete cmd;
        return nullptr;
    }
    return cmd;
}

CCmd* CCmd::Bare(CToy* observer, int32_t eventId, void* user) {
    CCmd* cmd = new CCmd(kCmdCommand, 0);
    if (!cmd) return nullptr;
    cmd->m_observer = observer;
    cmd->m_eventId = eventId;
    cmd->m_user = user;
    return cmd;
}

CCmd::~CCmd() {
    Mem_Free(m_address);
    Mem_Free(m_body);
    Mem_Free(m_localFile);
}

bool CCmd::LocalFileW(WChar* out, int64_t units) const {
    if (!m_localFile || !*m_localFile || !out || units < 1) return false;
    int64_t bytes = Str_Len(m_localFile);
    int64_t needed = Str_Utf8ToWBuf(m_localFile, bytes, nullptr, 0);
    if (needed >= units) return false;
    int64_t written = Str_Utf8ToWBuf(m_localFile, bytes, out, units - 1);
    out[written] = 0;
    return true;
}

bool CCmd::LocalFileExists() const {
    WChar path[kVfsPathUnits];
    return LocalFileW(path, kVfsPathUnits) && File_Exists(path);
}

bool CCmd::SetAddress(const char* address) {
    char* copy = address ? Str_Dup(address) : nullptr;
    if (address && !copy) return false;
    Mem_Free(m_address);
    m_address = copy;
    return true;
}

CResource* CResource::Create(const char* address, const WChar* localPath, int64_t priority,
                             CToy* observer, int32_t eventId, void* user, int32_t packable,
                             int64_t timeout) {
    if (!Net_IsLocalPathWritable(localPath)) return nullptr;
    const int32_t app = AppLedger_Acting();
    const uint64_t bytes = sizeof(CResource) + (address ? Str_Len(address) + 1 : 0) +
                           static_cast<uint64_t>(WStr_Len(localPath) + 1) * sizeof(WChar);
    if (!ResourceQuota().Take(app, bytes)) {
        Sys_Log(kLogError, "HttpPipe: a resource does not fit: its application has as many waiting as it may");
        return nullptr;
    }
    // The record and its copies are charged in bytes, by the quota, never by
    // default too (mem.h).
    MemNoCharge counted;
    CResource* resource = new CResource();
    if (!resource) {
        ResourceQuota().Give(app, bytes);
        return nullptr;
    }
    resource->m_quotaApp = app;
    resource->m_quotaBytes = bytes;
    resource->m_admitted = true;
    // The answer's body is the page's too: it is charged to this
    // application as it arrives (the record itself is held by the quota).
    resource->m_charge.SetFor(app, 0);
    resource->m_address = address ? Str_Dup(address) : nullptr;
    resource->m_localPath = WStr_Dup(localPath);
    if ((address && !resource->m_address) || !resource->m_localPath) {
        delete resource;
        return nullptr;
    }
    resource->m_priority = priority;
    resource->m_observer = observer;
    resource->m_eventId = eventId;
    resource->m_user = user;
    resource->m_packable = packable;
    resource->m_timeOut = timeout;
    return resource;
}

CResource::~CResource() {
    Mem_Free(m_address);
    Mem_Free(m_localPath);
    if (m_admitted) ResourceQuota().Give(m_quotaApp, m_quotaBytes);
}

bool CResource::SetAddress(const char* address) {
    char* copy = address ? Str_Dup(address) : nullptr;
    if (address && !copy) return false;
    Mem_Free(m_address);
    m_address = copy;
    return true;
}

void Secret_Free(char* text) {
    if (!text) return;
    // volatile keeps the wipe from being dropped as a dead store.
    volatile char* p = text;
    while (*p) *p++ = 0;
    Mem_Free(text);
}

CmccAccount::~CmccAccount() {
    Mem_Free(m_user);
    Secret_Free(m_password);
}

bool CmccAccount::Set(const char* user, const char* password, int64_t flag) {
    // Both copies are made before anything changes: an account is never
    // half the old one and half the new.
    char* userCopy = user ? Str_Dup(user) : nullptr;
    char* passwordCopy = password ? Str_Dup(password) : nullptr;
    if ((user && !userCopy) || (password && !passwordCopy)) {
        Mem_Free(userCopy);
        Secret_Free(passwordCopy);
        return false;
    }
    if (user) {
        Mem_Free(m_user);
        m_user = userCopy;
    }
    if (password) {
        Secret_Free(m_password);
        m_password = passwordCopy;
    }
    m_flag = flag;
    return true;
}
