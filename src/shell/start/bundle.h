#pragma once
// The packaged archive the launcher installs, looked at before anything is
// installed: an archive that cannot be read, or that the engine could not
// unpack and mount, is refused with a reason naming the file, and nothing
// is stored for it.
#include <cstddef>
#include <string>
#include <vector>

// The largest archive the first-run copy reads.
constexpr size_t kBundleMaxBytes = size_t{256} << 20;

// Reads the whole archive; false with a reason (missing, unreadable, not a
// file, over the size limit).
bool Bundle_Read(const std::string& path, std::string* bytes, std::string* error);
// Whether the bytes are an archive the engine can install: a zip archive
// that the first start's own unpacking (Zip_UnpackAll), run dry into the
// application root, unpacks whole, and whose framework package
// "framework.dat" (when it has one) the mount can open the start page of. False with a reason naming the archive and the entry. Each
// entry of the package that the mount will not serve (compressed, or with
// headers that disagree) is named in notes, once.
bool Bundle_Check(const std::string& path, const std::string& bytes, std::string* error,
                  std::vector<std::string>* notes = nullptr);
// A version made from the archive's bytes, for a bundle that comes without
// one: "content-" with their CRC-32 and size in hexadecimal. Such a version
// is installed whenever it differs from the installed one.
std::string Bundle_ContentVersion(const std::string& bytes);
bool Bundle_IsContentVersion(const std::string& version);
