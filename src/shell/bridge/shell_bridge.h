#pragma once
// Start-up and per-frame duties of the shell towards the device port.

// Computes the device ids, points the bridge's root folder at the host's
// application root and installs the shell's bridge functions (the objC_
// functions of objc_device.h and the fonts of objc_font.h) into the
// platform's bridge table. Call after Host_SetHomeFolder and before the
// engine boots.
void Shell_InstallBridge();
// Before each EngineTick: runs what is ready on the GLib main context, fires
// due scheduled notices and drains the main-thread queue.
void Shell_BeforeTick();
// After each EngineTick: the registered drawing view applies a rotation the
// engine asked for.
void Shell_AfterTick();
// Process exit: takes the drawing view and the text-input host back from the
// bridge, stops the sensors, location updates and the file search, waits for
// exports, refuses further main-thread tasks and puts the fixed answers back
// into the bridge table.
void Shell_Shutdown();
