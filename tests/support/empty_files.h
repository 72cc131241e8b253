#pragma once
// Folders of many entries made quickly: one system call per empty file (the
// machine's file calls can cost tens of microseconds each, and a listing
// test needs tens of thousands of entries).
#include <string>

namespace testsupport {

// Makes count empty files named prefix + a number in the existing folder,
// the numbers distinct and made in a scrambled order. false when one could
// not be made.
bool MakeEmptyFiles(const std::string& folder, int count, const std::string& prefix);

}  // namespace testsupport
