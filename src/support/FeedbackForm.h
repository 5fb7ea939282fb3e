#pragma once
// The feedback form: one form for two purposes.
//
// - As the feedback form (menu "Send Feedback…") the user picks a message
//   type, gives a name and an e-mail address (both optional; an address
//   needs a name), writes a message of at least ten characters, may attach
//   one file (txt, png, jpg) and include the anonymous system profile.
//   Sending hands everything to a FeedbackMailer and closes the form two
//   seconds later; at most three messages go out in four hours
//   ("FBUseCount", "FBLastUsed"), a fourth is refused with the "Feedback
//   Failure" notification. A message counts, and leaves the form, only once
//   the server took it: after a failed send the form shows again with the
//   message, the chosen file, the name and the address, and a "Feedback
//   Result" sheet with the error (OK closes it). Only a regular file of at
//   most 16 MiB is attached, checked when chosen and again when sent; one
//   that is not is refused with a sheet on the form that says why.
// - As the crash-report form, run modally by runFeedbackCrashReportForm(),
//   it asks whether to send the previous run's crash report; "Send Report"
//   and "Always Send" hand the description, the profile and an image to the
//   crash-report services and end the run with "send".
//
// The resource "Feedback" (scene "FeedbackStoryboard", window class
// "FeedbackWindow", controller class "FeedbackWindowController") holds the
// controls; the view controller finds them by identifier (the names of the
// properties below) and wires their actions.
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/NotificationCenter.h"
#include "ui/Alert.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/PopUpButton.h"
#include "ui/ProgressIndicator.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/WindowController.h"
#include "ui/WindowDelegate.h"

namespace tuckaway {

inline constexpr double kFeedbackTimeGovern = 14400;  // four hours

class FeedbackViewController : public kit::ViewController {
public:
    explicit FeedbackViewController(std::shared_ptr<kit::View> content);
    ~FeedbackViewController() override;

    // The controls (null when the resource lacks one).
    std::shared_ptr<kit::ImageView> applicationIconView;
    std::shared_ptr<kit::TextField> feedbackTitleField;
    std::shared_ptr<kit::TextField> descriptionField;
    std::shared_ptr<kit::TextField> instructionsField;
    std::shared_ptr<kit::PopUpButton> feedbackTypePopup;
    std::shared_ptr<kit::TextField> nameField;   // tag 0
    std::shared_ptr<kit::TextField> emailField;  // tag 1
    std::shared_ptr<kit::TextField> textView;    // the message (multi-line)
    std::shared_ptr<kit::Button> attachFileButton;
    std::shared_ptr<kit::Button> sendProfileCheckbox;
    std::shared_ptr<kit::Button> profileHelpButton;
    std::shared_ptr<kit::Button> sendFeedbackButton;
    std::shared_ptr<kit::Button> alwaysSendButton;
    std::shared_ptr<kit::Button> cancelButton;
    std::shared_ptr<kit::ProgressIndicator> progressSpinner;
    std::optional<std::string> selectedFileURL;   // a path
    std::optional<std::string> selectedFileName;  // its last component

    // Actions.
    void sendFeedback();
    void alwaysSendReports();
    void cancel();
    void selectFile();
    void showAnonymousInfo();

    void updateAttachButtonTitle();
    void resetForm();
    void configureForm();
    // The live check after an edit of `edited` (null: the message or
    // another text).
    void validateEntries(const kit::TextField* edited);
    // Whether the field may end editing (name and address must be acceptable).
    bool textShouldEndEditing(const kit::TextField& field) const;

    // A send handed to the mailer whose result has not come back.
    bool isSending() const { return sending_; }
    // The sheet on the form ("Feedback Result", a refused attachment), or
    // null.
    std::shared_ptr<kit::Alert> notice() const { return notice_; }
    // Takes the sheet off the form, and drops those waiting (the form closes).
    void endNotices();

    bool isMessageValid() const;
    static bool isValidEmail(const std::string& email);
    // Empty, or 3 to 32 characters.
    static bool isAcceptableName(const std::string& name);
    // Seconds since "FBLastUsed" (stores now and answers 14400 when unset).
    double timeSinceLastUsed();

    // The form is modal while the crash-report run is on (or when it has no
    // window and there is no modal run).
    bool isModal() const;
    bool showsCrashReportTexts() const;

    void viewDidLoad() override;
    // Each time the form's window comes on screen (not when the form on
    // screen is only brought forward): colours, configureForm(), the name
    // field focused.
    void viewWillAppear() override;

private:
    // What one send carried, to give back to the form when it fails and to
    // take out of it when it went.
    struct SentFeedback {
        std::string name;
        std::string email;
        std::string message;
        std::optional<std::string> fileURL;
        std::optional<std::string> fileName;
        int type = 0;
    };
    void feedbackSendFinished(const SentFeedback& sent, const std::optional<std::string>& error);
    // Takes the chosen file when it is a regular file that can be attached;
    // otherwise says why on the form and keeps none.
    void chooseAttachment(const std::string& path);
    // Whether the file at `path` can be attached now; when not, the log
    // lines and a sheet on the form say why.
    bool checkAttachment(const std::string& path);
    // A sheet on the form with a message and OK; one after another when
    // several come.
    void showNotice(std::string message, std::string informativeText);
    void showNextNotice();

    bool sending_ = false;
    // The two seconds after handing a message on are running.
    bool waitingAfterSend_ = false;
    // The form was shown (and so emptied of the name and the address) since
    // the last message was handed on.
    bool shownSinceSend_ = false;
    std::optional<bool> lastSendSucceeded_;
    kit::NotificationCenter::ObserverId textObserver_ = 0;
    kit::NotificationCenter::ObserverId beginObserver_ = 0;
    bool appeared_ = false;
    std::string messagePlaceholder_;  // the resource's, shown with the feedback texts
    // The sheet on the form (held while it shows) and those waiting for it.
    std::shared_ptr<kit::Alert> notice_;
    std::vector<std::pair<std::string, std::string>> noticesWaiting_;
};

// The form's window: not opaque, left out of the Windows menu, movable by
// its background, its frame kept under "Feedback". Closing it ends editing
// and orders it out; the window and its form stay for the next showing (one
// form for the life of the process).
class FeedbackWindow : public kit::Window, public kit::WindowDelegate {
public:
    static constexpr const char* kFrameAutosaveName = "Feedback";
    FeedbackWindow(kit::Rect contentRect, unsigned styleMask);
    bool canBecomeKeyWindow() const override { return true; }
    void windowDidMove(kit::Window&) override;
    void close() override;
};

class FeedbackWindowController : public kit::WindowController {
public:
    using kit::WindowController::WindowController;
    void windowDidLoad() override;
    void showWindow() override;
    const std::shared_ptr<FeedbackViewController>& viewController() const { return content_; }

    // Runs the form modally in its crash-report texts; true when the user
    // chose "Send Report" or "Always Send".
    bool runCrashReportModal();
    bool isRunningModal() const { return modal_; }
    // Ends the modal run with the stop (send) or abort (don't send) response.
    void stopModal();
    void abortModal();
    // The response of the last modal run (kModalResponseStop/Abort), or 0.
    long modalResponse() const { return response_; }
    // For tests: marks the form modal without running a nested loop.
    void setModalForTesting(bool on) { modal_ = on; }

private:
    std::shared_ptr<FeedbackViewController> content_;
    bool modal_ = false;
    long response_ = 0;
};

// Registers "FeedbackWindow" and "FeedbackWindowController" with the
// interface resources and installs the engine's feedback-window hook.
void registerFeedbackClasses();

// The feedback window controller made last (null when none lives).
std::shared_ptr<FeedbackWindowController> currentFeedbackWindowController();

// Runs the feedback form modally in crash-report mode and answers whether
// the user chose to send. It uses the feedback window controller made last,
// or makes one from the resource "Feedback"; when that fails it logs
// "Unable to show Crash report window." and answers false. The window is
// closed afterwards.
bool runFeedbackCrashReportForm();

}  // namespace tuckaway
