#pragma once
// The version check with the first-run copy of the packaged archive, done at
// every start before the engine boots. When the stored "AppVersion" is
// missing, or the bundle's version sorts after it in plain character order
// (so "1.10" sorts before "1.9"), the new version is installed: the packaged
// archive is copied and unpacked beside the installed version, in the root's
// folder ".new", and only once that is whole is the root emptied except for
// entries whose name contains "userdata", the new entries moved in (with the
// framework package, and "bin.zip" emptied as the engine leaves it once
// unpacked) and the new version stored. A copy or an unpacking that fails
// (a full disk) removes what it staged and leaves the installed version and
// its stored number as they were, with the reason in the log. Otherwise
// nothing is touched.
#include <string>

// Whether the bundle's version counts as newer than the stored one (null:
// none stored).
bool FirstRun_IsNewer(const std::string& bundleVersion, const std::string* storedVersion);

// Runs the check for the host's application root; bundleArchive is the host
// path of the packaged archive (a missing one copies nothing: the root is
// emptied and the version is stored all the same). True when the root was
// refreshed; false when nothing was due or the install failed.
// With whenDifferent, any version other than the stored one counts as newer
// (a version made from the archive's content has no order).
bool FirstRun_Check(const std::string& bundleVersion, const std::string& bundleArchive,
                    bool whenDifferent = false);
// The stored version; null before the first install.
const std::string* FirstRun_InstalledVersion();
// What an install left in the root when the process ended during it: a
// version staged whole is switched to and stored (the switch is finished as
// it was begun), anything less is removed. FirstRun_Check does this first;
// a start that installs nothing calls it before reading the version.
void FirstRun_FinishInterrupted();
