#include "platform/net/tls_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/base/log.h"

namespace {
// The extra CA file: a host path, so a generous bound; longer ones are refused.
constexpr size_t kCaPathMax = 4096;

std::mutex g_settingsMutex;
char g_extraCaFile[kCaPathMax] = {};
int g_generation = 0;

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The TLS record framing: a header of five bytes whose last two give the
// length of the record body that follows.
constexpr int kRecordHeaderBytes = 5;

// What a stream's socket BIO keeps: the socket, and where the peer's bytes
// stand in the record framing. A peer that ends the TCP stream without a
// close_notify between two records ended cleanly (many servers do, and the
// HTTP framing then judges the answer); one that ends it inside a record cut
// the stream short, and what came before it may be only part of an answer.
struct SocketBio {
    int fd = -1;
    uint8_t header[kRecordHeaderBytes] = {};
    int headerGot = 0;
    uint32_t bodyLeft = 0;
    bool cut = false;     // the TCP stream ended inside a record
    bool logged = false;  // the cut was logged
};

// Follows the record framing over the bytes the peer sent.
void TrackRecords(SocketBio* state, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        if (state->bodyLeft > 0) {
            size_t take = length < state->bodyLeft ? length : state->bodyLeft;
            state->bodyLeft -= static_cast<uint32_t>(take);
            bytes += take;
            length -= take;
            continue;
        }
        state->header[state->headerGot++] = *bytes++;
        --length;
        if (state->headerGot == kRecordHeaderBytes) {
            state->bodyLeft = static_cast<uint32_t>(state->header[3]) << 8 | state->header[4];
            state->headerGot = 0;
        }
    }
}

SocketBio* StateOf(BIO* bio) {
    return static_cast<SocketBio*>(BIO_get_data(bio));
}

// The socket's own read and write under OpenSSL, with MSG_NOSIGNAL: a peer
// that went away must be an error result, never SIGPIPE, whichever thread
// writes (a close_notify may go out from the thread that aborts).
int BioWrite(BIO* bio, const char* bytes, int length) {
    BIO_clear_retry_flags(bio);
    SocketBio* state = StateOf(bio);
    if (!state) return -1;
    ssize_t sent = send(state->fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && WouldBlock(errno)) BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int BioRead(BIO* bio, char* buffer, int size) {
    BIO_clear_retry_flags(bio);
    SocketBio* state = StateOf(bio);
    if (!state) return -1;
    ssize_t got = recv(state->fd, buffer, static_cast<size_t>(size), 0);
    if (got < 0 && WouldBlock(errno)) BIO_set_retry_read(bio);
    if (got > 0)
        TrackRecords(state, reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(got));
    if (got == 0) {
        // Inside a record the end is a failed read, never an end of stream:
        // the stream would take it for a close_notify and the bytes before
        // it for a whole answer.
        if (state->headerGot > 0 || state->bodyLeft > 0) {
            state->cut = true;
            errno = ECONNRESET;
            return -1;
        }
        // Remembered for BIO_CTRL_EOF: OpenSSL asks it to tell the end of
        // the TCP stream from a failed read.
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    }
    return static_cast<int>(got);
}

long BioControl(BIO* bio, int command, long, void*) {
    if (command == BIO_CTRL_EOF) return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) ? 1 : 0;
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

int BioDestroy(BIO* bio) {
    delete StateOf(bio);
    BIO_set_data(bio, nullptr);
    return 1;
}

BIO_METHOD* g_bioMethod = nullptr;
int g_bioType = 0;

BIO_METHOD* SocketBioMethod() {
    static std::once_flag once;
    std::call_once(once, [] {
        int type = BIO_get_new_index() | BIO_TYPE_SOURCE_SINK;
        BIO_METHOD* method = BIO_meth_new(type, "non-signalling socket");
        if (!method) return;
        BIO_meth_set_write(method, BioWrite);
        BIO_meth_set_read(method, BioRead);
        BIO_meth_set_ctrl(method, BioControl);
        BIO_meth_set_create(method, BioCreate);
        BIO_meth_set_destroy(method, BioDestroy);
        g_bioType = type;
        g_bioMethod = method;
    });
    return g_bioMethod;
}

// Whether the peer ended the stream inside a record.
bool EndedInsideRecord(SSL* stream) {
    BIO* bio = SSL_get_rbio(stream);
    SocketBio* state =
        bio && g_bioType && BIO_method_type(bio) == g_bioType ? StateOf(bio) : nullptr;
    return state && state->cut;
}

// The same, logged once per stream.
bool CutShort(SSL* stream) {
    if (!EndedInsideRecord(stream)) return false;
    SocketBio* state = StateOf(SSL_get_rbio(stream));
    if (!state->logged) {
        state->logged = true;
        Sys_Log(kLogError, "TLS: the peer ended the stream inside a record");
    }
    return true;
}

// The most specific reason OpenSSL gives for a failure: the certificate
// check's verdict, else the first queued error, else what the socket said.
const char* FailureReason(SSL* stream, int error, char* text, size_t size) {
    long verdict = SSL_get_verify_result(stream);
    if (verdict != X509_V_OK) return X509_verify_cert_error_string(verdict);
    if (unsigned long queued = ERR_peek_error()) {
        if (const char* reason = ERR_reason_error_string(queued)) return reason;
        ERR_error_string_n(queued, text, size);
        return text;
    }
    if (error == SSL_ERROR_SYSCALL && errno != 0) return strerror(errno);
    return "the peer closed the connection";
}

int ClampInt(int64_t n) {
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}
}  // namespace

int Tls_SetExtraCaFile(const char* path) {
    size_t length = path ? strlen(path) : 0;
    if (length >= kCaPathMax) return 0;
    std::lock_guard<std::mutex> hold(g_settingsMutex);
    if (length) memcpy(g_extraCaFile, path, length);
    g_extraCaFile[length] = 0;
    ++g_generation;
    return 1;
}

int Tls_SettingsGeneration() {
    std::lock_guard<std::mutex> hold(g_settingsMutex);
    return g_generation;
}

SSL_CTX* Tls_NewContext() {
    char extra[kCaPathMax];
    {
        std::lock_guard<std::mutex> hold(g_settingsMutex);
        memcpy(extra, g_extraCaFile, sizeof extra);
    }
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        Sys_Log(kLogError, "TLS: no client context");
        return nullptr;
    }
    bool ok = SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Partial writes, and a retry from wherever the caller's buffer moved:
    // the HTTP client erases what went out and offers the rest again.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Many servers end the TCP stream without a close_notify. Between two
    // records that end reads like a clean one, as on a plain socket: the
    // HTTP framing (a length, the last chunk) says whether the answer is
    // whole, and a body read until the close is taken as it would be in
    // clear. An end inside a record never gets here: the socket BIO reports
    // it as a failed read (SocketBio), so the stream fails.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (SSL_CTX_set_default_verify_paths(context) != 1)
        Sys_Log(kLogWarning, "TLS: the system certificate store could not be loaded");
    // An extra CA that cannot be read fails every connection rather than
    // quietly trusting less than was asked for.
    if (ok && extra[0] && SSL_CTX_load_verify_locations(context, extra, nullptr) != 1) {
        Sys_Log(kLogError, "TLS: the extra CA file %s could not be loaded", extra);
        ok = false;
    }
    ERR_clear_error();
    if (!ok) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

void Tls_FreeContext(SSL_CTX* context) {
    SSL_CTX_free(context);
}

SSL* Tls_NewStream(SSL_CTX* context, int fd, const char* host) {
    if (!context || fd < 0 || !host || !*host) return nullptr;
    BIO_METHOD* method = SocketBioMethod();
    ERR_clear_error();
    SSL* stream = SSL_new(context);
    BIO* bio = method ? BIO_new(method) : nullptr;
    auto* state = bio ? new (std::nothrow) SocketBio : nullptr;
    if (state) {
        state->fd = fd;
        BIO_set_data(bio, state);
    }
    bool ok = stream && state;
    if (ok) {
        SSL_set_bio(stream, bio, bio);
        bio = nullptr;
        SSL_set_connect_state(stream);
        SSL_set_hostflags(stream, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        in_addr literal;
        if (inet_pton(AF_INET, host, &literal) == 1) {
            // An address is checked against the certificate's IP entries;
            // SNI carries names only.
            ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(stream), host) == 1;
        } else {
            ok = SSL_set_tlsext_host_name(stream, host) == 1 && SSL_set1_host(stream, host) == 1;
        }
    }
    if (bio) BIO_free(bio);
    if (!ok) {
        Sys_Log(kLogError, "TLS: no stream for %s", host);
        SSL_free(stream);
        ERR_clear_error();
        return nullptr;
    }
    return stream;
}

int Tls_Handshake(SSL* stream, const char* host, bool* wantWrite) {
    if (wantWrite) *wantWrite = false;
    if (!stream) return kTlsFailed;
    ERR_clear_error();
    errno = 0;
    int result = SSL_do_handshake(stream);
    if (result == 1) return 1;
    int error = SSL_get_error(stream, result);
    if (error == SSL_ERROR_WANT_READ) return kTlsPending;
    if (error == SSL_ERROR_WANT_WRITE) {
        if (wantWrite) *wantWrite = true;
        return kTlsPending;
    }
    char text[256];
    Sys_Log(kLogError, "TLS handshake with %s failed: %s", host ? host : "?",
            EndedInsideRecord(stream) ? "the peer ended the stream inside a record"
                                      : FailureReason(stream, error, text, sizeof text));
    ERR_clear_error();
    return kTlsFailed;
}

int Tls_Peek(SSL* stream) {
    if (!stream) return kTlsFailed;
    if (SSL_pending(stream) > 0) return 1;
    ERR_clear_error();
    char byte;
    int got = SSL_peek(stream, &byte, 1);
    if (got > 0) return 1;
    int error = SSL_get_error(stream, got);
    ERR_clear_error();
    if (CutShort(stream)) return kTlsFailed;
    switch (error) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            return kTlsPending;
        case SSL_ERROR_ZERO_RETURN:
            return kTlsClosed;
        default:
            return kTlsFailed;
    }
}

bool Tls_HasBuffered(SSL* stream) {
    // Decrypted bytes only: the stream reads no further ahead than the record
    // it needs, so part of a record is all it may hold besides them, and
    // that waits for the socket. Counting it would have a reader's loop poll
    // without waiting (spin) while the rest of a record is on its way.
    return stream && SSL_pending(stream) > 0;
}

int64_t Tls_Read(SSL* stream, void* buffer, int64_t size) {
    if (!stream || !buffer || size <= 0) return -1;
    ERR_clear_error();
    int got = SSL_read(stream, buffer, ClampInt(size));
    if (got > 0) return got;
    int error = SSL_get_error(stream, got);
    ERR_clear_error();
    if (CutShort(stream)) return -1;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ||
        error == SSL_ERROR_ZERO_RETURN)
        return 0;
    return -1;
}

int64_t Tls_Write(SSL* stream, const void* bytes, int64_t length) {
    if (!stream || !bytes || length <= 0) return -1;
    ERR_clear_error();
    int sent = SSL_write(stream, bytes, ClampInt(length));
    if (sent > 0) return sent;
    int error = SSL_get_error(stream, sent);
    ERR_clear_error();
    return error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ ? 0 : -1;
}

void Tls_Close(SSL* stream) {
    if (!stream) return;
    ERR_clear_error();
    // Only once a session exists, and only once: the socket is non-blocking
    // and nobody waits for the peer's answer.
    if (SSL_is_init_finished(stream)) SSL_shutdown(stream);
    ERR_clear_error();
    SSL_free(stream);
}
