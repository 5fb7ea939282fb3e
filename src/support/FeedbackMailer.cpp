#include "support/FeedbackMailer.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>
#include <random>
#include <sstream>
#include <utility>

#include "kit/Bundle.h"
#include "kit/Dispatch.h"
#include "kit/NetworkQueue.h"
#include "kit/OwnFolder.h"
#include "kit/PrivateFiles.h"
#include "kit/ProgramEnd.h"
#include "kit/RegularFile.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"
#include "platform/Platform.h"
#include "support/FeedbackServices.h"
#include "ui/Application.h"

namespace tuckaway {

namespace {

FeedbackMailer::SendRunner& feedbackMailerRunner() {
    static auto* runner = new FeedbackMailer::SendRunner;
    return *runner;
}

std::vector<FeedbackMailer::SentMail>& feedbackMailerSent() {
    static auto* sent = new std::vector<FeedbackMailer::SentMail>;
    return *sent;
}

// The mail waits on its server: on a network queue, which no command and no
// virtual-clock wait of the main loop waits for.
kit::network::NetworkQueue& feedbackMailerQueue() {
    static auto* queue = new kit::network::NetworkQueue("com.tuckaway.feedback-mail");
    return *queue;
}

// A name feedbackMailerUuid() makes: the only names removed from our
// temporary folder (with the ".tmp" of a file written part-way).
bool feedbackMailerIsUuid(std::string_view name) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") name.remove_suffix(4);
    if (name.size() != 36) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::string feedbackMailerUuid() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
        out += kHex[digit(device)];
    }
    return out;
}

// Removes a system profile written for a mail (by its name in our temporary
// folder, never through a link); answers the error of a removal that
// failed (a profile already gone is none).
std::optional<std::error_code> feedbackMailerRemoveProfile(const std::string& name) {
    std::error_code ec;
    const kit::PrivateFolder folder = kit::PrivateFolder::open(FeedbackMailer::temporaryFolder(), ec, false);
    if (folder) folder.removeFile(name, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return ec;
    return std::nullopt;
}

// A mail from Send until its completion has run on the main thread. The
// program's end may come in between: the send under way is then ended (it
// fails with smtpProgramEndedError()), one not begun never begins (its
// queue drops it), and a result already in is never shown. Whichever way,
// the mail was not sent, and one line says so as the completion would have
// ("Error sending email. …"); a mail the server took says nothing. The
// system profile written for it is removed then, as the completion would
// have removed it: the mail's data holds the profile already, and the next
// start does not find it left behind.
class FeedbackMailerInHand {
public:
    // The profile written for the mail: its name in our temporary folder
    // (main thread, before the mail is in hand).
    void setProfile(std::string name) { profile_ = std::move(name); }
    // The send begins (on its queue).
    void begins() {
        std::lock_guard lock(mutex_);
        begun_ = true;
    }
    // The server took the message (on its queue): it counts as sent even
    // when the program ends before the send has returned.
    void taken() {
        std::lock_guard lock(mutex_);
        taken_ = true;
    }
    bool wasTaken() {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    // The send's result (on its queue).
    void answered(const SmtpSendResult& result) {
        std::lock_guard lock(mutex_);
        answered_ = true;
        ok_ = result.ok;
        error_ = result.error;
        if (ended_) sayNotSent();
    }
    // The completion runs (main thread): it says what came, and removes
    // the profile.
    void completes() {
        std::lock_guard lock(mutex_);
        said_ = true;
        completed_ = true;
    }
    // The program's end has begun (on the thread that ends the program).
    void programEnds() {
        bool removeProfile = false;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            // A send under way says it when its result comes, at once now:
            // the end ends it.
            if (answered_ || !begun_) sayNotSent();
            removeProfile = !completed_ && !profile_.empty();
            completed_ = true;
        }
        if (!removeProfile) return;
        if (const auto error = feedbackMailerRemoveProfile(profile_))
            TKLOG_AT(LogCategory::application, LogType::error, "mailSendCompleted(error:)",
                     "Unable to delete temp file. " + error->message());
    }

private:
    void sayNotSent() {
        if (said_ || (answered_ && ok_)) return;
        said_ = true;
        TKLOG_AT(LogCategory::application, LogType::error, "mailSendCompleted(error:)",
                 "Error sending email. " + (answered_ ? error_ : smtpProgramEndedError()));
    }

public:
    // What the application hears of the mail, run once (main thread only).
    std::function<void(const SmtpSendResult&)> completion;

private:
    std::mutex mutex_;
    bool begun_ = false;
    bool taken_ = false;
    bool answered_ = false;
    bool ok_ = false;
    bool ended_ = false;
    bool said_ = false;
    bool completed_ = false;  // the profile is the completion's to remove
    std::string error_;
    std::string profile_;
};

// The mails in hand, which the program's end hears of (one hook for the
// process: a queue that drops a mail at the end drops its closures first).
struct FeedbackMailersInHand {
    std::mutex mutex;
    std::vector<std::shared_ptr<FeedbackMailerInHand>> mails;
    bool ended = false;
    kit::ProgramEnd::Hook hook;

    void add(const std::shared_ptr<FeedbackMailerInHand>& mail) {
        bool ending = false;
        {
            std::lock_guard lock(mutex);
            mails.push_back(mail);
            ending = ended;
        }
        if (ending) mail->programEnds();
    }
    void remove(const std::shared_ptr<FeedbackMailerInHand>& mail) {
        std::lock_guard lock(mutex);
        std::erase(mails, mail);
    }
    void programEnds() {
        std::vector<std::shared_ptr<FeedbackMailerInHand>> now;
        {
            std::lock_guard lock(mutex);
            ended = true;
            now = mails;
        }
        for (const auto& mail : now) mail->programEnds();
    }
    std::vector<std::shared_ptr<FeedbackMailerInHand>> snapshot() {
        std::lock_guard lock(mutex);
        return mails;
    }
};

FeedbackMailersInHand& feedbackMailersInHand() {
    static auto* inHand = [] {
        auto* made = new FeedbackMailersInHand;
        auto hook = kit::ProgramEnd::onEnd([made] { made->programEnds(); });
        std::lock_guard lock(made->mutex);
        made->hook = std::move(hook);
        return made;
    }();
    return *inHand;
}

void feedbackMailerDeliver(const std::string& title, const std::string& text) {
    const auto& platform = kit::Application::shared().platform();
    if (platform && platform->userNotifications) platform->userNotifications->deliver({title, text, ""});
}

}  // namespace

void FeedbackMailer::setSendRunner(SendRunner runner) { feedbackMailerRunner() = std::move(runner); }
const std::vector<FeedbackMailer::SentMail>& FeedbackMailer::sentMails() { return feedbackMailerSent(); }
void FeedbackMailer::clearSentMails() { feedbackMailerSent().clear(); }

std::shared_ptr<FeedbackMailer> FeedbackMailer::make(SmtpAccount account) {
    return std::make_shared<FeedbackMailer>(std::move(account));
}

FeedbackMailer::FeedbackMailer(SmtpAccount account) : account_(std::move(account)) {}

bool FeedbackMailer::attachFile(const std::string& path, MailMessage& to) {
    if (path.empty()) return false;
    const std::filesystem::path p(path);
    std::string extension = p.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    const AttachmentFileType type = attachmentFileType(extension);
    if (type == AttachmentFileType::none) return false;
    // Only a regular file, opened without blocking and read up to the limit:
    // a pipe, a folder or a device in its place is never waited on.
    kit::RegularFile data = kit::readRegularFile(path, kFeedbackAttachmentMaxBytes);
    if (!data) {
        TKLOG_AT(LogCategory::application, LogType::error, "attachFile(fullPath:fileName:fileType:)",
                 "Attachment data from URL failed: " + path + ": " + data.error);
        return false;
    }
    to.attachments.push_back({p.stem().string() + "." + fileExtension(type), mimeType(type), std::move(data.bytes)});
    return true;
}

kit::PrivatePlace FeedbackMailer::temporaryFolder() { return kit::ownFolderPlace(kit::OwnFolder::caches, "Temporary"); }

void FeedbackMailer::removeLeftoverTemporaryFiles() {
    // Only a folder that is ours, reached from its top, is cleared: a link
    // in the place of either is left as it is, and nothing it points to is
    // touched. (A refused top is reported by the kit.)
    const kit::PrivatePlace place = temporaryFolder();
    std::error_code ec;
    const kit::PrivateFolder top = kit::PrivateFolder::open(place.top, ec, false);
    const kit::PrivateFolder folder = top ? top.folder(place.below.string(), ec, false) : kit::PrivateFolder();
    if (!folder) {
        if (top && ec != std::errc::no_such_file_or_directory)
            TKLOG_AT(LogCategory::application, LogType::error, "removeLeftoverTemporaryFiles()",
                     "The temporary folder " + place.path().string() + " is refused (" +
                         kit::describePrivateFolderError(ec) + "); it is left as it is");
        return;
    }
    // Only the profiles we wrote go; anything else there is left.
    std::size_t removed = 0;
    for (const auto& entry : folder.entries())
        if (entry.kind == kit::PrivateFolder::Kind::file && feedbackMailerIsUuid(entry.name) && folder.removeFile(entry.name, ec))
            ++removed;
    if (removed)
        TKLOG_AT(LogCategory::application, LogType::info, "removeLeftoverTemporaryFiles()",
                 "Removed " + std::to_string(removed) + " temporary file(s) left by an earlier run");
}

void FeedbackMailer::attachSystemProfileFiles(MailMessage& to) {
    const std::string settings = feedbackServices().settingsPropertyListPath();
    if (!attachFile(settings, to))
        TKLOG_AT(LogCategory::application, LogType::error, "attachSystemProfileFiles(builder:)",
                 "Unable to attach file at: " + settings);
    const std::string info = feedbackServices().systemInfo();
    if (info.empty()) {
        TKLOG_AT(LogCategory::application, LogType::debug, "attachSystemProfileFiles(builder:)",
                 "Anonymous data is empty. Nothing to send.");
        return;
    }
    // In a folder of our own, readable by us alone: the profile describes the
    // person's machine.
    // Made, read and removed in that folder, never through a link.
    std::error_code ec;
    const kit::PrivateFolder folder = kit::PrivateFolder::open(temporaryFolder(), ec);
    // Only a file that was made is ours to remove when the send has finished.
    const std::string name = feedbackMailerUuid();
    if (!folder || !folder.writeFile(name, info, ec)) {
        TKLOG_AT(LogCategory::application, LogType::error, "attachSystemProfileFiles(builder:)",
                 "Failure writing temp file: " + ec.message());
        return;
    }
    tempFile_ = (temporaryFolder().path() / name).string();
    if (kit::RegularFile data = folder.readFile(name, kFeedbackAttachmentMaxBytes))
        to.attachments.push_back({"system_profile.txt", "text/plain", std::move(data.bytes)});
}

MailMessage FeedbackMailer::buildMessage(const std::optional<std::string>& name, const std::string& email, int type,
                                         const std::string& message, const std::optional<std::string>& filePath,
                                         bool sendProfile) {
    MailMessage m;
    m.from = {fromName, account_.sender.empty() ? account_.user : account_.sender};
    m.to = {account_.recipientName, account_.recipient};
    m.replyTo = feedbackReplyTo(name.value_or(""), email);
    m.subject = kit::localized(feedbackSubject(type), type == 0   ? "Feedback Subject - Feedback"
                                                      : type == 1 ? "Feedback Subject - Support"
                                                                  : "Feedback Subject - Bug Report");
    m.htmlBody = feedbackHtmlBody(message);
    if (filePath && !attachFile(*filePath, m))
        TKLOG_AT(LogCategory::application, LogType::error, "sendFeedbackSMTP(builder:fileURL:sendProfile:)",
                 "Unable to attach file at: " + *filePath);
    if (sendProfile) attachSystemProfileFiles(m);
    return m;
}

bool FeedbackMailer::composeFeedbackMail(const std::optional<std::string>& name, const std::string& email, int type,
                                         const std::string& message, const std::optional<std::string>& filePath,
                                         bool sendProfile) {
    if (type < 0 || type > 2) return false;
    const MailMessage m = buildMessage(name, email, type, message, filePath, sendProfile);
    SentMail record;
    record.subject = m.subject;
    record.replyTo = m.replyTo ? m.replyTo->mailbox : "";
    for (const auto& a : m.attachments) record.attachments.push_back(a.fileName);

    const std::string data = renderMailMessage(m);
    const SmtpAccount account = account_;
    const std::string from = m.from.mailbox;
    const std::string to = m.to.mailbox;
    auto inHand = std::make_shared<FeedbackMailerInHand>();
    if (tempFile_) inHand->setProfile(std::filesystem::path(*tempFile_).filename().string());
    feedbackMailersInHand().add(inHand);
    auto send = [account, from, to, data, inHand]() -> SmtpSendResult {
        inHand->begins();
        SmtpSendResult result = data.empty() ? SmtpSendResult{false, "The feedback message could not be built."}
                                             : sendSmtpMail(
                                                   account, from, to, data,
                                                   [](const std::string& line) {
                                                       TKLOG_AT(LogCategory::application, LogType::debug,
                                                                "sendFeedbackSMTP(builder:fileURL:sendProfile:)",
                                                                "Connectionlogger: " + line);
                                                   },
                                                   {}, [inHand] { inHand->taken(); });
        inHand->answered(result);
        return result;
    };
    // The completion holds the mailer until it has run; the program's end
    // hears of the mail until then. It runs once: with the send's result,
    // or earlier, as a success, when the run ends while the send of a mail
    // the server took is still on its way (completeTakenMails).
    auto self = shared_from_this();
    inHand->completion = [self, record, inHand](const SmtpSendResult& result) mutable {
        inHand->completes();
        feedbackMailersInHand().remove(inHand);
        record.ok = result.ok;
        record.error = result.error;
        feedbackMailerSent().push_back(record);
        const auto error = result.ok ? std::nullopt : std::optional<std::string>(result.error);
        self->mailSendCompleted(error);
        if (auto finished = std::move(self->finished)) finished(error);
    };
    auto done = [inHand](const SmtpSendResult& result) {
        if (auto completion = std::exchange(inHand->completion, {})) completion(result);
    };
    if (const auto& runner = feedbackMailerRunner()) {
        runner(std::move(send), std::move(done));
        return true;
    }
    feedbackMailerQueue().async([send = std::move(send), done = std::move(done)]() mutable {
        const SmtpSendResult result = send();
        kit::dispatch::mainAsync([done = std::move(done), result]() mutable { done(result); });
    });
    return true;
}

void FeedbackMailer::completeTakenMails() {
    for (const auto& mail : feedbackMailersInHand().snapshot())
        if (mail->wasTaken())
            if (auto completion = std::exchange(mail->completion, {})) completion(SmtpSendResult{true, ""});
}

void FeedbackMailer::mailSendCompleted(const std::optional<std::string>& error) {
    const std::string title = kit::localized("Feedback Result", "Feedback Notification - title");
    std::string text;
    if (error) {
        text = *error;
        TKLOG_AT(LogCategory::application, LogType::error, "mailSendCompleted(error:)", "Error sending email. " + *error);
    } else {
        text = kit::localized("Feedback sent successfully!", "Feedback Notification - Send success");
        TKLOG_AT(LogCategory::application, LogType::debug, "mailSendCompleted(error:)", "Successfully sent email");
    }
    if (tempFile_)
        if (const auto failed = feedbackMailerRemoveProfile(std::filesystem::path(*tempFile_).filename().string()))
            TKLOG_AT(LogCategory::application, LogType::error, "mailSendCompleted(error:)",
                     "Unable to delete temp file. " + failed->message());
    feedbackMailerDeliver(title, text);
}

}  // namespace tuckaway
