#pragma once
// A stand-in for the shell's fonts and text with simple, known metrics, so
// font and text-texture tests can count what the engine asks for. While one
// is alive it is the bridge's font and text entries.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/port/objc_bridge.h"

namespace testsupport {

class FakeTextShell {
public:
    FakeTextShell();
    ~FakeTextShell();
    FakeTextShell(const FakeTextShell&) = delete;
    FakeTextShell& operator=(const FakeTextShell&) = delete;

    // Metrics: every unit is unitWidth pixels wide (0: half the font's
    // size), except 'i', which is 2; a line is lineHeight high (0: the
    // font's size plus 4). The shell's font scale is fontScale.
    int unitWidth = 0;
    int lineHeight = 0;
    int fontScale = 1;

    // What was asked.
    struct Made {
        int size;
        std::string name;
    };
    std::vector<Made> made;          // fonts in order of creation
    int released = 0;
    int widthQueries = 0;
    int heightQueries = 0;
    std::vector<std::string> drawn;  // texts rendered into whole images
    // Parts of pictures asked for: the text and the part (x, y, w x h).
    struct Part {
        std::string text;
        int64_t x, y, w, h;
    };
    std::vector<Part> parts;

private:
    ObjCBridge previous_;
};

}  // namespace testsupport
