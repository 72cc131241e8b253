#pragma once
// Threads over POSIX. Waitable events do not exist on this platform: their
// operations answer nothing and callers poll a flag with Sleep_Ms instead.
#include <pthread.h>

#include <cstdint>

using ThreadHandle = pthread_t;
using ThreadFunction = void* (*)(void* argument);

// Starts a thread with default attributes running function(argument); the
// thread, or 0 when it cannot be started (no live thread has the handle 0).
ThreadHandle Thread_Create(ThreadFunction function, void* argument);
// Waits for a thread to leave its function; 1, or 0 when it cannot be awaited
// (0, the calling thread itself, or one already joined or detached).
int Thread_Join(ThreadHandle thread);
// Lets a thread's resources go when it ends, for threads nobody awaits.
int Thread_Detach(ThreadHandle thread);
// Does nothing on this platform; 0.
int Thread_Cancel(ThreadHandle thread);
// Sends the signal to the thread; 1.
int Thread_Kill(ThreadHandle thread, int signal);
ThreadHandle Thread_Self();
bool Thread_IsSelf(ThreadHandle thread);
void Sleep_Ms(int64_t milliseconds);

struct PlatformEvent;
// Always null: there are no waitable events.
PlatformEvent* Event_Create();
void Event_Wait(PlatformEvent* event, int64_t milliseconds);
void Event_Set(PlatformEvent* event);
void Event_Free(PlatformEvent* event);
