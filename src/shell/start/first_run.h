#pragma once
// The version check with the first-run copy of the packaged archive, done at
// every start before the engine boots. When the stored "AppVersion" is
// missing, or the bundle's version sorts after it in plain character order
// (so "1.10" sorts before "1.9"), the application root is emptied except for
// entries whose name contains "userdata", the packaged archive is copied in as
// "bin.zip" (which the engine then unpacks) and the new version is stored.
// Otherwise nothing is touched.
#include <string>

// Whether the bundle's version counts as newer than the stored one (null:
// none stored).
bool FirstRun_IsNewer(const std::string& bundleVersion, const std::string* storedVersion);

// Runs the check for the host's application root; bundleArchive is the host
// path of the packaged archive (a missing one copies nothing, and the version
// is stored all the same). True when the root was refreshed.
// With whenDifferent, any version other than the stored one counts as newer
// (a version made from the archive's content has no order).
bool FirstRun_Check(const std::string& bundleVersion, const std::string& bundleArchive,
                    bool whenDifferent = false);
// The stored version; null before the first install.
const std::string* FirstRun_InstalledVersion();
