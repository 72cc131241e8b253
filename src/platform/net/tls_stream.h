#pragma once
// The TLS side of the socket set: one client context per set and one stream
// per slot, over the slot's own non-blocking socket. Every call here is
// non-blocking and answers at once; the socket set drives the handshake from
// its loop and says which way the socket must be watched.
//
// Peers are always verified: against the system's certificate store plus
// the one extra CA file of the process, TLS 1.2 at least, the certificate
// checked for the host name (or the IP address of a literal), SNI sent for
// names. There is no way to turn the checks off, and a failed handshake is
// never followed by anything in plain text.
//
// Not thread-safe: the socket set serialises every call on a slot's stream.
#include <cstdint>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// Tls_Handshake and Tls_Peek results beyond 1 (done / data).
constexpr int kTlsPending = 0;  // waiting for the socket (see wantWrite)
constexpr int kTlsFailed = -1;  // the stream is unusable; the reason was logged
// The peer ended the stream: with a close_notify, or without one between
// two records (Tls_Peek only). An end inside a record is kTlsFailed: what
// came before it may be only part of what the peer meant to send.
constexpr int kTlsClosed = 2;

// The extra CA file (PEM, a host path) that every context made from now on
// trusts besides the system store; null or "" for none. Copied: 1, or 0
// for a path too long to keep (the setting is then unchanged).
int Tls_SetExtraCaFile(const char* path);
// Counts the changes of the extra CA file, so a cached context can tell it
// is out of date.
int Tls_SettingsGeneration();

// A client context with the verification settings; null (logged) when the
// context cannot be made or the extra CA file cannot be loaded.
SSL_CTX* Tls_NewContext();
void Tls_FreeContext(SSL_CTX* context);

// A client stream on the connected socket for the host (a name or an IPv4
// literal); null (logged) on failure.
SSL* Tls_NewStream(SSL_CTX* context, int fd, const char* host);
// Advances the handshake: 1 done, kTlsPending (wantWrite says whether the
// socket must become writable rather than readable) or kTlsFailed, logged
// once with the host and the reason.
int Tls_Handshake(SSL* stream, const char* host, bool* wantWrite);
// Whether application data waits: 1 data (or decrypted bytes buffered),
// kTlsPending nothing yet (a session ticket or a partial record),
// kTlsClosed, kTlsFailed.
int Tls_Peek(SSL* stream);
// Decrypted bytes already buffered in the stream, which a poll of the
// socket cannot see (part of a record still arriving is not: the socket
// says when the rest comes).
bool Tls_HasBuffered(SSL* stream);
// Reads once: the count, 0 when nothing is available or the peer closed,
// -1 on errors (an end of the TCP stream inside a record among them).
int64_t Tls_Read(SSL* stream, void* buffer, int64_t size);
// Writes once (partial writes allowed; after 0 the same bytes must be
// offered again, from wherever they now are): the count, 0 when the socket
// would block, -1 on errors.
int64_t Tls_Write(SSL* stream, const void* bytes, int64_t length);
// One non-blocking close_notify, then the stream is freed; the socket stays.
void Tls_Close(SSL* stream);
