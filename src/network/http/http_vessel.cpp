#include "network/http/http_vessel.h"

#include <atomic>

#include "network/http/http_header_table.h"
#include "network/http/http_origin.h"
#include "network/pipe/base_cmd.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/json/json.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"

namespace {
// Tickets of requests, process-wide: a ticket is never handed out twice.
std::atomic<uint64_t> g_nextTicket{1};

// "Content-Length" with the count in decimal.
void SetContentLength(CHttpVessel* vessel, int64_t n) {
    char text[24];
    Str_NFormat(text, sizeof text, "%lld", static_cast<long long>(n));
    vessel->SetHeader("Content-Length", text);
}
}  // namespace

static_assert(kVesselHeaderSlots == kHeaderTableSlots, "a vessel keeps its headers in a header table");

CHttpVessel::CHttpVessel() : m_headers(HeaderTable_New()) {}

CHttpVessel::~CHttpVessel() {
    Reset();
    Mem_Free(m_headers);
}

void CHttpVessel::Reset() {
    m_timeOut = -1;
    m_owner = nullptr;
    m_app = -1;
    m_ticket = 0;
    m_body.Release();
    m_bodyCharge.Return();
    m_target = static_cast<char*>(Mem_Free(m_target));
    m_host = static_cast<char*>(Mem_Free(m_host));
    m_timeStamp = 0;
    m_announcedLength = 0;
    // A stale status would let a later attempt that never got an answer pass
    // for a redirect or a success.
    m_status = 0;
    ClearHeaders();
    m_state = kVesselFree;
    m_method = kHttpNoMethod;
    m_secure = 0;
    if (m_bodyFile) File_Close(m_bodyFile);
    m_bodyFile = nullptr;
    m_multipartPrefix = static_cast<char*>(Mem_Free(m_multipartPrefix));
    m_multipartSuffix = static_cast<char*>(Mem_Free(m_multipartSuffix));
    m_setCookies.Reset();
    m_headScanned = 0;
    m_chunkLeft = 0;
}

void CHttpVessel::SetOwner(CBaseCmd* owner) {
    m_owner = owner;
    m_ticket = 0;
    if (!owner) return;
    m_ticket = g_nextTicket.fetch_add(1);
    owner->m_ticket = m_ticket;
    if (owner->m_timeOut != 0) m_timeOut = owner->m_timeOut;
}

int CHttpVessel::SetHeader(const char* name, const char* value) {
    return HeaderTable_Put(m_headers, name, value);
}

const char* CHttpVessel::GetHeader(const char* name) const { return HeaderTable_Get(m_headers, name); }

void CHttpVessel::RemoveHeader(const char* name) { HeaderTable_Remove(m_headers, name); }

void CHttpVessel::ClearHeaders() { HeaderTable_Empty(m_headers); }

int CHttpVessel::HasHeaderValue(const char* name, const char* value) const {
    const char* found = GetHeader(name);
    return found && value && Str_ICmp(found, value) == 0 ? 1 : 0;
}

void CHttpVessel::AddJsonHeaders(const char* text) {
    if (!text) return;
    JsonItem* tree = Json_Parse(text);
    if (!tree) return;
    if (Json_GetType(tree) == kJsonObject) {
        Json_ForEach(
            tree,
            [](const char* key, int, JsonItem* item, void* user) {
                if (key && Json_GetType(item) == kJsonString)
                    static_cast<CHttpVessel*>(user)->SetHeader(key, Json_GetString(item));
                return 1;
            },
            this);
    }
    Json_Delete(tree);
}

HttpHeaderPair CHttpVessel::GetHeaderSlot(int slot) const {
    if (!m_headers || slot < 0 || slot >= kVesselHeaderSlots) return {nullptr, nullptr};
    return {m_headers[slot], m_headers[kVesselHeaderSlots + slot]};
}

int CHttpVessel::ParseUrl(const char* address, int viaProxy) {
    m_target = static_cast<char*>(Mem_Free(m_target));
    m_host = static_cast<char*>(Mem_Free(m_host));
    // Every request line says HTTP/1.1: an "https://" one travels inside TLS
    // (through a proxy, inside its CONNECT tunnel) like any other.
    m_oldProtocol = 0;
    HttpOrigin origin;
    if (!HttpOrigin_Parse(address, &origin)) return -1;
    m_secure = origin.secure;
    SetHeader("Host", origin.authority);
    m_port = origin.port;
    m_host = Str_Dup(origin.host);
    // A plain request through the proxy names the whole address; a secure
    // one goes to the origin through the tunnel and names only its path.
    m_target = Str_Dup(viaProxy && !m_secure ? address : (origin.path ? origin.path : "/"));
    if (!m_host || !m_target) {
        m_target = static_cast<char*>(Mem_Free(m_target));
        m_host = static_cast<char*>(Mem_Free(m_host));
        return -1;
    }
    m_timeStamp = Sys_GetTickMs();
    return 0;
}

int CHttpVessel::ReplaceBody(int64_t method, const void* bytes, int64_t n) {
    m_method = method;
    m_body.Release();
    m_bodyCharge.Return();
    if (n > 0) {
        // A second copy of the request's body, as much the page's as the
        // command's own: charged to its application before it is made.
        const int32_t app = m_owner ? m_owner->m_charge.App() : -1;
        MemNoCharge counted;  // in m_bodyCharge
        if (!m_bodyCharge.SetFor(app, static_cast<uint64_t>(n)) || m_body.Append(bytes, n) < 0) {
            // Not ready, and nothing left that would announce the body.
            m_bodyCharge.Return();
            RemoveHeader("Content-Length");
            m_state = kVesselFree;
            return 0;
        }
        SetContentLength(this, n);
    }
    m_state = kVesselReady;
    return 1;
}

int CHttpVessel::SetGetBody(const void* bytes, int64_t n) { return ReplaceBody(kHttpGet, bytes, n); }

int CHttpVessel::SetPostBody(const void* bytes, int64_t n) {
    return ReplaceBody(kHttpPost, bytes, n);
}

int64_t CHttpVessel::SetFileRangeBody(const WChar* path, int64_t offset, int64_t n) {
    FileHandle* file = path ? File_Open(path, 0) : nullptr;
    if (!file) return -1;
    m_method = kHttpPost;
    m_body.Reset();
    int64_t got = 0;
    uint8_t* tail = n > 0 ? m_body.ReserveTail(n) : nullptr;
    if (tail && File_Seek(file, offset, 0)) {
        while (got < n) {
            int64_t read = File_Read(file, tail + got, n - got);
            if (read <= 0) break;
            got += read;
        }
    }
    File_Close(file);
    m_body.SetLength(got);
    if (got <= 0) return 0;
    SetContentLength(this, got);
    m_state = kVesselReady;
    return got;
}

const uint8_t* CHttpVessel::GetBody(int64_t* n) const {
    if (n) *n = m_body.GetLength();
    return m_body.GetData();
}
