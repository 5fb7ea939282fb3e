/*
 * Builds the feedback and crash-report form. FeedbackWindow only orders out when closed.
 * FeedbackWindowController centres the window, makes the FeedbackViewController and records itself
 * as the current controller. The view controller finds its controls by identifier, checks entries
 * as they are typed, and sends. A non-modal send goes through a FeedbackMailer and returns in
 * feedbackSendFinished, which counts the use on success or shows the form again with the error;
 * the modal crash-report run instead hands the message and file to the crash services and stops
 * the modal session. A use limit per time window is kept in "FBUseCount" and "FBLastUsed", and
 * notices queue so that only one sheet shows at a time.
 */
#include "support/FeedbackForm.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "engine/EventLoop.h"
#include "engine/FeedbackWindowHook.h"
#include "kit/Bundle.h"
#include "kit/Clock.h"
#include "kit/RegularFile.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"
#include "model/UsageEvents.h"
#include "platform/Platform.h"
#include "support/FeedbackEntries.h"
#include "support/FeedbackMail.h"
#include "support/FeedbackMailer.h"
#include "support/FeedbackServices.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/InterfaceResource.h"
#include "ui/OpenPanel.h"

namespace tuckaway {

namespace {

// Translucent tints for a rejected and an accepted entry; an empty entry gets the normal control
// background instead.
constexpr kit::Color kFeedbackFormRed(1, 0, 0, 0.2);
constexpr kit::Color kFeedbackFormGreen(0, 1, 0, 0.05);

std::weak_ptr<FeedbackWindowController>& feedbackFormCurrent() {
    // Allocated once and never freed, so it stays usable during static destruction; it holds the
    // current controller only weakly.
    static auto* current = new std::weak_ptr<FeedbackWindowController>;
    return *current;
}

template <class T>
std::shared_ptr<T> feedbackFormFind(const std::shared_ptr<kit::View>& root, const std::string& identifier) {
    // Depth-first, each parent before its children; the first view with that identifier and the
    // right type wins, and a match of another type does not end the search.
    if (!root) return nullptr;
    if (root->identifier() == identifier)
        if (auto found = std::dynamic_pointer_cast<T>(root)) return found;
    for (const auto& child : root->subviews())
        if (auto found = feedbackFormFind<T>(child, identifier)) return found;
    return nullptr;
}

void feedbackFormDeliver(const std::string& title, const std::string& text) {
    const auto& platform = kit::Application::shared().platform();
    // Nothing happens when the platform has no user-notification service.
    if (platform && platform->userNotifications) platform->userNotifications->deliver({title, text, ""});
}

// The owner of a form made outside the window shells (for the crash report
// at start-up): the resource's "showInfo:" shows the information sheet.
class FeedbackFormOwner : public kit::InterfaceOwner,
                          public kit::ActionTarget,
                          public std::enable_shared_from_this<FeedbackFormOwner> {
public:
    kit::ActionFunction actionNamed(std::string_view action) override {
        // Only "showInfo:" resolves; any other action name yields an empty function.
        if (action != "showInfo:") return {};
        return [](const kit::ActionSender&) {
            if (auto controller = currentFeedbackWindowController())
                if (auto content = controller->viewController()) content->showAnonymousInfo();
        };
    }
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string& name) override {
        // Only "owner" names this object as a target.
        if (name == "owner") return std::static_pointer_cast<kit::ActionTarget>(shared_from_this());
        return nullptr;
    }
};

class FeedbackFormHook : public FeedbackWindowHook {
public:
    bool isFeedbackWindow(const kit::Window& window) const override {
        return dynamic_cast<const FeedbackWindow*>(&window) != nullptr;
    }
};

}  // namespace

// --- FeedbackViewController -----------------------------------------------------------------

FeedbackViewController::FeedbackViewController(std::shared_ptr<kit::View> content)
    : kit::ViewController(std::move(content)) {
    // Controls the resource lacks stay null, and every later use checks for that.
    const auto root = view();
    applicationIconView = feedbackFormFind<kit::ImageView>(root, "applicationIconView");
    feedbackTitleField = feedbackFormFind<kit::TextField>(root, "feedbackTitleField");
    descriptionField = feedbackFormFind<kit::TextField>(root, "descriptionField");
    instructionsField = feedbackFormFind<kit::TextField>(root, "instructionsField");
    feedbackTypePopup = feedbackFormFind<kit::PopUpButton>(root, "feedbackTypePopup");
    nameField = feedbackFormFind<kit::TextField>(root, "nameField");
    emailField = feedbackFormFind<kit::TextField>(root, "emailField");
    textView = feedbackFormFind<kit::TextField>(root, "textView");
    attachFileButton = feedbackFormFind<kit::Button>(root, "attachFileButton");
    sendProfileCheckbox = feedbackFormFind<kit::Button>(root, "sendProfileCheckbox");
    profileHelpButton = feedbackFormFind<kit::Button>(root, "profileHelpButton");
    sendFeedbackButton = feedbackFormFind<kit::Button>(root, "sendFeedbackButton");
    alwaysSendButton = feedbackFormFind<kit::Button>(root, "alwaysSendButton");
    cancelButton = feedbackFormFind<kit::Button>(root, "cancelButton");
    progressSpinner = feedbackFormFind<kit::ProgressIndicator>(root, "progressSpinner");
}

FeedbackViewController::~FeedbackViewController() {
    if (textObserver_) kit::NotificationCenter::defaultCenter().removeObserver(textObserver_);
    if (beginObserver_) kit::NotificationCenter::defaultCenter().removeObserver(beginObserver_);
}

void FeedbackViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    // Actions and observers capture this controller weakly, so they neither keep the form alive
    // nor run after it is gone.
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    auto wire = [&weak](const std::shared_ptr<kit::Button>& button, const char* name,
                        void (FeedbackViewController::*action)()) {
        if (!button) return;
        button->setAction(name, [weak, action](kit::Button&) {
            if (auto self = std::static_pointer_cast<FeedbackViewController>(weak.lock())) ((*self).*action)();
        });
    };
    wire(sendFeedbackButton, "sendFeedback:", &FeedbackViewController::sendFeedback);
    wire(alwaysSendButton, "alwaysSendReports:", &FeedbackViewController::alwaysSendReports);
    wire(cancelButton, "cancel:", &FeedbackViewController::cancel);
    wire(attachFileButton, "selectFile:", &FeedbackViewController::selectFile);
    // The profile help button keeps the action its resource gives it (the
    // information window); without one it asks the services.
    if (profileHelpButton && profileHelpButton->actionName().empty())
        wire(profileHelpButton, "showAnonymousInfo:", &FeedbackViewController::showAnonymousInfo);
    if (textView) {
        // The resource's placeholder is kept, because configureForm blanks it in crash mode and
        // puts it back otherwise.
        messagePlaceholder_ = textView->placeholderString();
        textView->setMultiline(true);
        textView->setMaximumLength(kFeedbackMessageMaxLength);
    }
    if (nameField) nameField->setMaximumLength(kFeedbackNameMaxLength);
    if (emailField) emailField->setMaximumLength(kFeedbackEmailMaxLength);
    // The name and the address end editing only with an acceptable value.
    for (const auto& field : {nameField, emailField})
        if (field)
            field->shouldEndEditing = [weak](kit::TextField& edited) {
                auto self = std::static_pointer_cast<FeedbackViewController>(weak.lock());
                // Once the controller is gone, editing may end freely.
                return !self || self->textShouldEndEditing(edited);
            };
    if (progressSpinner) progressSpinner->setDisplayedWhenStopped(false);

    // The live check runs on every edit of any of the form's fields.
    auto& center = kit::NotificationCenter::defaultCenter();
    // Observes text changes of every control in the process; the identity checks below keep this
    // form's fields: the name or address is checked and tinted, while the message only re-decides
    // Send.
    textObserver_ = center.addObserver(kit::kControlTextDidChangeNotification, nullptr, [weak](const kit::Notification& n) {
        auto self = std::static_pointer_cast<FeedbackViewController>(weak.lock());
        if (!self || !n.object) return;
        const auto* field = static_cast<const kit::View*>(n.object);
        if (field == self->nameField.get() || field == self->emailField.get())
            self->validateEntries(static_cast<const kit::TextField*>(n.object));
        else if (field == self->textView.get())
            self->validateEntries(nullptr);
    });
    beginObserver_ =
        center.addObserver(kit::kControlTextDidBeginEditingNotification, nullptr, [weak](const kit::Notification& n) {
            auto self = std::static_pointer_cast<FeedbackViewController>(weak.lock());
            if (!self || !n.object) return;
            // Starting to edit clears the red or green tint until the next change.
            for (const auto& field : {self->nameField, self->emailField})
                if (field && field.get() == n.object) field->setBackgroundColor(kit::Color::controlBackground());
        });
}

void FeedbackViewController::viewWillAppear() {
    for (const auto& field : {nameField, emailField})
        if (field) field->setBackgroundColor(kit::Color::controlBackground());
    configureForm();
    // Marks a showing since the last send; feedbackSendFinished uses it to restore the name,
    // address and type that configureForm cleared.
    shownSinceSend_ = true;
    if (auto w = view() ? view()->window() : nullptr)
        if (nameField) w->makeFirstResponder(nameField);
    // From the second showing on, the focus's arrival in the name field runs
    // the live check (its observation is made when the form first shows), so
    // a message kept from an earlier showing enables Send at once.
    if (appeared_) validateEntries(nullptr);
    appeared_ = true;
}

bool FeedbackViewController::isModal() const {
    auto controller = currentFeedbackWindowController();
    if (controller && controller->isRunningModal()) return true;
    // No modal run and no window: counts as modal as well.
    return !(view() && view()->window());
}

bool FeedbackViewController::showsCrashReportTexts() const {
    const auto& services = feedbackServices();
    // Both service functions must exist: the crash texts show only when the previous run crashed
    // and that crash is not yet cleared.
    return services.previousRunCrashed && services.previousRunCrashed() && services.crashCleared &&
           !services.crashCleared();
}

bool FeedbackViewController::isValidEmail(const std::string& email) { return isAcceptableFeedbackEmail(email); }

bool FeedbackViewController::isAcceptableName(const std::string& name) { return isAcceptableFeedbackName(name); }

bool FeedbackViewController::isMessageValid() const {
    // In the modal crash run any message is accepted, even an empty one.
    if (isModal()) return true;
    // At most 10 characters are counted, and more than 9 means at least 10, so "Hello" (5) keeps
    // Send disabled.
    return textView && feedbackCharacterCount(textView->stringValue(), 10) > 9;
}

double FeedbackViewController::timeSinceLastUsed() {
    auto& defaults = kit::UserDefaults::standard();
    const auto last = defaults.dateForKey("FBLastUsed");
    const kit::Date now = kit::clock()->currentDate();
    // On the first use ever it stores now and returns exactly the window length, which
    // sendFeedback's strict comparison does not count as expired.
    if (!last) {
        defaults.set("FBLastUsed", kit::Value(now));
        return kFeedbackTimeGovern;
    }
    // Whole seconds, truncated toward zero; negative when the stored date is later than now.
    const double seconds = std::trunc(now.secondsSinceReferenceDate - last->secondsSinceReferenceDate);
    TKLOG_AT(LogCategory::application, LogType::info, "timeSinceLastUsed()",
             "FB Time since last use: " + std::to_string(static_cast<long long>(seconds)));
    return seconds;
}

void FeedbackViewController::updateAttachButtonTitle() {
    if (!attachFileButton) return;
    // For example "Remove: shot.png" while a file is chosen.
    if (selectedFileName)
        attachFileButton->setTitle(kit::localized("Remove", "Feedback Form - Remove button title") + ": " +
                                   *selectedFileName);
    else
        attachFileButton->setTitle(kit::localized("Attach File...", "Feedback Form - Attach File button title"));
}

// Keeps the name, address, type and profile box, and clears only the file and the message.
void FeedbackViewController::resetForm() {
    selectedFileURL.reset();
    selectedFileName.reset();
    if (textView) textView->setStringValue("");
    if (progressSpinner) progressSpinner->stopAnimation();
}

void FeedbackViewController::configureForm() {
    const std::string a = kit::localized("Please describe what you were doing just prior to the crash.",
                                         "Feedback Form - email Note");
    const std::string b = kit::localized(
        "You may attach a screen-capture of any error message or issue you are reporting.", "Feedback Form - email Note");
    const std::string c = kit::localized("Attachment can be:\n .jpg or .png", "Feedback Form - attachment Note");
    const std::string d = kit::localized("File size limit 2MB", "Feedback Form - file size limit");
    // Decided again at each call, so the same form switches between crash and feedback texts from
    // one showing to the next.
    const bool crash = showsCrashReportTexts();
    auto window = view() ? view()->window() : nullptr;
    if (crash) {
        if (window) window->setTitle(kit::localized("Tuckaway Crash Reporter", "Crash Report Window - title"));
        if (feedbackTitleField)
            feedbackTitleField->setStringValue(kit::localized("Ooops, there was a problem", "Crash Report Form - title"));
        if (descriptionField)
            descriptionField->setStringValue(
                kit::localized("The last time you used Tuckaway it unexpectedly quit. Would you like to report it to "
                               "the Developer?",
                               "Crash Report - description") +
                "\n\n" + a);
        if (sendFeedbackButton) {
            sendFeedbackButton->setTitle(kit::localized("Send Report", "Crash Report Form - Send Report button"));
            // Enabled at once, since the modal run accepts any message.
            sendFeedbackButton->setEnabled(true);
            sendFeedbackButton->setDefaultButton(true);
        }
        if (cancelButton) cancelButton->setTitle(kit::localized("Don't Send", "Crash Report Form - Don't Send button"));
        if (alwaysSendButton) alwaysSendButton->setHidden(false);
    } else {
        if (window) window->setTitle(kit::localized("Tuckaway Feedback", "Feedback Window - title"));
        if (feedbackTitleField)
            feedbackTitleField->setStringValue(kit::localized("Feedback Form", "Feedback Form - Feedback Form title"));
        if (descriptionField)
            descriptionField->setStringValue(kit::localized(
                "Please send a detailed description of the problem, your suggestion, bug-report or question so we "
                "have a clear understanding of your request and can react effectively.",
                "Feedback Form - Feedback description"));
        if (sendFeedbackButton) {
            sendFeedbackButton->setTitle(kit::localized("Send Feedback", "Feedback Form - Send Feedback button"));
            // Disabled until validateEntries finds every entry acceptable.
            sendFeedbackButton->setEnabled(false);
            sendFeedbackButton->setDefaultButton(false);
        }
        if (cancelButton) cancelButton->setTitle(kit::localized("Cancel", "Feedback Form - Cancel button"));
        if (alwaysSendButton) alwaysSendButton->setHidden(true);
    }
    if (instructionsField) instructionsField->setStringValue(b + "\n\n" + c + "\n\n" + d);
    // The message's placeholder tells of its minimum, which only the feedback
    // texts have.
    if (textView) textView->setPlaceholderString(crash ? std::string() : messagePlaceholder_);
    if (feedbackTypePopup) {
        static constexpr std::pair<const char*, const char*> kTypes[] = {
            {"Feedback", "Feedback Form - FeedbackType - Feedback"},
            {"Support", "Feedback Form - FeedbackType - Support"},
            {"Bug Report", "Feedback Form - FeedbackType - Bug Report"},
        };
        // Retitles the first three items that exist; crash mode selects the third (Bug Report) and
        // locks the popup.
        for (std::size_t i = 0; i < 3; ++i)
            if (auto item = feedbackTypePopup->itemAtIndex(i)) item->setTitle(kit::localized(kTypes[i].first, kTypes[i].second));
        feedbackTypePopup->selectItemAtIndex(crash ? 2 : 0);
        feedbackTypePopup->setEnabled(!crash);
        feedbackTypePopup->setNeedsDisplay(true);
    }
    // Each showing empties the name and the address.
    if (nameField) nameField->setStringValue("");
    if (emailField) emailField->setStringValue("");
    if (sendProfileCheckbox)
        sendProfileCheckbox->setTitle(kit::localized("Send anonymous system profile", "Feedback Form - Send system profile"));
    if (alwaysSendButton) alwaysSendButton->setTitle(kit::localized("Always Send", "Feedback Form - Always Send button"));
    updateAttachButtonTitle();
}

void FeedbackViewController::validateEntries(const kit::TextField* edited) {
    if (edited) {
        auto* field = const_cast<kit::TextField*>(edited);
        const std::string value = field->stringValue();
        // Tag 1 is checked as an address and tag 0 as a name; any other tag disables Send before
        // the overall check below decides it again.
        if (edited->tag() == 1) {
            field->setBackgroundColor(value.empty()          ? kit::Color::controlBackground()
                                      : isValidEmail(value) ? kFeedbackFormGreen
                                                            : kFeedbackFormRed);
        } else if (edited->tag() == 0) {
            field->setBackgroundColor(value.empty()              ? kit::Color::controlBackground()
                                      : isAcceptableName(value) ? kFeedbackFormGreen
                                                                : kFeedbackFormRed);
        } else {
            if (sendFeedbackButton) sendFeedbackButton->setEnabled(false);
        }
    }
    const std::string name = nameField ? nameField->stringValue() : "";
    const std::string email = emailField ? emailField->stringValue() : "";
    // One message at a time: Send waits for the result of the one under way.
    const bool ok = isAcceptableName(name) && isValidEmail(email) && isMessageValid() && !sending_;
    if (sendFeedbackButton) {
        sendFeedbackButton->setEnabled(ok);
        sendFeedbackButton->setDefaultButton(ok);
    }
}

bool FeedbackViewController::textShouldEndEditing(const kit::TextField& field) const {
    if (&field == nameField.get()) return isAcceptableName(field.stringValue());
    if (&field == emailField.get()) return isValidEmail(field.stringValue());
    return true;
}

void FeedbackViewController::sendFeedback() {
    const std::string name = nameField ? nameField->stringValue() : "";
    const std::string email = emailField ? emailField->stringValue() : "";
    auto window = view() ? view()->window() : nullptr;
    // A refusal focuses the field and tints it red, and keeps everything typed.
    auto refuse = [&](const std::shared_ptr<kit::TextField>& field) {
        if (!field) return;
        if (window) window->makeFirstResponder(field);
        field->setBackgroundColor(kFeedbackFormRed);
    };
    if (!isValidEmail(email)) {
        refuse(emailField);
        return;
    }
    // An address needs a name, but a name alone, or neither, is accepted.
    if (!email.empty() && name.empty()) {
        refuse(nameField);
        return;
    }
    if (!isMessageValid()) return;
    // One message at a time.
    if (sending_) return;

    auto& defaults = kit::UserDefaults::standard();
    const bool modal = isModal();
    // The modal crash report allows 100 uses per window and feedback allows 3.
    const std::int64_t limit = modal ? 100 : 3;
    std::int64_t count = defaults.integerForKey("FBUseCount");
    // This call may itself store now as the first use.
    const double elapsed = timeSinceLastUsed();
    // A last use in the future (a clock set back) counts as expired.
    if (elapsed > kFeedbackTimeGovern || elapsed < 0) {
        defaults.set("FBUseCount", kit::Value(std::int64_t{0}));
        defaults.set("FBLastUsed", kit::Value(kit::clock()->currentDate()));
        count = 0;
    }
    TKLOG_AT(LogCategory::application, LogType::info, "sendFeedback(_:)", "FB maxUsePerTimeFrame: " + std::to_string(limit));
    TKLOG_AT(LogCategory::application, LogType::info, "sendFeedback(_:)", "FB useCount: " + std::to_string(count));
    TKLOG_AT(LogCategory::application, LogType::info, "sendFeedback(_:)",
             "FB timeSinceLastUsed: " + std::to_string(static_cast<long long>(timeSinceLastUsed())));
    TKLOG_AT(LogCategory::application, LogType::info, "sendFeedback(_:)", "FB TimeGovernFeedback: 14400.0");
    // For example feedback with FBUseCount 3 and 1000 seconds since the last use is refused with a
    // notification; an expired or future last use has already reset the count to 0 above.
    if (count >= limit) {
        const double fresh = timeSinceLastUsed();
        if (fresh < kFeedbackTimeGovern && fresh >= 0) {
            feedbackFormDeliver(kit::localized("Feedback Failure", "Feedback Failure Notification - title"),
                                kit::localized("Feedback limit exceeded. Please try again later.",
                                               "Feedback Notification - Use Limit Exceeded"));
            return;
        }
    }
    // The chosen file, checked again: one that is no longer a regular file
    // (a pipe or a folder put in its place) is left out, and the message
    // goes without it.
    if (selectedFileURL && !checkAttachment(*selectedFileURL)) {
        selectedFileURL.reset();
        selectedFileName.reset();
        updateAttachButtonTitle();
    }
    // The index follows the popup's item order that configureForm titles: 0 Feedback, 1 Support, 2
    // Bug Report.
    const int type = feedbackTypePopup ? feedbackTypePopup->indexOfSelectedItem() : 0;
    const bool sendProfile = sendProfileCheckbox && sendProfileCheckbox->state() == kit::ControlState::on;
    const std::string message = textView ? textView->stringValue() : "";

    if (modal) {
        // The crash report takes the description at once: counted now.
        defaults.incrementIntegerForKey("FBUseCount");
        defaults.set("FBLastUsed", kit::Value(kit::clock()->currentDate()));
        if (progressSpinner) progressSpinner->startAnimation();
        if (sendFeedbackButton) sendFeedbackButton->setEnabled(false);
        auto& services = feedbackServices();
        // The crash services receive the message and the file only if they provide those
        // functions.
        if (services.crashTextAttachment) services.crashTextAttachment(message, sendProfile);
        if (selectedFileURL && services.imageAttachment)
            services.imageAttachment(*selectedFileURL, selectedFileName.value_or(""));
        resetForm();
        // Ends the modal run with the stop response, which runCrashReportModal turns into true.
        if (auto controller = currentFeedbackWindowController()) controller->stopModal();
        return;
    }
    // Without an account function the mailer gets a default-constructed account.
    auto mailer = FeedbackMailer::make(feedbackServices().smtpAccount ? feedbackServices().smtpAccount() : SmtpAccount{});
    // The form keeps all of it until the server has taken the mail.
    SentFeedback sent{name, email, message, selectedFileURL, selectedFileName, type};
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    // The completion captures a copy of what was sent, so later edits to the form do not change
    // what feedbackSendFinished compares or restores.
    mailer->finished = [weak, sent](const std::optional<std::string>& error) {
        if (auto self = std::static_pointer_cast<FeedbackViewController>(weak.lock()))
            self->feedbackSendFinished(sent, error);
    };
    // Set before composing, so a second Send during the wait below is refused.
    sending_ = true;
    shownSinceSend_ = false;
    lastSendSucceeded_.reset();
    if (progressSpinner) progressSpinner->startAnimation();
    if (sendFeedbackButton) sendFeedbackButton->setEnabled(false);
    // An empty name goes as no name; if composing fails, the in-progress state is rolled back and
    // Send is re-decided.
    if (!mailer->composeFeedbackMail(name.empty() ? std::nullopt : std::optional<std::string>(name), email, type,
                                     message, selectedFileURL, sendProfile)) {
        sending_ = false;
        if (progressSpinner) progressSpinner->stopAnimation();
        validateEntries(nullptr);
        return;
    }
    // Keep this form alive across the wait (the window may close meanwhile).
    auto keep = shared_from_this();
    waitingAfterSend_ = true;
    // feedbackSendFinished may already run during this wait and set lastSendSucceeded_; keep holds
    // this object if its window closes meanwhile.
    delayEventLoop(2.0f);
    waitingAfterSend_ = false;
    // A send that failed meanwhile leaves the form up with its error; one
    // still under way or done closes it (a failure later shows it again).
    if (lastSendSucceeded_ == false) return;
    // A sheet on the form (a file left out) stays until the person has read it.
    if (notice_) return;
    // Closing only orders the window out, so the form and its state remain for a later failure to
    // show again.
    if (auto w = view() ? view()->window() : nullptr) w->close();
}

void FeedbackViewController::feedbackSendFinished(const SentFeedback& sent, const std::optional<std::string>& error) {
    // The in-progress flag is cleared first, so validateEntries below can enable Send again.
    sending_ = false;
    lastSendSucceeded_ = !error;
    if (progressSpinner) progressSpinner->stopAnimation();
    if (!error) {
        // Handed over: the message counts now (the four hours run from it),
        // and the form lets go of what went, keeping what was typed or
        // chosen since.
        auto& defaults = kit::UserDefaults::standard();
        // The count rises only for mail the server took, for example from 1 to 2, and the time
        // window restarts from now.
        const std::int64_t used = defaults.incrementIntegerForKey("FBUseCount");
        defaults.set("FBLastUsed", kit::Value(kit::clock()->currentDate()));
        recordUsageEvent("Feedback Sent", {{"From", sent.email}, {"Use", std::to_string(used)}});
        // A message or file changed since the send is kept; only what still equals what was sent
        // is cleared.
        if (textView && textView->stringValue() == sent.message) textView->setStringValue("");
        if (selectedFileURL == sent.fileURL) {
            selectedFileURL.reset();
            selectedFileName.reset();
            updateAttachButtonTitle();
        }
        validateEntries(nullptr);
        return;
    }
    // Not sent: the form shows again with all it held, and the error.
    auto window = view() ? view()->window() : nullptr;
    if (window && !window->isVisible())
        if (auto controller = currentFeedbackWindowController()) controller->showWindow();
    // A showing since the send (this one, or the person's while the send was
    // under way) emptied the name and the address and chose the first type:
    // they come back, unless the person has given others since.
    if (shownSinceSend_) {
        if (nameField && nameField->stringValue().empty()) nameField->setStringValue(sent.name);
        if (emailField && emailField->stringValue().empty()) emailField->setStringValue(sent.email);
        // The type comes back only while the popup still shows the first item.
        if (feedbackTypePopup && feedbackTypePopup->indexOfSelectedItem() == 0) feedbackTypePopup->selectItemAtIndex(sent.type);
    }
    // The file comes back only when no other file has been chosen since.
    if (!selectedFileURL && sent.fileURL) {
        selectedFileURL = sent.fileURL;
        selectedFileName = sent.fileName;
        updateAttachButtonTitle();
    }
    validateEntries(nullptr);
    // The server's error text becomes the sheet's informative text.
    showNotice(kit::localized("Feedback Result", "Feedback Notification - title"), *error);
}

bool FeedbackViewController::checkAttachment(const std::string& path) {
    // Looked at without reading it or waiting on it.
    const kit::RegularFile file = kit::checkRegularFile(path, kFeedbackAttachmentMaxBytes);
    if (file) return true;
    TKLOG_AT(LogCategory::application, LogType::error, "attachFile(fullPath:fileName:fileType:)",
             "Attachment data from URL failed: " + path + ": " + file.error);
    TKLOG_AT(LogCategory::application, LogType::error, "sendFeedbackSMTP(builder:fileURL:sendProfile:)",
             "Unable to attach file at: " + path);
    // The person sees why, on the form: "a named pipe, not a regular file",
    // "17000000 bytes, larger than the limit of 16777216 bytes" …
    std::string message = kit::localized("The file \u201C%@\u201D cannot be attached.", "Feedback Form - attachment refused");
    const std::string name = std::filesystem::path(path).filename().string();
    // Only the first "%@" is replaced, and with the file name, not the full path.
    if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, name);
    std::string reason = file.error;
    // Capitalises an ASCII lower-case first letter and adds a full stop before showing it as the
    // sheet's detail.
    if (!reason.empty() && reason.front() >= 'a' && reason.front() <= 'z') reason.front() = char(reason.front() - 'a' + 'A');
    showNotice(message, reason + ".");
    return false;
}

void FeedbackViewController::showNotice(std::string message, std::string informativeText) {
    // Queued; while a notice is on screen the new one waits its turn.
    noticesWaiting_.emplace_back(std::move(message), std::move(informativeText));
    if (!notice_) showNextNotice();
}

void FeedbackViewController::endNotices() {
    noticesWaiting_.clear();
    notice_.reset();  // its panel closes with it
}

void FeedbackViewController::showNextNotice() {
    notice_.reset();
    auto window = view() ? view()->window() : nullptr;
    // With nothing waiting, or no visible window to hold a sheet, the whole queue is dropped.
    if (noticesWaiting_.empty() || !window || !window->isVisible()) {
        noticesWaiting_.clear();
        return;
    }
    // First in, first out.
    auto [message, informative] = std::move(noticesWaiting_.front());
    noticesWaiting_.erase(noticesWaiting_.begin());
    // Held here while it shows: the sheet goes when its alert does.
    notice_ = kit::Alert::make();
    notice_->setAlertStyle(kit::AlertStyle::warning);
    notice_->setMessageText(std::move(message));
    notice_->setInformativeText(std::move(informative));
    notice_->addButton(kit::localized("OK", "OK button title"));
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    notice_->beginSheetModal(window, [weak](long) {
        // Runs inside the alert: the next one shows once it has finished.
        kit::RunLoop::main().perform([weak] {
            if (auto self = std::static_pointer_cast<FeedbackViewController>(weak.lock())) self->showNextNotice();
        });
    });
}

void FeedbackViewController::alwaysSendReports() {
    // Stored before sending, so confirmCrashReports skips the form on later crashes.
    kit::UserDefaults::standard().set("alwaysSendCrashReports", kit::Value(true));
    sendFeedback();
}

void FeedbackViewController::cancel() {
    // In the modal crash run Cancel aborts, which runCrashReportModal answers with false;
    // otherwise the window only orders out.
    if (isModal()) {
        if (auto controller = currentFeedbackWindowController()) controller->abortModal();
        return;
    }
    if (auto w = view() ? view()->window() : nullptr) w->close();
}

void FeedbackViewController::selectFile() {
    auto window = view() ? view()->window() : nullptr;
    if (!window) return;
    // The button doubles as Remove: with a file chosen, a click drops it without opening the
    // panel.
    if (selectedFileName) {
        selectedFileURL.reset();
        selectedFileName.reset();
        updateAttachButtonTitle();
        return;
    }
    kit::OpenPanel panel;
    // "jpeg" files are taken as the "jpg" type takes them.
    panel.allowedFileTypes = {"txt", "png", "jpg", "jpeg"};
    panel.regularFilesOnly = true;
    // The panel opens in the Desktop folder of the home directory.
    panel.directory = (kit::UserDefaults::standard().home() / "Desktop").string();
    if (panel.runModal() == kit::kModalResponseOK && panel.path()) {
        chooseAttachment(*panel.path());
    } else {
        // Cancelling the panel leaves no file chosen.
        selectedFileURL.reset();
        selectedFileName.reset();
    }
}

void FeedbackViewController::chooseAttachment(const std::string& path) {
    // The panel offers regular files only; what it answered may have changed
    // since, so it is checked here too (and again at Send).
    if (!checkAttachment(path)) {
        selectedFileURL.reset();
        selectedFileName.reset();
        updateAttachButtonTitle();
        return;
    }
    selectedFileURL = path;
    // The attachment takes the last path component as its name: "/tmp/shots/shot.png" gives
    // "shot.png".
    selectedFileName = std::filesystem::path(path).filename().string();
    updateAttachButtonTitle();
}

void FeedbackViewController::showAnonymousInfo() {
    auto window = view() ? view()->window() : nullptr;
    // Nothing happens without a window or without the services' sheet function.
    if (window && feedbackServices().showInformationSheet) feedbackServices().showInformationSheet(*window);
}

// --- FeedbackWindow -------------------------------------------------------------------------

FeedbackWindow::FeedbackWindow(kit::Rect contentRect, unsigned styleMask) : kit::Window(contentRect, styleMask) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(contentRect:styleMask:backing:defer:)", "\u2713");
    setOpaque(false);
    setDelegateToSelf();
    setExcludedFromWindowsMenu(true);
    setMovableByWindowBackground(true);
    // When no frame is saved under the autosave name yet, the current frame is saved; otherwise
    // the window takes the saved one.
    if (!setFrameUsingName(kFrameAutosaveName)) {
        saveFrameUsingName(kFrameAutosaveName);
        const kit::Rect f = frame();
        TKLOG_AT(LogCategory::application, LogType::info, "init(contentRect:styleMask:backing:defer:)",
                 "Saving Feedback Window size via saveFrame: (" + std::to_string(f.minX()) + ", " +
                     std::to_string(f.minY()) + ", " + std::to_string(f.width()) + ", " +
                     std::to_string(f.height()) + ")");
    }
}

// Every move is saved, so the next showing starts where the window was left.
void FeedbackWindow::windowDidMove(kit::Window&) { saveFrameUsingName(kFrameAutosaveName); }

void FeedbackWindow::close() {
    // Ends any editing in progress.
    makeFirstResponder(nullptr);
    // A sheet on the form goes with it.
    if (auto controller = currentFeedbackWindowController(); controller && controller->window().get() == this)
        if (auto content = controller->viewController()) content->endNotices();
    // The form lives as long as the process: closing only orders its window
    // out, so the next showing finds the message, the chosen file and the
    // profile box as the person left them.
    orderOut();
}

// --- FeedbackWindowController ---------------------------------------------------------------

void FeedbackWindowController::windowDidLoad() {
    kit::WindowController::windowDidLoad();
    auto w = window();
    if (!w) return;
    // Only the size of the saved frame survives, because the centring below replaces its origin.
    w->setFrameUsingName(FeedbackWindow::kFrameAutosaveName);
    // Centred on the screen that holds it.
    auto screen = w->screen();
    // A window not yet on a screen uses the first screen the platform lists; with none, it keeps
    // the saved frame's position.
    if (!screen) {
        const auto& platform = kit::Application::shared().platform();
        if (platform && platform->screens) {
            auto all = platform->screens->screens();
            if (!all.empty()) screen = all.front();
        }
    }
    if (screen) {
        const kit::Rect area = screen->visibleFrame;
        const kit::Rect frame = w->frame();
        // For example a 1440×900 visible area at (0, 25) and a 600×400 window give the origin
        // (420, 275).
        w->setFrameOrigin({area.minX() + (area.width() - frame.width()) / 2,
                           area.minY() + (area.height() - frame.height()) / 2});
    }
    content_ = std::make_shared<FeedbackViewController>(w->contentView());
    content_->loadViewIfNeeded();
    // Set up anew each time the form comes on screen, not when it is only
    // brought forward.
    w->setContentViewController(content_);
    // Recorded weakly as the current controller, which currentFeedbackWindowController reads.
    feedbackFormCurrent() = std::static_pointer_cast<FeedbackWindowController>(shared_from_this());
}

void FeedbackWindowController::showWindow() {
    loadWindowIfNeeded();
    // Recorded again at each showing, so the form shown last is the current one.
    feedbackFormCurrent() = std::static_pointer_cast<FeedbackWindowController>(shared_from_this());
    kit::WindowController::showWindow();
}

bool FeedbackWindowController::runCrashReportModal() {
    // Reset so that an answer from an earlier run cannot carry into this one; stopModal and
    // abortModal set it during the run.
    response_ = 0;
    modal_ = true;
    showWindow();
    auto& app = kit::Application::shared();
    // The person answers with one of the form's three buttons, after
    // describing what happened in the message view; the dump reports it as
    // a prompt with the form's title and description.
    kit::Application::ModalSession session;
    if (content_) {
        if (content_->feedbackTitleField) session.message = content_->feedbackTitleField->stringValue();
        if (content_->descriptionField) session.informativeText = content_->descriptionField->stringValue();
        session.buttons = {content_->sendFeedbackButton, content_->cancelButton, content_->alwaysSendButton};
        session.answerTextField = content_->textView;
    }
    const long response = app.runModalForWindow(window(), std::move(session));
    modal_ = false;
    // A run that the form did not end (no answer, the window gone) sends
    // nothing.
    if (response_ == 0) response_ = response == kit::kModalResponseStop ? response : kit::kModalResponseAbort;
    return response_ == kit::kModalResponseStop;
}

void FeedbackWindowController::stopModal() {
    response_ = kit::kModalResponseStop;
    auto& app = kit::Application::shared();
    // The application's modal run ends only when this window is the one running; the answer is
    // recorded either way.
    if (auto w = window(); w && app.modalWindow() == w) app.stopModal();
}

void FeedbackWindowController::abortModal() {
    response_ = kit::kModalResponseAbort;
    auto& app = kit::Application::shared();
    if (auto w = window(); w && app.modalWindow() == w) app.abortModal();
}

// --- Registration ---------------------------------------------------------------------------

void registerFeedbackClasses() {
    kit::registerWindowClass("FeedbackWindow", [](const kit::Rect& content, unsigned style, const kit::Dictionary&) {
        return std::static_pointer_cast<kit::Window>(std::make_shared<FeedbackWindow>(content, style));
    });
    kit::registerWindowControllerClass("FeedbackWindowController", [](std::shared_ptr<kit::Window> window) {
        return std::static_pointer_cast<kit::WindowController>(
            std::make_shared<FeedbackWindowController>(std::move(window)));
    });
    setFeedbackWindowHook(std::make_shared<FeedbackFormHook>());
}

std::shared_ptr<FeedbackWindowController> currentFeedbackWindowController() { return feedbackFormCurrent().lock(); }

bool runFeedbackCrashReportForm() {
    auto controller = currentFeedbackWindowController();
    // An existing controller is reused unless it, or its window, is missing or closed.
    if (!controller || !controller->window() || controller->window()->isClosed()) {
        // None made yet (or closed): make one from the resource.
        try {
            // Made once and never freed, so every form made here shares one owner that outlives
            // it.
            static auto* owner = new std::shared_ptr<FeedbackFormOwner>(std::make_shared<FeedbackFormOwner>());
            auto made = kit::InterfaceResource::load("Feedback")->instantiateController<FeedbackWindowController>(
                "FeedbackStoryboard", owner->get());
            made->loadWindowIfNeeded();
            controller = made;
            // Held while it runs.
        } catch (const kit::InterfaceResourceError& error) {
            // A resource that fails to load is reported and logged, then treated as having no
            // controller.
            kit::reportInterfaceResourceError(error);
            TKLOG_AT(LogCategory::application, LogType::error, "customCrashAlert()", error.what());
            controller.reset();
        }
    }
    if (!controller || !controller->window()) {
        TKLOG_AT(LogCategory::application, LogType::error, "customCrashAlert()", "Unable to show Crash report window.");
        return false;
    }
    const bool send = controller->runCrashReportModal();
    // The form is closed, which only orders it out, after any answer; the caller gets the answer.
    if (auto w = controller->window()) w->close();
    return send;
}

}  // namespace tuckaway
