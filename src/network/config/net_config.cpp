/*
 * Loads the network settings once, at construction. Each loader reads its own optional source and
 * fills a fixed text field, and a field stays empty when its source is missing or unusable. The
 * XML files are read whole by LoadTree, searched for one element and then freed. The channel id
 * comes from a plain file and the User-Agent from the platform string. CopyWhole is shared with
 * SetProxyAddress, so a text that does not fit is refused rather than cut.
 */
#include "network/config/net_config.h"

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "platform/text/utf8_cut.h"
#include "platform/xml/xml.h"

const char16_t kNetConfigProxyFile[] = u"MODULE:\\proxy.xml";
const char16_t kNetConfigChannelIdFile[] = u"ORBITA:\\channelid.ini";
const char16_t kNetConfigXudpFile[] = u"MODULE:\\xudp.xml";

namespace {
// Copies a whole text into a field; false (field untouched) when it does not fit.
bool CopyWhole(char* field, const char* text) {
    if (!text) {
        field[0] = 0;
        return true;
    }
    // A 63-byte text fits with its terminator in the 64 bytes; 64 bytes or more is refused.
    if (Str_Len(text) >= kNetConfigFieldBytes) return false;
    Str_Cpy(field, text);
    return true;
}

// The whole XML file parsed, or null when it is missing or not XML.
mxml_node_t* LoadTree(const char16_t* file) {
    char* data = nullptr;
    int64_t length = File_ReadAll(file, &data);
    // hold releases the read buffer on every return, including the early one.
    MemPtr<char> hold(data);
    if (length <= 0 || !data) return nullptr;
    return Xml_ParseBuffer(nullptr, data, length, nullptr, nullptr, nullptr);
}
}  // namespace

CNetConfig::CNetConfig() {
    LoadProxy();
    LoadChannelId();
    LoadUserAgent();
    LoadXudp();
}

void CNetConfig::LoadProxy() {
    mxml_node_t* tree = LoadTree(kNetConfigProxyFile);
    if (!tree) return;
    mxml_node_t* proxy = mxmlFindElement(tree, tree, "proxy", nullptr, nullptr, MXML_DESCEND);
    if (proxy) {
        CopyWhole(m_proxy, mxmlElementGetAttr(proxy, "address"));
        CopyWhole(m_phoneNumber, mxmlElementGetAttr(proxy, "phonenum"));
    }
    mxmlDelete(tree);
}

void CNetConfig::LoadXudp() {
    m_xudpAddress[0] = 0;
    m_xudpPort = 0;
    m_xudpFlag = 0;
    mxml_node_t* tree = LoadTree(kNetConfigXudpFile);
    if (!tree) return;
    mxml_node_t* xudp = mxmlFindElement(tree, tree, "xudp", nullptr, nullptr, MXML_DESCEND);
    if (xudp) {
        const char* address = mxmlElementGetAttr(xudp, "xudpip");
        // The field is 32 bytes, so an address of up to 31 bytes is taken; a longer one leaves the
        // field empty.
        if (address && Str_Len(address) < static_cast<int64_t>(sizeof(m_xudpAddress))) {
            Str_Cpy(m_xudpAddress, address);
        }
        const char* port = mxmlElementGetAttr(xudp, "xudpport");
        if (port) m_xudpPort = Str_ToL(port, nullptr, 10);
        m_xudpFlag = m_xudpPort != 0 ? 1 : 0;
    }
    mxmlDelete(tree);
}

void CNetConfig::LoadChannelId() {
    m_channelId[0] = 0;
    FileHandle* file = File_Open(kNetConfigChannelIdFile, 0);
    if (!file) return;
    char head[kNetConfigFieldBytes] = {};
    int64_t got = 0;
    // A single read may return fewer bytes, so reads repeat until 63 bytes arrive or the file
    // ends; the zeroed last byte keeps head terminated.
    while (got < kNetConfigFieldBytes - 1) {
        int64_t n = File_Read(file, head + got, kNetConfigFieldBytes - 1 - got);
        if (n <= 0) break;
        got += n;
    }
    File_Close(file);
    int64_t end = 0;
    while (end < got && head[end] != '\r' && head[end] != '\n' && head[end] != 0) ++end;
    // Example: a file starting "abc\r\ndef" gives end 3 and the id "abc"; a file with no CR, LF or
    // zero keeps every byte read.
    Mem_Copy(m_channelId, head, static_cast<uint64_t>(end));
    m_channelId[end] = 0;
}

void CNetConfig::LoadUserAgent() {
    WChar platform[kPlatformStringBytes] = {};
    m_userAgent[0] = 0;
    if (!Sys_GetPlatformString(platform, kPlatformStringBytes)) return;
    MemPtr<char> utf8(WStr_ToUtf8Dup(platform));
    // A failed conversion leaves the User-Agent empty.
    if (utf8) Utf8_CopyCut(m_userAgent, kNetConfigFieldBytes, utf8.get());
}

int CNetConfig::SetProxyAddress(const char* address) {
    return CopyWhole(m_proxy, address) ? 1 : 0;
}
