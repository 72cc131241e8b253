// fuzz-layer: platform
// The TLS read path over a socket: a client stream of the engine (its own
// socket reader and writer under OpenSSL, verified against a test CA made
// at start) shakes hands with an in-process server over a socket pair, and
// then the input is a list of steps of that server and of the client:
//   op & 7 == 0: the server sends the next (op >> 3) + 1 input bytes as data
//             1: raw bytes go onto the socket (a forged or cut record)
//             2: the server sends close_notify
//             3: the server's side of the socket ends (no close_notify)
//          4, 5: the client reads into a buffer of (op >> 3) + 1 bytes
//             6: the client peeks and asks for buffered data
//             7: the client writes a few bytes
// Reads never answer more than asked; while no raw byte went out, what the
// client read is exactly the start of what the server sent; a stream the
// server closed cleanly reads nothing more; a failed stream stays failed.
#include <fcntl.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_root.h"
#include "platform/net/tls_stream.h"

namespace {

SSL_CTX* g_server = nullptr;
SSL_CTX* g_client = nullptr;

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) __builtin_trap();
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

X509* MakeCert(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* name, bool ca) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), ca ? 1 : 2);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365 * 20);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : subject);
    X509* parent = issuer ? issuer : cert;
    if (ca) {
        AddExtension(cert, parent, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, parent, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert, parent, NID_subject_alt_name, "DNS:localhost");
        AddExtension(cert, parent, NID_ext_key_usage, "serverAuth");
    }
    if (X509_sign(cert, signer, EVP_sha256()) <= 0) __builtin_trap();
    return cert;
}

void Setup() {
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* leafKey = EVP_EC_gen("P-256");
    if (!caKey || !leafKey) __builtin_trap();
    X509* ca = MakeCert(caKey, caKey, nullptr, "Fuzz CA", true);
    X509* leaf = MakeCert(leafKey, caKey, ca, "localhost", false);
    const std::string caPath = std::string(fuzzroot::Root()) + "/ca.pem";
    FILE* file = fopen(caPath.c_str(), "w");
    if (!file || PEM_write_X509(file, ca) != 1) __builtin_trap();
    fclose(file);
    if (!Tls_SetExtraCaFile(caPath.c_str())) __builtin_trap();
    g_client = Tls_NewContext();
    g_server = SSL_CTX_new(TLS_server_method());
    if (!g_client || !g_server || SSL_CTX_use_certificate(g_server, leaf) != 1 ||
        SSL_CTX_use_PrivateKey(g_server, leafKey) != 1)
        __builtin_trap();
    // Session tickets would arrive as records that are no data; keep them,
    // they are part of what the reader meets.
    X509_free(ca);
    X509_free(leaf);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(leafKey);
}

struct Pair {
    int client = -1;
    int server = -1;
    SSL* clientStream = nullptr;
    SSL* serverStream = nullptr;
    ~Pair() {
        if (clientStream) Tls_Close(clientStream);
        SSL_free(serverStream);
        if (client >= 0) close(client);
        if (server >= 0) close(server);
    }
};

bool Connect(Pair* pair) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
    pair->client = fds[0];
    pair->server = fds[1];
    fcntl(pair->client, F_SETFL, O_NONBLOCK);
    fcntl(pair->server, F_SETFL, O_NONBLOCK);
    pair->clientStream = Tls_NewStream(g_client, pair->client, "localhost");
    pair->serverStream = SSL_new(g_server);
    if (!pair->clientStream || !pair->serverStream) return false;
    SSL_set_fd(pair->serverStream, pair->server);
    SSL_set_accept_state(pair->serverStream);
    bool clientDone = false, serverDone = false;
    for (int round = 0; round < 50 && !(clientDone && serverDone); ++round) {
        if (!clientDone) {
            bool wantWrite = false;
            int r = Tls_Handshake(pair->clientStream, "localhost", &wantWrite);
            if (r == kTlsFailed) return false;
            clientDone = r == 1;
        }
        if (!serverDone) {
            ERR_clear_error();
            int r = SSL_do_handshake(pair->serverStream);
            if (r == 1) {
                serverDone = true;
            } else {
                int e = SSL_get_error(pair->serverStream, r);
                ERR_clear_error();
                if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return false;
            }
        }
    }
    return clientDone && serverDone;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("tls-read");
    Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Pair pair;
    if (!Connect(&pair)) __builtin_trap();  // the test CA's peer is always accepted
    std::string sent, received;
    bool forged = false, cleanClose = false, failed = false, serverEnded = false;
    for (size_t at = 0; at < size;) {
        const uint8_t op = data[at++];
        const size_t count = (op >> 3) + 1;
        switch (op & 7) {
            case 0: {
                if (serverEnded || cleanClose) break;
                size_t n = size - at < count ? size - at : count;
                if (n == 0) break;
                ERR_clear_error();
                int wrote = SSL_write(pair.serverStream, data + at, static_cast<int>(n));
                ERR_clear_error();
                if (wrote > 0) {
                    sent.append(reinterpret_cast<const char*>(data + at), static_cast<size_t>(wrote));
                }
                at += n;
                break;
            }
            case 1: {
                if (serverEnded) break;
                size_t n = size - at < count ? size - at : count;
                if (n > 0 && send(pair.server, data + at, n, MSG_NOSIGNAL) > 0) forged = true;
                at += n;
                break;
            }
            case 2:
                if (serverEnded || cleanClose) break;
                ERR_clear_error();
                SSL_shutdown(pair.serverStream);
                ERR_clear_error();
                cleanClose = true;
                break;
            case 3:
                shutdown(pair.server, SHUT_WR);
                serverEnded = true;
                break;
            case 4:
            case 5: {
                char buffer[64];
                const int64_t want = static_cast<int64_t>(count);
                int64_t got = Tls_Read(pair.clientStream, buffer, want);
                if (got > want || got < -1) __builtin_trap();
                if (got > 0) {
                    if (failed && !forged) __builtin_trap();
                    received.append(buffer, static_cast<size_t>(got));
                }
                if (got < 0) failed = true;
                break;
            }
            case 6: {
                int peek = Tls_Peek(pair.clientStream);
                if (peek != 1 && peek != kTlsPending && peek != kTlsClosed && peek != kTlsFailed)
                    __builtin_trap();
                if (peek == 1 && !forged && received.size() >= sent.size()) __builtin_trap();
                Tls_HasBuffered(pair.clientStream);
                break;
            }
            default: {
                const char bytes[] = "ping";
                int64_t wrote = Tls_Write(pair.clientStream, bytes, 4);
                if (wrote > 4 || wrote < -1) __builtin_trap();
                break;
            }
        }
        if (!forged && (received.size() > sent.size() ||
                        sent.compare(0, received.size(), received) != 0))
            __builtin_trap();
    }
    // Drain what is left: without forged bytes the client reads exactly
    // what the server sent, then the end (or waits, if the server never ended).
    char buffer[512];
    for (int i = 0; i < 64; ++i) {
        int64_t got = Tls_Read(pair.clientStream, buffer, sizeof buffer);
        if (got <= 0) break;
        received.append(buffer, static_cast<size_t>(got));
    }
    if (!forged && !failed && received != sent) __builtin_trap();
    return 0;
}
