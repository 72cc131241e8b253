#pragma once
// What the host (the desktop window, the headless runner or a test) tells the
// shell about its surroundings: the home folder, the clipboard, whether a
// desktop window exists, the start parameter and where the power supplies
// are listed. (The canvas and the network state are the drawing view's.) Main thread only. The application root is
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

void Host_SetClipboard(const std::string& text, bool present = true);
// Null when the clipboard holds nothing.
const std::string* Host_Clipboard();

// Whether a desktop window exists: only then are addresses handed to the
// desktop; headless they are recorded.
void Host_SetDesktopWindow(bool present);
bool Host_HasDesktopWindow();
void Host_RecordUrl(const std::string& url);
const std::vector<std::string>& Host_RecordedUrls();

// The start parameter taken from an opening URL (thirdAppStart), or none.
void Host_SetStartParam(const std::string& text, bool present = true);
const std::string* Host_StartParam();

// Folder listing the power supplies ("/sys/class/power_supply" by default).
void Host_SetPowerSupplyFolder(const std::string& folder);
const std::string& Host_PowerSupplyFolder();

// Back to the defaults, home folder included (tests).
void Host_Reset();
