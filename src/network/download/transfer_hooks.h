#pragma once
// Plugs the download and upload managers into the network manager: the
// scheduler's start attempts, the response and error dispatch of kinds 2, 4,
// 5, 6, 7 and 9, the partial bodies of user downloads, the registration of
// "Download", "DownloadEx", "Upload" and "Http_HttpObserver" at the network
// manager's start, the main thread's turn (at its frame event) for the
// scripts of kind 9 tasks, and the end of the download and upload managers
// after the network manager's stop.

// Installs the hooks (Network_Install calls it).
void Downloads_Install();
