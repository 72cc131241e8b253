/*
 * Makes a uniquely named folder under the system temporary directory and resolves, writes, reads
 * and lists paths below it; the folder and its contents are removed when the object goes.
 */
#include "support/temp_root.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempRoot::TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "engine-test-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so the buffer itself becomes the new folder's path.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempRoot::~TempRoot() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

std::string TempRoot::file(const std::string& relative) const { return path_ + "/" + relative; }

void TempRoot::write(const std::string& relative, const std::string& bytes) const {
    fs::path p = file(relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempRoot::read(const std::string& relative) const {
    // A missing file reads as an empty string.
    std::ifstream in(file(relative), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempRoot::exists(const std::string& relative) const { return fs::exists(file(relative)); }

std::vector<std::string> TempRoot::list(const std::string& relative) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(file(relative), ec))
        names.push_back(entry.path().filename().string());
    // Sorted because directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testsupport
