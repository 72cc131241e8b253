#pragma once
// The carrier's public WLAN: recognising its login portal, asking its
// auto-password service for a password, and the pending logout. Pages are
// fetched with the platform's synchronous page fetch, outside the HTTP
// client; this platform has none (every fetch answers nothing), so every
// check answers 2, every password query 0, and no logout is ever pending.
// The recognition rules run whenever a fetch does return a page.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

// A synchronous page fetch: (address, post data or null) -> a new text
// (Mem_Free) or null.
using PortalPageFetch = char* (*)(const char* address, const char* postData);
// Installs the fetch the portal uses; null restores the platform's.
void Portal_SetPageFetch(PortalPageFetch fetch);

// Results of CPortalSession::Check.
enum : int { kPortalLogin = 0, kPortalNone = 1, kPortalNoPage = 2 };
// Redirects (forms and "<NextURL>") followed at most this deep, so a page
// that names itself cannot loop.
constexpr int kPortalMaxHops = 8;
// The login address is built in this many bytes; a longer one is refused.
constexpr int64_t kPortalAddressBytes = 2048;
// The auto-password text's room, terminator included.
constexpr int64_t kAutoPasswordBytes = 1024;
// The carrier's auto-password service: scheme and host, then the path.
extern const char kAutoPasswordService[];
extern const char kAutoPasswordPath[];  // "/do_apply_autopwd.php?username="

class CPortalSession : public BaseClass {
public:
    static CPortalSession* GetInstance();
    static void Free();
    ~CPortalSession() override;

    // 0 a carrier login page was reached, 1 an ordinary page, 2 no page
    // (no address, or the fetch answered nothing). The argument is unused.
    int Check(const char* argument, const char* address);
    // Runs the pending logout (none on this platform), then tells the
    // platform the bearer.
    void Logout(int64_t bearer);
    // The login result code and text; the text is the session's own.
    void GetResult(int64_t* code, const WChar** text) const;

    static bool IsLoginPage(const char* page);
    static bool IsRedirectForm(const char* page);

    char* m_logoutAddress = nullptr;
    char* m_logoutParams = nullptr;
    int64_t m_logoutAsPost = 0;
    int64_t m_resultCode = 0;
    WChar* m_resultText = nullptr;

private:
    CPortalSession() = default;
    int CheckHop(const char* address, int hops);
};

// Asks the auto-password service for the user's password: the reply holds
// "rtn_", a decimal code, "@" and the password. 0 when nothing came back or
// the reply is not of that form (the password text is then unchanged);
// otherwise the code, and the password (at most 1023 bytes) replaces the
// text in password (kAutoPasswordBytes). A user name that would make the
// address longer than 255 bytes is refused (0).
int64_t Portal_QueryAutoPassword(const char* user, char* password);
// Reads a reply as above; exposed for the query and its tests.
int64_t Portal_ParseAutoPassword(const char* reply, char* password);
