#pragma once
// Alerts: a message, an informative text, buttons and an optional
// suppression check box ("Do not show this message again"), shown in a panel
// of their own that draws like the system's alert (so snapshots show it).
//
//   auto alert = kit::Alert::make();
//   alert->setMessageText("Are you sure?");
//   alert->addButton("Quit");          // response 1000, the default button
//   alert->addButton("Cancel Quit");   // response 1001
//   alert->setShowsSuppressionButton(true);
//   long response = alert->runModal();
//
// Buttons answer 1000, 1001, 1002 ... in the order they were added; the first
// is the default button (Return presses it; Escape presses a button titled
// "Cancel"). The first button stands rightmost, the others to its left.
//
// runModal() puts the panel in front at the modal-panel level, centred on
// the main screen, and takes the answer from the platform's modal responder
// (platform/ModalResponder.h): the button pressed by title and the check
// box's state. It never waits for an answer that is not there: without one
// (or with a title that is not a button) it answers kModalResponseAbort and
// the responder reports the prompt. The panel closes before runModal()
// returns.
//
// beginSheetModal() attaches the panel to the top of a window as a sheet and
// returns at once; the completion handler runs later on the main run loop
// with the response. The panel hangs as every sheet does (ui/Sheet.h): the
// window does not close under it, takes no clicks and leaves it the
// keyboard; on a window that carries a sheet already it waits its turn. A
// sheet without an answer stays on its window until one is ready (the
// responder says so) or a person clicks a button or presses Return or Escape
// in it. A window that closes or leaves the screen by itself takes the sheet
// with it: the completion gets kModalResponseAbort, and the responder hears
// that the prompt ended so, with no button pressed (as a modal window of our
// own that closed under its run is reported); a sheet still waiting for its
// turn was never shown and is not reported. The application's end takes
// every such sheet along the same way (kApplicationWillTerminateNotification:
// once the quit is decided, before the delegate's applicationWillTerminate).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ModalResponder.h"

namespace kit {

class Window;

// Response codes of modal runs.
inline constexpr long kModalResponseOK = 1;
inline constexpr long kModalResponseCancel = 0;
inline constexpr long kModalResponseStop = -1000;
inline constexpr long kModalResponseAbort = -1001;
inline constexpr long kAlertFirstButtonReturn = 1000;
inline constexpr long kAlertSecondButtonReturn = 1001;
inline constexpr long kAlertThirdButtonReturn = 1002;

enum class AlertStyle { warning = 0, informational = 1, critical = 2 };

struct AlertButton {
    std::string title;
    // Buttons that refuse the focus are not reached with Tab.
    bool refusesFirstResponder = false;
};

class Alert : public std::enable_shared_from_this<Alert> {
    struct Passkey {};

public:
    static std::shared_ptr<Alert> make();
    explicit Alert(Passkey) {}
    ~Alert();
    Alert(const Alert&) = delete;
    Alert& operator=(const Alert&) = delete;

    const std::string& messageText() const { return messageText_; }
    void setMessageText(std::string text) { messageText_ = std::move(text); }
    const std::string& informativeText() const { return informativeText_; }
    void setInformativeText(std::string text) { informativeText_ = std::move(text); }
    AlertStyle alertStyle() const { return style_; }
    void setAlertStyle(AlertStyle style) { style_ = style; }

    // Adds a button at the end; answers its index.
    std::size_t addButton(std::string title);
    const std::vector<AlertButton>& buttons() const { return buttons_; }
    AlertButton& button(std::size_t index) { return buttons_.at(index); }

    bool showsSuppressionButton() const { return showsSuppression_; }
    void setShowsSuppressionButton(bool shows) { showsSuppression_ = shows; }
    const std::string& suppressionTitle() const { return suppressionTitle_; }
    void setSuppressionTitle(std::string title) { suppressionTitle_ = std::move(title); }
    // The check box's state: off when the alert is made; after an answer,
    // the state the person left it in.
    bool suppressionButtonState() const { return suppressionState_; }
    void setSuppressionButtonState(bool on) { suppressionState_ = on; }

    long runModal();
    void beginSheetModal(const std::shared_ptr<Window>& window, std::function<void(long response)> completion);

    // The panel while the alert is shown (null otherwise), and the window a
    // sheet is attached to.
    std::shared_ptr<Window> window() const { return panel_; }
    std::shared_ptr<Window> sheetParent() const { return parent_.lock(); }
    bool isShown() const;

    // The response of a press of the button with that title, or none.
    std::optional<long> responseForButton(const std::string& title) const;
    // What the responder is told about this alert.
    platform::ModalPrompt prompt() const;

    // For the panel's view: a person pressed a button (its index) in a shown
    // sheet.
    void pressButton(std::size_t index);
    // Shows the panel in front, centred, without asking for an answer, and
    // closes it again (other modal panels that draw like an alert).
    void showModalPanel();
    void closeModalPanel() { closePanel(); }
    // Sheets waiting for an answer, oldest first.
    static std::vector<std::shared_ptr<Alert>> waitingSheets();

private:
    void showPanel(bool sheet);
    void closePanel();
    // Applies an answer; none when it names no button.
    std::optional<long> take(const platform::ModalAnswer& answer);
    void finishSheet(long response, const platform::ModalAnswer& answer);
    // The toolkit hung the sheet from its window, or ended it (an answer, or
    // kModalResponseAbort when its window went away first).
    void sheetDidBegin();
    void sheetDidEnd(long response);
    static void askWaitingSheets();
    // The application ends: every sheet under way ends with
    // kModalResponseAbort, as when its window goes.
    static void endSheetsUnderWay();

    std::string messageText_;
    std::string informativeText_;
    AlertStyle style_ = AlertStyle::warning;
    std::vector<AlertButton> buttons_;
    bool showsSuppression_ = false;
    std::string suppressionTitle_ = "Do not show this message again";
    bool suppressionState_ = false;

    std::shared_ptr<Window> panel_;
    std::weak_ptr<Window> parent_;
    std::function<void(long)> completion_;
    // A sheet that hangs and has not been answered: the prompt it showed.
    std::optional<platform::ModalPrompt> unanswered_;
    // Told of the application's end while a sheet is under way.
    std::uint64_t quitObserver_ = 0;
};

}  // namespace kit
