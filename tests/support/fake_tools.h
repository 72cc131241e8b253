#pragma once
// Desktop tools played by small shell scripts: a folder put first on PATH
// while the object lives, holding the scripts a test adds. A script finds
// the folder in $FAKE_TOOLS, so it can record what it was given there.
#include <string>

#include "support/temp_root.h"

namespace testsupport {

class FakeTools {
public:
    FakeTools();
    ~FakeTools();
    FakeTools(const FakeTools&) = delete;
    FakeTools& operator=(const FakeTools&) = delete;

    // An executable "name" running body under /bin/sh.
    void add(const std::string& name, const std::string& body);
    // The folder, for files the scripts write.
    const TempRoot& dir() const { return dir_; }

private:
    TempRoot dir_;
    std::string oldPath_;
    bool hadPath_ = false;
};

}  // namespace testsupport
