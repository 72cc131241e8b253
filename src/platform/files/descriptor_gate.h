#pragma once
// The descriptors that pages' actions make the engine hold, counted by one
// gate, and the reserve the engine keeps for its own files.
//
// A process may hold as many descriptors as its soft RLIMIT_NOFILE says
// (read at every count: the limit may change while the process runs). What
// pages make the engine hold is counted here together, whatever holds it:
// their open files, extraction handles, mounted packages, the folders and
// archives a listing or an extraction reads while it runs, downloads' and
// uploads' files, the network's sockets and components' files and sockets.
// Past the pages' share (the limit less the engine's reserve) a new one is
// refused as the system refuses one past the limit (EMFILE, "Too many open
// files"), so the engine's own files (stores, the SVG worker's pipes, logs,
// caches, the files of pages and pictures it loads) still open whatever
// pages hold.
//
// Two ways in. A holder that counts what it holds by itself (a page's io
// file counts one whether or not a descriptor backs it) takes and gives
// places (Descriptors_Take, Descriptors_Give). Everything else is counted
// where the descriptor is made: the file layer counts each one it opens on
// a thread that acts for a page (a PageDescriptors scope) and gives it back
// when it closes it, whoever closes it and on whichever thread.
#include <cerrno>
#include <cstdint>

// The engine's reserve: a quarter of the limit, and never less than this
// many. Its own work at its busiest holds some dozens at once: a store's
// file with its temporary file and folder, the SVG worker's pipes and its
// status file, the log, the HTTP cache, a page's files and the pictures a
// paint opens, and what the shell and the libraries under it hold (the
// display, fonts, a sanitizer's checks). A quarter keeps the share of a
// process with a large limit from crowding what grows with it.
constexpr uint64_t kEngineDescriptorReserve = 128;
constexpr uint64_t kEngineDescriptorReserveDivisor = 4;
// A process without a limit is counted as one with this limit.
constexpr uint64_t kUnlimitedDescriptors = uint64_t{1} << 20;

// Whether an open failed for want of a descriptor (errno EMFILE past the
// pages' share or the process's limit, ENFILE past the system's): that says
// nothing of the file, so a caller must not take it for a missing or empty
// one.
inline bool Descriptors_Refused(int error) { return error == EMFILE || error == ENFILE; }

// The most descriptors pages may hold now: the soft limit less the reserve.
uint64_t Descriptors_Share();
// What pages hold now.
uint64_t Descriptors_Held();

// A place among the pages' descriptors; false, with errno EMFILE, when the
// share is taken.
bool Descriptors_Take();
void Descriptors_Give();

// While it lives, what the file layer opens on this thread is a page's:
// counted, and refused past the share. Scopes nest.
class PageDescriptors {
public:
    PageDescriptors();
    ~PageDescriptors();
    PageDescriptors(const PageDescriptors&) = delete;
    PageDescriptors& operator=(const PageDescriptors&) = delete;
};
// While it lives, this thread acts for no page, whatever scope is around
// it: what the file layer opens is the engine's own.
class EngineDescriptors {
public:
    EngineDescriptors();
    ~EngineDescriptors();
    EngineDescriptors(const EngineDescriptors&) = delete;
    EngineDescriptors& operator=(const EngineDescriptors&) = delete;

private:
    int outer_;
};
// Whether this thread acts for a page now.
bool Descriptors_ForPage();

// The file layer's side. Before a descriptor is made: kDescriptorCounted
// (a place taken for it), kDescriptorNotCounted (the thread acts for no
// page) or kDescriptorRefused (errno EMFILE).
constexpr int kDescriptorRefused = -1;
constexpr int kDescriptorNotCounted = 0;
constexpr int kDescriptorCounted = 1;
int Descriptors_Admit();
// After it: a descriptor made (fd >= 0) keeps the place it was admitted
// with, until Descriptors_Closing; a failed one (fd < 0) gives it back.
// False when the place could not be recorded (no memory): it is given
// back, and the caller closes the descriptor and fails (errno ENOMEM).
bool Descriptors_Opened(int fd, int admitted);
// Before a descriptor is closed: its place given back when it has one.
void Descriptors_Closing(int fd);
// Whether a descriptor holds a place.
bool Descriptors_IsCounted(int fd);
// Hands the place of a descriptor to another that is opened in its stead
// (a file reopened), taking none; without memory to record it the place is
// given back. Nothing when from holds none.
void Descriptors_Move(int from, int to);

// A socket of the engine's network, which serves pages: every one counted
// (socket(2)'s answer, or -1 with errno EMFILE past the share).
int Descriptors_Socket(int domain, int type, int protocol);
// Closes a descriptor, giving back its place when it has one.
int Descriptors_Close(int fd);
