#pragma once
// Screenshots of the shell's framebuffer as PNG files on the host.
#include <cstdint>
#include <string>
#include <vector>

// Writes RGBA pixels (top row first) as an opaque RGB PNG, making the file's
// folders; the file is written beside and renamed over any old one. False
// when the pixels do not match the size or the file cannot be written.
bool Screenshot_WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width,
                         int height);
