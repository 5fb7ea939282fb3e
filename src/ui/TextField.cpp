/*
 * Implements a text control that works either as a static label or as an editable one- or
 * multi-line field. Keys and clicks reach keyDown and mouseDown, which move the selection or call
 * insertText and deleteBackward; those report through edited(). commit() runs when Tab, Return or
 * resigning ends an edit; it applies the formatter, pushes the "value" binding, posts the end
 * notification and sends the action. The text is UTF-8 in text_, with anchor_ and caret_ as byte
 * offsets on code-point boundaries, plus a textBeforeEdit_ snapshot, a changed_ flag and
 * scrollX_/scrollY_. A multi-line field draws from a cached wrapped_ layout that edits patch in
 * place and that is rebuilt when the width, font or alignment changes.
 */
#include "ui/TextField.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "kit/NotificationCenter.h"
#include "platform/Event.h"
#include "platform/Shortcut.h"
#include "ui/Window.h"

namespace kit {

namespace {
// Inset of the text from each side of an unbezeled field; kBezelPadding replaces it when bezeled,
// in textRect, textAreaRect and intrinsicContentSize.
constexpr double kFieldPadding = 2;
constexpr double kBezelPadding = 5;

// The selection's highlight: the accent's light tint where the keys go, a
// grey one where they do not.
Color selectionColor(bool focus) { return focus ? Color(0.7, 0.84, 1.0, 1) : Color(0.86, 0.86, 0.86, 1); }

// Accepts surrounding spaces and one leading '+', because std::from_chars rejects a '+'. " +42 "
// parses to 42; "4x" fails because parsing stops before the end, and an empty or all-space string
// fails too.
std::optional<std::int64_t> parseInteger(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a code point.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts code points by counting the bytes that start one: "é" is 0xC3 0xA9 and counts as 1.
std::size_t codePoints(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if (!isContinuation(c)) ++n;
    return n;
}

// The longest prefix of `s` with at most `characters` code points.
std::string_view codePointPrefix(std::string_view s, std::size_t characters) {
    // `i` advances one whole code point per pass. For "héllo" and 2: 'h' moves i to 1, and 'é'
    // moves it past 0xA9 to 3, so the result is "hé" (3 bytes). A code point is never split.
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size(); ++n) {
        if (n == characters) break;
        ++i;
        while (i < s.size() && isContinuation(s[i])) ++i;
    }
    return s.substr(0, i);
}

// The characters of the function keys (arrows, F1...), U+F700 to U+F8FF:
// keys that type nothing.
bool isFunctionKeyText(const std::string& s) {
    // Tests only the lead byte and the next byte of the three-byte UTF-8 form; shorter strings
    // cannot hold such a character.
    if (s.size() < 3) return false;
    const auto b0 = static_cast<unsigned char>(s[0]), b1 = static_cast<unsigned char>(s[1]);
    return b0 == 0xEF && b1 >= 0x9C && b1 <= 0xA3;
}
}  // namespace

// Starts as a plain label: not editable and not bezeled, with a one-line text that truncates at
// its tail.
TextField::TextField(Rect frame, std::string text) : Control(frame), text_(std::move(text)) {
    attributes_.lineBreakMode = LineBreakMode::truncatingTail;
}

// Zero frame, then sized to its text. Creating it through make_shared lets the shared_from_this
// calls in editing work.
std::shared_ptr<TextField> TextField::labelWithString(std::string text) {
    auto label = std::make_shared<TextField>(Rect{}, std::move(text));
    label->sizeToFit();
    return label;
}

// The ready-made editable input: editable, bezeled and filled, so kind() reports "textField".
std::shared_ptr<TextField> TextField::editableField(Rect frame, std::string text) {
    auto f = std::make_shared<TextField>(frame, std::move(text));
    f->setEditable(true);
    f->setBezeled(true);
    f->setDrawsBackground(true);
    return f;
}

// Replaces the whole text and puts the insertion point at its end. During an edit the snapshot
// moves too, so a later discardEditing goes back to this text and not to the text from before it.
void TextField::setStringValue(std::string text) {
    text_ = std::move(text);
    dropWrappedLayout();
    caret_ = anchor_ = text_.size();
    if (editing_) {
        textBeforeEdit_ = text_;
        scrollToInsertionPoint();
    } else {
        scrollX_ = scrollY_ = 0;
    }
    setNeedsDisplay(true);
}

// Text that parseInteger rejects, such as "abc" or "1.5", reads as 0.
std::int64_t TextField::integerValue() const { return parseInteger(text_).value_or(0); }

// strtod reads the longest numeric prefix, so "3.5kg" gives 3.5. Text with no numeric prefix
// leaves end at the start and gives 0.
double TextField::doubleValue() const {
    char* end = nullptr;
    double v = std::strtod(text_.c_str(), &end);
    return end == text_.c_str() ? 0 : v;
}

void TextField::setFont(const Font& f) {
    Control::setFont(f);
    // Kept in attributes_ as well, because measuring, drawing and the wrapped layout's cache key
    // all read the font from there.
    attributes_.font = f;
}
void TextField::setTextColor(const Color& c) {
    attributes_.color = c;
    setNeedsDisplay(true);
}
void TextField::setAlignment(TextAlignment a) {
    attributes_.alignment = a;
    setNeedsDisplay(true);
}
void TextField::setLineBreakMode(LineBreakMode m) {
    attributes_.lineBreakMode = m;
    setNeedsDisplay(true);
}
void TextField::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    setNeedsDisplay(true);
}
void TextField::setBackgroundColor(const Color& c) {
    backgroundColor_ = c;
    setNeedsDisplay(true);
}
void TextField::setBordered(bool on) {
    bordered_ = on;
    setNeedsDisplay(true);
}
void TextField::setBezeled(bool on) {
    bezeled_ = on;
    setNeedsDisplay(true);
}
// abortEditingIfLocked runs first, so an edit in progress is dropped without a commit before focus
// is taken away.
void TextField::setEditable(bool on) {
    editable_ = on;
    abortEditingIfLocked();
    if (!on && isFirstResponder())
        if (auto w = window()) w->makeFirstResponder(nullptr);
    setNeedsDisplay(true);
}

void TextField::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    abortEditingIfLocked();
}

// Ends an edit without committing once the field can no longer take input, that is, when it is not
// editable or is disabled.
void TextField::abortEditingIfLocked() {
    if (editing_ && !(editable_ && isEnabled())) abortEditing();
}
void TextField::setPlaceholderString(std::string s) {
    placeholder_ = std::move(s);
    setNeedsDisplay(true);
}

// The formatter normalises accepted text: "+007" commits as "7". Text that is not an integer or
// lies outside [min, max] is rejected, and commit() then restores the pre-edit text.
void TextField::setIntegerFormatter(std::int64_t min, std::int64_t max) {
    integerFormatter_ = true;
    formatter_ = [min, max](std::string text) -> std::optional<std::string> {
        auto v = parseInteger(text);
        if (!v || *v < min || *v > max) return std::nullopt;
        return std::to_string(*v);
    };
}

// For example, text measuring 40×16 gives 50×22 when bezeled (5 on each side, 6 extra in height)
// and 44×16 otherwise.
Size TextField::intrinsicContentSize() const {
    Size s = attributes_.font.sizeOfText(text_);
    double pad = bezeled_ ? kBezelPadding : kFieldPadding;
    return {s.width + 2 * pad, bezeled_ ? s.height + 6 : s.height};
}

// Focus is drawn only while editing and while the view also holds keyboard focus.
bool TextField::drawsFocus() const { return editing_ && hasKeyboardFocus(); }

std::string TextField::kind() const { return editable_ || bezeled_ ? "textField" : "label"; }

// Adds the field's state to Control's description. Colour channels and the scroll offset are
// rounded to three decimals (0.8627 becomes 0.863). The selection is given as [start, end] byte
// offsets whatever the drag direction.
Dictionary TextField::describe() const {
    Dictionary d = Control::describe();
    d["value"] = text_;
    d["editable"] = editable_;
    if (drawsBackground_) {
        const Color& c = backgroundColor_;
        auto round3 = [](double v) { return std::round(v * 1000) / 1000; };
        d["background"] = Array{Value(round3(c.red)), Value(round3(c.green)), Value(round3(c.blue)), Value(round3(c.alpha))};
    }
    if (editing_) d["editing"] = true;
    if (editable_) {
        d["scrollOffset"] = std::round(scrollOffset() * 1000) / 1000;
        d["drawsFocus"] = drawsFocus();
        d["selection"] = Array{Value(static_cast<std::int64_t>(std::min(anchor_, caret_))),
                               Value(static_cast<std::int64_t>(std::max(anchor_, caret_)))};
    }
    return d;
}

// With an integer formatter, text that parses is exposed as an integer; anything else is exposed
// as the raw string.
Value TextField::bindingValue(std::string_view binding) const {
    if (binding == "value") {
        if (integerFormatter_)
            if (auto v = parseInteger(text_)) return Value(*v);
        return Value(text_);
    }
    return Control::bindingValue(binding);
}

// Null becomes empty text, an integer becomes its decimal string, and any other value becomes its
// description(). Every path goes through setStringValue, so the caret ends up at the end.
void TextField::setBindingValue(std::string_view binding, const Value& value) {
    if (binding == "value") {
        if (value.isNull()) setStringValue("");
        else if (auto s = value.asString()) setStringValue(*s);
        else if (auto i = value.asInteger()) setStringValue(std::to_string(*i));
        else setStringValue(value.description());
        return;
    }
    Control::setBindingValue(binding, value);
    // Other bindings may change the enabled state, so an edit that can no longer continue is
    // dropped here.
    abortEditingIfLocked();
}

// "text" takes precedence over "title".
void TextField::configure(const Dictionary& p) {
    Control::configure(p);
    if (auto s = stringIn(p, "text")) setStringValue(*s);
    else if (auto t = stringIn(p, "title")) setStringValue(*t);
    if (auto b = boolIn(p, "editable")) setEditable(*b);
    if (auto b = boolIn(p, "bezeled")) setBezeled(*b);
    if (auto b = boolIn(p, "bordered")) setBordered(*b);
    if (auto b = boolIn(p, "drawsBackground")) setDrawsBackground(*b);
    if (auto b = boolIn(p, "continuous")) setContinuous(*b);
    if (auto s = stringIn(p, "placeholder")) setPlaceholderString(*s);
    if (auto b = boolIn(p, "multiline")) setMultiline(*b);
    // A bound within what a field can sensibly hold (anything else: none).
    if (auto n = integerIn(p, "maximumLength"); n && *n > 0 && *n <= 1'000'000)
        setMaximumLength(static_cast<std::size_t>(*n));
    if (auto s = stringIn(p, "alignment")) {
        if (*s == "right") setAlignment(TextAlignment::right);
        else if (*s == "center") setAlignment(TextAlignment::center);
    }
    // Supplying only one bound leaves the other end at the full 64-bit range.
    auto lo = integerIn(p, "integerMin");
    auto hi = integerIn(p, "integerMax");
    if (lo || hi) setIntegerFormatter(lo.value_or(INT64_MIN), hi.value_or(INT64_MAX));
}

// --- Editing -------------------------------------------------------------------

bool TextField::becomeFirstResponder() {
    // Starting an edit snapshots the text for discard and commit, clears changed_ so the first
    // keystroke posts the begin notification, and selects all the text.
    if (!acceptsFirstResponder()) return false;
    editing_ = true;
    changed_ = false;
    textBeforeEdit_ = text_;
    anchor_ = 0;
    caret_ = text_.size();
    scrollToInsertionPoint();
    setNeedsDisplay(true);
    return true;
}

bool TextField::mayEndEditing() {
    // While abortEditing runs, and when no shouldEndEditing callback is set, ending is always
    // allowed. Otherwise the callback decides.
    if (aborting_ || !shouldEndEditing) return true;
    // Keeps this field alive in case the callback releases the last owning reference.
    auto keep = shared_from_this();
    return shouldEndEditing(*this);
}

// A field that is not editing never blocks ending.
bool TextField::editingMayEnd() { return !editing_ || mayEndEditing(); }

void TextField::abortEditing() {
    if (!editing_) return;
    changed_ = false;
    // editing_ is cleared before focus is dropped. resignFirstResponder then sees no edit and does
    // not commit, so the abandoned text is never sent.
    editing_ = false;
    aborting_ = true;
    if (auto w = window(); w && w->firstResponder().get() == this) w->makeFirstResponder(nullptr);
    aborting_ = false;
    setNeedsDisplay(true);
}

// Restores the text as it was at the start of the edit (or at the last commit) and then aborts, so
// no binding, notification or action fires.
void TextField::discardEditing() {
    if (!editing_) return;
    if (text_ != textBeforeEdit_) {
        text_ = textBeforeEdit_;
        dropWrappedLayout();
    }
    caret_ = anchor_ = text_.size();
    scrollX_ = 0;
    abortEditing();
}

bool TextField::resignFirstResponder() {
    // A vetoed end returns false, so focus stays with this field.
    if (editing_ && !mayEndEditing()) return false;
    if (editing_) commit();
    editing_ = false;
    // Out of editing a one-line field shows its text from the start.
    scrollX_ = 0;
    setNeedsDisplay(true);
    return true;
}

void TextField::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
    scrollToInsertionPoint();
    setNeedsDisplay(true);
}

// Used by Return: it commits and reselects everything, but editing_ stays true and the field keeps
// focus.
bool TextField::endEditing() {
    if (!editing_ || !mayEndEditing()) return false;
    commit();
    selectAll();
    return true;
}

void TextField::commit() {
    // Unchanged text sends nothing. This also keeps a repeated commit from resending the same
    // value.
    if (!changed_) return;
    changed_ = false;
    if (formatter_) {
        auto kept = formatter_(text_);
        if (!kept || *kept != text_) {
            // A rejected entry reverts to the snapshot; an accepted one is replaced by its
            // normalised form.
            text_ = kept ? *kept : textBeforeEdit_;
            dropWrappedLayout();
        }
        caret_ = anchor_ = text_.size();
    }
    // The snapshot now becomes the committed text, so a later discard returns here.
    textBeforeEdit_ = text_;
    // Keeps the field alive while the binding, observers and action run, since any of them may
    // release it.
    auto keep = shared_from_this();
    userChangedBinding("value");
    NotificationCenter::defaultCenter().post(kControlTextDidEndEditingNotification, this);
    sendAction();
    setNeedsDisplay(true);
}

// Steps back over continuation bytes to the start of the previous code point. In "aé" (bytes a,
// C3, A9), 3 gives 1.
std::size_t TextField::previousBoundary(std::size_t at) const {
    if (at == 0) return 0;
    --at;
    while (at > 0 && isContinuation(text_[at])) --at;
    return at;
}

// Steps forward to the start of the next code point, stopping at the text's end.
std::size_t TextField::nextBoundary(std::size_t at) const {
    if (at >= text_.size()) return text_.size();
    ++at;
    while (at < text_.size() && isContinuation(text_[at])) ++at;
    return at;
}

void TextField::edited() {
    // Only the first change after editing starts or after a commit posts the begin notification.
    bool first = !changed_;
    changed_ = true;
    scrollToInsertionPoint();
    setNeedsDisplay(true);
    auto keep = shared_from_this();
    if (first) NotificationCenter::defaultCenter().post(kControlTextDidBeginEditingNotification, this);
    NotificationCenter::defaultCenter().post(kControlTextDidChangeNotification, this);
    // A continuous field pushes its value and sends its action on every change, not only at
    // commit.
    if (continuous_) {
        userChangedBinding("value");
        sendAction();
    }
}

void TextField::insertText(const std::string& typed) {
    // The typed text replaces the selection; with an empty selection it is inserted at the caret.
    std::size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    std::string_view s = typed;
    if (maximumLength_ > 0) {
        // What stays of the text around the selection, and what room is left.
        const std::string_view text = text_;
        const std::size_t kept = codePoints(text.substr(0, from)) + codePoints(text.substr(to));
        // For example, with a maximum of 5 and "abcd" kept, typing "xy" inserts only "x". With 5
        // kept, nothing fits.
        s = codePointPrefix(s, kept >= maximumLength_ ? 0 : maximumLength_ - kept);
        // If nothing fits and nothing is selected, there is no change, so no notification is sent.
        // With a selection, the selected text is still deleted.
        if (s.empty() && from == to) return;
    }
    text_.replace(from, to - from, s);
    // Keeps the cached wrapped layout in step without a rebuild.
    textReplaced(from, to - from, s);
    caret_ = anchor_ = from + s.size();
    edited();
}

// Deletes the selection if there is one; otherwise it deletes the whole code point before the
// caret, and does nothing at the start.
void TextField::deleteBackward() {
    std::size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    if (from == to) {
        if (from == 0) return;
        from = previousBoundary(from);
    }
    text_.erase(from, to - from);
    textReplaced(from, to - from, {});
    caret_ = anchor_ = from;
    edited();
}

void TextField::mouseDown(const Event& event) {
    if (!editable_ || !isEnabled()) {
        Control::mouseDown(event);
        return;
    }
    auto w = window();
    if (!w) return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // The scroller of a multi-line field: the knob is dragged, a click in
    // the track pages towards it.
    if (scrollsVertically() && scrollerTrackRect().contains(p)) {
        if (auto offset = scroller_.mouseDown(p, scrollerGeometry())) {
            scrollY_ = *offset;
            clampScroll();
        }
        setNeedsDisplay(true);
        return;
    }
    // A first click only gives the field focus; becomeFirstResponder then selects all the text
    // instead of placing a caret.
    if (!isFirstResponder()) {
        w->makeFirstResponder(shared_from_this());
        return;
    }
    // A click in the field being edited places the insertion point.
    if (multiline_) {
        const Rect area = textAreaRect();
        // Converts to layout coordinates, where y grows downward from layoutTop().
        caret_ = anchor_ = wrappedLayout().indexAtPoint({p.x - area.minX(), layoutTop() - p.y});
        scrollToInsertionPoint();
        setNeedsDisplay(true);
        return;
    }
    std::size_t best = 0;
    double bestDistance = 1e18;
    // Tries every code-point boundary from 0 through the text's end and keeps the one nearest the
    // click. The strict < means a tie goes to the earlier boundary.
    for (std::size_t i = 0;; i = nextBoundary(i)) {
        double x = textOriginX() + attributes_.font.widthOfText(std::string_view(text_).substr(0, i));
        double d = std::abs(x - p.x);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
        if (i >= text_.size()) break;
    }
    caret_ = anchor_ = best;
    scrollToInsertionPoint();
    setNeedsDisplay(true);
}

void TextField::mouseDragged(const Event& event) {
    // Drags that do not start on the scroller knob go to Control.
    if (!scroller_.isDragging()) {
        Control::mouseDragged(event);
        return;
    }
    const Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (auto offset = scroller_.mouseDragged(p, scrollerGeometry())) {
        scrollY_ = *offset;
        clampScroll();
        setNeedsDisplay(true);
    }
}

void TextField::mouseUp(const Event& event) {
    if (!scroller_.mouseUp()) {
        Control::mouseUp(event);
        return;
    }
    setNeedsDisplay(true);
}

// Fields that cannot scroll, or whose text already fits, pass the wheel on to Control.
void TextField::scrollWheel(const Event& event) {
    if (!scrollsVertically() || contentHeight() <= textAreaRect().height()) {
        Control::scrollWheel(event);
        return;
    }
    // The wheel's lines as data1 when the event carries them; else three.
    const double lines = event.data1() != 0 ? double(event.data1()) : 3;
    // Subtracting moves the text up; for example, 3 lines of a 15-point font scroll by 45, and
    // clampScroll keeps the result in range.
    scrollY_ -= lines * attributes_.font.lineHeight();
    clampScroll();
    setNeedsDisplay(true);
}

void TextField::moveCaretVertically(bool down, bool extend) {
    if (!multiline_) {
        // One line: Up goes to the start, Down to the end.
        caret_ = down ? text_.size() : 0;
    } else {
        const LongTextLayout& layout = wrappedLayout();
        const Rect at = layout.insertionPointRect(caret_);
        // The target lies half a line beyond the caret's line, so it falls inside the neighbouring
        // line. Above the first line it gives 0, and below the last it gives the text's end.
        const double y = down ? at.maxY() + at.height() / 2 : at.minY() - at.height() / 2;
        if (y < 0) caret_ = 0;
        else if (y > layout.size().height) caret_ = text_.size();
        else caret_ = layout.indexAtPoint({at.minX(), y});
    }
    // Shift keeps the anchor, so the selection grows; without Shift the selection collapses onto
    // the caret.
    if (!extend) anchor_ = caret_;
    scrollToInsertionPoint();
    setNeedsDisplay(true);
}

void TextField::keyDown(const Event& event) {
    if (!editing_) {
        Control::keyDown(event);
        return;
    }
    const auto flags = event.modifierFlags();
    const auto code = event.keyCode();
    using namespace platform;
    auto w = window();
    if (code == KeyCode::tab) {
        // A vetoed Tab keeps both the edit and the focus in this field.
        if (!mayEndEditing()) return;
        commit();
        if (w) {
            if (flags & EventFlags::shift) w->selectPreviousKeyView();
            else w->selectNextKeyView();
        }
        return;
    }
    // Checked before the general Return case, so a multi-line field types a newline instead of
    // ending the edit.
    if (code == KeyCode::returnKey && multiline_) {
        insertText("\n");
        return;
    }
    if (code == KeyCode::returnKey || code == 76 /* enter */) {
        endEditing();
        return;
    }
    if (code == KeyCode::deleteKey) {
        deleteBackward();
        return;
    }
    if (code == KeyCode::leftArrow || code == KeyCode::rightArrow) {
        bool left = code == KeyCode::leftArrow;
        // With a selection and no Shift, the caret jumps to the selection's edge on the arrow's
        // side instead of moving one character.
        if (anchor_ != caret_ && !(flags & EventFlags::shift)) {
            caret_ = left ? std::min(anchor_, caret_) : std::max(anchor_, caret_);
        } else {
            caret_ = left ? previousBoundary(caret_) : nextBoundary(caret_);
        }
        if (!(flags & EventFlags::shift)) anchor_ = caret_;
        scrollToInsertionPoint();
        setNeedsDisplay(true);
        return;
    }
    if (code == KeyCode::upArrow || code == KeyCode::downArrow) {
        moveCaretVertically(code == KeyCode::downArrow, (flags & EventFlags::shift) != 0);
        return;
    }
    // Checked before the Command/Control pass-through below, which would otherwise take Command-A.
    if ((flags & EventFlags::command) && event.charactersIgnoringModifiers() == "a") {
        selectAll();
        return;
    }
    if (flags & (EventFlags::command | EventFlags::control)) {
        Control::keyDown(event);
        return;
    }
    const std::string& chars = event.characters();
    // Printable text only (no control characters, no function-key text).
    bool printable = !chars.empty();
    // Text with any control byte or DEL is dropped, so keys such as Escape type nothing.
    for (unsigned char c : chars)
        if (c < 0x20 || c == 0x7f) printable = false;
    if (isFunctionKeyText(chars)) printable = false;
    if (printable) insertText(chars);
}

void TextField::setMultiline(bool on) {
    multiline_ = on;
    setNeedsDisplay(true);
}

double TextField::textOriginX() const {
    Rect r = textRect();
    double width = attributes_.font.widthOfText(text_);
    // While editing text wider than the field, alignment is ignored and the text starts at the
    // left edge, shifted by scrollX_.
    if (editing_ && width > r.width()) return r.minX() - scrollX_;
    switch (attributes_.alignment) {
        // For example, a 100-wide rect at x=5 with 40-wide text starts the text at 65.
        case TextAlignment::right: return r.maxX() - width;
        case TextAlignment::center: return r.minX() + (r.width() - width) / 2;
        default: return r.minX();
    }
}

// A one-line box centred vertically: a height of 22 with a line height of 16 puts it at y=3.
Rect TextField::textRect() const {
    Rect b = bounds();
    double pad = bezeled_ ? kBezelPadding : kFieldPadding;
    double h = attributes_.font.lineHeight();
    return {b.minX() + pad, b.midY() - h / 2, std::max(0.0, b.width() - 2 * pad), h};
}

TextAttributes TextField::wrappedAttributes() const {
    TextAttributes a = attributes_;
    a.lineBreakMode = LineBreakMode::wordWrapping;
    return a;
}

// The box a multi-line field wraps and draws its text in.
Rect TextField::textAreaRect() const {
    const double pad = bezeled_ ? kBezelPadding : kFieldPadding;
    Rect area = bounds().insetBy(pad, pad);
    // An editable multi-line field keeps room for its scroller.
    if (scrollsVertically()) area.size.width = std::max(0.0, area.width() - kScrollerWidth);
    area.size.height = std::max(0.0, area.height());
    return area;
}

// The cache is keyed on width, font and alignment; colour is passed at draw time instead. Text
// changes reach the cache through textReplaced or through dropWrappedLayout.
const LongTextLayout& TextField::wrappedLayout() const {
    const double width = textAreaRect().width();
    if (wrapped_) {
        const TextAttributes& kept = wrapped_->attributes();
        if (wrapped_->width() != std::max(0.0, width) || !(kept.font == attributes_.font) ||
            kept.alignment != attributes_.alignment)
            wrapped_.reset();
    }
    if (!wrapped_) wrapped_.emplace(text_, wrappedAttributes(), width);
    return *wrapped_;
}

void TextField::textReplaced(std::size_t from, std::size_t length, std::string_view inserted) {
    // Only a multi-line field keeps a layout; a one-line one measures as it goes.
    if (wrapped_) wrapped_->replace(from, length, inserted);
}

// Empty text has no height, so the scroller disappears and scrolling clamps to 0.
double TextField::contentHeight() const {
    if (text_.empty()) return 0;
    return wrappedLayout().size().height;
}

Rect TextField::scrollerTrackRect() const {
    if (!scrollsVertically()) return {};
    const Rect area = textAreaRect();
    return {area.maxX(), area.minY(), kScrollerWidth, area.height()};
}

VerticalScroller::Geometry TextField::scrollerGeometry() const {
    return {scrollerTrackRect(), contentHeight(), textAreaRect().height(), scrollY_};
}

Rect TextField::scrollerKnobRect() const { return scrollerGeometry().knobRect(); }

// The two axes are exclusive: multi-line fields scroll only vertically, one-line fields only
// horizontally.
void TextField::clampScroll() {
    if (multiline_) {
        scrollX_ = 0;
        scrollY_ = std::clamp(scrollY_, 0.0, std::max(0.0, contentHeight() - textAreaRect().height()));
        return;
    }
    scrollY_ = 0;
    const Rect r = textRect();
    const double width = attributes_.font.widthOfText(text_);
    // Room for the insertion point after the last character.
    scrollX_ = editing_ ? std::clamp(scrollX_, 0.0, std::max(0.0, width + 1 - r.width())) : 0;
}

void TextField::scrollToInsertionPoint() {
    if (multiline_) {
        if (!scrollsVertically()) return;
        const Rect caret = wrappedLayout().insertionPointRect(caret_);
        const double visible = textAreaRect().height();
        // Scrolls the least amount that brings the caret's line fully into view.
        if (caret.minY() < scrollY_) scrollY_ = caret.minY();
        if (caret.maxY() > scrollY_ + visible) scrollY_ = caret.maxY() - visible;
        clampScroll();
        return;
    }
    const Rect r = textRect();
    const double width = attributes_.font.widthOfText(text_);
    if (!editing_ || width <= r.width()) {
        scrollX_ = 0;
        return;
    }
    const double x = attributes_.font.widthOfText(std::string_view(text_).substr(0, caret_));
    // The insertion point is a point wide: keep it inside the field.
    if (x + 1 - scrollX_ > r.width()) scrollX_ = x + 1 - r.width();
    if (x < scrollX_) scrollX_ = x;
    clampScroll();
}

Rect TextField::insertionPointRect() const {
    if (!editing_) return {};
    if (multiline_) {
        const Rect area = textAreaRect();
        const Rect at = wrappedLayout().insertionPointRect(caret_);
        // Flips the layout's downward y into view coordinates.
        return {area.minX() + at.minX(), layoutTop() - at.maxY(), 1, at.height()};
    }
    const Rect r = textRect();
    const double x = textOriginX() + attributes_.font.widthOfText(std::string_view(text_).substr(0, caret_));
    // Rounded so that the 1-point caret falls on a whole pixel.
    return {std::round(x), r.minY(), 1, r.height()};
}

void TextField::draw(GraphicsContext& g, const Rect&) {
    Rect b = bounds();
    const bool enabled = isEnabled();
    const bool focus = drawsFocus();
    if (bezeled_) {
        g.saveGraphicsState();
        // The white fill comes first, so a translucent background colour tints white instead of
        // whatever lies behind the field.
        g.setFillColor(drawsBackground_ ? Color::white() : Color::clear());
        g.fillRect(b.insetBy(0.5, 0.5));
        if (drawsBackground_) {
            g.setFillColor(backgroundColor_);
            g.fillRect(b.insetBy(0.5, 0.5));
        }
        g.setStrokeColor(Color(0, 0, 0, enabled ? 0.25 : 0.12));
        g.setLineWidth(1);
        g.strokeRect(b.insetBy(0.5, 0.5));
        g.restoreGraphicsState();
        if (focus) ControlStyle::drawFocusRing(g, b, 0);
    } else {
        if (drawsBackground_) {
            g.setFillColor(backgroundColor_);
            g.fillRect(b);
        }
        if (bordered_) {
            g.setStrokeColor(Color::lightGray());
            g.setLineWidth(1);
            g.strokeRect(b.insetBy(0.5, 0.5));
        }
    }
    // Labels draw from the top of their bounds, while edited or bezeled fields centre their line
    // through textRect.
    if (!bezeled_ && !editing_) {
        // A label draws as it always has: from the top, padded at the sides.
        TextAttributes a = attributes_;
        if (!enabled) a.color = Color(a.color.red, a.color.green, a.color.blue, a.color.alpha * 0.4);
        const Rect area = b.insetBy(kFieldPadding, 0);
        if (multiline_) {
            a.lineBreakMode = LineBreakMode::wordWrapping;
            TextLayout(text_, a, area.width()).draw(g, area);
        } else {
            TextLayout(text_, a).draw(g, area);
        }
        return;
    }
    Rect r = textRect();
    TextAttributes a = attributes_;
    if (!enabled) a.color = Color(0, 0, 0, 0.3);
    if (multiline_) {
        drawMultiline(g, a);
        return;
    }
    // The selection is filled before the text so that the glyphs sit on top of the highlight.
    if (editing_ && anchor_ != caret_) {
        std::size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
        double x0 = textOriginX() + attributes_.font.widthOfText(std::string_view(text_).substr(0, from));
        double x1 = textOriginX() + attributes_.font.widthOfText(std::string_view(text_).substr(0, to));
        g.saveGraphicsState();
        g.clipToRect(r);
        g.setFillColor(selectionColor(focus));
        g.fillRect({x0, r.minY(), x1 - x0, r.height()});
        g.restoreGraphicsState();
    }
    // The placeholder appears only while the field is empty and not being edited.
    if (text_.empty() && !placeholder_.empty() && !editing_) {
        TextAttributes pa = a;
        pa.color = Color(0, 0, 0, 0.3);
        drawText(g, placeholder_, r, pa);
    } else if (editing_ && attributes_.font.widthOfText(text_) > r.width()) {
        // Wider than the field while edited: scrolled to the insertion point.
        TextAttributes scrolled = a;
        scrolled.alignment = TextAlignment::left;
        scrolled.lineBreakMode = LineBreakMode::clipping;
        g.saveGraphicsState();
        g.clipToRect(r.insetBy(-1, 0));
        const double x = textOriginX();
        // The rect runs from the scrolled origin to just past the right edge, and the clip hides
        // whatever lies left of the field.
        drawText(g, text_, {x, r.minY(), r.maxX() + 1 - x, r.height()}, scrolled);
        g.restoreGraphicsState();
    } else {
        drawText(g, text_, r, a);
    }
    if (focus && anchor_ == caret_) {
        g.saveGraphicsState();
        g.setFillColor(Color::label());
        g.fillRect(insertionPointRect());
        g.restoreGraphicsState();
    }
}

void TextField::drawMultiline(GraphicsContext& g, const TextAttributes& a) {
    const Rect area = textAreaRect();
    TextAttributes wrapped = a;
    wrapped.lineBreakMode = LineBreakMode::wordWrapping;
    g.saveGraphicsState();
    g.clipToRect(area.insetBy(-1, 0));
    if (text_.empty() && !placeholder_.empty() && !editing_) {
        wrapped.color = Color(0, 0, 0, 0.3);
        TextLayout(placeholder_, wrapped, area.width()).draw(g, area);
        g.restoreGraphicsState();
        return;
    }
    const LongTextLayout& layout = wrappedLayout();
    const double top = layoutTop();
    const bool focus = drawsFocus();
    if (editing_ && anchor_ != caret_) {
        // The selection on view only.
        g.setFillColor(selectionColor(focus));
        // Only the lines within the visible band, plus one point on each side, produce rectangles.
        const std::pair<double, double> band{scrollY_ - 1, scrollY_ + area.height() + 1};
        for (const Rect& sel : layout.selectionRects(anchor_, caret_, band))
            g.fillRect({area.minX() + sel.minX(), top - sel.maxY(), sel.width(), sel.height()});
    }
    // At least as tall as the area, and placed so that the layout's top sits at layoutTop().
    const double height = std::max(layout.size().height, area.height()) + 1;
    layout.draw(g, {area.minX(), top - height, area.width(), height}, wrapped.color);
    if (focus && anchor_ == caret_) {
        g.setFillColor(Color::label());
        g.fillRect(insertionPointRect());
    }
    g.restoreGraphicsState();
    // The scroller, while the text is taller than the field.
    const VerticalScroller::Geometry scroller = scrollerGeometry();
    // An empty knob means the text fits, so no scroller is drawn.
    if (scroller.knobRect().isEmpty()) return;
    scroller_.draw(g, scroller);
}

}  // namespace kit
