#pragma once
// Stand-ins for two platform services that are being built elsewhere: the
// engine's exit request and the first CDATA line of the last markup read.
// Each is replaced by the platform call once it exists.

void PendingRequestExit();
int PendingExitRequested();
void PendingClearExit();
int PendingFirstCDataLine();
void PendingSetFirstCDataLine(int line);
