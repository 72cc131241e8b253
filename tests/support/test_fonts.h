#pragma once
// The repository's own test font, and the shell's text bridge installed with
// it, so text metrics in tests do not depend on the machine's fonts.
#include <string>
#include <vector>

#include "platform/port/objc_bridge.h"

namespace testsupport {

// Absolute path of the shipped DejaVu Sans file.
std::string TestFontPath();

// While alive: the bridge's font entries are the shell's FreeType ones, and
// every family resolves to the given files (by default the test font alone).
// The previous bridge table and fontconfig lookup come back afterwards.
class ScopedTestFonts {
public:
    ScopedTestFonts();
    explicit ScopedTestFonts(const std::vector<std::string>& files);
    ~ScopedTestFonts();
    ScopedTestFonts(const ScopedTestFonts&) = delete;
    ScopedTestFonts& operator=(const ScopedTestFonts&) = delete;

private:
    ObjCBridge previous_;
};

}  // namespace testsupport
