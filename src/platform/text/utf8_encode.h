#pragma once
// One code point (up to U+10FFFF) as UTF-8, for the parsers that decode
// character references and escapes.

// Writes 1-4 bytes at out and returns how many.
int Utf8_Encode(unsigned codePoint, char* out);
