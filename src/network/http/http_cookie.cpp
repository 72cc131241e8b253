/*
 * Parses Set-Cookie values and keeps a bounded, memory-only jar of cookies and session ids per
 * host. AddFromHeader parses outside the lock, then under it StoreCookie puts each cookie in its
 * host's SCookieNode. That node is found through the lower-cased HostIndex map and kept in a
 * doubly linked list ordered by last store, newest at m_cookies and oldest at m_oldest. Each node
 * holds two parallel arrays, cookie texts and Secure flags, which every add and removal keeps
 * aligned by index. m_cookieCount totals the cookies of all hosts, so the global bound can push
 * out the oldest ones across hosts.
 */
#include "network/http/http_cookie.h"

#include <initializer_list>
#include <string>
#include <unordered_map>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/threads/lock.h"

namespace {
// Attribute names of a Set-Cookie value, found anywhere in an item's name.
enum Attribute { kExpires, kMaxAge, kDomain, kPath, kSecure, kNotAttribute };
const char* const kAttributeNames[] = {"Expires", "Max-Age", "Domain", "Path", "Secure"};

// Tries the names in table order and returns the first one found inside the item's name. Since
// names are not trimmed, an item such as " Path" after "; " still matches.
Attribute AttributeOf(const char* name) {
    for (int i = 0; i < kNotAttribute; ++i)
        if (Str_IStr(name, kAttributeNames[i])) return static_cast<Attribute>(i);
    return kNotAttribute;
}

char* DupOrNull(const char* text) { return text ? Str_Dup(text) : nullptr; }

// Copies exactly n bytes and adds a terminator, so the source needs none at n; an n of 0 yields an
// empty text.
char* DupRange(const char* start, int64_t n) {
    auto* copy = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(n) + 1));
    if (!copy) return nullptr;
    Mem_Copy(copy, start, static_cast<uint64_t>(n));
    copy[n] = 0;
    return copy;
}

// "name=value" as a new text.
char* CookieText(const char* name, const char* value) {
    int64_t nameLength = Str_Len(name);
    int64_t valueLength = Str_Len(value);
    // Room for both texts, the '=' and the terminator: "id" and "42" need 2 + 2 + 2 = 6 bytes for
    // "id=42" and its terminator.
    auto* text = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(nameLength + valueLength + 2)));
    if (!text) return nullptr;
    Mem_Copy(text, name, static_cast<uint64_t>(nameLength));
    text[nameLength] = '=';
    // Copying valueLength + 1 bytes brings the value's own terminator along.
    Mem_Copy(text + nameLength + 1, value, static_cast<uint64_t>(valueLength + 1));
    return text;
}

// Linear walk with the host compared ignoring case, so "Example.com" and "example.com" share one
// node.
CHttpCookie::SNode* FindNode(CHttpCookie::SNode* list, const char* host) {
    for (; list; list = list->next)
        if (Str_ICmp(list->host, host) == 0) return list;
    return nullptr;
}

void SetNodeValue(CHttpCookie::SNode** list, const char* host, const char* value,
                  int secureChannel) {
    if (!host || !value) return;
    CHttpCookie::SNode* found = FindNode(*list, host);
    // A value an answer over TLS set is replaced only from inside TLS.
    if (found && found->secure && !secureChannel) return;
    // The copy is made before the list is touched, so a failed copy leaves the list as it was.
    char* copy = Str_Dup(value);
    if (!copy) return;
    if (found) {
        Mem_Free(found->value);
        found->value = copy;
        // A value replaced over TLS becomes protected; one replaced over plain HTTP stays
        // unprotected, since only unprotected values get this far without TLS.
        found->secure = secureChannel ? 1 : 0;
        return;
    }
    auto* node = new CHttpCookie::SNode;
    if (!node || !(node->host = Str_Dup(host))) {
        delete node;
        Mem_Free(copy);
        return;
    }
    node->value = copy;
    node->secure = secureChannel ? 1 : 0;
    // New hosts go in at the head, so the tail is always the oldest.
    node->next = *list;
    *list = node;
    // The list stays short: past its bound the oldest host goes; for a
    // value from plain HTTP the oldest one that was not set over TLS, which
    // may be the new one itself.
    int64_t count = 0;
    for (CHttpCookie::SNode* n = *list; n; n = n->next) ++count;
    if (count <= kSessionHostsMax) return;
    CHttpCookie::SNode** oldest = nullptr;
    // Walks to the end and keeps the last qualifying link, which is the oldest qualifying node.
    // With 257 nodes, a store over TLS drops the tail; a store over plain HTTP drops the last node
    // not set over TLS.
    for (CHttpCookie::SNode** link = list; *link; link = &(*link)->next)
        if (secureChannel || !(*link)->secure) oldest = link;
    if (!oldest) return;
    CHttpCookie::SNode* dropped = *oldest;
    *oldest = dropped->next;
    delete dropped;
}

// Lower-cases the host so the index key agrees with the case-blind host comparisons. Building the
// string may throw, and the callers catch that.
std::string HostKey(const char* host) {
    std::string key(host);
    for (char& c : key) c = static_cast<char>(Char_Lwr(static_cast<unsigned char>(c)));
    return key;
}

// Serves both the cookie-host list and the session-id lists; each node's next is read before the
// node is deleted.
template <class Node>
void FreeList(Node* node) {
    while (node) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}
}  // namespace

CHttpCookie::CCookieData::~CCookieData() {
    for (char* text : {name, value, expires, maxAge, domain, path, secure}) Mem_Free(text);
}

CHttpCookie::CCookieArray::~CCookieArray() {
    // The array owns its CCookieData items, so deleting it deletes each one.
    for (int64_t i = 0; i < GetSize(); ++i) delete At(i);
}

// Frees the text and removes the same index from both arrays, so text i and flag i keep matching.
void CHttpCookie::SCookieNode::RemoveCookie(int64_t i) {
    Mem_Free(cookies.GetAt(i));
    cookies.RemoveAt(i);
    secure.RemoveAt(i);
}

CHttpCookie::SCookieNode::~SCookieNode() {
    Mem_Free(host);
    // The flags are plain values; only the texts need freeing.
    for (int64_t i = 0; i < cookies.GetSize(); ++i) Mem_Free(cookies.GetAt(i));
}

CHttpCookie::SNode::~SNode() {
    Mem_Free(host);
    Mem_Free(value);
}

struct CHttpCookie::HostIndex {
    std::unordered_map<std::string, SCookieNode*> nodes;
};

CHttpCookie::CHttpCookie() : m_index(new HostIndex), m_lock(Mutex_Create()) {}

CHttpCookie::~CHttpCookie() {
    // The index only points at nodes; the nodes themselves are freed through the m_cookies list
    // next.
    delete m_index;
    FreeList(m_cookies);
    FreeList(m_sessionIds);
    FreeList(m_npSessionIds);
    if (m_lock) {
        Mutex_Destroy(m_lock);
        Mem_Free(m_lock);
    }
}

void CHttpCookie::Lock() const { Mutex_Lock(m_lock); }

void CHttpCookie::Unlock() const { Mutex_Unlock(m_lock); }

// Splits the text at each ';' and each item at its first '='. Attribute items set values shared by
// every cookie of the text, wherever they stand. Other items with '=' become cookies, and items
// without '=' are dropped. Example: "id=7; Path=/x; Secure" gives one cookie "id"="7" with path
// "/x" and secure "".
CHttpCookie::CCookieArray* CHttpCookie::ParseSetCookie(const char* text) {
    if (!text || !*text) return nullptr;
    char* attributes[kNotAttribute] = {};
    // "Secure" stands alone, with no value to keep.
    bool secure = false;
    // Cookies found so far, as name and value pairs.
    CPtrArray names(128);
    CPtrArray values(128);
    const char* item = text;
    while (true) {
        const char* end = Str_Chr(item, ';');
        int64_t length = end ? end - item : Str_Len(item);
        const char* equals = nullptr;
        for (int64_t i = 0; i < length; ++i)
            if (item[i] == '=') {
                equals = item + i;
                break;
            }
        char* name = DupRange(item, equals ? equals - item : length);
        char* value = equals ? DupRange(equals + 1, item + length - equals - 1) : nullptr;
        Attribute attribute = name ? AttributeOf(name) : kNotAttribute;
        if (name && attribute != kNotAttribute) {
            // A later attribute of the same kind replaces an earlier one.
            Mem_Free(attributes[attribute]);
            // The value is null for an item without '=', such as a bare Secure.
            attributes[attribute] = value;
            if (attribute == kSecure) secure = true;
            Mem_Free(name);
        } else if (name && value && names.Add(name) > 0) {
            // names and values share an index; when the value cannot be added, the name is taken
            // back so the two arrays stay paired.
            if (values.Add(value) <= 0) {
                names.RemoveAt(names.GetSize() - 1);
                Mem_Free(name);
                Mem_Free(value);
            }
        } else {
            Mem_Free(name);
            Mem_Free(value);
        }
        if (!end) break;
        item = end + 1;
    }

    // No array is made when no cookie was found, so a text of attributes alone returns null.
    CCookieArray* cookies = names.GetSize() > 0 ? new CCookieArray : nullptr;
    for (int64_t i = 0; i < names.GetSize(); ++i) {
        auto* name = static_cast<char*>(names.GetAt(i));
        auto* value = static_cast<char*>(values.GetAt(i));
        CCookieData* data = cookies ? new CCookieData : nullptr;
        // A cookie that cannot get a CCookieData or a place in the array is freed and skipped; the
        // others still come out.
        if (!data || cookies->Add(data) <= 0) {
            delete data;
            Mem_Free(name);
            Mem_Free(value);
            continue;
        }
        data->name = name;
        data->value = value;
        // Each cookie gets its own copy, so the shared originals can all be freed after the loop.
        data->expires = DupOrNull(attributes[kExpires]);
        data->maxAge = DupOrNull(attributes[kMaxAge]);
        data->domain = DupOrNull(attributes[kDomain]);
        data->path = DupOrNull(attributes[kPath]);
        // A bare Secure has a null value, so "" is stored to mark that the attribute was there.
        data->secure = secure ? Str_Dup(attributes[kSecure] ? attributes[kSecure] : "") : nullptr;
    }
    for (char* attribute : attributes) Mem_Free(attribute);
    // Every add failed, so null is returned rather than an empty array.
    if (cookies && cookies->GetSize() == 0) {
        delete cookies;
        return nullptr;
    }
    return cookies;
}

CHttpCookie::SCookieNode* CHttpCookie::FindCookieNode(const char* host) const {
    if (!host || !m_index) return nullptr;
    // An exception while building or looking up the key is answered as not found.
    try {
        auto found = m_index->nodes.find(HostKey(host));
        return found == m_index->nodes.end() ? nullptr : found->second;
    } catch (...) {
        return nullptr;
    }
}

// Takes the node out of the recency list, moving the head or tail when it sits at an end. Its
// links are cleared so it can be pushed again.
void CHttpCookie::Unlink(SCookieNode* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        m_cookies = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_oldest = node->prev;
    node->next = node->prev = nullptr;
}

void CHttpCookie::PushFront(SCookieNode* node) {
    node->prev = nullptr;
    node->next = m_cookies;
    if (m_cookies) m_cookies->prev = node;
    m_cookies = node;
    // A node pushed into an empty list is also the oldest.
    if (!m_oldest) m_oldest = node;
}

CHttpCookie::SCookieNode* CHttpCookie::MakeCookieNode(const char* host) {
    if (!m_index) return nullptr;
    auto* node = new SCookieNode;
    if (!node || !(node->host = Str_Dup(host))) {
        delete node;
        return nullptr;
    }
    // The index entry is made before the list push, so a failed insert frees the node and leaves
    // the list untouched.
    try {
        m_index->nodes[HostKey(host)] = node;
    } catch (...) {
        delete node;
        return nullptr;
    }
    PushFront(node);
    return node;
}

void CHttpCookie::DropNode(SCookieNode* node) {
    Unlink(node);
    // The node's cookies leave the total before it is freed, so m_cookieCount stays the sum of
    // every host's array size.
    m_cookieCount -= node->cookies.GetSize();
    try {
        m_index->nodes.erase(HostKey(node->host));
    } catch (...) {
        // No memory for the key: the entry is found and dropped by its node.
        for (auto it = m_index->nodes.begin(); it != m_index->nodes.end(); ++it) {
            if (it->second != node) continue;
            m_index->nodes.erase(it);
            break;
        }
    }
    delete node;
}

bool CHttpCookie::DropOldestCookie(bool keepSecure) {
    // From the host stored to longest ago towards the newest.
    for (SCookieNode* node = m_oldest; node; node = node->prev) {
        for (int64_t i = 0; i < node->cookies.GetSize(); ++i) {
            if (keepSecure && node->secure.GetAt(i)) continue;
            node->RemoveCookie(i);
            --m_cookieCount;
            if (node->cookies.GetSize() == 0) DropNode(node);
            return true;
        }
    }
    return false;
}

void CHttpCookie::StoreCookie(const char* host, const CCookieData* cookie, int secureChannel) {
    // A cookie counts as Secure whenever the attribute was present, with or without a value.
    int64_t secure = cookie->secure ? 1 : 0;
    // Only a TLS server may ask for a cookie that travels only inside TLS.
    if (secure && !secureChannel) return;
    char* text = CookieText(cookie->name, cookie->value);
    if (!text) return;
    // A text this long could never go out with a request.
    if (Str_Len(text) >= kCookieTextMax) {
        Mem_Free(text);
        return;
    }
    SCookieNode* node = FindCookieNode(host);
    // The host becomes newest here, before it is known whether the store will succeed.
    if (node) {
        Unlink(node);
        PushFront(node);
    } else if (!(node = MakeCookieNode(host))) {
        Mem_Free(text);
        return;
    }
    int64_t nameLength = Str_Len(cookie->name);
    for (int64_t i = 0; i < node->cookies.GetSize(); ++i) {
        auto* stored = static_cast<char*>(node->cookies.GetAt(i));
        // Matches the name ignoring case, and only when '=' follows it, so cookie "id" does not
        // match a stored "idx=1".
        if (Str_NICmp(stored, cookie->name, nameLength) != 0 || stored[nameLength] != '=')
            continue;
        // A Secure cookie is changed only from inside TLS.
        if (!secureChannel && node->secure.GetAt(i)) {
            Mem_Free(text);
            return;
        }
        if (*cookie->value) {
            Mem_Free(stored);
            // Replaced in place: the cookie keeps its position in stored order and takes the new
            // Secure flag.
            node->cookies.SetAt(i, text);
            node->secure.SetAt(i, &secure);
        } else {
            // An empty value is how a server deletes a cookie.
            node->RemoveCookie(i);
            --m_cookieCount;
            Mem_Free(text);
            if (node->cookies.GetSize() == 0) DropNode(node);
        }
        return;
    }
    // A full host gives up its oldest cookie for the new one; for an answer
    // over plain HTTP its oldest not marked Secure, and with none such the
    // new cookie is not stored.
    if (node->cookies.GetSize() >= kCookiesPerHost) {
        // Over TLS this is index 0, the first stored; over plain HTTP it is the first cookie not
        // flagged Secure. Example: with 50 cookies whose first three are Secure, plain HTTP
        // removes index 3.
        int64_t oldest = 0;
        while (!secureChannel && oldest < node->cookies.GetSize() && node->secure.GetAt(oldest))
            ++oldest;
        if (oldest == node->cookies.GetSize()) {
            Mem_Free(text);
            return;
        }
        node->RemoveCookie(oldest);
        --m_cookieCount;
    }
    // The flag goes in first; if the text then cannot be added, the flag is taken back so both
    // arrays keep the same length. A host created just now and still empty is dropped.
    if (node->secure.Add(secure) <= 0) {
        Mem_Free(text);
        if (node->cookies.GetSize() == 0) DropNode(node);
        return;
    }
    if (node->cookies.Add(text) <= 0) {
        node->secure.RemoveAt(node->secure.GetSize() - 1);
        Mem_Free(text);
        if (node->cookies.GetSize() == 0) DropNode(node);
        return;
    }
    ++m_cookieCount;
    // The host just stored to is the newest, so the oldest cookies of other
    // hosts go first; for an answer over plain HTTP only cookies not marked
    // Secure (the new one, at worst, is such a cookie).
    while (m_cookieCount > kCookiesInAll && DropOldestCookie(!secureChannel)) {
    }
}

// Parsing runs before locking; only the stores run under the lock, so the cookies of one header
// appear together to other threads.
void CHttpCookie::AddFromHeader(const char* host, const char* text, int secureChannel) {
    if (!host) return;
    CCookieArray* cookies = ParseSetCookie(text);
    if (!cookies) return;
    Lock();
    for (int64_t i = 0; i < cookies->GetSize(); ++i)
        StoreCookie(host, cookies->At(i), secureChannel);
    Unlock();
    delete cookies;
}

const CPtrArray* CHttpCookie::GetCookies(const char* host) const {
    // Takes no lock; the caller holds Lock() while using the answer.
    SCookieNode* node = FindCookieNode(host);
    return node ? &node->cookies : nullptr;
}

char* CHttpCookie::JoinCookies(const char* host, int secureChannel) const {
    // The buffer is allocated before locking, so the lock is never held during allocation. An
    // unknown host yields "".
    auto* text = static_cast<char*>(Mem_Alloc(kCookieTextMax + 1));
    if (!text) return nullptr;
    int64_t length = 0;
    text[0] = 0;
    Lock();
    if (SCookieNode* node = FindCookieNode(host)) {
        for (int64_t i = 0; i < node->cookies.GetSize(); ++i) {
            auto* entry = static_cast<const char*>(node->cookies.GetAt(i));
            // Secure-flagged cookies go out only on a request inside TLS.
            if (!secureChannel && node->secure.GetAt(i)) continue;
            int64_t entryLength = Str_Len(entry);
            if (entryLength == 0) continue;
            int64_t separator = length > 0 ? 1 : 0;
            // Cookies that would not fit stay stored but are left out here.
            if (length + separator + entryLength >= kCookieTextMax) continue;
            if (separator) text[length++] = ';';
            Mem_Copy(text + length, entry, static_cast<uint64_t>(entryLength + 1));
            length += entryLength;
        }
    }
    Unlock();
    return text;
}

void CHttpCookie::SetSessionId(const char* host, const char* value, int secureChannel) {
    Lock();
    SetNodeValue(&m_sessionIds, host, value, secureChannel);
    Unlock();
}

void CHttpCookie::SetNpSessionId(const char* host, const char* value, int secureChannel) {
    Lock();
    SetNodeValue(&m_npSessionIds, host, value, secureChannel);
    Unlock();
}

const char* CHttpCookie::GetSessionId(const char* host) const {
    // Takes no lock; the caller holds Lock() while using the value.
    SNode* node = host ? FindNode(m_sessionIds, host) : nullptr;
    return node ? node->value : nullptr;
}

const char* CHttpCookie::GetNpSessionId(const char* host) const {
    SNode* node = host ? FindNode(m_npSessionIds, host) : nullptr;
    return node ? node->value : nullptr;
}
