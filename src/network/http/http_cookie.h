#pragma once
// CHttpCookie: the HTTP client's memory of what servers asked it to send
// back: cookies per host, and the session ids that servers hand out in the
// response headers "sessionId" and "np_sessionId". Memory only; the jar
// starts empty at every start.
//
// A stored cookie applies to its exact host (compared ignoring ASCII case)
// and never to another one, not even a sub-domain; of its attributes only
// Secure is kept: such a cookie goes out only over TLS. An answer over plain
// HTTP (anyone on the path could have written it) never sets a Secure
// cookie, never replaces or removes one, and never pushes one out to make
// room; nor does it replace a session id that an answer over TLS set.
//
// Servers decide what goes in, so the jar is bounded (see below) and finds a
// host by a hashed lookup; a cookie too long ever to be sent is not stored.
// The jar is filled and read on the network worker thread and by the
// "HttpPipe" methods on the main thread: every call locks the jar. The
// pointers that GetCookies and the session-id getters answer stay valid only
// while the caller holds Lock(); JoinCookies answers a copy.
//
// Cookies and session ids are secrets: nothing here logs them.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/containers/array.h"

struct Mutex;

// The longest joined cookie text, without its terminator.
constexpr int64_t kCookieTextMax = 4095;
// What the jar keeps at most: cookies per host and in all (the oldest go
// first: the host's first stored, the host stored to longest ago), and
// hosts with session ids (the oldest host goes first). Room made for an
// answer over plain HTTP passes over what TLS answers keep: Secure cookies,
// session ids set over TLS.
constexpr int64_t kCookiesPerHost = 50;
constexpr int64_t kCookiesInAll = 1000;
constexpr int64_t kSessionHostsMax = 256;

class CHttpCookie : public BaseClass {
public:
    // One parsed cookie with the attribute texts of its whole Set-Cookie
    // value (each owned or null).
    struct CCookieData : BaseClass {
        ~CCookieData() override;
        char* name = nullptr;
        char* value = nullptr;
        char* expires = nullptr;
        char* maxAge = nullptr;
        char* domain = nullptr;
        char* path = nullptr;
        char* secure = nullptr;  // "" or a value when the Secure attribute was there
    };
    // The parse result; deleting it deletes its cookies.
    class CCookieArray : public CPtrArray {
    public:
        CCookieArray() : CPtrArray(128) {}
        ~CCookieArray() override;
        CCookieData* At(int64_t i) const { return static_cast<CCookieData*>(GetAt(i)); }
    };

    // Hosts in the order they were last stored to, newest first.
    struct SCookieNode : BaseClass {
        ~SCookieNode() override;
        char* host = nullptr;
        CPtrArray cookies{128};  // owned texts "name=value", in the order first stored
        CDWordArray secure{128};  // per cookie: 1 when marked Secure
        // Frees cookie i and forgets its flag.
        void RemoveCookie(int64_t i);
        SCookieNode* next = nullptr;
        SCookieNode* prev = nullptr;
    };
    struct SNode : BaseClass {
        ~SNode() override;
        char* host = nullptr;
        char* value = nullptr;
        int32_t secure = 0;  // 1 when an answer over TLS set the value
        SNode* next = nullptr;
    };

    CHttpCookie();
    ~CHttpCookie() override;
    CHttpCookie(const CHttpCookie&) = delete;
    CHttpCookie& operator=(const CHttpCookie&) = delete;

    // The cookies of a Set-Cookie value (the caller deletes the array), or
    // null when the text is empty or holds none.
    static CCookieArray* ParseSetCookie(const char* text);
    // Parses a Set-Cookie value and stores its cookies for the host: a known
    // name is replaced in place, an empty value removes it, a new one is
    // appended. secureChannel 0: the value came over plain HTTP, which may
    // neither set a cookie marked Secure nor replace or remove one, and
    // whose new cookies make room only among those not marked Secure
    // (anyone on the path could otherwise overwrite what a TLS server set,
    // directly or by flooding it out first).
    void AddFromHeader(const char* host, const char* text, int secureChannel = 1);
    // The host's cookie texts, or null (hold Lock() while using it).
    const CPtrArray* GetCookies(const char* host) const;
    // The host's cookies joined by ";" in stored order, those that do not fit
    // into 4095 bytes left out, and those marked Secure left out unless the
    // request travels inside TLS: a new text (Mem_Free; "" when none), or
    // null when out of memory.
    char* JoinCookies(const char* host, int secureChannel = 1) const;

    // Replace the host's value or add one. secureChannel 0: the value came
    // over plain HTTP, which neither replaces a value set over TLS nor
    // pushes one out of the bounded list.
    void SetSessionId(const char* host, const char* value, int secureChannel = 1);
    void SetNpSessionId(const char* host, const char* value, int secureChannel = 1);
    // The stored value or null (hold Lock() while using it).
    const char* GetSessionId(const char* host) const;
    const char* GetNpSessionId(const char* host) const;

    void Lock() const;
    void Unlock() const;

private:
    struct HostIndex;

    SCookieNode* FindCookieNode(const char* host) const;
    SCookieNode* MakeCookieNode(const char* host);
    void Unlink(SCookieNode* node);
    void PushFront(SCookieNode* node);
    void DropNode(SCookieNode* node);
    // Drops the oldest cookie (with keepSecure, the oldest not marked
    // Secure); false when there is none to drop.
    bool DropOldestCookie(bool keepSecure);
    void StoreCookie(const char* host, const CCookieData* cookie, int secureChannel);

    HostIndex* m_index = nullptr;  // lower-cased host -> node
    SCookieNode* m_cookies = nullptr;
    SCookieNode* m_oldest = nullptr;
    int64_t m_cookieCount = 0;
    SNode* m_sessionIds = nullptr;
    SNode* m_npSessionIds = nullptr;
    Mutex* m_lock = nullptr;
};
