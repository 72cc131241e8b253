#pragma once
// Device facts from Linux inputs: the model name by the hardware id that
// uname gives, the platform version text, and the pseudo device ids made
// from the first network interface's hardware address.
#include <string>

// The model name with blanks (the drawing view's form) and without (the
// engine's); both empty for a hardware id not in the table.
std::string DeviceModel_WithBlanks(const std::string& hardwareId);
std::string DeviceModel_WithoutBlanks(const std::string& hardwareId);
// The machine's hardware id (uname's machine field).
std::string DeviceModel_HardwareId();
// "_iPhone_" followed by the system version (uname's release field).
std::string DeviceModel_PlatformVersion();

// "AA:BB:CC:DD:EE:FF" of the interface "en0" when there is one, else of the
// first interface by name that is not a loopback and has a non-zero address;
// empty when none has one.
std::string DeviceModel_MacText();
// The pseudo ids of a MAC text (empty text: no address) with the provider's
// country and network codes.
void DeviceModel_MakeIds(const std::string& macText, const std::string& mcc,
                         const std::string& mnc, std::string* imsi, std::string* imei);
