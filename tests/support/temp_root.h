#pragma once
// A fresh folder per test, removed with everything in it when the test ends.
#include <string>
#include <vector>

namespace testsupport {

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& path() const { return path_; }
    // Absolute path of a file below the root ("a/b.txt" -> "<root>/a/b.txt").
    std::string file(const std::string& relative) const;
    // Writes bytes to a file below the root, making its folders.
    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // The names in a folder below the root, sorted (empty when it is missing).
    std::vector<std::string> list(const std::string& relative) const;

private:
    std::string path_;
};

}  // namespace testsupport
