#pragma once
// JSON for the shell's own small files and answers: a quoting function that
// escapes every character JSON requires, and a bounded reader for the files
// the shell itself wrote (nesting and size limited; numbers kept as 64-bit
// integers, fractions cut towards zero).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ShellJsonValue {
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = kNull;
    bool flag = false;
    int64_t number = 0;
    std::string text;
    std::vector<ShellJsonValue> items;
    std::vector<std::pair<std::string, ShellJsonValue>> members;

    // The member of an object by key, or null.
    const ShellJsonValue* Find(const std::string& key) const;
    // The member's text / number, or the fallback when absent or of another kind.
    std::string Text(const std::string& key, const std::string& fallback = "") const;
    int64_t Number(const std::string& key, int64_t fallback = 0) const;
};

// The text as a JSON string literal, quotes included.
std::string ShellJson_Quote(const std::string& utf8);
// Parses a whole text; false on any error, on nesting deeper than 16 or on a
// text longer than 4 MiB.
bool ShellJson_Parse(const std::string& text, ShellJsonValue* out);
