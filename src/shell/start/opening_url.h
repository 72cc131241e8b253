#pragma once
// The start parameter carried by an opening URL: the text after the first
// "com.orbisoft.sample://" in the URL, with percent escapes removed. Scripts
// read it through GetAppStartParamString, which hands out at most 1023 bytes
// cut before the first character that does not fit whole.
#include <string>

constexpr const char* kOpeningUrlPrefix = "com.orbisoft.sample://";

// True with the parameter when the URL holds the prefix and the rest decodes
// to UTF-8 text. A URL without the prefix, a "%" not followed by two
// hexadecimal digits, or escapes that make no UTF-8 text give no parameter.
bool OpeningUrl_StartParam(const std::string& url, std::string* param);
