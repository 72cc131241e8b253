#pragma once
// The packaged archive the launcher installs, looked at before anything is
// installed: an archive that cannot be read, or that the engine could not
// unpack and mount, is refused with a reason naming the file, and nothing
// is stored for it. The archive is read where it lies, a block at a time,
// never held whole: what a look holds does not grow with the archive.
#include <cstddef>
#include <string>
#include <vector>

// The largest archive the first-run copy takes.
constexpr size_t kBundleMaxBytes = size_t{256} << 20;

// Whether the archive is there to be read; false with a reason (missing,
// unreadable, not a file, over the size limit).
bool Bundle_Readable(const std::string& path, std::string* error);
// Whether the archive is one the engine can install: a zip archive that the
// first start's own unpacking (Zip_UnpackAll), run dry into the application
// root, unpacks whole, and whose framework package "framework.dat" (when it
// has one) the mount can open the start page of. False with a reason naming
// the archive and the entry. Each entry of the package that the mount will
// not serve (compressed, or with headers that disagree) is named in notes,
// once. A package stored in the archive is read in place; only one that is
// compressed there is unpacked into memory (that entry alone) to be looked at.
bool Bundle_Check(const std::string& path, std::string* error,
                  std::vector<std::string>* notes = nullptr);
// A version made from the archive's bytes, for a bundle that comes without
// one: "content-" with their CRC-32 and size in hexadecimal. Such a version
// is installed whenever it differs from the installed one. False with the
// reason of Bundle_Readable when the bytes cannot be read.
bool Bundle_ContentVersion(const std::string& path, std::string* version, std::string* error);
bool Bundle_IsContentVersion(const std::string& version);
