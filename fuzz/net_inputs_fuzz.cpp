// fuzz-layer: network
// Small readers of the network layer's outside input; the first byte picks
// one, the rest is its input.
//  0: a proxy's answer to "CONNECT", arriving in pieces (the second byte
//     gives their size): only a whole 2xx head with nothing after it may
//     open the tunnel, and a head without an end is refused at its bound.
//  1: a proxy address (the text a page gives "SetProxy"): taken only when it
//     fits the field whole, split into host and port, and a request through
//     it carries the whole address as its target, no line break in its head.
//  2: the network configuration files and the platform string: the input
//     is split at 0x00 into "proxy.xml", "channelid.ini", "xudp.xml" and
//     the device model the bridge reports. Every field stays terminated
//     within its size; the channel id holds no line break.
//  3: an application's upload list switched in by the upload component
//     (the list path is "MODULE:\app/uploadtask.xml"); every task read holds
//     its bounds, and switching back saves the list.
//  4: the cookie jar over a series of Set-Cookie values for a few hosts
//     (each line: one host-choice byte, then the value): per host at most
//     its bound of cookies, and a joined text always within its limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "network/http/byte_buffer.h"
// The tunnel answer is read by a private step of the connection; this
// harness reaches it without a proxy on a socket.
#define private public
#include "network/http/http_connection.h"
#undef private

#include "fuzz_root.h"
#include "network/config/net_config.h"
#include "network/download/task_list.h"
#include "network/http/byte_buffer.h"
#include "network/http/http_client.h"
#include "network/http/http_cookie.h"
#include "network/http/http_header_profile.h"
#include "network/http/http_header_table.h"
#include "network/http/http_vessel.h"
#include "network/upload/upload_component.h"
#include "network/upload/upload_man.h"
#include "platform/base/mem.h"
#include "platform/containers/array.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {

std::string g_model;

const char* Model() { return g_model.c_str(); }
const char* Version() { return "7.1"; }

void CheckField(const char* field, size_t size) {
    if (std::memchr(field, 0, size) == nullptr) __builtin_trap();
}

void TunnelAnswer(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    CHttpConnection connection;
    connection.m_host = Str_Dup("origin.test");
    connection.m_port = 443;
    connection.m_secure = 1;
    connection.m_tunnel = kTunnelAwaiting;
    int result = 0;
    for (size_t at = 0; at < size && result == 0;) {
        size_t n = size - at < piece ? size - at : piece;
        if (connection.m_receiveBuffer.Append(data + at, static_cast<int64_t>(n)) < 0)
            __builtin_trap();
        at += n;
        result = connection.ReadTunnelAnswer();
        if (result != 0 && result != kParseMalformed) __builtin_trap();
        // Waiting for more is right only while no whole head has come and
        // the head is within its bound.
        if (result == 0 && connection.m_tunnel == kTunnelAwaiting &&
            connection.m_receiveBuffer.GetLength() >= kHttpMaxHeadBytes)
            __builtin_trap();
    }
    // No socket: an accepted answer fails at the handshake's start, but the
    // tunnel must only count as open after a 2xx head that ends the bytes.
    if (connection.m_tunnel == kTunnelOpen) {
        const std::string text(reinterpret_cast<const char*>(data), size);
        if (text.compare(0, 7, "HTTP/1.") != 0 || text.size() < 12 || text[9] != '2')
            __builtin_trap();
        if (text.find("\r\n\r\n") + 4 > text.size()) __builtin_trap();
    }
}

void ProxyAddress(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CNetConfig* config = new CNetConfig();
    const int taken = config->SetProxyAddress(text.c_str());
    CheckField(config->m_proxy, sizeof config->m_proxy);
    if (taken && std::strcmp(config->m_proxy, text.c_str()) != 0) __builtin_trap();
    if (!taken && std::strlen(text.c_str()) < static_cast<size_t>(kNetConfigFieldBytes))
        __builtin_trap();

    int port = -1;
    char* host = Proxy_ParseAddress(text.c_str(), 80, &port);
    if (host && std::strchr(host, ':')) __builtin_trap();
    Mem_Free(host);

    CHttpHeaderProfile profile;
    profile.SetUserAgentAndProxy("agent", config->m_proxy, 80);
    for (const char* address : {"http://origin.test/a?b=1", "https://origin.test:8443/c"}) {
        CHttpVessel vessel;
        if (profile.PrepareVessel(&vessel, address) && vessel.m_target) {
            if (profile.GetProxyHost() && Str_NCmp(address, "http://", 7) == 0 &&
                std::strcmp(vessel.m_target, address) != 0)
                __builtin_trap();
            if (std::strpbrk(vessel.m_target, "\r\n")) __builtin_trap();
        }
    }
    delete config;
}

void ConfigFiles(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = fuzzroot::SplitParts(data, size, 4);
    fuzzroot::Write("module/proxy.xml", parts[0].data(), parts[0].size());
    fuzzroot::Write("channelid.ini", parts[1].data(), parts[1].size());
    fuzzroot::Write("module/xudp.xml", parts[2].data(), parts[2].size());
    g_model = parts[3];
    CNetConfig* config = new CNetConfig();
    CheckField(config->m_proxy, sizeof config->m_proxy);
    CheckField(config->m_phoneNumber, sizeof config->m_phoneNumber);
    CheckField(config->m_channelId, sizeof config->m_channelId);
    CheckField(config->m_userAgent, sizeof config->m_userAgent);
    CheckField(config->m_xudpAddress, sizeof config->m_xudpAddress);
    if (std::strpbrk(config->m_channelId, "\r\n")) __builtin_trap();
    if (config->m_xudpFlag != (config->m_xudpPort != 0 ? 1 : 0)) __builtin_trap();
    CHttpHeaderProfile profile;
    profile.SetUserAgentAndProxy(config->m_userAgent, config->m_proxy, 80);
    CHttpVessel vessel;
    profile.PrepareVessel(&vessel, "http://origin.test/");
    delete config;
}

void AppUploadList(const uint8_t* data, size_t size) {
    fuzzroot::Write("module/app/uploadtask.xml", data, size);
    UploadComponent_LoadAppList(u"MODULE:\\app/uploadtask.xml");
    CUploadMan* manager = CUploadMan::PeekInstance();
    if (manager) {
        if (manager->Count() > kTaskListMaxTasks) __builtin_trap();
        for (int64_t i = 0; i < manager->Count(); ++i) {
            CUpload* task = manager->GetAt(i);
            if (!task) __builtin_trap();
            if (WStr_Len(task->m_title) > kUploadShortTextUnits ||
                WStr_Len(task->m_remote) > kUploadLongTextUnits ||
                !Upload_PathAccepted(task->m_local))
                __builtin_trap();
        }
    }
    // Back to the default list: the application's list is saved on the way.
    UploadComponent_LoadAppList(nullptr);
    CUploadMan::Destroy();
    CUploadMan::FreeRetired();
}

void CookieJar(const uint8_t* data, size_t size) {
    static const char* const kHosts[] = {"a.test", "A.TEST", "b.test", "c.test"};
    CHttpCookie jar;
    // Hosts compare ignoring case: "A.TEST" is "a.test".
    std::set<std::string> hosts = {"a.test", "b.test", "c.test"};
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    int steps = 0;
    while (at < text.size() && steps++ < 2000) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) {
            const unsigned char choice = static_cast<unsigned char>(text[at]);
            const std::string value = text.substr(at + 1, end - at - 1);
            std::string host = kHosts[choice % 4];
            if (choice & 0x20) {
                // Many hosts, to reach the bounds of hosts and of cookies in all.
                host = "h" + std::to_string(steps) + ".test";
                hosts.insert(host);
            }
            if (choice & 0x80) {
                jar.SetSessionId(host.c_str(), value.c_str());
            } else if (choice & 0x40) {
                jar.SetNpSessionId(host.c_str(), value.c_str());
            } else {
                jar.AddFromHeader(host.c_str(), value.c_str());
            }
        }
        at = end + 1;
    }
    int64_t cookies = 0, sessions = 0, npSessions = 0;
    for (const std::string& host : hosts) {
        jar.Lock();
        const CPtrArray* list = jar.GetCookies(host.c_str());
        if (list && list->GetSize() > kCookiesPerHost) __builtin_trap();
        cookies += list ? list->GetSize() : 0;
        sessions += jar.GetSessionId(host.c_str()) ? 1 : 0;
        npSessions += jar.GetNpSessionId(host.c_str()) ? 1 : 0;
        jar.Unlock();
        for (int secure = 0; secure < 2; ++secure) {
            char* joined = jar.JoinCookies(host.c_str(), secure);
            if (!joined || std::strlen(joined) > static_cast<size_t>(kCookieTextMax))
                __builtin_trap();
            Mem_Free(joined);
        }
    }
    if (cookies > kCookiesInAll || sessions > kSessionHostsMax || npSessions > kSessionHostsMax)
        __builtin_trap();
    CHttpCookie::CCookieArray* parsed = CHttpCookie::ParseSetCookie(text.c_str());
    delete parsed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("net-inputs");
    ObjCBridge bridge{};
    bridge.GetDocumentPath = fuzzroot::Root;
    bridge.GetDeviceModel = Model;
    bridge.GetPlatformVersion = Version;
    ObjC_Install(bridge);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 5) {
        case 0: TunnelAnswer(rest, n); break;
        case 1: ProxyAddress(rest, n); break;
        case 2: ConfigFiles(rest, n); break;
        case 3: AppUploadList(rest, n); break;
        default: CookieJar(rest, n); break;
    }
    return 0;
}
