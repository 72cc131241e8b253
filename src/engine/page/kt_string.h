#pragma once
// One text held in both widths: private UTF-8 and UTF-16 copies made
// together, both null for a null text. The navigation uses it to split a
// page address from its query.
#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

class CKTString : public BaseClass {
public:
    CKTString() = default;
    explicit CKTString(const char* utf8) { Set(utf8); }
    explicit CKTString(const WChar* utf16) { Set(utf16); }
    ~CKTString() override;
    CKTString(const CKTString&) = delete;
    CKTString& operator=(const CKTString&) = delete;

    // Replace the text; 1, or 0 when a copy could not be made (the text is
    // then null in both widths). A null text gives 1 and null copies.
    int Set(const char* utf8);
    int Set(const WChar* utf16);
    // The first count bytes of a UTF-8 text.
    int SetN(const char* utf8, int64_t count);

    const char* Utf8() const { return m_utf8; }
    const WChar* Wide() const { return m_wide; }
    bool IsNull() const { return m_utf8 == nullptr; }

private:
    void Clear();

    char* m_utf8 = nullptr;
    WChar* m_wide = nullptr;
};
