/*
 * Pulls the start parameter out of an opening URL. The text after the first occurrence of the
 * prefix, wherever that sits, is percent-decoded and then accepted only if it is strict UTF-8. The
 * parameter is written only on success.
 */
#include "shell/start/opening_url.h"

#include <cstdint>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool PercentDecode(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // A '%' needs two more characters, so "%4" at the end fails; '+' stays as it is.
        if (i + 2 >= text.size()) return false;
        int high = HexValue(text[i + 1]);
        int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned c = p[i];
        // C0 and C1 are refused as lead bytes because they can only begin overlong two-byte forms.
        int follow = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2
                     : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        if (follow < 0) return false;
        // The lead byte is masked with 0x3F >> follow, that is 0x1F, 0x0F or 0x07. Example: E0 80
        // 80 decodes to 0, which is below 0x800, and is rejected as overlong.
        uint32_t cp = follow == 0 ? c : c & (0x3F >> follow);
        for (int k = 1; k <= follow; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        if ((follow == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (follow == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += follow + 1;
    }
    return true;
}

}  // namespace

bool OpeningUrl_StartParam(const std::string& url, std::string* param) {
    size_t at = url.find(kOpeningUrlPrefix);
    if (at == std::string::npos) return false;
    std::string decoded;
    if (!PercentDecode(url.substr(at + std::string(kOpeningUrlPrefix).size()), &decoded) ||
        !IsUtf8(decoded))
        return false;
    if (param) *param = decoded;
    return true;
}
