#pragma once
// Members of the map server's JSON replies, read with the same bounds by every
// reply parser: texts never cut, coordinates finite and within their range.
#include <cstddef>
#include <string>

struct JsonItem;

// A member as text into *out (a number in decimal, absent or null as "");
// false when it is longer than maxBytes or of another kind. *present, when
// given, says whether the member was there and not null.
bool MapReplyJson_Text(const JsonItem* object, const char* key, size_t maxBytes, std::string* out,
                       bool* present = nullptr);

// A coordinate (a number or a numeric text) times scale into *out; false when
// absent, not numeric, or beyond +-limit degrees.
bool MapReplyJson_Degrees(const JsonItem* object, const char* key, double scale, double limit,
                          double* out);
