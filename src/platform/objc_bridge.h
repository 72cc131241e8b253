#pragma once
// The road from the engine to the device: the shell's objC_ bridge functions,
// reached through a table that the shell installs at start-up (the platform
// layer cannot link upwards). Until a shell installs one, every entry answers
// the fixed value a device without that feature would give, so the engine and
// its tests run without a shell.
struct ObjCBridge {
    // UTF-8 path of the application root folder, without a trailing separator.
    const char* (*GetDocumentPath)();
};

// The installed table; never null.
const ObjCBridge& ObjC();
// Installs a table; entries left null fall back to the fixed answers.
void ObjC_Install(const ObjCBridge& table);
// Back to the fixed answers (tests).
void ObjC_Reset();
