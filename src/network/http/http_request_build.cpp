// The bytes of a request on the wire: request line, headers in slot order,
// then the body from memory or, for a multipart upload, the prefix, the file
// in blocks and the suffix.
#include "network/http/http_client.h"
#include "network/pipe/base_cmd.h"
#include "platform/files/file.h"
#include "platform/time/clock.h"

namespace {
const char* const kMethodText[] = {"GET", "POST", ""};

constexpr uint32_t kProgressIntervalMs = 2000;

// Tells the owner how much of its file went out, with a progress notice at
// most every two seconds.
void CountFileBytes(CHttpVessel* vessel, int64_t n) {
    if (!vessel->m_owner) return;
    uint32_t now = Sys_GetTickMs();
    int notify = now - vessel->m_lastNotifyTick >= kProgressIntervalMs ? 1 : 0;
    if (notify) vessel->m_lastNotifyTick = now;
    vessel->m_owner->AddBytesSent(n, notify);
}

// The next block of the body file: 4 with more to follow, 1 when the file
// ended (closed, suffix added), -1 on a read error or no memory.
int AppendFileBlock(CHttpVessel* vessel, CByteBuffer* buffer) {
    uint8_t* tail = buffer->ReserveTail(kHttpFileBlock);
    if (!tail) return -1;
    int64_t got = File_Read(vessel->m_bodyFile, tail, kHttpFileBlock);
    if (got > 0) {
        buffer->SetLength(buffer->GetLength() + got);
        CountFileBytes(vessel, got);
        return 4;
    }
    // A read that failed before the end would send a body shorter than announced.
    bool failed = File_Tell(vessel->m_bodyFile) < File_GetSize(vessel->m_bodyFile);
    File_Close(vessel->m_bodyFile);
    vessel->m_bodyFile = nullptr;
    if (failed) return -1;
    if (vessel->m_multipartSuffix && buffer->AppendString(vessel->m_multipartSuffix) < 0) return -1;
    return 1;
}

// A line break in the target or in a header would end the line early and
// let the rest pass for headers or a request of its own.
bool HasLineBreak(const char* text) {
    for (; text && *text; ++text)
        if (*text == '\r' || *text == '\n') return true;
    return false;
}

bool HeadIsClean(const CHttpVessel* vessel) {
    if (HasLineBreak(vessel->m_target)) return false;
    for (int slot = 0; slot < kVesselHeaderSlots; ++slot) {
        HttpHeaderPair pair = vessel->GetHeaderSlot(slot);
        if (pair.name && (HasLineBreak(pair.name) || HasLineBreak(pair.value))) return false;
    }
    return true;
}

bool AppendHead(const CHttpVessel* vessel, CByteBuffer* buffer) {
    int64_t method = vessel->m_method >= kHttpGet && vessel->m_method <= kHttpNoMethod
                         ? vessel->m_method
                         : kHttpNoMethod;
    bool ok = buffer->AppendString(kMethodText[method]) >= 0 && buffer->AppendString(" ") >= 0 &&
              buffer->AppendString(vessel->m_target) >= 0 &&
              buffer->AppendString(vessel->m_oldProtocol ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n") >= 0;
    for (int slot = 0; ok && slot < kVesselHeaderSlots; ++slot) {
        HttpHeaderPair pair = vessel->GetHeaderSlot(slot);
        if (!pair.name) continue;
        ok = buffer->AppendString(pair.name) >= 0 && buffer->AppendString(": ") >= 0 &&
             buffer->AppendString(pair.value) >= 0 && buffer->AppendString("\r\n") >= 0;
    }
    return ok && buffer->AppendString("\r\n") >= 0;
}
}  // namespace

int CHttpClient::BuildRequest(CHttpVessel* vessel, CByteBuffer* buffer) {
    if (!vessel || !buffer) return -1;
    vessel->m_firstBlock = 0;
    vessel->m_deliveredCount = 0;
    if (vessel->m_state == kVesselReady) vessel->m_state = kVesselSendingHead;
    if (!vessel->m_target || !*vessel->m_target) return -1;

    if (vessel->m_state == kVesselAwaitingResponse)
        return vessel->m_bodyFile ? AppendFileBlock(vessel, buffer) : 3;
    if (vessel->m_state != kVesselSendingHead) return 3;

    buffer->Reset();
    if (!HeadIsClean(vessel) || !AppendHead(vessel, buffer)) return -1;
    vessel->m_state = kVesselAwaitingResponse;
    if (!vessel->GetHeader("Content-Length")) return 1;
    if (vessel->m_bodyFile) {
        if (vessel->m_multipartPrefix && buffer->AppendString(vessel->m_multipartPrefix) < 0)
            return -1;
        return AppendFileBlock(vessel, buffer);
    }
    return buffer->Append(vessel->m_body.GetData(), vessel->m_body.GetLength()) < 0 ? -1 : 1;
}
