/*
 * Maps the thread calls onto pthreads one for one and treats a handle of 0 as no thread.
 * Cancellation, waitable events and their operations are empty on this platform.
 */
#include "platform/threads/thread.h"

#include <cerrno>
#include <csignal>
#include <ctime>

ThreadHandle Thread_Create(ThreadFunction function, void* argument) {
    ThreadHandle thread{};
    if (!function || pthread_create(&thread, nullptr, function, argument) != 0) return 0;
    return thread;
}

int Thread_Join(ThreadHandle thread) {
    // A thread cannot wait for its own end, so the calling thread is refused before pthread_join
    // is reached.
    if (!thread || Thread_IsSelf(thread)) return 0;
    return pthread_join(thread, nullptr) == 0 ? 1 : 0;
}

int Thread_Detach(ThreadHandle thread) { return thread && pthread_detach(thread) == 0 ? 1 : 0; }

int Thread_Cancel(ThreadHandle) { return 0; }

int Thread_Kill(ThreadHandle thread, int signal) {
    // 1 is answered whatever pthread_kill returns.
    if (thread) pthread_kill(thread, signal);
    return 1;
}

ThreadHandle Thread_Self() { return pthread_self(); }

bool Thread_IsSelf(ThreadHandle thread) { return pthread_equal(thread, pthread_self()) != 0; }

void Sleep_Ms(int64_t milliseconds) {
    if (milliseconds <= 0) return;
    // Example: 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time still remaining
    // into wait, so each retry after a signal sleeps only the rest.
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // Resume after a signal until the whole time has passed.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

PlatformEvent* Event_Create() { return nullptr; }
void Event_Wait(PlatformEvent*, int64_t) {}
void Event_Set(PlatformEvent*) {}
void Event_Free(PlatformEvent*) {}
