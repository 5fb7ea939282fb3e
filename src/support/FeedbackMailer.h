#pragma once
// One feedback message turned into a mail and sent (the form makes one
// mailer per message). The mail goes from the feedback account to the
// store's mailbox; the user's name and address become the Reply-To (none
// without an address); the message is the HTML body; the user's file, the
// settings property list and the system-information text are attached in
// that order. The send runs off the main thread, on a network queue
// (kit/NetworkQueue.h: no command waits for it, in either clock); its result
// comes back on the main thread as the "Feedback Result" user notification.
// A mail still in hand when the program ends (its send cut short, never
// begun, or its result never shown) is not sent: one log line says so, as
// the completion would have ("Error sending email. …"), and the end removes
// its system profile, as the completion would have.
//
// Main thread (the send itself runs on the mailer's queue).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/PrivateFiles.h"
#include "support/FeedbackMail.h"
#include "support/SmtpAccount.h"
#include "support/SmtpClient.h"

namespace tuckaway {

class FeedbackMailer : public std::enable_shared_from_this<FeedbackMailer> {
public:
    // Runs `send` and hands its result to `done`. The default runs `send` on
    // a network queue of its own and `done` on the main run loop; tests may
    // run both at once.
    using SendRunner = std::function<void(std::function<SmtpSendResult()> send,
                                          std::function<void(const SmtpSendResult&)> done)>;
    static void setSendRunner(SendRunner runner);  // empty: the default
    // Every mail handed to the server in this process, as rendered (the
    // program's dump lists them).
    struct SentMail {
        std::string subject;
        std::string replyTo;
        std::vector<std::string> attachments;  // file names
        bool ok = false;
        std::string error;
    };
    static const std::vector<SentMail>& sentMails();
    static void clearSentMails();
    // The run ends (a quit, a script's or the prompt's end): every mail the
    // server has taken whose completion has not run yet (its send still on
    // its way, saying goodbye, or its result not yet handled) completes now,
    // as sent, so that it counts however the run ends. Main thread, before
    // the settings and the usage events are written for the last time.
    static void completeTakenMails();

    static std::shared_ptr<FeedbackMailer> make(SmtpAccount account);

    const std::string fromName = "Tuckaway Feedback";

    // Called on the main thread once the send has finished, after
    // mailSendCompleted(): none when the server took the mail, else the
    // error. Set it before composeFeedbackMail().
    std::function<void(const std::optional<std::string>& error)> finished;

    // Builds and sends the message; false when nothing was sent (a type
    // other than 0, 1 and 2), and `finished` is then never called.
    bool composeFeedbackMail(const std::optional<std::string>& name, const std::string& email, int type,
                             const std::string& message, const std::optional<std::string>& filePath,
                             bool sendProfile);

    // The message as it would be sent, attachments included (for tests and
    // composeFeedbackMail).
    MailMessage buildMessage(const std::optional<std::string>& name, const std::string& email, int type,
                             const std::string& message, const std::optional<std::string>& filePath,
                             bool sendProfile);

    // Adds the file at `path` when its extension is a known type; its name is
    // the base name and the type's extension. False when it cannot be added.
    bool attachFile(const std::string& path, MailMessage& to);
    // The settings property list and the system-information file.
    void attachSystemProfileFiles(MailMessage& to);
    // The send completion: the notification, the log line, the temporary file.
    void mailSendCompleted(const std::optional<std::string>& error);

    const std::optional<std::string>& tempFilePath() const { return tempFile_; }
    // The user's temporary folder for the system profile: "Temporary", a
    // folder of our own (mode 0700) in our caches folder (kit/OwnFolder.h);
    // the file in it is 0600.
    static kit::PrivatePlace temporaryFolder();
    // Removes the profiles left in that folder by a run that ended without
    // its end (a crash, a kill: the end removes those of the mails it cuts
    // short), and nothing else there. Called once at start.
    static void removeLeftoverTemporaryFiles();

    explicit FeedbackMailer(SmtpAccount account);

private:
    SmtpAccount account_;
    std::optional<std::string> tempFile_;
};

}  // namespace tuckaway
