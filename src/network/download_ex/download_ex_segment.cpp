// A segmented download's connections: one non-blocking socket per active
// segment (TLS for "https://", through the proxy's CONNECT tunnel when there
// is a proxy), its range request, the answers' status and "Content-Range",
// and the blocks written at their offsets; and the target file writer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "network/download/download_io.h"
#include "network/download/download_man.h"
#include "network/download_ex/download_ex.h"
#include "network/download_ex/download_ex_man.h"
#include "network/http/http_client.h"
#include "network/http/http_connection.h"
#include "network/http/http_header_profile.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"

namespace {
bool HeadIsParsed(const CHttpVessel& vessel) {
    return vessel.m_state == kVesselReadUntilClose || vessel.m_state == kVesselChunked ||
           vessel.m_state == kVesselCounted || vessel.m_state == kVesselComplete;
}

// A TCP connection to host:port started without waiting; the socket, or -1.
int ConnectTo(const char* host, int64_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return -1;
        address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    int fd = Descriptors_Socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int size = static_cast<int>(kExReceiveBytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        Descriptors_Close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

int CDownloadFile::Create(const WChar* path, int64_t size) {
    if (!path || !*path || size < 0) return 0;
    Close();
    File_Delete(path);
    WChar real[kVfsPathUnits];
    if (Vfs_ResolvePath(path, real, kVfsPathUnits)) Vfs_MakeDirs(real);
    FileHandle* created = File_Open(path, 4);
    if (!created) return 0;
    File_Close(created);
    m_file = File_Open(path, 1);
    return m_file ? 1 : 0;
}

int CDownloadFile::Write(const WChar* path, const void* bytes, int64_t n, int64_t offset) {
    if (!path || !*path || !bytes || n <= 0) return 0;
    if (!m_file) m_file = File_Open(path, 1);
    if (!m_file) return 0;
    // The file system keeps its reserve: the block is refused like a write
    // that failed (what was written stays, with its state record).
    bool ok = Download_RoomFor(path, n) && File_Seek(m_file, offset, 0) == 1;
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (ok && n > 0) {
        int64_t wrote = File_Write(m_file, p, n);
        if (wrote <= 0) ok = false;
        p += wrote;
        n -= wrote;
    }
    if (!ok) {
        Close();
        m_task->m_state = kExWriteError;
    }
    return ok ? 1 : 0;
}

void CDownloadFile::Close() {
    if (m_file) File_Close(m_file);
    m_file = nullptr;
}

void CDownloadFile::Flush() {
    if (m_file) File_GetSize(m_file);
}

CDownloadExSegment::CDownloadExSegment(CDownloadEx* task, int64_t index, int64_t start,
                                       int64_t done, int64_t length)
    : m_start(start), m_done(done), m_length(length), m_index(index), m_task(task) {}

CDownloadExSegment::~CDownloadExSegment() {
    CloseSocket();
}

void CDownloadExSegment::CloseSocket() {
    // The close_notify goes out before the socket is shut.
    Tls_Close(m_tls);
    m_tls = nullptr;
    m_tlsWantWrite = false;
    if (m_socket >= 0) Descriptors_Close(m_socket);
    m_socket = -1;
    m_phase = 0;
    m_receive.Reset();
    m_send.Reset();
}

int64_t CDownloadExSegment::Send(const void* bytes, int64_t length) {
    if (m_socket < 0 || !bytes || length <= 0) return -1;
    if (m_tls) return Tls_Write(m_tls, bytes, length);
    ssize_t sent = send(m_socket, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent >= 0) return sent;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

int64_t CDownloadExSegment::Recv(void* buffer, int64_t size, bool* closed) {
    *closed = false;
    if (m_socket < 0 || !buffer || size <= 0) return -1;
    if (m_tls) {
        int64_t got = Tls_Read(m_tls, buffer, size);
        if (got != 0) return got;
        // Nothing read: the stream waits for a record, or it ended.
        int peek = Tls_Peek(m_tls);
        if (peek == kTlsClosed) *closed = true;
        return peek == kTlsFailed ? -1 : 0;
    }
    for (;;) {
        ssize_t got = recv(m_socket, buffer, static_cast<size_t>(size), 0);
        if (got > 0) return got;
        if (got == 0) {
            *closed = true;
            return 0;
        }
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

int CDownloadEx::OpenSegment(CDownloadExSegment* segment) {
    ++m_passOpened;
    segment->CloseSocket();
    CHttpVessel& request = segment->m_request;
    request.Reset();
    request.SetOwner(this);
    if (!m_workRemote || !m_profile.PrepareVessel(&request, m_workRemote)) return 0;
    char range[64];
    int64_t from = segment->m_start + segment->m_done;
    if (segment->m_length < 0) {
        Str_NFormat(range, sizeof range, "bytes=%lld-", static_cast<long long>(from));
    } else {
        Str_NFormat(range, sizeof range, "bytes=%lld-%lld", static_cast<long long>(from),
                    static_cast<long long>(segment->m_start + segment->m_length - 1));
    }
    request.SetHeader("Range", range);
    request.SetHeader("Connection", "close");
    if (m_method == 1) {
        request.SetPostBody(nullptr, 0);
    } else {
        request.SetGetBody(nullptr, 0);
    }
    segment->m_firstReply = 1;
    segment->m_headChecked = false;
    segment->m_windowBytes = 0;
    segment->m_state = 1;
    const char* host = request.m_host;
    int64_t port = request.m_port;
    if (ViaProxy()) {
        host = m_profile.GetProxyHost();
        port = m_profile.GetProxyPort();
    }
    segment->m_socket = host && port > 0 && port <= 65535 ? ConnectTo(host, port) : -1;
    segment->m_limit = kExConnectLimitMs;
    segment->m_lastActivity = Sys_GetTickMs();
    if (segment->m_socket < 0) {
        segment->m_phase = 5;
        return 0;
    }
    segment->m_phase = 1;
    return 1;
}

int CDownloadEx::RetrySegment(CDownloadExSegment* segment) {
    if (segment->m_errors++ < kExMaxErrors && OpenSegment(segment)) return 1;
    int32_t code = segment->m_errors > kExMaxErrors  ? kExErrorRetries
                   : CDownloadExMan::NetworkIsDown() ? kExErrorReopenDown
                                                     : kExErrorReopenUp;
    Fail(segment->m_index, code);
    return 0;
}

void CDownloadEx::StartIdleSegment() {
    int64_t active = 0;
    for (int64_t i = 0; i < m_segmentCount; ++i) active += m_segments[i]->m_state == 1;
    if (active >= kExMaxActive) return;
    for (int64_t i = 0; i < m_segmentCount; ++i) {
        if (m_segments[i]->m_state == 0) {
            OpenSegment(m_segments[i]);
            return;
        }
    }
}

bool CDownloadEx::ReceiveSegment(CDownloadExSegment* segment) {
    int64_t before = segment->m_receive.GetLength();
    bool got = false;
    bool closed = false;
    bool failed = false;
    for (;;) {
        int64_t room = kExReceiveBytes - segment->m_receive.GetLength();
        if (room <= 0) break;
        uint8_t* tail = segment->m_receive.ReserveTail(room);
        if (!tail) return false;
        int64_t n = segment->Recv(tail, room, &closed);
        if (n > 0) {
            segment->m_receive.SetLength(segment->m_receive.GetLength() + n);
            got = true;
            continue;
        }
        // What came before an error is still parsed and written.
        failed = n < 0;
        break;
    }
    CHttpVessel& request = segment->m_request;
    if (got) {
        uint32_t now = Sys_GetTickMs();
        segment->m_lastActivity = now;
        segment->m_limit = kExIdleLimitMs;
        // The answer's rate, window by window from its first byte.
        int64_t count = segment->m_receive.GetLength() - before;
        m_passReceived += count;
        if (segment->m_windowBytes == 0) {
            segment->m_windowTick = now;
        } else if (now - segment->m_windowTick >= kStreamRateWindowMs &&
                   !Stream_TooSlow(segment->m_windowTick, segment->m_windowBytes, now)) {
            segment->m_windowTick = now;
            segment->m_windowBytes = 0;
        }
        segment->m_windowBytes += count;
        int parsed = CHttpClient::ParseResponse(&request, &segment->m_receive);
        if (parsed == kParseMalformed) return false;
        if (parsed == kParseDone) {
            segment->CloseSocket();
            OnSegmentData(segment, true);
            return true;
        }
        if (HeadIsParsed(request)) {
            int64_t generation = m_generation;
            OnSegmentData(segment, false);
            // The segments went (a failure, a restart or the end).
            if (generation != m_generation) return true;
        }
    }
    if (!failed && !closed) return true;
    // The peer closed: whole only for a body read until the close.
    if (!failed && request.m_state == kVesselReadUntilClose && request.m_body.GetLength() > 0) {
        request.m_state = kVesselComplete;
        segment->CloseSocket();
        OnSegmentData(segment, true);
        return true;
    }
    // Cut off: what arrived whole before the end is written, and the try
    // that follows asks for the rest.
    if (!KeepHeld(segment) || segment->m_state != 1) return true;
    return false;
}

bool CDownloadEx::KeepHeld(CDownloadExSegment* segment) {
    if (segment->m_state != 1 || segment->m_phase != 3 || !segment->m_headChecked ||
        segment->m_request.m_body.GetLength() == 0) {
        return true;
    }
    int64_t generation = m_generation;
    OnSegmentData(segment, false, true);
    return generation == m_generation;
}

SSL_CTX* CDownloadEx::TlsContext() {
    int generation = Tls_SettingsGeneration();
    if (!m_tlsContext || m_tlsGeneration != generation) {
        Tls_FreeContext(m_tlsContext);
        m_tlsContext = Tls_NewContext();
        m_tlsGeneration = generation;
    }
    return m_tlsContext;
}

bool CDownloadEx::AdvanceConnection(CDownloadExSegment* segment) {
    CHttpVessel& request = segment->m_request;
    if (segment->m_phase == 1) {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(segment->m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error)
            return false;
        segment->m_send.Reset();
        if (request.m_secure && ViaProxy()) {
            // The proxy opens a tunnel to the origin; TLS runs inside it.
            if (!ProxyTunnel_AppendRequest(request.m_host, static_cast<int>(request.m_port),
                                           &segment->m_send))
                return false;
            segment->m_phase = 4;
        } else if (request.m_secure) {
            segment->m_phase = 7;
        } else {
            if (CHttpClient::BuildRequest(&request, &segment->m_send) != 1) return false;
            segment->m_phase = 2;
        }
    }
    if (segment->m_phase == 6) {
        bool closed = false;
        // A head longer than any answer may be is refused below.
        while (segment->m_receive.GetLength() <= kHttpMaxHeadBytes) {
            uint8_t* tail = segment->m_receive.ReserveTail(1024);
            if (!tail) return false;
            int64_t got = segment->Recv(tail, 1024, &closed);
            if (got < 0 || closed) return false;
            if (got == 0) break;
            segment->m_receive.SetLength(segment->m_receive.GetLength() + got);
        }
        int status = 0;
        int answer = ProxyTunnel_ReadAnswer(segment->m_receive.GetData(),
                                            segment->m_receive.GetLength(), &status);
        if (answer == kTunnelAnswerMore) return true;
        segment->m_receive.Reset();
        if (answer == kTunnelAnswerRefused) {
            Sys_Log(kLogError, "proxy refused the tunnel to %s:%d (status %d)", request.m_host,
                    static_cast<int>(request.m_port), status);
            return false;
        }
        segment->m_phase = 7;
    }
    if (segment->m_phase == 7) {
        if (!segment->m_tls) {
            segment->m_tls = Tls_NewStream(TlsContext(), segment->m_socket, request.m_host);
            if (!segment->m_tls) return false;
        }
        int step = Tls_Handshake(segment->m_tls, request.m_host, &segment->m_tlsWantWrite);
        if (step == kTlsFailed) return false;
        if (step == kTlsPending) return true;
        segment->m_send.Reset();
        if (CHttpClient::BuildRequest(&request, &segment->m_send) != 1) return false;
        segment->m_phase = 2;
    }
    if (segment->m_phase == 2 || segment->m_phase == 4) {
        while (segment->m_send.GetLength() > 0) {
            int64_t sent = segment->Send(segment->m_send.GetData(), segment->m_send.GetLength());
            if (sent < 0) return false;
            if (sent == 0) return true;  // the rest when the socket is writable again
            segment->m_send.Erase(0, sent);
        }
        segment->m_lastActivity = Sys_GetTickMs();
        if (segment->m_phase == 4) {
            segment->m_phase = 6;
            return true;
        }
        segment->m_phase = 3;
        segment->m_limit = kExIdleLimitMs;
    }
    return true;
}

int CDownloadEx::PollSegments() {
    uint32_t now = Sys_GetTickMs();
    m_totalDownTime = m_downTimeAtStart + static_cast<int64_t>(now - m_runStart);
    pollfd fds[kExMaxSegments];
    CDownloadExSegment* polled[kExMaxSegments];
    bool buffered[kExMaxSegments];
    bool anyBuffered = false;
    int n = 0;
    for (int64_t i = 0; i < m_segmentCount; ++i) {
        CDownloadExSegment* segment = m_segments[i];
        if (segment->m_state != 1) continue;
        // Silent too long, or a trickle that would hold the download (and
        // the tasks waiting behind it) for ever: the connection is tried again.
        if (segment->m_socket >= 0 &&
            (now - segment->m_lastActivity > segment->m_limit ||
             (segment->m_phase == 3 && segment->m_windowBytes > 0 &&
              Stream_TooSlow(segment->m_windowTick, segment->m_windowBytes, now)))) {
            // What arrived before the cut is written: the next request
            // continues after it instead of asking for it again.
            if (!KeepHeld(segment)) return m_segmentCount > 0 ? 1 : 0;
            if (segment->m_state != 1) continue;
            segment->CloseSocket();
        }
        if (segment->m_socket < 0 && !RetrySegment(segment)) {
            return m_state == kExAwaitingAddress || m_segmentCount > 0 ? 1 : 0;
        }
        int32_t phase = segment->m_phase;
        bool readable = phase == 3 || phase == 6 || (phase == 7 && !segment->m_tlsWantWrite);
        fds[n] = {segment->m_socket, static_cast<short>(readable ? POLLIN : POLLOUT), 0};
        // Decrypted bytes already in the stream do not show on the socket.
        buffered[n] = phase == 3 && segment->m_tls && Tls_HasBuffered(segment->m_tls);
        anyBuffered = anyBuffered || buffered[n];
        polled[n++] = segment;
    }
    if (n == 0) return 1;
    if (poll(fds, static_cast<nfds_t>(n), anyBuffered ? 0 : 100) <= 0 && !anyBuffered) return 1;
    int64_t generation = m_generation;
    for (int k = 0; k < n; ++k) {
        CDownloadExSegment* segment = polled[k];
        if ((!fds[k].revents && !buffered[k]) || segment->m_socket != fds[k].fd) continue;
        if (segment->m_phase != 3) {
            // A ready socket that moved its connection on (or its TLS
            // handshake a step) is a pass that did something.
            bool advanced = AdvanceConnection(segment);
            if (advanced) ++m_passAdvanced;
            if (!advanced) {
                if (!RetrySegment(segment)) return m_segmentCount > 0 ? 1 : 0;
                if (generation != m_generation) return m_segmentCount > 0 ? 1 : 0;
                continue;
            }
        } else {
            if (!ReceiveSegment(segment) && segment->m_socket >= 0 && !RetrySegment(segment)) {
                return m_segmentCount > 0 ? 1 : 0;
            }
        }
        // A failure, a restart or the end of the download replaced the
        // segments: this pass is over.
        int32_t state = m_state;
        if (state == kExAwaitingAddress) return 1;
        if (generation != m_generation) return m_segmentCount > 0 ? 1 : 0;
        if (state != kExConnecting && state != kExDownloading) return 0;
    }
    return 1;
}

bool CDownloadEx::CheckStatus(CDownloadExSegment* segment) {
    int64_t status = segment->m_request.m_status;
    if (status == 411 || status == 405) {
        bool post = status == 405;
        if ((m_method == 1) == post) {
            Fail(segment->m_index, post ? kExErrorPostRefused : kExErrorGetRefused);
            return false;
        }
        // A flip is a try: a server that refuses GET with 405 and POST with
        // 411 is not asked for ever.
        if (segment->m_errors++ >= kExMaxErrors) {
            Fail(segment->m_index, kExErrorRetries);
            return false;
        }
        m_method = post ? 1 : 0;
        segment->m_done = 0;
        OpenSegment(segment);
        return false;
    }
    if (status == 301 || status == 302) {
        DeleteSegments();
        m_state = kExAwaitingAddress;
        m_addressWaitStart = Sys_GetTickMs() | 1;
        CDownloadExMan::TaskSave(this);
        Download_PostEvent(kDownloadEventNewAddress, m_id);
        return false;
    }
    if (status < 200 || status > 300) {
        Fail(segment->m_index, kExErrorStatus);
        return false;
    }
    return true;
}

void CDownloadEx::OnSegmentData(CDownloadExSegment* segment, bool complete, bool keepHeld) {
    if (!CheckStatus(segment)) return;
    CHttpVessel& request = segment->m_request;
    const char* header = request.GetHeader("Content-Range");
    ContentRange range{};
    int read = header ? Download_ParseContentRange(header, &range) : 0;
    if (read < 0) return;
    // A whole 200 answer without a byte and without a range, to the first
    // request of a download: the file is empty, and it is finished so.
    bool empty = read == 0 && complete && request.m_status == 200 && segment->m_index == 0 &&
                 !segment->m_headChecked && m_done == 0 && request.m_body.GetLength() == 0 &&
                 request.m_deliveredCount == 0;
    // A range past its own total is no place in any file.
    if (!empty && (read == 0 || (range.total >= 1 && range.end >= range.total))) {
        Fail(0, complete ? kExErrorNoRange : kExErrorPartialNoRange);
        return;
    }
    WChar work[kDownloadPathUnits];
    if (!WorkPath(work)) {
        Fail(0, complete ? kExErrorCreate : kExErrorPartialCreate);
        return;
    }
    if (empty) {
        segment->m_headChecked = true;
        if (!m_file.Create(work, 0)) {
            Fail(0, kExErrorCreate);
            return;
        }
        m_total = 0;
        segment->m_state = 2;
        AddProgress(0);
        return;
    }
    // The head is checked as soon as it is there, before any of the body:
    // a server that drips a body the download cannot use is left at once.
    if (!segment->m_headChecked) {
        segment->m_headChecked = true;
        if (segment->m_index == 0 && m_done == 0) {
            if (!m_file.Create(work, range.total)) {
                Fail(0, complete ? kExErrorCreate : kExErrorPartialCreate);
                return;
            }
            if (range.total < 1) {
                Fail(0, complete ? kExErrorTotal : kExErrorPartialTotal);
                return;
            }
            m_total = range.total;
            if (CDownloadExMan::TaskSetting(this) > 1) SplitSegments(range.total);
            if (complete) CDownloadExMan::TaskSave(this);
        } else if (range.total != m_total) {
            // The file changed on the server: the download starts from nothing.
            Reset();
            Prepare();
            return;
        }
        // The answer must continue the segment; bytes it already has are skipped.
        int64_t expected = segment->m_start + segment->m_done;
        if (range.start > expected || range.end + 1 < expected) {
            RetrySegment(segment);
            return;
        }
    }
    int64_t n = request.m_body.GetLength();
    if (!complete && n == 0) return;
    if (!complete && !keepHeld && m_firstBlockSeen && n < kExWriteBlock) return;
    m_firstBlockSeen = 1;
    // Where the buffered bytes lie in the file: the answer's start and what
    // of its body was handled before. Bytes the segment has already are
    // dropped, however far the answer overlaps them.
    int64_t at = range.start + request.m_deliveredCount;
    int64_t expected = segment->m_start + segment->m_done;
    if (at < expected) {
        int64_t drop = expected - at < n ? expected - at : n;
        request.m_body.Erase(0, drop);
        request.m_deliveredCount += drop;
        n -= drop;
        at += drop;
    }
    // Nothing past the answer's own range is taken (a body longer than its
    // range is cut there), and a segment never writes past its end.
    int64_t room = at == expected ? range.end + 1 - at : 0;
    if (n > room) n = room > 0 ? room : 0;
    if (segment->m_length > 0 && segment->m_done + n > segment->m_length) {
        n = segment->m_length - segment->m_done;
    }
    if (n > 0 &&
        !m_file.Write(work, request.m_body.GetData(), n, segment->m_start + segment->m_done)) {
        Fail(segment->m_index, complete ? kExErrorWrite : kExErrorPartialWrite);
        return;
    }
    m_state = kExDownloading;
    CDownloadExMan::TaskBytes(this, n);
    segment->m_done += n;
    m_passWritten += n;
    // Only bytes of the file count as progress: a server whose answers are
    // malformed or empty keeps adding to the tries until the limit ends them.
    if (n > 0) segment->m_errors = 0;
    request.m_deliveredCount += request.m_body.GetLength();
    request.m_body.Reset();
    if (segment->m_length < 0) segment->m_length = m_total;
    bool segmentDone = segment->m_length > 0 && segment->m_done >= segment->m_length;
    if (segmentDone && !complete) segment->CloseSocket();
    if (segment->m_firstReply && segment->m_index + 1 < m_segmentCount &&
        m_segments[segment->m_index + 1]->m_state == 0) {
        StartIdleSegment();
    }
    if (segmentDone || (complete && segment->m_length <= 0)) {
        segment->m_state = 2;
        StartIdleSegment();
    }
    // An answer that ended before its segment did leaves the segment active
    // without a connection: the next pass asks for the rest (a failed
    // attempt when nothing came).
    if (complete && !segmentDone && n == 0) ++segment->m_errors;
    segment->m_firstReply = 0;
    SaveState();
    AddProgress(n);
}
