/*
 * Checks that building a CNetConfig reads the proxy file, the channel-id file and the second
 * proxy-profile file under the virtual root into its fixed-size fields, and that SetProxyAddress
 * stores only values that fit. Every case writes its files into a fresh VfsRoot before
 * constructing the config, because the constructor does the reading. A missing, malformed or
 * oversized value leaves its field empty rather than partly filled, except the channel id, which
 * is cut to fit.
 */
#include <gtest/gtest.h>

#include <string>

#include "network/config/net_config.h"
#include "support/vfs_root.h"

TEST(NetConfig, ReadsProxyAndChannelFiles) {
    testsupport::VfsRoot root;
    root.write("module/proxy.xml",
               "<?xml version=\"1.0\"?><root><proxy address=\"http://10.0.0.172:8080\" "
               "phonenum=\"123\"/></root>");
    // Only the first line is kept, and its "\r\n" ending is dropped, so the channel id is "ABC".
    root.write("channelid.ini", "ABC\r\nsecond line\n");
    CNetConfig config;
    EXPECT_STREQ(config.m_proxy, "http://10.0.0.172:8080");
    EXPECT_STREQ(config.m_phoneNumber, "123");
    EXPECT_STREQ(config.m_channelId, "ABC");
}

TEST(NetConfig, MissingOrOddFilesLeaveFieldsEmpty) {
    // A 70-digit channel line keeps its first 63 characters, so the channel field is truncated
    // where the proxy is refused; a channel file that starts with a line break gives an empty id.
    struct Case {
        const char* proxy;    // null: no file
        const char* channel;  // null: no file
        const char* wantProxy;
        const char* wantChannel;
    } cases[] = {
        {nullptr, nullptr, "", ""},
        {"<root/>", "", "", ""},
        {"not xml <", "\nlater", "", ""},
        // A host too long for its field is not taken at all.
        {"<root><proxy address=\"http://a-very-long-proxy-host-name-that-does-not-fit-in-its-field.example:80\"/></root>",
         "0123456789012345678901234567890123456789012345678901234567890123456789", "",
         "012345678901234567890123456789012345678901234567890123456789012"},
    };
    // A new root per case keeps one case's files from reaching the next.
    for (const Case& c : cases) {
        testsupport::VfsRoot root;
        if (c.proxy) root.write("module/proxy.xml", c.proxy);
        if (c.channel) root.write("channelid.ini", c.channel);
        CNetConfig config;
        EXPECT_STREQ(config.m_proxy, c.wantProxy);
        EXPECT_STREQ(config.m_channelId, c.wantChannel);
    }
}

TEST(NetConfig, SetProxyRefusesWhatDoesNotFit) {
    testsupport::VfsRoot root;
    CNetConfig config;
    EXPECT_EQ(config.SetProxyAddress("proxy.example:3128"), 1);
    EXPECT_STREQ(config.m_proxy, "proxy.example:3128");
    // A 64-character address does not fit, so the call returns 0 and the earlier proxy stays;
    // passing null afterwards clears the field and returns 1.
    EXPECT_EQ(config.SetProxyAddress(std::string(64, 'a').c_str()), 0);
    EXPECT_STREQ(config.m_proxy, "proxy.example:3128");
    EXPECT_EQ(config.SetProxyAddress(nullptr), 1);
    EXPECT_STREQ(config.m_proxy, "");
}

TEST(NetConfig, ReadsTheSecondProxyProfileWhenPresentAndWellFormed) {
    struct Case {
        const char* file;  // null: no file
        const char* wantAddress;
        int64_t wantPort;
        // Across the cases the flag is 1 exactly when a nonzero port was read, whatever happened
        // to the address; a wrong element name, an unclosed tag or an empty file yields nothing at
        // all.
        int32_t wantFlag;
    } cases[] = {
        {"<?xml version=\"1.0\"?><root><xudp xudpip=\"10.1.2.3\" xudpport=\"9201\"/></root>",
         "10.1.2.3", 9201, 1},
        {nullptr, "", 0, 0},
        {"<root><xudp xudpip=\"10.1.2.3\" xudpport=\"0\"/></root>", "10.1.2.3", 0, 0},
        {"<root><xudp xudpip=\"10.1.2.3\"/></root>", "10.1.2.3", 0, 0},
        {"<root><proxy xudpip=\"10.1.2.3\" xudpport=\"80\"/></root>", "", 0, 0},
        {"<root><xudp xudpip=\"10.1.2.3\" xudpport=\"80\"", "", 0, 0},
        {"", "", 0, 0},
        // An address too long for its 31 bytes is not taken; the port still is.
        {"<root><xudp xudpip=\"host-name-that-is-32-bytes-long.\" xudpport=\"7\"/></root>", "", 7,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        testsupport::VfsRoot root;
        if (c.file) root.write("module/xudp.xml", c.file);
        CNetConfig config;
        EXPECT_STREQ(config.m_xudpAddress, c.wantAddress);
        EXPECT_EQ(config.m_xudpPort, c.wantPort);
        EXPECT_EQ(config.m_xudpFlag, c.wantFlag);
    }
}
