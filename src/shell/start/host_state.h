#pragma once
// What the host (the desktop window, the headless runner or a test) tells the
// shell about its surroundings: the home folder, the screen, the network, the
// clipboard, whether a desktop window exists, the start parameter and where
// the power supplies are listed. Main thread only. The application root is
// "<home>/Documents/File"; the shell's own files live in <home>, outside it.
#include <string>
#include <vector>

// Sets the home folder and makes "<home>/Documents/File"; false when the
// folders cannot be made or the path does not fit the bridge's 384 bytes.
bool Host_SetHomeFolder(const std::string& home);
const std::string& Host_HomeFolder();
// "<home>/<name>", or empty without a home folder.
std::string Host_HomeFile(const std::string& name);
// The application root without a trailing separator (empty without a home).
const char* Host_DocumentPath();

// Screen size in pixels (height without the status bar) and the status-bar
// height taken at start; landscape while the canvas is landscape.
void Host_SetScreen(int width, int height, int barHeight, bool landscape);
int Host_ScreenWidth();
int Host_ScreenHeight();
bool Host_IsLandscape();
// A rotation the engine asked for during a frame; applied by Host_ApplyRotation.
void Host_RequestRotation(int value);
// Applies a pending rotation (after each EngineTick): swaps the canvas size,
// sends event 4 with 11 and 0; value 1 also restores the status bar.
void Host_ApplyRotation();

// Network reachability: 0 none, 1 cellular, 2 WLAN (the default). Changing it
// sets the signal level and, with report, sends the state as events 261 (at
// start the state is taken quietly and reported once the engine runs).
void Host_SetNetworkStatus(int status, bool report = true);
int Host_SignalLevel();
// Sends the two events 261 for the current signal level.
void Host_CheckNetwork();

void Host_SetClipboard(const std::string& text, bool present = true);
// Null when the clipboard holds nothing.
const std::string* Host_Clipboard();

// Whether a desktop window exists: only then are addresses handed to the
// desktop; headless they are recorded.
void Host_SetDesktopWindow(bool present);
bool Host_HasDesktopWindow();
void Host_RecordUrl(const std::string& url);
const std::vector<std::string>& Host_RecordedUrls();

void Host_SetStartParam(const std::string& text, bool present = true);
const std::string* Host_StartParam();

// Folder listing the power supplies ("/sys/class/power_supply" by default).
void Host_SetPowerSupplyFolder(const std::string& folder);
const std::string& Host_PowerSupplyFolder();

// Back to the defaults, home folder included (tests).
void Host_Reset();
