#pragma once
// An engine test environment: a temporary application root with a screen of
// the given size, the component system started, and the engine factory
// installed; on destruction the engine is destroyed, the component system
// shut down and the element table and exit request put back.
//
// RecordingElements installs an element table whose operations only record
// what the engine asked of which element (one at a time), so the engine's
// routing can be checked without an element layer.
#include <cstdint>
#include <string>
#include <vector>

#include "support/vfs_root.h"

class CBaseSprite;
class CEngine;

namespace testsupport {

class EngineEnv : public VfsRoot {
public:
    explicit EngineEnv(int width = 480, int height = 800);
    ~EngineEnv();
    // The engine (made on first use).
    CEngine* engine();
    // Changes the screen size the platform reports.
    void SetScreen(int width, int height);
};

// A pointer position as the shell packs it for the pointer hook: x | y << 16.
int64_t PackPointer(int x, int y);
// The size of a virtual file, or -1 when it cannot be opened.
int64_t VirtualFileSize(const char16_t* path);

// One recorded call: the operation's name, the element, and the integer and
// text values it was given (texts copied).
struct ElementCall {
    std::string op;
    CBaseSprite* element = nullptr;
    std::vector<int64_t> values;
    std::vector<std::string> texts;
};

class RecordingElements {
public:
    RecordingElements();
    ~RecordingElements();
    RecordingElements(const RecordingElements&) = delete;
    RecordingElements& operator=(const RecordingElements&) = delete;

    // A distinct fake element handle per index (never dereferenced).
    static CBaseSprite* Element(int index);

    std::vector<ElementCall> calls;
    // The calls of one operation.
    std::vector<ElementCall> Of(const std::string& op) const;
    // What ScreenRect answers for every element ({0,0,0,0}: none).
    int64_t screenRect[4] = {0, 0, 0, 0};
};

}  // namespace testsupport
