/*
 * Recognises a WLAN login portal by fetching pages through a fetch function that can be replaced,
 * and queries the auto-password service through the same fetch. CheckHop fetches an address and
 * classifies the page with IsLoginPage and IsRedirectForm. It follows a redirect form or a
 * "<NextURL>" by calling itself again with one more hop. The tag helpers scan raw HTML text
 * without a parser: NextTag finds a tag, and TagContains and TagAttribute read inside it. The
 * session is a singleton, created on first use, that holds a pending logout; Logout runs that
 * logout once and clears it.
 */
#include "network/config/wlan_portal.h"

#include <string>

#include "network/pipe/http_cmd.h"
#include "platform/base/mem.h"
#include "platform/port/port_network.h"
#include "platform/text/str.h"

const char kAutoPasswordService[] = "https://autopwd.wlan.invalid:443";
const char kAutoPasswordPath[] = "/do_apply_autopwd.php?username=";

namespace {
// Every page and service request in this file goes through g_fetch, so Portal_SetPageFetch can
// replace it.
PortalPageFetch g_fetch = Net_FetchPageSync;
CPortalSession* g_session = nullptr;

constexpr int64_t kAutoPasswordAddressBytes = 255;

// Finds "<form" tags (ignoring case) from p; the tag's text runs to its ">".
struct Tag {
    const char* start = nullptr;  // at "<"
    const char* end = nullptr;    // at ">" or the terminator
};

Tag NextTag(const char* p, const char* name) {
    Tag tag;
    tag.start = p ? Str_IStr(p, name) : nullptr;
    if (!tag.start) return tag;
    tag.end = Str_Chr(tag.start, '>');
    // A tag cut off by the end of the text runs to the terminator, and callers stop looping once
    // end points at it.
    if (!tag.end) tag.end = tag.start + Str_Len(tag.start);
    return tag;
}

bool TagContains(const Tag& tag, const char* word) {
    std::string text(tag.start, static_cast<size_t>(tag.end - tag.start));
    return Str_IStr(text.c_str(), word) != nullptr;
}

// The value that follows an attribute name in a tag, split at blanks, "="
// and tabs, with its quotes removed; empty when the name is not there.
std::string TagAttribute(const Tag& tag, const char* name) {
    std::string text(tag.start, static_cast<size_t>(tag.end - tag.start));
    std::string token;
    bool takeNext = false;
    auto finish = [&](std::string* found) {
        if (token.empty()) return false;
        if (takeNext) {
            std::string v;
            for (char c : token) {
                if (c != '"' && c != '\'') v.push_back(c);
            }
            *found = v;
            return true;
        }
        // A token equal to the name arms takeNext, so the next token becomes the value. For `<form
        // name="myform">` the tokens are "<form", "name" and "\"myform\"", giving myform.
        takeNext = Str_ICmp(token.c_str(), name) == 0;
        token.clear();
        return false;
    };
    std::string found;
    for (char c : text) {
        if (c == ' ' || c == '=' || c == '\t' || c == '\r' || c == '\n') {
            if (finish(&found)) return found;
        } else {
            token.push_back(c);
        }
    }
    // A value at the very end of the tag text has no separator after it, so the last token is
    // finished here.
    finish(&found);
    return found;
}

bool IsUnreserved(unsigned char c) {
    // These are the unreserved URI characters; the query passes them through unencoded.
    return Char_IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
}  // namespace

void Portal_SetPageFetch(PortalPageFetch fetch) { g_fetch = fetch ? fetch : Net_FetchPageSync; }

CPortalSession* CPortalSession::GetInstance() {
    if (!g_session) {
        MemNoCharge own;  // the engine's own session
        g_session = new CPortalSession();
    }
    return g_session;
}

void CPortalSession::Free() {
    // A later GetInstance creates a fresh session.
    delete g_session;
    g_session = nullptr;
}

CPortalSession::~CPortalSession() {
    Mem_Free(m_logoutAddress);
    Secret_Free(m_logoutParams);
    Mem_Free(m_resultText);
}

bool CPortalSession::IsLoginPage(const char* page) {
    // The login form only counts after the marker text; a "<form" before the marker is never
    // examined.
    const char* marker = page ? Str_IStr(page, "cmcccs|login_req") : nullptr;
    if (!marker) return false;
    for (Tag tag = NextTag(marker, "<form"); tag.start; tag = NextTag(tag.end, "<form")) {
        if (TagContains(tag, "loginform")) return true;
        if (!*tag.end) break;
    }
    return false;
}

bool CPortalSession::IsRedirectForm(const char* page) {
    for (Tag tag = NextTag(page, "<form"); tag.start; tag = NextTag(tag.end, "<form")) {
        if (TagContains(tag, "myform")) return true;
        if (!*tag.end) break;
    }
    return false;
}

int CPortalSession::Check(const char*, const char* address) { return CheckHop(address, 0); }

int CPortalSession::CheckHop(const char* address, int hops) {
    // The hop bound ends any chain of redirects, including a page that redirects to itself.
    if (!address || !*address || hops >= kPortalMaxHops) return kPortalNoPage;
    MemPtr<char> page(g_fetch(address, nullptr));
    if (!page) return kPortalNoPage;
    if (IsLoginPage(page.get())) return kPortalLogin;
    if (IsRedirectForm(page.get())) {
        for (Tag tag = NextTag(page.get(), "<form"); tag.start; tag = NextTag(tag.end, "<form")) {
            // IsRedirectForm matches "myform" anywhere in a tag, but only a form whose name
            // attribute is exactly myform (in any case) is followed. When no such form exists, the
            // page is reported as a login page.
            if (Str_ICmp(TagAttribute(tag, "name").c_str(), "myform") != 0) {
                if (!*tag.end) break;
                continue;
            }
            std::string action = TagAttribute(tag, "action");
            // Inputs after this form's "/form" belong to other forms and are not read; when
            // "/form" is missing, every later input is read.
            const char* formEnd = Str_IStr(tag.end, "/form");
            static const char* const kFields[] = {"wlanacname", "wlanuserip", "wlanacip", "ssid"};
            std::string values[4];
            bool found[4] = {};
            for (Tag input = NextTag(tag.end, "<input"); input.start;
                 input = NextTag(input.end, "<input")) {
                if (formEnd && input.start > formEnd) break;
                std::string name = TagAttribute(input, "name");
                for (int i = 0; i < 4; ++i) {
                    if (Str_ICmp(name.c_str(), kFields[i]) == 0) {
                        values[i] = TagAttribute(input, "value");
                        found[i] = true;
                    }
                }
                if (!*input.end) break;
            }
            std::string login = action + "?portalurl=" + action;
            for (int i = 0; i < 4; ++i) {
                if (found[i]) login += std::string("&") + kFields[i] + "=" + values[i];
            }
            // A login address of 2048 bytes or more ends the check as no page.
            if (static_cast<int64_t>(login.size()) >= kPortalAddressBytes) return kPortalNoPage;
            return CheckHop(login.c_str(), hops + 1);
        }
        return kPortalLogin;
    }
    if (Str_Str(page.get(), "<NextURL>")) {
        const char* p = Str_Str(page.get(), "<NextURL") + 8;
        auto separator = [](char c) {
            return c == '<' || c == ' ' || c == '>' || c == '\r' || c == '\n';
        };
        while (*p && separator(*p)) ++p;
        const char* end = p;
        while (*end && !separator(*end)) ++end;
        std::string next(p, static_cast<size_t>(end - p));
        return CheckHop(next.c_str(), hops + 1);
    }
    return kPortalNone;
}

void CPortalSession::Logout(int64_t bearer) {
    if (m_logoutAddress) {
        if (m_logoutAsPost) {
            // As a POST, the parameters go as the body and the address stays as it is.
            Mem_Free(g_fetch(m_logoutAddress, m_logoutParams));
        } else {
            std::string address = m_logoutAddress;
            if (m_logoutParams) {
                address += Str_Chr(m_logoutAddress, '?') ? "&" : "?";
                address += m_logoutParams;
            }
            Mem_Free(g_fetch(address.c_str(), nullptr));
        }
        // The pending logout is dropped after one attempt, whatever the reply was.
        Mem_Free(m_logoutAddress);
        Secret_Free(m_logoutParams);
        m_logoutAddress = nullptr;
        m_logoutParams = nullptr;
    }
    // The bearer is set whether or not a logout was pending.
    Net_SetBearer(bearer);
}

void CPortalSession::GetResult(int64_t* code, const WChar** text) const {
    if (code) *code = m_resultCode;
    if (text) *text = m_resultText;
}

int64_t Portal_ParseAutoPassword(const char* reply, char* password) {
    if (!reply || !password) return 0;
    const char* rtn = Str_IStr(reply, "rtn_");
    const char* at = Str_Chr(reply, '@');
    // at is the first '@' of the whole reply and must lie past at least one byte after "rtn_".
    // Example: "rtn_12@pw" gives code 12 and password "pw", while "x@rtn_1@p" gives 0.
    if (!rtn || !at || at <= rtn + 4) return 0;
    const char* secret = at + 1;
    if (Str_Len(secret) >= kAutoPasswordBytes) return 0;
    char digits[16] = {};
    int64_t n = at - (rtn + 4);
    // Code digits past the fifteenth are cut off.
    Mem_Copy(digits, rtn + 4, static_cast<uint64_t>(n < 15 ? n : 15));
    // The buffer is zeroed first, so no bytes of an earlier password remain after the new
    // terminator.
    Mem_Set(password, 0, kAutoPasswordBytes);
    Str_Cpy(password, secret);
    return Str_ToL(digits, nullptr, 10);
}

int64_t Portal_QueryAutoPassword(const char* user, char* password) {
    if (!user || !password) return 0;
    std::string address = std::string(kAutoPasswordService) + kAutoPasswordPath;
    static const char kHex[] = "0123456789ABCDEF";
    // The address is refused once it passes its bound, before the rest of
    // a long user text is encoded.
    for (const char* p = user; *p; ++p) {
        // The length is checked before each character, so encoding stops as soon as the bound is
        // passed.
        if (static_cast<int64_t>(address.size()) > kAutoPasswordAddressBytes) return 0;
        auto c = static_cast<unsigned char>(*p);
        if (IsUnreserved(c)) {
            address.push_back(static_cast<char>(c));
        } else {
            address.push_back('%');
            // Any other byte becomes "%" and two uppercase hex digits; for example "a b" becomes
            // "a%20b".
            address.push_back(kHex[c >> 4]);
            address.push_back(kHex[c & 15]);
        }
    }
    if (static_cast<int64_t>(address.size()) > kAutoPasswordAddressBytes) return 0;
    char* reply = g_fetch(address.c_str(), nullptr);
    int64_t code = Portal_ParseAutoPassword(reply, password);
    // The reply is released with Secret_Free because it contains the password.
    Secret_Free(reply);
    return code;
}
