#pragma once
// Mail and text messages. With a desktop window a mail is handed to the
// desktop's composer through xdg-email (started with an argument vector,
// never a shell); headless it is recorded. An attachment must be a file
// inside the application root (a virtual path or a real one); anything else
// answers NO. The desktop sends no text messages: MessageEngine answers NO.
// Main thread.
#include <string>
#include <vector>

struct MailDraft {
    std::vector<std::string> to, cc, bcc;
    std::string subject;
    std::string body;
    std::string attachment;  // real path, or empty
};

class MailEngine {
public:
    static MailEngine* sharedInstance();

    // Recipients are split at ";"; whether the composer was opened (or,
    // headless, the mail recorded).
    bool sendMail(const std::string& subject, const std::string& to, const std::string& cc,
                  const std::string& bcc, const std::string& body, const std::string& attach);
    // Mails recorded without a desktop window (headless runs, tests).
    const std::vector<MailDraft>& recorded() const { return recorded_; }
    void reset() { recorded_.clear(); }

private:
    std::vector<MailDraft> recorded_;
};

class MessageEngine {
public:
    static MessageEngine* sharedInstance();
    // No text messages on the desktop: false. The texts are the page's own,
    // read where they are: a page's 16 MB body is never copied for nothing.
    bool sendMessage(const char* body, const char* recipients);
};

// The addresses of a ";"-separated text, trimmed, empty ones left out.
std::vector<std::string> Mail_SplitRecipients(const std::string& text);
