#pragma once
// A pool of five non-blocking TCP sockets served by one background thread,
// which reports what happens to a single callback. The HTTP client owns one
// set and works from inside its callback, so this thread is the engine's
// network worker.
//
// A slot may carry TLS (Socket_StartTls): the thread then drives the
// handshake, watching the socket whichever way OpenSSL asks, and reports
// the slot connected and writable only once the peer is verified; a failed
// handshake is reported like a refused connect. After that Socket_Send and
// Socket_Recv carry application data through the stream, and readability
// means decrypted data (a session ticket on an idle slot is neither data nor
// a close). A slot's TLS stream is only touched under the set's own lock,
// which is never held while the callback runs.
//
// The set takes no lock of its own around the slots: its owner serialises slot
// changes (the callback runs on the set's thread; the owner's thread opens
// and closes while setting up). SocketSet_Free stops and joins the thread, so
// no callback runs once it has returned; it must not be called while holding
// something the callback waits for.
#include <cstdint>

struct SocketSet;

// (set, slot, event, reserved (always 0), user data).
using SocketEventCallback = void (*)(SocketSet* set, int slot, int event, int64_t reserved,
                                     void* user);

constexpr int kSocketSlots = 5;

enum SocketEvent : int {
    kSocketEventConnected = 0,  // a connect completed (always followed by kSocketEventWritable)
    kSocketEventClosed = 1,     // the peer closed: a one-byte peek read nothing (once)
    kSocketEventData = 2,       // something to read, or an error to collect with Socket_Recv
    kSocketEventWritable = 3,   // writable again after a connect or a partial send
    // Slot 0: a pass of the thread's loop ended, after the events it
    // reported or after 100 ms (or the owner's wait limit) with nothing to read.
    kSocketEventIdle = 100,
};

enum SocketSlotState : int64_t {
    kSocketStateIdle = 0,
    kSocketStateConnecting = 1,
    kSocketStateSendPending = 2,
    kSocketStateHandshaking = 3,  // TLS: connected, the handshake under way
};

// A set with all slots free and its thread running; null when out of memory or
// the thread cannot be started.
SocketSet* SocketSet_Create();
// Installs the callback and its user data; ignored for a null set or callback.
void SocketSet_Callback(SocketSet* set, SocketEventCallback callback, void* user);
// The first free slot gets a new non-blocking IPv4 stream socket; the slot
// (0..4), or -1 when all are in use, the socket cannot be made or the set is null.
// The socket counts among the descriptors pages hold until it is closed, and
// is not made past their share (descriptor_gate.h).
int Socket_Open(SocketSet* set);
// Starts a non-blocking connect to a dotted IPv4 address or a host name
// (resolved here, blocking, first IPv4 address); 1, or 0 for a bad set, slot,
// host or port (1..65535) or a name that does not resolve. A connect that
// fails later (refused, unreachable) is reported once, as kSocketEventData
// whose Socket_Recv answers -1; the slot is then no longer watched.
int Socket_Connect(SocketSet* set, int slot, const char* host, int port);
// Puts TLS on the slot for the host (a name, or an IPv4 literal that the
// certificate must hold): on a slot not connected yet (before Socket_Connect,
// or right after it from inside the callback) the handshake starts when the
// connect completes; on a slot already connected (a proxy's tunnel) at the
// thread's next pass. Connected and writable are reported once it is done. 1, or 0 for
// a bad set, slot or host, a slot with TLS already, or no TLS context.
int Socket_StartTls(SocketSet* set, int slot, const char* host);
// 1 when the slot carries TLS (started or under way), 0 when it does not.
int Socket_IsTls(const SocketSet* set, int slot);
// The extra CA file (PEM, a host path) trusted besides the system store by
// every handshake that starts from now on; null or "" for none. 1, or 0 for
// a path too long to keep.
int SocketSet_SetExtraCaFile(const char* path);
// Sends once: the count sent (a partial send, or none because the socket
// would block, marks the slot send pending, and kSocketEventWritable
// follows), 0 when the socket would block or a TLS handshake is under way, -1 on errors
// and bad arguments.
int64_t Socket_Send(SocketSet* set, int slot, const void* bytes, int64_t length);
// Receives once: the count (0 also when the peer closed), 0 when nothing is
// available or a TLS handshake is under way, -1 on errors and bad arguments.
int64_t Socket_Recv(SocketSet* set, int slot, void* buffer, int64_t size);
// Closes the slot's socket (after one non-blocking TLS close_notify) and
// frees the slot; 1, or 0 for a bad set or slot.
int Socket_Close(SocketSet* set, int slot);
// Stops and joins the thread, closes every slot and releases the set. Called
// from inside the callback, it closes the slots at once and the thread
// releases the set as it leaves.
void SocketSet_Free(SocketSet* set);
// The next wait for readable sockets lasts at most ms (1..100), so an owner
// whose nearest deadline is closer than the 100 ms pass hears of it in time.
// For the next wait only; meant for the callback.
void SocketSet_SetWaitLimit(SocketSet* set, int ms);
// A slot's state, -1 for a free or bad slot (for owners and tests).
int64_t Socket_GetState(const SocketSet* set, int slot);
