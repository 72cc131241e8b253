#pragma once
// The shell's user defaults: a few named texts and numbers ("AppVersion",
// the volume) kept in "UserDefaults.json" in the home folder, outside the
// application root, so neither the first-run wipe nor page scripts reach them.
// Main thread only; every change is written at once (temporary file + rename).
#include <cstdint>
#include <string>

// Null when the key is missing (or holds a number).
const std::string* UserDefaults_GetText(const std::string& key);
int64_t UserDefaults_GetNumber(const std::string& key, int64_t fallback);
// False when the file could not be written (the value is kept in memory).
bool UserDefaults_SetText(const std::string& key, const std::string& value);
bool UserDefaults_SetNumber(const std::string& key, int64_t value);
bool UserDefaults_Remove(const std::string& key);
// Forgets what was read, so the next use reads the file of the current home.
void UserDefaults_Reload();
