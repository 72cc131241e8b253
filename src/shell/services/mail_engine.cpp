#include "shell/services/mail_engine.h"

#include <sys/stat.h>

#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/child_process.h"
#include "shell/start/host_state.h"

namespace {

const char kComposer[] = "xdg-email";

// The real path of an attachment inside the application root, or empty.
std::string AttachmentPath(const std::string& path) {
    MemPtr<WChar> wide(Str_Utf8ToWDup(path.c_str()));
    WChar real[kVfsPathUnits];
    if (!wide || !Vfs_ResolvePath(wide.get(), real, kVfsPathUnits)) return std::string();
    MemPtr<char> utf8(WStr_ToUtf8Dup(real));
    if (!utf8) return std::string();
    struct stat st;
    if (stat(utf8.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    return utf8.get();
}

}  // namespace

std::vector<std::string> Mail_SplitRecipients(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t semi = text.find(';', start);
        std::string part =
            text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        size_t a = part.find_first_not_of(" \t\r\n");
        size_t b = part.find_last_not_of(" \t\r\n");
        if (a != std::string::npos) out.push_back(part.substr(a, b - a + 1));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

MailEngine* MailEngine::sharedInstance() {
    static MailEngine engine;
    return &engine;
}

bool MailEngine::sendMail(const std::string& subject, const std::string& to, const std::string& cc,
                          const std::string& bcc, const std::string& body,
                          const std::string& attach) {
    MailDraft draft;
    draft.to = Mail_SplitRecipients(to);
    draft.cc = Mail_SplitRecipients(cc);
    draft.bcc = Mail_SplitRecipients(bcc);
    draft.subject = subject;
    draft.body = body;
    // An address the composer would read as an option is no address.
    for (const auto* list : {&draft.to, &draft.cc, &draft.bcc})
        for (const std::string& address : *list)
            if (address[0] == '-') return false;
    if (!attach.empty()) {
        draft.attachment = AttachmentPath(attach);
        if (draft.attachment.empty()) {
            Sys_Log(kLogWarning, "a mail attachment must be a file inside the application");
            return false;
        }
    }
    if (!Host_HasDesktopWindow()) {
        recorded_.push_back(draft);
        return true;
    }
    // Every page text goes in as the value of an option, which the composer
    // encodes into its mail link: a recipient given bare would be taken as a
    // whole link of its own ("mailto:...?attach=/any/file"), past the
    // attachment rule above. The texts are UTF-8 whatever the locale, and an
    // empty subject or body is left out, as the composer refuses an empty
    // option value.
    std::vector<std::string> argv = {kComposer, "--utf8"};
    for (const std::string& a : draft.to) argv.insert(argv.end(), {"--to", a});
    for (const std::string& a : draft.cc) argv.insert(argv.end(), {"--cc", a});
    for (const std::string& a : draft.bcc) argv.insert(argv.end(), {"--bcc", a});
    if (!draft.subject.empty()) argv.insert(argv.end(), {"--subject", draft.subject});
    if (!draft.body.empty()) argv.insert(argv.end(), {"--body", draft.body});
    if (!draft.attachment.empty()) argv.insert(argv.end(), {"--attach", draft.attachment});
    bool opened = ChildProcess_Start(argv, std::string(), false, [](const ChildResult& r) {
        Sys_Log(kLogInfo, "%s, error:%d",
                r.exited && r.status == 0 ? "Result: sent" : "Result: failed", r.status);
    });
    if (!opened) Sys_Log(kLogInfo, "no mail composer: the mail cannot be sent");
    return opened;
}

MessageEngine* MessageEngine::sharedInstance() {
    static MessageEngine engine;
    return &engine;
}

bool MessageEngine::sendMessage(const char*, const char*) {
    return false;
}

int objC_SendEmail(const char* to, const char* cc, const char* bcc, const char* subject,
                   const char* body, const char* attachment) {
    return MailEngine::sharedInstance()->sendMail(subject ? subject : "", to ? to : "",
                                                  cc ? cc : "", bcc ? bcc : "", body ? body : "",
                                                  attachment ? attachment : "")
               ? 1
               : 0;
}

int objC_SendSMS(const char* recipients, const char* body) {
    return MessageEngine::sharedInstance()->sendMessage(body ? body : "",
                                                        recipients ? recipients : "")
               ? 1
               : 0;
}
