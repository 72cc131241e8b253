// What the host tells the shell, seen through the device port: the root
// folder, addresses, the clipboard, the start parameter, user defaults.
#include "shell/start/host_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/mem.h"
#include "platform/files/vfs.h"
#include "platform/port/port_services.h"
#include "platform/port/sys_info.h"
#include "shell/bridge/url_opener.h"
#include "shell/start/user_defaults.h"
#include "support/shell_home.h"
#include "support/vfs_root.h"

TEST(HostState, RootFolderIsMadeUnderTheHomeAndServesTheDrives) {
    testsupport::ShellHome home;
    struct stat st;
    ASSERT_EQ(stat(home.root().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    WChar out[kVfsPathUnits];
    ASSERT_NE(Vfs_ResolvePath(u"MODULE:\\a.xml", out, kVfsPathUnits), 0);
    // The drive name is lower-cased and the backslash becomes a slash: MODULE:\a.xml resolves to
    // <root>/module/a.xml.
    EXPECT_EQ(testsupport::Narrow(out), home.root() + "/module/a.xml");
    // The shell's own files sit beside the root, where no drive reaches.
    EXPECT_EQ(Host_HomeFile("keychain"), home.path() + "/keychain");
    // An empty folder is refused, and so is a 401-byte path.
    EXPECT_FALSE(Host_SetHomeFolder(""));
    EXPECT_FALSE(Host_SetHomeFolder("/" + std::string(400, 'a')));
}

TEST(HostState, AddressesAreRecordedHeadlessAndFilteredByScheme) {
    testsupport::ShellHome home;
    // The longest address taken, and one byte more (refused whole, never cut).
    const std::string longest = "http://" + std::string(kUrlOpenerAddressBytes - 7, 'a');
    const std::string tooLong = longest + "a";
    // The scheme decides: http, https in any case, and mailto are taken; other schemes, a line
    // break, an empty text and a bare scheme are refused.
    const std::pair<const char*, int> cases[] = {
        {"http://example.org/a b", 1}, {"HTTPS://example.org", 1}, {"mailto:a@b.c", 1},
        {"file:///etc/passwd", 0},     {"javascript:alert(1)", 0}, {"tel:10086", 0},
        {"http://x\n-rf", 0},          {"", 0},                    {"http", 0},
        {longest.c_str(), 1},          {tooLong.c_str(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Sys_OpenUrl(c.first), c.second) << c.first;
    EXPECT_EQ(Sys_OpenUrl(nullptr), 0);
    // Only taken addresses are recorded, in call order and unchanged (the space is kept).
    EXPECT_EQ(Host_RecordedUrls(), (std::vector<std::string>{"http://example.org/a b",
                                                             "HTTPS://example.org",
                                                             "mailto:a@b.c", longest}));
}

TEST(HostState, ClipboardAndStartParameter) {
    testsupport::ShellHome home;
    // Until something is set, the clipboard reads as null.
    EXPECT_EQ(Sys_GetClipboardText(), nullptr);
    EXPECT_EQ(Sys_SetClipboardText(u"ab"), 1);
    WChar* text = Sys_GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"ab");
    // The caller owns the returned text and frees it with Mem_Free.
    Mem_Free(text);

    char* param = Sys_GetAppStartParam();
    EXPECT_STREQ(param, "");
    Mem_Free(param);
    Host_SetStartParam(std::string(2000, 'p'));
    param = Sys_GetAppStartParam();
    // A long start parameter is cut to its first 1023 bytes, where a long address is refused.
    EXPECT_EQ(std::string(param), std::string(1023, 'p'));
    Mem_Free(param);
}

TEST(HostState, VolumeAndVersionPersistOutsideTheRoot) {
    {
        testsupport::ShellHome home;
        EXPECT_EQ(Sys_GetVolume(), 100);
        Sys_SetVolume(150);
        // 150 is outside the accepted range, so the volume stays at its default of 100.
        EXPECT_EQ(Sys_GetVolume(), 100);
        Sys_SetVolume(35);
        // The quotes and line break check that the stored text comes back byte for byte.
        EXPECT_TRUE(UserDefaults_SetText("AppVersion", "1.\"9\"\n"));
        // Reloading rereads the file, so the checks below see what was written to disk.
        UserDefaults_Reload();
        EXPECT_EQ(Sys_GetVolume(), 35);
        ASSERT_NE(UserDefaults_GetText("AppVersion"), nullptr);
        EXPECT_EQ(*UserDefaults_GetText("AppVersion"), "1.\"9\"\n");
        EXPECT_TRUE(home.exists("UserDefaults.json"));
        EXPECT_FALSE(home.exists("Documents/File/UserDefaults.json"));
        struct stat st;
        ASSERT_EQ(stat(home.file("UserDefaults.json").c_str(), &st), 0);
        // Only the owner may read or write the defaults file.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    testsupport::ShellHome other;  // a fresh home has fresh defaults
    // The first home has ended, so nothing carries over to the new one.
    EXPECT_EQ(UserDefaults_GetText("AppVersion"), nullptr);
}
