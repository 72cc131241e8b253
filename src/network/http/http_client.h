#pragma once
// CHttpClient: the system's own HTTP/1.x client over TCP sockets. Six
// request records (CHttpVessel) share five connection slots
// (CHttpConnection) on one SocketSet, whose thread is the network worker:
// it reports connected, writable, data, closed and idle-tick events, and the
// client answers them by connecting, sending, parsing and calling back its
// one owner, the network manager. No origin (http_origin.h) holds more than
// kHttpOriginShare busy slots nor kHttpOriginRecords request records, and
// one that holds any takes another only while kHttpKeptFree more stay
// free, so a request of an origin that holds none finds a record and a slot
// at once, whatever holds the others.
//
// An "https://" address (port 443 by default) travels inside TLS that the
// socket set verifies (system store plus an extra CA file, host name, TLS
// 1.2 at least; through the proxy inside a CONNECT tunnel); a failed
// handshake fails the request like a refused connect, and nothing is ever
// tried again in clear. A connection serves only requests of its own host,
// port and TLS flag. Every request line says HTTP/1.1. Requests carry the
// global headers, a "Cookie" header and the session-id headers of their
// host, and "Connection: Keep-Alive"; a connection is kept for reuse only
// when the response's "Connection" header says "Keep-Alive".
//
// Threads: everything except the global-header and proxy setters runs on
// the worker thread, inside the callback or the client's own event handling.
// The setters may be called from any thread (global lock 6 guards the table
// and the proxy). AbortAll may be called from another thread: it waits for
// the worker's current event to end, so it must not be called while holding
// a lock that a callback takes (global lock 0), nor by a thread that a
// callback waits for.
#include <cstdint>

#include "network/http/http_connection.h"
#include "network/http/http_cookie.h"
#include "network/http/http_origin.h"
#include "network/http/http_vessel.h"
#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

struct Mutex;
struct SocketSet;
class CHttpClient;

// Callback event types.
enum HttpClientEvent : int {
    kHttpEventSchedule = 0,  // vessel null; at every pass of the worker's loop
    kHttpEventDone = 1,      // response complete
    kHttpEventError = 2,     // connection error, malformed response, early close
    kHttpEventTimeOut = 3,
    kHttpEventPartial = 4,  // part of a user download's body is buffered
};

// (client, user data, vessel, event type). Non-zero: the client may reset the
// vessel; 0: the owner re-armed it for another attempt and it stays.
using HttpClientCallback = int (*)(CHttpClient* client, void* user, CHttpVessel* vessel,
                                   int type);

// ParseResponse results.
constexpr int kParseMore = 2;
constexpr int kParseDone = 1;
constexpr int kParseMalformed = -1;

constexpr int kHttpConnections = 5;
constexpr int kHttpVessels = 6;
// One origin (http_origin.h) never has more than this many connection slots
// busy, nor more than kHttpOriginRecords request records, whether or not a
// request of another origin waits yet.
constexpr int kHttpOriginShare = kHttpConnections - 1;
constexpr int kHttpOriginRecords = kHttpVessels - 1;
// An origin that already has a busy slot (a request record) takes another
// only while this many more stay free; one that has none takes any that is
// free. A server that answers nothing (a head, then nothing until the
// time-out) holds what it took until then, and so may whatever else holds
// a slot (a long download): keeping one free would let a second such
// server take it, and the next server's request would wait for their
// time-outs. With two kept free, a server that comes when others hold
// slots finds one at once as long as fewer than two servers came since the
// first took its share.
constexpr int kHttpKeptFree = 2;
// What a server alone gets.
constexpr int kHttpAloneSlots = kHttpConnections - kHttpKeptFree;
constexpr int kHttpAloneRecords = kHttpVessels - kHttpKeptFree;
constexpr int kGlobalHeaderSlots = 20;
// What one application's global headers may hold together (names and
// values): every application's go into the one client, and a header line
// longer than this is refused by servers anyway.
constexpr uint64_t kAppGlobalHeaderBytes = 16384;
// File bodies go out in blocks of this size.
constexpr int64_t kHttpFileBlock = 40960;
// A user download's buffered body is handed out above this many bytes.
constexpr int64_t kHttpPartialBlock = 0x4000;
// Bounds on what a server may send: the response head, one chunk-size line,
// and a body held in memory.
constexpr int64_t kHttpMaxHeadBytes = 65536;
constexpr int64_t kHttpMaxChunkLine = 1024;
constexpr int64_t kHttpMaxBodyBytes = int64_t{64} << 20;
// The longest wait between two passes of the worker's loop.
constexpr int64_t kSocketPassMs = 100;
// The multipart boundary's prefix text may not exceed this.
constexpr int64_t kMultipartPrefixMax = 4096;

class CHttpClient : public BaseClass {
public:
    CHttpClient();
    // Stops the worker thread, closes every connection and frees everything.
    // Not from inside the callback.
    ~CHttpClient() override;
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Stores the callback, creates the socket set (which starts the worker
    // thread) and listens to it. 1, or 0 when the set cannot be made.
    int SetCallback(HttpClientCallback callback, void* user);

    // The free vessel that waited longest (lowest number on a tie), with the
    // address parsed, the time-out and the global headers of the engine and
    // of the request's application (app_ledger.h; -1, kAppReleased: none);
    // null when none is free, the address is refused or its origin may not
    // take another record (MayTakeRecord). It stays free until a body setter
    // makes it ready.
    CHttpVessel* AcquireVessel(const char* address, int64_t defaultTimeOut, int32_t app = -1);
    // For another attempt on the same vessel: ready again, headers back to
    // "Host" and the global headers of the engine and of its application.
    void RearmVessel(CHttpVessel* vessel);

    // The engine's global headers, sent by every request after its "Host" in
    // table order. Set: 1, or 0 for an empty or null name or value, or a full
    // table.
    int SetGlobalHeader(const char* name, const char* value);
    void RemoveGlobalHeader(const char* name);
    // Empties the engine's table and every application's.
    void ClearGlobalHeaders();
    // An application's global headers (the ones its pages set): sent by its
    // own requests only, after the engine's (a name of both takes the
    // application's value), and charged to it. An application holds at most
    // kGlobalHeaderSlots of them and kAppGlobalHeaderBytes of names and
    // values together: 1, or 0 for an empty or null name or value, a full
    // table, a header past that bound or one that does not fit in the
    // application's memory.
    int SetAppGlobalHeader(int32_t app, const char* name, const char* value);
    void RemoveAppGlobalHeader(int32_t app, const char* name);
    // Replaces the "User-Agent" header and the proxy ("scheme://host:port"
    // forms accepted; an empty or null proxy means none).
    void SetUserAgentAndProxy(const char* agent, const char* proxy, int port);
    // The extra CA file (PEM, a host path) that TLS connections trust
    // besides the system store, for every client of the process; null or ""
    // for none. 1, or 0 for a path too long to keep.
    static int SetExtraCaFile(const char* path);
    // The proxy host or null; valid until the proxy changes.
    const char* GetProxyHost() const;
    int GetProxyPort() const;

    // Closes every connection and reports every request in progress as a
    // connection error (network down).
    void AbortAll();

    // Socket set events: 0 connected, 1 closed, 2 data, 3 writable, 100 idle.
    void OnSocketEvent(SocketSet* set, int index, int type);

    // An idle connection to the host, port and TLS flag (for a plain request
    // through a proxy, any plain one), else a fresh one (reset, opened,
    // connecting); null when every slot is busy.
    CHttpConnection* FindConnection(const char* host, int64_t port, int64_t secure = 0);
    // Stores the response's cookies and session ids, marks a gzip body for
    // the file container reader and reports the response as complete.
    void OnResponseDone(CHttpVessel* vessel);

    // Appends the next piece of a vessel's request to the buffer: -1 no
    // target, or a line break in the target, a header name or a value (the
    // request is refused, never split); 1 the request is complete; 4 a file
    // block was added and more follow; 3 nothing to add.
    static int BuildRequest(CHttpVessel* vessel, CByteBuffer* buffer);
    // Consumes raw response bytes from the front of raw: kParseMore,
    // kParseDone or kParseMalformed (chunk framing that does not add up,
    // a head that cannot be one). A response ends where its framing says:
    // bytes after it stay in raw.
    static int ParseResponse(CHttpVessel* vessel, CByteBuffer* raw);
    // A multipart/form-data POST of a virtual file with the owner's form and
    // file fields: the file size, or a value <= 0 when it cannot be built.
    static int64_t BuildMultipart(CHttpVessel* vessel, const WChar* path);

    // Worker thread: the request records in use (not free) for the origin,
    // and how many are free.
    int HeldBy(const HttpOrigin& origin) const;
    int FreeVessels() const;
    // Whether a request of the origin may take a free record now: it holds
    // none and one is free, or it holds fewer than kHttpOriginRecords and
    // more than kHttpKeptFree are free.
    bool MayTakeRecord(const HttpOrigin& origin) const;
    // Whether a request that holds a record (counted in HeldBy) of the
    // origin would get it were it free: a request asked again (a time-out's
    // second ask, a redirect that brought it to the origin) keeps its
    // record only then, and gives it back otherwise.
    bool MayKeepRecord(const HttpOrigin& origin) const;

    CHttpCookie* GetCookieJar() { return &m_cookies; }
    CHttpVessel* GetVessel(int number);
    const CHttpConnection* GetConnection(int slot) const;
    SocketSet* GetSocketSet() const { return m_socketSet; }

private:
    static void SocketEventThunk(SocketSet* set, int index, int type, int64_t reserved,
                                 void* user);
    void OnConnected(int index);
    void OnClosed(int index);
    void OnData(int index);
    void OnWritable(int index);
    // Every pass of the worker's loop: schedule, start ready vessels oldest
    // first, sweep deadlines, and have the next pass come by the nearest
    // deadline.
    void Send();
    void StartReadyVessels();
    // Whether the ready vessel waits: its origin has its share of busy
    // slots (kHttpOriginShare), or has one and no more than kHttpKeptFree
    // are free, whatever else waits.
    bool AtSlotShare(const CHttpVessel* vessel) const;
    void SweepDeadlines();
    // Fills in the connection, cookie and session-id headers and starts the
    // request on the connection.
    void StartOnConnection(CHttpVessel* vessel, CHttpConnection* connection);
    void DrainWritable(CHttpConnection* connection);
    // Callback with the event; a non-zero answer resets the vessel.
    void Report(CHttpVessel* vessel, int type);
    // Resets the slot and reports its request (if any) as failed.
    void FailConnection(CHttpConnection* connection, int type);
    // A request read until the close (or a redirect) is complete when the
    // connection ends; otherwise it failed.
    void EndConnection(CHttpConnection* connection, int failType);
    CHttpConnection* ConnectionOf(int index);
    void CopyGlobalHeaders(CHttpVessel* vessel);

    CHttpConnection m_connections[kHttpConnections];
    CHttpVessel m_vessels[kHttpVessels];
    CHttpCookie m_cookies;
    char* m_proxyHost = nullptr;
    int m_proxyPort = 0;
    void* m_user = nullptr;
    char** m_globalHeaders = nullptr;  // 20 names, then 20 values
    // The applications' own global headers, under the same lock.
    struct AppHeaders;
    AppHeaders* m_appHeaders = nullptr;
    AppHeaders* FindAppHeaders(int32_t app) const;
    SocketSet* m_socketSet = nullptr;
    HttpClientCallback m_callback = nullptr;
    // Held by the worker through each socket event and by AbortAll.
    Mutex* m_lock = nullptr;
};
