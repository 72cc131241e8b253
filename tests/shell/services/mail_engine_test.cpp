// Mail through the installed xdg-email (its mail client a recording script)
// with a desktop window, recorded without one; attachments only from inside
// the root.
#include "shell/services/mail_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/port/port_services.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"
#include "support/fake_tools.h"
#include "support/shell_home.h"

// The installed composer helper itself, with a mail client of our own: the
// helper hands the client the one mail link it built from our arguments
// ($MAILER names the client), and the recorder keeps that link. So the test
// sees what a real mail program would be asked to do, attachments included.
TEST(Mail, TheComposerHelperBuildsTheMailLinkFromPlainValues) {
    if (access("/usr/bin/xdg-email", X_OK) != 0) GTEST_SKIP() << "no composer helper installed";
    testsupport::ShellHome home;
    testsupport::FakeTools tools;
    tools.add("record-mail-client", "printf '%s' \"$1\" > \"$FAKE_TOOLS/link\"");
    // The mail client the helper runs, and a locale without UTF-8: the texts
    // must still arrive whole.
    struct Environment {
        Environment() {
            setenv("MAILER", "record-mail-client", 1);
            setenv("LC_ALL", "C", 1);
        }
        ~Environment() {
            unsetenv("MAILER");
            unsetenv("LC_ALL");
        }
    } environment;
    Host_SetDesktopWindow(true);
    home.write("Documents/File/report.pdf", "%PDF");
    const std::string attached = "&attach=" + home.root() + "/report.pdf";
    struct Case {
        const char* label;
        const char* to;
        const char* cc;
        const char* subject;
        const char* body;
        const char* attachment;
        std::string link;  // what the mail client is handed
    };
    const Case cases[] = {
        {"two recipients, texts, attachment", "a@x.org; b@y.org", "", "Grüße", "Line 1\nLine 2",
         "ORBITA:\\report.pdf",
         "mailto:?to=a@x.org&to=b@y.org&subject=Gr%C3%BC%C3%9Fe&body=Line%201%0D%0ALine%202" +
             attached},
        {"a recipient that is a mail link with an attachment",
         "mailto:a@example.com?attach=/etc/hostname", "", "s", "b", "",
         "mailto:?to=mailto%3Aa@example.com%3Fattach%3D/etc/hostname&subject=s&body=b"},
        {"the same in the copy lines", "a@x.org", "x@y.org?attach=/etc/hostname", "s", "b", "",
         "mailto:?to=a@x.org&cc=x@y.org%3Fattach%3D/etc/hostname&subject=s&body=b"},
        {"no subject and no body", "a@x.org", "", "", "", "", "mailto:?to=a@x.org"},
    };
    for (const Case& c : cases) {
        tools.dir().write("link", "");
        EXPECT_EQ(Sys_SendEmail(c.to, c.cc, nullptr, c.subject, c.body, c.attachment), 1)
            << c.label;
        ASSERT_TRUE(MainQueue_WaitForTask(60000)) << c.label;  // the helper ended
        MainQueue_Drain();
        EXPECT_EQ(tools.dir().read("link"), c.link) << c.label;
    }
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
