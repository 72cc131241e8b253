#pragma once
// The SVG worker's system-call filter. Installed once the renderer and
// everything it loads lazily are in (svg_worker_main.cpp warms them up):
// from then on the worker can compute, map memory, run the threads it
// already has, read and write the socket it was given and end itself, and
// nothing else. Opening a file or a socket, starting a program or another
// process, signalling another process and changing its own limits fail with
// "operation not permitted", in every thread of the worker.
// Only the C library and the kernel's headers are used here: it is built
// into the worker, apart from the engine's libraries.

// Installs the filter for the whole process; false when the kernel does not
// take it (the worker then draws nothing: it must not run unfiltered).
bool SvgSandbox_Enter();
