#pragma once
// The packer of the bundled application: zip archives whose entries are all
// stored uncompressed, so the engine can mount them as packages without
// unpacking (only stored entries read through a mounted package). Used by the
// build, through the app_pack program, to make the framework package and the
// bundled archive; the archives carry a fixed date, so the same files always
// give the same bytes.
#include <string>
#include <vector>

struct AppPackEntry {
    std::string name;    // name in the archive, "/" separated
    std::string source;  // host path of the file
};

// Every regular file below a folder, named by its path relative to the folder
// (with prefix in front), sorted by name. False with a reason when the folder
// cannot be read.
bool AppPack_CollectFolder(const std::string& folder, const std::string& prefix,
                           std::vector<AppPackEntry>* entries, std::string* error);
// Writes the archive (beside and renamed over an old one); an archive that
// already holds exactly these bytes is left alone, and *changed (when given)
// says whether it was written. False with a reason for an unreadable file, a
// name the format cannot hold, or more entries or bytes than a plain zip
// archive allows.
bool AppPack_Write(const std::string& archive, const std::vector<AppPackEntry>& entries,
                   bool* changed, std::string* error);
