/*
 * These tests check that the keychain bridge keeps one secret in a file of its own in the shell
 * home, outside the Documents/File tree. The file can be read back, replaced and deleted, and it
 * stays readable and writable by the owner alone. A write that fails part-way must leave the
 * earlier value readable.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "shell/bridge/objc_device.h"
#include "support/shell_home.h"

TEST(Keychain, RoundTripInAnOwnerOnlyFileOutsideTheRoot) {
    testsupport::ShellHome home;
    // With nothing stored, a read gives nullptr and a delete gives 0.
    EXPECT_EQ(objC_KeychainRead(), nullptr);
    EXPECT_EQ(objC_KeychainDelete(), 0);
    // The value holds a quote, a newline and a non-ASCII character, and it must come back byte for
    // byte.
    EXPECT_EQ(objC_KeychainWrite("s3cr\"et\n値"), 1);
    ASSERT_NE(objC_KeychainRead(), nullptr);
    EXPECT_STREQ(objC_KeychainRead(), "s3cr\"et\n値");
    struct stat st;
    ASSERT_EQ(stat(home.file("keychain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(objC_KeychainWrite("second"), 1);  // an existing value is replaced
    EXPECT_STREQ(objC_KeychainRead(), "second");
    ASSERT_EQ(stat(home.file("keychain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(home.exists("Documents/File/keychain"));
    // A null value is refused, so the stored value remains for the delete to report 1.
    EXPECT_EQ(objC_KeychainWrite(nullptr), 0);
    EXPECT_EQ(objC_KeychainDelete(), 1);
    EXPECT_EQ(objC_KeychainRead(), nullptr);
}

TEST(Keychain, AFailedWriteKeepsTheOldValue) {
    testsupport::ShellHome home;
    ASSERT_EQ(objC_KeychainWrite("old"), 1);
    // A file-size limit makes the write fail part-way, even for root.
    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // SIGXFSZ is ignored so that passing the size limit makes the write fail instead of ending the
    // process. The old handler is kept so it can be restored.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = previous;
    tiny.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    int written = objC_KeychainWrite("a much longer new value");
    // The limit and the handler are restored at once, so the read below and later tests write
    // without them.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(written, 0);
    EXPECT_STREQ(objC_KeychainRead(), "old");
}
