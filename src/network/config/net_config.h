#pragma once
// The network configuration: the carrier network's proxy and a phone number
// from "MODULE:\proxy.xml", the distribution channel id from the first line
// of "ORBITA:\channelid.ini", and the User-Agent text from the platform
// string. Read once when the network manager is created; each file is
// optional and a missing one leaves its fields empty.
#include <cstdint>

#include "platform/base/base_class.h"

extern const char16_t kNetConfigProxyFile[];      // "MODULE:\proxy.xml"
extern const char16_t kNetConfigChannelIdFile[];  // "ORBITA:\channelid.ini"

constexpr int64_t kNetConfigFieldBytes = 64;  // each text field, terminator included

class CNetConfig : public BaseClass {
public:
    // Clears every field, then loads the proxy, the channel id and the
    // User-Agent.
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

    // Replaces the proxy address ("SetProxy"); null clears it. 0 (nothing
    // changed) for a text too long for the field.
    int SetProxyAddress(const char* address);

    char m_proxy[kNetConfigFieldBytes] = {};
    char m_phoneNumber[kNetConfigFieldBytes] = {};
    char m_channelId[kNetConfigFieldBytes] = {};
    char m_userAgent[kNetConfigFieldBytes] = {};
    // A second proxy profile that nothing uses; never filled here.
    char m_xudpAddress[32] = {};
    int64_t m_xudpPort = 0;
    int32_t m_xudpFlag = 0;
};
