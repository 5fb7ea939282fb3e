/*
 * A control that records a key shortcut: a click makes it first responder and starts recording, a
 * local key-down monitor feeds keys to recordKey, and an accepted combination is stored and
 * reported through userChanged("value"). While it records, observers stop it when its window
 * resigns key or closes, or when the application resigns active or hides. A counter shared by all
 * recorders keeps the platform's hot keys suspended meanwhile. Bindings carry the shortcut as a
 * dictionary; setShortcut and setBindingValue change it without reporting.
 */
#include "ui/ShortcutRecorder.h"

#include <algorithm>

#include "kit/NotificationCenter.h"
#include "kit/Path.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace kit {

namespace {
constexpr double kClearSize = 14;

// True for the key codes listed, which recordKey accepts without Command, Option or Control.
bool isFunctionKey(std::uint16_t code) {
    switch (code) {
        case 122: case 120: case 99: case 118: case 96: case 97: case 98: case 100: case 101: case 109: case 103:
        case 111:
            return true;
        default:
            return false;
    }
}

// Recorders recording now: the platform's hot keys are held back while
// there is one.
int& recordersRecording() {
    static int count = 0;
    return count;
}

void holdHotKeysBack(bool hold) {
    auto& count = recordersRecording();
    const int before = count;
    count = hold ? count + 1 : std::max(0, count - 1);
    // Only a step between zero and non-zero reaches the hot keys: with two recorders, 0 to 1
    // suspends, 1 to 2 and 2 to 1 do nothing, and 1 to 0 resumes; max keeps an extra release at 0.
    if ((before == 0) == (count == 0)) return;
    auto& app = Application::shared();
    if (!app.isStarted()) return;
    if (const auto& hotKeys = app.platform()->hotKeys) hotKeys->setSuspended(count > 0);
}
}  // namespace

ShortcutRecorder::ShortcutRecorder(Rect frame) : Control(frame) {}

ShortcutRecorder::~ShortcutRecorder() {
    // Undoes what startRecording set up, so a recorder destroyed while recording still releases
    // its hold on the hot keys.
    if (!recording_) return;
    recording_ = false;
    if (monitor_ && Application::shared().isStarted()) Application::shared().removeMonitor(monitor_);
    for (auto id : observers_) NotificationCenter::defaultCenter().removeObserver(id);
    holdHotKeysBack(false);
}

void ShortcutRecorder::setShortcut(std::optional<platform::Shortcut> s) {
    shortcut_ = s;
    setNeedsDisplay(true);
}

std::string ShortcutRecorder::displayText() const {
    if (recording_) return "Type Shortcut";
    if (shortcut_) return shortcut_->description();
    return placeholder_;
}

Rect ShortcutRecorder::clearButtonRect() const {
    // Empty while there is nothing to clear or while recording; otherwise a 14-point square, 6
    // points in from the right edge and centred vertically.
    if (!shortcut_ || recording_) return {};
    Rect b = bounds();
    return {b.maxX() - kClearSize - 6, b.midY() - kClearSize / 2, kClearSize, kClearSize};
}

void ShortcutRecorder::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (!isEnabled() && recording_) stopRecording();
}

Dictionary ShortcutRecorder::describe() const {
    Dictionary d = Control::describe();
    d["value"] = shortcut_ ? Value(shortcut_->description()) : Value("");
    d["recording"] = recording_;
    return d;
}

Value ShortcutRecorder::bindingValue(std::string_view binding) const {
    if (binding == "value") return shortcut_ ? Value(shortcut_->dictionary()) : Value();
    return Control::bindingValue(binding);
}

void ShortcutRecorder::setBindingValue(std::string_view binding, const Value& value) {
    if (binding == "value") {
        std::optional<platform::Shortcut> s;
        // Any value that is not a dictionary clears the shortcut.
        if (auto d = value.asDictionary()) s = platform::Shortcut::fromDictionary(*d);
        setShortcut(s);
        return;
    }
    Control::setBindingValue(binding, value);
    // A binding may have just disabled the control, which must end a recording.
    if (!isEnabled() && recording_) stopRecording();
}

void ShortcutRecorder::configure(const Dictionary& p) {
    Control::configure(p);
    if (auto s = stringIn(p, "placeholder")) setPlaceholder(*s);
}

bool ShortcutRecorder::hasTheKeys() const {
    if (!hasKeyboardFocus()) return false;
    if (auto w = window(); w->isClosed() || !w->isVisible()) return false;
    std::shared_ptr<View> hold;
    // Walks up the superview chain, holding each superview in hold so it stays alive while it is
    // read; any hidden ancestor means the keys are not reaching this view.
    for (const View* v = this; v; v = hold.get()) {
        if (v->isHidden()) return false;
        hold = v->superview();
    }
    return true;
}

void ShortcutRecorder::startRecording() {
    if (recording_) return;
    auto w = window();
    if (!w) return;
    recording_ = true;
    // The monitor and the observers capture only a weak pointer, so they never keep the recorder
    // alive and do nothing once it is gone.
    auto weak = std::weak_ptr<ShortcutRecorder>(std::static_pointer_cast<ShortcutRecorder>(shared_from_this()));
    monitor_ = Application::shared().addLocalMonitor(
        platform::eventMaskBit(platform::EventType::keyDown), [weak](const Event& e) -> std::optional<Event> {
            auto self = weak.lock();
            if (!self || !self->recording_) return e;
            // Focus lost without a notification (a hidden ancestor, a window off screen) ends
            // recording and lets the key through.
            if (!self->hasTheKeys()) {
                self->stopRecording();
                return e;
            }
            // Returning nullopt swallows the key; returning the event passes it on.
            if (self->recordKey(e)) return std::nullopt;
            return e;
        });
    auto stop = [weak](const Notification&) {
        if (auto self = weak.lock(); self && self->recording_) self->stopRecording();
    };
    auto& centre = NotificationCenter::defaultCenter();
    observers_.push_back(centre.addObserver(kWindowDidResignKeyNotification, w.get(), stop));
    observers_.push_back(centre.addObserver(kWindowWillCloseNotification, w.get(), stop));
    observers_.push_back(centre.addObserver(kApplicationDidResignActiveNotification, nullptr, stop));
    observers_.push_back(centre.addObserver(kApplicationDidHideNotification, nullptr, stop));
    holdHotKeysBack(true);
    setNeedsDisplay(true);
}

void ShortcutRecorder::stopRecording() {
    if (!recording_) return;
    recording_ = false;
    if (monitor_) Application::shared().removeMonitor(monitor_);
    monitor_ = 0;
    auto observers = std::move(observers_);
    observers_.clear();
    for (auto id : observers) NotificationCenter::defaultCenter().removeObserver(id);
    holdHotKeysBack(false);
    setNeedsDisplay(true);
}

void ShortcutRecorder::changed(std::optional<platform::Shortcut> s) {
    shortcut_ = s;
    setNeedsDisplay(true);
    userChanged({"value"});
}

bool ShortcutRecorder::recordKey(const Event& event) {
    using namespace platform;
    const auto code = event.keyCode();
    // Only these four modifiers count; other flags in the event are ignored.
    const auto mods = event.modifierFlags() & (EventFlags::command | EventFlags::option | EventFlags::control |
                                               EventFlags::shift);
    if (code == KeyCode::escape && mods == 0) {
        stopRecording();
        return true;
    }
    if (code == KeyCode::deleteKey && mods == 0) {
        stopRecording();
        if (shortcut_) changed(std::nullopt);
        return true;
    }
    // Tab alone returns false, so the event goes on to move along the key-view loop.
    if (code == KeyCode::tab && mods == 0) return false;  // the key-view loop
    if ((mods & (EventFlags::command | EventFlags::option | EventFlags::control)) == 0 && !isFunctionKey(code)) {
        // Plain keys and Shift combinations are not shortcuts: keep waiting.
        return true;
    }
    // Control+Shift+A, for example, stops recording and stores control|shift with the key's code;
    // Shift+A alone was swallowed above.
    stopRecording();
    changed(Shortcut(code, mods));
    return true;
}

bool ShortcutRecorder::resignFirstResponder() {
    if (recording_) stopRecording();
    return true;
}

void ShortcutRecorder::mouseDown(const Event& event) {
    if (!isEnabled()) return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    Rect clear = clearButtonRect();
    // The clear button's hit area reaches 2 points beyond it on each side.
    if (!clear.isEmpty() && clear.insetBy(-2, -2).contains(p)) {
        changed(std::nullopt);
        return;
    }
    if (recording_) {
        stopRecording();
        return;
    }
    // Recording needs the keyboard focus: a view that will not give it up
    // (a field being edited) keeps it, and nothing is recorded.
    auto w = window();
    if (!w || !w->makeFirstResponder(shared_from_this())) return;
    startRecording();
}

void ShortcutRecorder::keyDown(const Event& event) {
    // Keys that reach the view directly go through recordKey too; a key it does not take goes on
    // to Control.
    if (recording_ && recordKey(event)) return;
    Control::keyDown(event);
}

void ShortcutRecorder::draw(GraphicsContext& g, const Rect&) {
    Rect b = bounds();
    const bool enabled = isEnabled();
    double radius = b.height() / 2;
    g.saveGraphicsState();
    g.setFillColor(enabled ? Color::white() : Color::rgb255(246, 246, 246));
    g.fillRoundedRect(b.insetBy(0.5, 0.5), radius, radius);
    // The accent outline and the focus ring mark recording; the capsule radius is half the height.
    g.setStrokeColor(recording_ ? ControlStyle::accent() : Color(0, 0, 0, enabled ? 0.25 : 0.12));
    g.setLineWidth(1);
    g.strokeRoundedRect(b.insetBy(0.5, 0.5), radius, radius);
    g.restoreGraphicsState();
    if (recording_) ControlStyle::drawFocusRing(g, b, radius);
    Color c = shortcut_ && !recording_ ? textColor() : Color(0, 0, 0, enabled ? 0.45 : 0.25);
    // The text is inset by the clear button's size plus 8 on both sides, so it stays centred and
    // clear of the button.
    ControlStyle::drawLine(g, displayText(), b.insetBy(kClearSize + 8, 0), font(), c, TextAlignment::center);
    Rect clear = clearButtonRect();
    if (!clear.isEmpty()) {
        g.saveGraphicsState();
        g.setFillColor(Color(0, 0, 0, enabled ? 0.3 : 0.15));
        g.fillOval(clear);
        g.setStrokeColor(Color::white());
        Path x;
        double d = 3;
        x.moveTo({clear.midX() - d, clear.midY() - d});
        x.lineTo({clear.midX() + d, clear.midY() + d});
        x.moveTo({clear.midX() - d, clear.midY() + d});
        x.lineTo({clear.midX() + d, clear.midY() - d});
        x.setLineWidth(1.5);
        g.stroke(x);
        g.restoreGraphicsState();
    }
}

}  // namespace kit
