/*
 * Implements kit::Alert as a borderless panel drawn by AlertView, run either modally or as a sheet
 * on a window. Answers come from the platform's modal responder as well as from clicks and keys.
 * runModal shows the panel for one loop pass, asks the responder once, reports the outcome and
 * closes. A sheet is queued on its window and, once it hangs, joins sheetsWaiting so the responder
 * is asked in order; finishSheet or sheetDidEnd then reports it and runs its completion.
 * sheetsUnderWay and a termination observer let quitting end every pending sheet with
 * kModalResponseAbort.
 */
#include "ui/Alert.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/NotificationCenter.h"
#include "kit/Path.h"
#include "kit/RunLoop.h"
#include "kit/TextLayout.h"
#include "platform/Shortcut.h"
#include "platform/WindowInfo.h"
#include "ui/Application.h"
#include "ui/Sheet.h"
#include "ui/Window.h"

namespace kit {

namespace {

constexpr double kWidth = 420;
constexpr double kPadding = 20;
constexpr double kIconSize = 48;
// The text starts right of the icon at 20 + 48 + 16 = 84, which leaves 420 − 84 − 20 = 316 points
// of width.
constexpr double kTextX = kPadding + kIconSize + 16;
constexpr double kTextWidth = kWidth - kTextX - kPadding;
constexpr double kButtonHeight = 24;
constexpr double kButtonGap = 10;
constexpr double kCheckBoxSize = 14;
constexpr double kRowHeight = 18;

TextAttributes messageAttributes() { return {Font::boldSystemFont(13), Color::label(), TextAlignment::left, LineBreakMode::wordWrapping}; }
TextAttributes informativeAttributes() { return {Font::systemFont(11), Color::label(), TextAlignment::left, LineBreakMode::wordWrapping}; }
// The default button's title is white on the selection colour; the others use the label colour.
TextAttributes buttonAttributes(bool isDefault) {
    return {Font::systemFont(13), isDefault ? Color::white() : Color::label(), TextAlignment::center, LineBreakMode::clipping};
}

// Holds sheets that hang from their window and await the responder, in the order they began.
// Expired entries stay until they are pruned.
std::vector<std::weak_ptr<Alert>>& sheetsWaiting() {
    static std::vector<std::weak_ptr<Alert>> list;
    return list;
}

// Every alert begun as a sheet and not ended yet, hung or waiting its turn,
// oldest first.
std::vector<std::weak_ptr<Alert>>& sheetsUnderWay() {
    static std::vector<std::weak_ptr<Alert>> list;
    return list;
}

// Null when the application has no platform, and callers then skip all reporting.
platform::ModalResponder* responder() {
    auto& app = Application::shared();
    return app.platform() ? app.platform()->modalResponder.get() : nullptr;
}

// The alert's panel: borderless, can be key (Return and Escape reach it).
class AlertPanel final : public Window {
public:
    using Window::Window;
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
};

// Draws the whole alert and takes a person's clicks and keys. Flipped: laid
// out from the top.
class AlertView final : public View {
public:
    struct Layout {
        double height = 0;
        Rect message, informative, checkBox;
        std::vector<Rect> buttons;  // by button index
    };

    AlertView(std::weak_ptr<Alert> alert, Layout layout)
        : View({0, 0, kWidth, layout.height}), alert_(std::move(alert)), layout_(std::move(layout)) {}

    // Stacks from the top: the message, then the informative text 8 points lower, then the check
    // box 12 points lower. The button row starts below the taller of that stack and the icon, plus
    // padding. Buttons go right to left, each at least 80 wide or its title width plus 28. For
    // example, a 16-point message alone gives y = 36, raised to 68, plus 20 = 88, so the height is
    // 88 + 24 + 16 = 128.
    static Layout layoutFor(const Alert& alert) {
        Layout l;
        double y = kPadding;
        const double messageHeight = std::ceil(TextLayout(alert.messageText(), messageAttributes(), kTextWidth).size().height);
        l.message = {kTextX, y, kTextWidth, messageHeight};
        y += messageHeight;
        if (!alert.informativeText().empty()) {
            y += 8;
            const double h = std::ceil(TextLayout(alert.informativeText(), informativeAttributes(), kTextWidth).size().height);
            l.informative = {kTextX, y, kTextWidth, h};
            y += h;
        }
        if (alert.showsSuppressionButton()) {
            y += 12;
            l.checkBox = {kTextX, y, kTextWidth, kRowHeight};
            y += kRowHeight;
        }
        y = std::max(y, kPadding + kIconSize) + kPadding;
        double right = kWidth - kPadding;
        for (const auto& b : alert.buttons()) {
            const double w = std::max(80.0, std::ceil(TextLayout(b.title, buttonAttributes(false)).size().width) + 28);
            l.buttons.push_back({right - w, y, w, kButtonHeight});
            right -= w + kButtonGap;
        }
        l.height = y + kButtonHeight + 16;
        return l;
    }

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }

    void draw(GraphicsContext& g, const Rect&) override {
        auto alert = alert_.lock();
        if (!alert) return;
        const Rect b = bounds();
        g.setFillColor(Color::windowBackground());
        g.fillRect(b);
        g.setStrokeColor(Color(0, 0, 0, 0.35));
        g.setLineWidth(1);
        g.strokeRect({b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1});
        drawIcon(g, alert->alertStyle());
        TextLayout(alert->messageText(), messageAttributes(), kTextWidth).draw(g, layout_.message);
        if (!alert->informativeText().empty())
            TextLayout(alert->informativeText(), informativeAttributes(), kTextWidth).draw(g, layout_.informative);
        if (alert->showsSuppressionButton()) {
            const Rect box{layout_.checkBox.minX(), layout_.checkBox.minY() + 2, kCheckBoxSize, kCheckBoxSize};
            g.setFillColor(Color::white());
            g.fillRoundedRect(box, 3, 3);
            g.setStrokeColor(Color(0, 0, 0, 0.45));
            g.strokeRoundedRect(box, 3, 3);
            if (alert->suppressionButtonState()) {
                g.setStrokeColor(Color::label());
                g.setLineWidth(2);
                g.strokeLine({box.minX() + 3, box.midY()}, {box.midX() - 1, box.maxY() - 3});
                g.strokeLine({box.midX() - 1, box.maxY() - 3}, {box.maxX() - 3, box.minY() + 3});
                g.setLineWidth(1);
            }
            TextLayout(alert->suppressionTitle(), informativeAttributes(), kTextWidth - 22)
                .draw(g, {box.maxX() + 6, layout_.checkBox.minY() + 2, kTextWidth - 22, kRowHeight});
        }
        // Index 0 is drawn as the default, matching Return in keyDown. The loop stops at the
        // shorter of the laid-out rects and the alert's buttons.
        for (std::size_t i = 0; i < layout_.buttons.size() && i < alert->buttons().size(); ++i) {
            const Rect r = layout_.buttons[i];
            const bool isDefault = i == 0;
            g.setFillColor(isDefault ? Color::selectedContentBackground() : Color::white());
            g.fillRoundedRect(r, 5, 5);
            g.setStrokeColor(Color(0, 0, 0, 0.3));
            g.strokeRoundedRect(r, 5, 5);
            TextLayout(alert->buttons()[i].title, buttonAttributes(isDefault), r.width())
                .draw(g, {r.minX(), r.minY() + 4, r.width(), r.height() - 4});
        }
    }

    void mouseDown(const Event& event) override {
        auto alert = alert_.lock();
        if (!alert) return;
        // Converted into this flipped view's coordinates, so the layout rects apply directly. A
        // click on the check box toggles it and redraws without pressing a button.
        const Point p = convertPointFromView(event.locationInWindow(), nullptr);
        if (alert->showsSuppressionButton() && layout_.checkBox.contains(p)) {
            alert->setSuppressionButtonState(!alert->suppressionButtonState());
            setNeedsDisplay(true);
            return;
        }
        for (std::size_t i = 0; i < layout_.buttons.size(); ++i)
            if (layout_.buttons[i].contains(p)) {
                alert->pressButton(i);
                return;
            }
    }

    void keyDown(const Event& event) override {
        auto alert = alert_.lock();
        if (!alert || alert->buttons().empty()) return;
        // Return presses the first button. Escape presses only a button titled exactly "Cancel"
        // and does nothing when there is none.
        if (event.keyCode() == platform::KeyCode::returnKey) {
            alert->pressButton(0);
        } else if (event.keyCode() == platform::KeyCode::escape) {
            for (std::size_t i = 0; i < alert->buttons().size(); ++i)
                if (alert->buttons()[i].title == "Cancel") {
                    alert->pressButton(i);
                    return;
                }
        }
    }

private:
    // The informational style gets a filled circle with "i". Every other style gets a triangle
    // with "!", red for critical and yellow otherwise.
    static void drawIcon(GraphicsContext& g, AlertStyle style) {
        const Rect r{kPadding, kPadding, kIconSize, kIconSize};
        if (style == AlertStyle::informational) {
            g.setFillColor(Color::selectedContentBackground());
            g.fillOval(r);
            drawText(g, "i", {r.minX(), r.minY() + 8, r.width(), r.height() - 8},
                     {Font::boldSystemFont(26), Color::white(), TextAlignment::center, LineBreakMode::clipping});
            return;
        }
        Path triangle;
        triangle.moveTo({r.midX(), r.minY() + 2});
        triangle.lineTo({r.maxX() - 1, r.maxY() - 3});
        triangle.lineTo({r.minX() + 1, r.maxY() - 3});
        triangle.closePath();
        g.setFillColor(style == AlertStyle::critical ? Color::systemRed() : Color::systemYellow());
        g.fill(triangle);
        drawText(g, "!", {r.minX(), r.minY() + 14, r.width(), r.height() - 14},
                 {Font::boldSystemFont(24), Color::black(), TextAlignment::center, LineBreakMode::clipping});
    }

    std::weak_ptr<Alert> alert_;
    Layout layout_;
};

}  // namespace

std::shared_ptr<Alert> Alert::make() { return std::make_shared<Alert>(Passkey{}); }

Alert::~Alert() {
    // A sheet that goes with its alert (its owner let go of it as its window
    // closed) ended without an answer.
    if (unanswered_)
        if (auto* r = responder()) r->answered(*unanswered_, platform::ModalAnswer{}, kModalResponseAbort);
    // The termination observer is removed and the panel closed, so neither outlives the alert.
    if (quitObserver_) NotificationCenter::defaultCenter().removeObserver(quitObserver_);
    if (panel_) panel_->close();
}

// Returns the new button's index; its response is kAlertFirstButtonReturn plus that index.
std::size_t Alert::addButton(std::string title) {
    buttons_.push_back({std::move(title), false});
    return buttons_.size() - 1;
}

// Titles match exactly, and with duplicate titles the first one wins.
std::optional<long> Alert::responseForButton(const std::string& title) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].title == title) return kAlertFirstButtonReturn + long(i);
    return std::nullopt;
}

// The kind is sheet whenever a parent window is still alive, and the window number is 0 before the
// panel exists. The suppression title is included only when the check box shows.
platform::ModalPrompt Alert::prompt() const {
    platform::ModalPrompt p;
    p.kind = parent_.expired() ? platform::ModalPrompt::Kind::alert : platform::ModalPrompt::Kind::sheet;
    p.window = panel_ ? panel_->windowNumber() : 0;
    if (auto parent = parent_.lock()) p.parentWindow = parent->windowNumber();
    p.message = messageText_;
    p.informativeText = informativeText_;
    for (const auto& b : buttons_) p.buttons.push_back(b.title);
    p.showsSuppressionButton = showsSuppression_;
    if (showsSuppression_) p.suppressionTitle = suppressionTitle_;
    return p;
}

bool Alert::isShown() const {
    if (!panel_) return false;
    // A sheet shows once it hangs from its window (not while it waits for
    // another sheet of that window to end).
    return parent_.expired() || kit::sheetParent(*panel_) != nullptr;
}

// Adds an "OK" button when there is none, so every shown alert has a button. For example, an 800
// by 600 visible frame at the origin with a 128-high panel gives x = 400 − 210 = 190 and y = 400 −
// 64 = 336.
void Alert::showPanel(bool sheet) {
    if (buttons_.empty()) addButton("OK");
    auto layout = AlertView::layoutFor(*this);
    Rect frame{0, 0, kWidth, layout.height};
    // A sheet is placed and shown by the toolkit's sheets (queueSheet); an
    // alert run modally stands on the main screen.
    auto& app = Application::shared();
    if (!sheet && app.platform() && app.platform()->screens) {
        auto screens = app.platform()->screens->screens();
        if (!screens.empty()) {
            const Rect v = screens.front().visibleFrame;
            frame.origin = {std::round(v.midX() - kWidth / 2), std::round(v.minY() + v.height() * 2 / 3 - layout.height / 2)};
        }
    }
    panel_ = std::make_shared<AlertPanel>(frame, windowStyleBorderless);
    panel_->setLevel(platform::kModalPanelWindowLevel);
    panel_->setHasShadow(true);
    panel_->setExcludedFromWindowsMenu(true);
    panel_->setReleasedWhenClosed(false);
    panel_->setTitle(messageText_);
    auto view = std::make_shared<AlertView>(weak_from_this(), std::move(layout));
    panel_->setContentView(view);
    if (sheet) return;
    // Asked where the person sees it: we come forward, unhidden, with the
    // panel in front of every window of ours.
    app.bringForwardToAsk(*panel_);
    // Keyboard focus goes to the view, so Return and Escape arrive in its keyDown.
    panel_->makeFirstResponder(view);
}

void Alert::closePanel() {
    if (!panel_) return;
    auto panel = std::move(panel_);
    panel_.reset();
    panel->close();
}

// An answer naming no existing button is refused and leaves the suppression state alone. The
// suppress flag is taken only when the check box shows.
std::optional<long> Alert::take(const platform::ModalAnswer& answer) {
    auto response = responseForButton(answer.button);
    if (!response) return std::nullopt;
    if (showsSuppression_) suppressionState_ = answer.suppress;
    return response;
}

// Clearing parent_ makes pressButton ignore clicks, since modal answers come from the responder.
void Alert::showModalPanel() {
    parent_.reset();
    if (!panel_) showPanel(false);
}

// Asks the responder exactly once, without waiting. A missing answer or an unknown button is
// reported as unanswered and the result is kModalResponseAbort. Without a responder nothing is
// reported, and the panel is closed in every case.
long Alert::runModal() {
    parent_.reset();
    showPanel(false);
    // The panel is on screen for one pass of the loop (drawn, ordered in).
    RunLoop::main().runOnce();
    const auto p = prompt();
    long response = kModalResponseAbort;
    auto* r = responder();
    if (auto answer = r ? r->answer(p) : std::nullopt) {
        if (auto taken = take(*answer)) {
            response = *taken;
            r->answered(p, *answer, response);
        } else {
            std::string list;
            for (const auto& b : buttons_) list += (list.empty() ? "" : ", ") + b.title;
            r->unanswered(p, "the alert \"" + messageText_ + "\" has no button \"" + answer->button + "\" (its buttons: " + list + ")");
        }
    } else if (r) {
        r->unanswered(p, "the alert \"" + messageText_ + "\" was shown with no answer queued (queue one with `answer BUTTON` before)");
    }
    closePanel();
    return response;
}

void Alert::beginSheetModal(const std::shared_ptr<Window>& window, std::function<void(long)> completion) {
    // Does nothing when this alert already has a panel or the window is null.
    if (panel_ || !window) return;  // already shown
    parent_ = window;
    completion_ = std::move(completion);
    showPanel(true);
    // The application's end takes the question along, as its window's would.
    sheetsUnderWay().push_back(weak_from_this());
    // The observer is added once per alert and removed in sheetDidEnd or the destructor.
    if (!quitObserver_)
        quitObserver_ = NotificationCenter::defaultCenter().addObserver(
            kApplicationWillTerminateNotification, nullptr, [](const Notification&) { endSheetsUnderWay(); });
    // Hung as every sheet is: the window is held by it until it ends, and a
    // window that carries a sheet already has this one wait its turn.
    std::weak_ptr<Alert> weak = weak_from_this();
    // The end handler runs sheetDidEnd and the begin handler runs sheetDidBegin. Both go through
    // weak pointers, so an alert released before its turn is not touched.
    queueSheet(
        window, panel_,
        [weak](long response) {
            if (auto self = weak.lock()) self->sheetDidEnd(response);
        },
        [weak] {
            if (auto self = weak.lock()) self->sheetDidBegin();
        });
}

// Records the prompt as unanswered until finishSheet or sheetDidEnd reports it. It also focuses
// the content view and appends this alert to sheetsWaiting after pruning expired entries. Both the
// responder's answer-ready handler and a task queued on the loop trigger askWaitingSheets.
void Alert::sheetDidBegin() {
    if (!panel_) return;
    unanswered_ = prompt();
    panel_->makeFirstResponder(panel_->contentView());
    auto& waiting = sheetsWaiting();
    std::erase_if(waiting, [](const auto& w) { return w.expired(); });
    waiting.push_back(weak_from_this());
    if (auto* r = responder()) {
        r->setAnswerReadyHandler(&Alert::askWaitingSheets);
        // Asked on the loop, as a person's answer would arrive.
        RunLoop::main().perform(&Alert::askWaitingSheets);
    }
}

// Includes only live alerts whose panel hangs from a window; queued ones not yet shown are
// skipped.
std::vector<std::shared_ptr<Alert>> Alert::waitingSheets() {
    std::vector<std::shared_ptr<Alert>> list;
    for (const auto& w : sheetsWaiting())
        if (auto a = w.lock(); a && a->panel_ && kit::sheetParent(*a->panel_)) list.push_back(a);
    return list;
}

void Alert::endSheetsUnderWay() {
    // A strong copy is taken first, because sheetDidEnd and endSheet erase entries from the list
    // being walked.
    std::vector<std::shared_ptr<Alert>> underWay;
    for (const auto& w : sheetsUnderWay())
        if (auto a = w.lock()) underWay.push_back(a);
    // Those waiting for their turn first, so that none hangs as the ones
    // before it end: never shown, they are not reported. Then those that
    // show, each reported as ended with no button pressed.
    for (const auto& a : underWay)
        if (a->panel_ && !a->isShown()) a->sheetDidEnd(kModalResponseAbort);
    for (const auto& a : underWay)
        if (a->panel_ && kit::sheetParent(*a->panel_)) endSheet(a->panel_, kModalResponseAbort);
}

// Walks the waiting sheets oldest first. An unknown button is reported, and that sheet keeps
// waiting while later sheets are still asked.
void Alert::askWaitingSheets() {
    auto* r = responder();
    if (!r) return;
    for (const auto& sheet : waitingSheets()) {
        const auto p = sheet->prompt();
        auto answer = r->answer(p);
        if (!answer) return;  // the oldest waits; the later ones wait behind it
        auto taken = sheet->take(*answer);
        if (!taken) {
            r->unanswered(p, "the sheet \"" + sheet->messageText_ + "\" has no button \"" + answer->button + "\"");
            continue;
        }
        sheet->finishSheet(*taken, *answer);
    }
}

// For example, the third button gives kAlertFirstButtonReturn + 2, and the suppress flag is the
// check box's current state.
void Alert::pressButton(std::size_t index) {
    if (!panel_ || index >= buttons_.size()) return;
    const long response = kAlertFirstButtonReturn + long(index);
    platform::ModalAnswer answer{buttons_[index].title, suppressionState_, {}};
    if (parent_.expired()) return;  // a modal run takes its answer from the responder
    finishSheet(response, answer);
}

void Alert::finishSheet(long response, const platform::ModalAnswer& answer) {
    // self keeps this alert alive while endSheet or sheetDidEnd may drop the last outside
    // reference. unanswered_ is cleared first, so sheetDidEnd does not report the prompt a second
    // time.
    auto self = shared_from_this();
    unanswered_.reset();
    if (auto* r = responder()) r->answered(prompt(), answer, response);
    // Ended as every sheet is; the toolkit hands the response on.
    if (panel_ && kit::sheetParent(*panel_)) endSheet(panel_, response);
    else sheetDidEnd(response);
}

// Unregisters this alert from both lists, also dropping expired entries, removes the quit observer
// and closes the panel. Only then does it run the completion, moved out beforehand, so a
// completion that begins a new sheet on this alert starts from a cleared state.
void Alert::sheetDidEnd(long response) {
    auto self = shared_from_this();
    // Ended by the toolkit with no answer (its window went first): the
    // prompt shown ended with this response and no button pressed.
    if (auto shown = std::exchange(unanswered_, std::nullopt))
        if (auto* r = responder()) r->answered(*shown, platform::ModalAnswer{}, response);
    auto endedOrThis = [this](const std::weak_ptr<Alert>& w) {
        auto a = w.lock();
        return !a || a.get() == this;
    };
    std::erase_if(sheetsWaiting(), endedOrThis);
    std::erase_if(sheetsUnderWay(), endedOrThis);
    if (quitObserver_) NotificationCenter::defaultCenter().removeObserver(std::exchange(quitObserver_, 0));
    closePanel();
    auto completion = std::move(completion_);
    completion_ = nullptr;
    parent_.reset();
    if (completion) completion(response);
}

}  // namespace kit
