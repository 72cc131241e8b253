#pragma once
// The network configuration: the carrier network's proxy and a phone number
// from "MODULE:\proxy.xml", the distribution channel id from the first line
// of "ORBITA:\channelid.ini", the User-Agent text from the platform
// string, and a second proxy profile from "MODULE:\xudp.xml". Read once
// when the network manager is created; each file is optional and a missing
// one leaves its fields empty.
#include <cstdint>

#include "platform/base/base_class.h"

extern const char16_t kNetConfigProxyFile[];      // "MODULE:\proxy.xml"
extern const char16_t kNetConfigChannelIdFile[];  // "ORBITA:\channelid.ini"
extern const char16_t kNetConfigXudpFile[];       // "MODULE:\xudp.xml"

constexpr int64_t kNetConfigFieldBytes = 64;  // each text field, terminator included

class CNetConfig : public BaseClass {
public:
    // Clears every field, then loads the proxy, the channel id, the
    // User-Agent and the second proxy profile.
    CNetConfig();
    ~CNetConfig() override = default;

    // "root" / "proxy" with "address" (a host, optionally after a scheme and
    // "://" and before ":" and a port) and "phonenum". An address too long
    // for its field is not taken (a cut host name would send traffic
    // elsewhere).
    void LoadProxy();
    // Only the bytes before the first CR or LF of the file's first 63 bytes.
    void LoadChannelId();
    // The platform string (model, screen size, system version) in UTF-8,
    // cut at a whole character.
    void LoadUserAgent();
    // "root" / "xudp" with "xudpip" and "xudpport"; the flag is 1 when the
    // port is not 0. As with the proxy, an address too long for its field
    // is not taken rather than cut.
    void LoadXudp();

    // Replaces the proxy address ("SetProxy"); null clears it. 0 (nothing
    // changed) for a text too long for the field.
    int SetProxyAddress(const char* address);

    char m_proxy[kNetConfigFieldBytes] = {};
    char m_phoneNumber[kNetConfigFieldBytes] = {};
    char m_channelId[kNetConfigFieldBytes] = {};
    char m_userAgent[kNetConfigFieldBytes] = {};
    // A second proxy profile that nothing uses.
    char m_xudpAddress[32] = {};
    int64_t m_xudpPort = 0;
    int32_t m_xudpFlag = 0;
};
