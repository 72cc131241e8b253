#pragma once
// The GLib main context of the main thread. The shell's GLib users (the
// location source over D-Bus, and any later service built on GLib) attach
// their work to the default main context; the frame loop runs what is ready
// once per frame, before EngineTick, so their callbacks run on the main
// thread between frames and never block one.

// Dispatches what is ready now, without waiting; the number of dispatches.
// A burst is cut after a bounded number, so a busy source cannot hold the
// frame: the rest waits for the next frame.
int GLibLoop_Iterate();
