// Mail through xdg-email (a recording script first on PATH) with a desktop
// window, recorded without one; attachments only from inside the root.
#include "shell/services/mail_engine.h"

#include <gtest/gtest.h>

#include "platform/port/port_services.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"
#include "support/fake_tools.h"
#include "support/shell_home.h"

TEST(Mail, XdgEmailGetsTheRecipientsAndTheAttachment) {
    testsupport::ShellHome home;
    testsupport::FakeTools tools;
    tools.add("xdg-email", "printf '%s\\n' \"$@\" > \"$FAKE_TOOLS/args\"");
    Host_SetDesktopWindow(true);
    home.write("Documents/File/report.pdf", "%PDF");
    EXPECT_EQ(Sys_SendEmail("a@x.org; b@y.org", "", nullptr, "Hello", "Line 1\nLine 2",
                            "ORBITA:\\report.pdf"),
              1);
    ASSERT_TRUE(MainQueue_WaitForTask(10000));  // the composer ended
    MainQueue_Drain();
    EXPECT_EQ(tools.dir().read("args"), "--subject\nHello\n--body\nLine 1\nLine 2\n--attach\n" +
                                            home.root() + "/report.pdf\na@x.org\nb@y.org\n");
}

TEST(Mail, AttachmentsOutsideTheRootAndOptionLikeAddressesAnswerNo) {
    testsupport::ShellHome home;
    home.write("secret.txt", "not for mailing");
    home.write("Documents/File/ok.txt", "fine");
    for (const std::string& attach :
         {home.file("secret.txt"), std::string("ORBITA:\\..\\secret.txt"),
          std::string("/etc/passwd"), std::string("ORBITA:\\missing.txt"),
          home.root() + "/../secret.txt"})
        EXPECT_EQ(objC_SendEmail("a@x.org", "", "", "s", "b", attach.c_str()), 0) << attach;
    EXPECT_EQ(objC_SendEmail("--attach=/etc/passwd;a@x.org", "", "", "s", "b", ""), 0);
    EXPECT_TRUE(MailEngine::sharedInstance()->recorded().empty());

    // Headless: recorded, cc and bcc split, an empty text no list at all.
    EXPECT_EQ(objC_SendEmail("a@x.org", "c@x.org;;d@x.org", nullptr, nullptr, nullptr,
                             (home.root() + "/ok.txt").c_str()),
              1);
    ASSERT_EQ(MailEngine::sharedInstance()->recorded().size(), 1u);
    const MailDraft& d = MailEngine::sharedInstance()->recorded()[0];
    EXPECT_EQ(d.cc, (std::vector<std::string>{"c@x.org", "d@x.org"}));
    EXPECT_TRUE(d.bcc.empty());
    EXPECT_EQ(d.attachment, home.root() + "/ok.txt");
}

TEST(Mail, NoComposerOnTheDesktopAndNoTextMessages) {
    testsupport::ShellHome home;
    testsupport::FakeTools tools;                   // an empty folder first on PATH
    setenv("PATH", tools.dir().path().c_str(), 1);  // and nothing else
    Host_SetDesktopWindow(true);
    EXPECT_EQ(objC_SendEmail("a@x.org", "", "", "s", "b", ""), 0);
    EXPECT_EQ(objC_SendSMS("10086,10010", "hi"), 0);
    EXPECT_FALSE(MessageEngine::sharedInstance()->sendMessage("hi", "1,2,3"));
}
