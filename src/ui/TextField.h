#pragma once
// A text field: one line of text with a font, colour, alignment and
// line-break mode, optionally over a background and inside a border or a
// bezel. A label (labelWithString) is a field that is neither editable nor
// bordered.
//
// An editable field takes the keyboard focus when clicked (or reached with
// Tab) and is then edited in place (the field editor): an insertion point
// (drawn as a caret, moved with Left/Right), typing inserts at it, Delete
// (backspace) removes the character before it or the selection, Command-A
// selects all, and typed text replaces a selection. Each edit posts
// "ControlTextDidChange" (object: the field) through the default notification
// centre; the first edit of a session posts "ControlTextDidBeginEditing".
// Return ends editing and keeps the focus with the text selected; Tab and
// Shift-Tab end editing and move the focus to the next or previous key view.
// Ending an edit whose text changed runs the formatter (a rejected text
// returns to the text from before the edit), calls
// userChangedBinding("value"), posts "ControlTextDidEndEditing" and runs the
// action. A continuous field reports the value after every edit as well.
//
// Formatter: a function from the typed text to the text to keep, or nothing
// to reject it; setIntegerFormatter(min, max) keeps whole numbers within the
// bounds (and then "value" binds an integer).
//
// Ending an editing session can be refused: shouldEndEditing (when set) is
// asked before Return, Tab or a change of the focus ends the session; when it
// answers false nothing is committed, the focus stays and editing goes on
// (a number field that is out of range keeps the focus until it is mended).
// abortEditing() ends a session without asking and without committing (a
// sheet that is dismissed while one of its fields is being edited). A field
// that is disabled (directly or through its enabled bindings) or made
// uneditable while it is being edited aborts its session the same way: a
// field that takes no input can never be mended, so it must not hold the
// focus (nor keep its window or the application from ending editing).
//
// Length: a field takes at most maximumLength() characters (code points)
// from the keyboard; typing beyond it inserts only what fits, and the rest of
// the keystroke is dropped. 0 (the default) sets no bound. The program's own
// setStringValue is not bounded.
//
// What is typed stays in sight: while a one-line field is edited its text
// scrolls sideways to keep the insertion point within the field (out of
// editing it shows from the start, cut with "…"). An editable multi-line
// field scrolls up and down inside its border: the insertion point is kept
// in sight as one types and moves (Up and Down move a line), a scroller at
// its right edge shows the part on view while the text is taller than the
// field (drag its knob, click its track, or turn the wheel).
//
// Bindings: "value" (the text; an integer with an integer formatter when the
// text is one), and Control's enabled bindings.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/LongTextLayout.h"
#include "kit/TextLayout.h"
#include "ui/Control.h"
#include "ui/Scroller.h"

namespace kit {

inline constexpr const char* kControlTextDidChangeNotification = "ControlTextDidChange";
inline constexpr const char* kControlTextDidBeginEditingNotification = "ControlTextDidBeginEditing";
inline constexpr const char* kControlTextDidEndEditingNotification = "ControlTextDidEndEditing";

class TextField : public Control {
public:
    using Formatter = std::function<std::optional<std::string>(std::string)>;

    explicit TextField(Rect frame = {}, std::string text = "");
    // A label: no background, no border, not editable, truncated at the tail.
    static std::shared_ptr<TextField> labelWithString(std::string text);
    // An editable, bezeled field over the control background.
    static std::shared_ptr<TextField> editableField(Rect frame, std::string text = "");

    const std::string& stringValue() const { return text_; }
    void setStringValue(std::string text);
    // The text as a whole number, or 0.
    std::int64_t integerValue() const;
    void setIntegerValue(std::int64_t v) { setStringValue(std::to_string(v)); }
    double doubleValue() const;
    std::string title() const override { return text_; }

    const TextAttributes& attributes() const { return attributes_; }
    void setFont(const Font& f) override;
    void setTextColor(const Color& c);
    void setAlignment(TextAlignment a);
    void setLineBreakMode(LineBreakMode m);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c);
    bool isBordered() const { return bordered_; }
    void setBordered(bool on);
    bool isBezeled() const { return bezeled_; }
    void setBezeled(bool on);
    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    const std::string& placeholderString() const { return placeholder_; }
    void setPlaceholderString(std::string s);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }
    // A multi-line field: Return types a line feed (Enter still ends
    // editing) and the text is drawn wrapped from the top. Off by default;
    // resources set it with "multiline".
    bool isMultiline() const { return multiline_; }
    void setMultiline(bool on);
    // The most characters (code points) typing may leave in the field; 0:
    // no bound. Resources set it with "maximumLength".
    std::size_t maximumLength() const { return maximumLength_; }
    void setMaximumLength(std::size_t characters) { maximumLength_ = characters; }

    void setFormatter(Formatter f) { formatter_ = std::move(f); }
    // Asked before an edit ends (Return, Enter, Tab, losing the focus): false
    // keeps the field editing with the text as typed (nothing is committed,
    // the focus stays). Unset: editing always ends.
    std::function<bool(TextField&)> shouldEndEditing;
    void setIntegerFormatter(std::int64_t min, std::int64_t max);
    bool hasIntegerFormatter() const { return integerFormatter_; }

    // Editing state (while the field is first responder).
    bool isEditing() const { return editing_; }
    // Whether the caret (or the selection's highlight) and the focus ring
    // are drawn: the very state the drawing reads.
    bool drawsFocus() const;
    // Insertion point and selection as byte offsets into the text (on
    // character boundaries); the selection is [selectionStart, insertion).
    std::size_t insertionPoint() const { return caret_; }
    std::size_t selectionAnchor() const { return anchor_; }
    void selectAll();
    // Ends editing as Return does (commits a changed text); false when the
    // field was not editing or shouldEndEditing refused.
    bool endEditing();
    // Ends the session without committing and gives up the focus.
    void abortEditing();
    // Ends the session without committing, the text back to what it was when
    // the session began (or at its last commit), and gives up the focus: what
    // was typed is dropped, so nothing the field refused is shown as if kept.
    void discardEditing();
    // Whether the session in hand may end now (shouldEndEditing asked;
    // nothing ends): true when the field is not editing.
    bool editingMayEnd();

    // Scrolling: how far the text is scrolled (sideways in a one-line field,
    // down in a multi-line one), and the insertion point in the field's
    // coordinates (empty when the field is not editing).
    double scrollOffset() const { return multiline_ ? scrollY_ : scrollX_; }
    Rect insertionPointRect() const;
    // The part of a multi-line field where its text shows, and its scroller's
    // track and knob (empty while the text fits).
    Rect textAreaRect() const;
    Rect scrollerKnobRect() const;
    static constexpr double kScrollerWidth = 12;

    // The size that shows the whole text on one line, with the padding.
    Size intrinsicContentSize() const;
    void sizeToFit() { setFrameSize(intrinsicContentSize()); }

    std::string kind() const override;
    Dictionary describe() const override;
    Value bindingValue(std::string_view binding) const override;
    void setBindingValue(std::string_view binding, const Value& value) override;
    void configure(const Dictionary& properties) override;
    void setEnabled(bool enabled) override;

    bool acceptsFirstResponder() const override { return editable_ && isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void scrollWheel(const Event& event) override;
    void keyDown(const Event& event) override;

private:
    void edited();
    void insertText(const std::string& s);
    void deleteBackward();
    void commit();
    std::size_t previousBoundary(std::size_t at) const;
    std::size_t nextBoundary(std::size_t at) const;
    Rect textRect() const;
    // Where the text starts in textRect(), after its alignment (and the
    // sideways scroll while editing a text wider than the field).
    double textOriginX() const;
    bool scrollsVertically() const { return multiline_ && editable_; }
    TextAttributes wrappedAttributes() const;
    // The multi-line text laid out within textAreaRect()'s width: made once
    // and kept, an edit lays out again only the lines it changes.
    const LongTextLayout& wrappedLayout() const;
    // Keeps the kept layout in step with an edit of text_, or drops it.
    void textReplaced(std::size_t from, std::size_t length, std::string_view inserted);
    void dropWrappedLayout() { wrapped_.reset(); }
    double contentHeight() const;
    Rect scrollerTrackRect() const;
    VerticalScroller::Geometry scrollerGeometry() const;
    void clampScroll();
    // Scrolls so that the insertion point shows.
    void scrollToInsertionPoint();
    // The top of the multi-line text's layout in the field's coordinates.
    double layoutTop() const { return textAreaRect().maxY() + scrollY_; }
    void moveCaretVertically(bool down, bool extend);
    void drawMultiline(GraphicsContext& g, const TextAttributes& a);

    std::string text_;
    TextAttributes attributes_;
    bool drawsBackground_ = false;
    Color backgroundColor_ = Color::controlBackground();
    bool bordered_ = false;
    bool bezeled_ = false;
    bool editable_ = false;
    bool continuous_ = false;
    bool multiline_ = false;
    std::size_t maximumLength_ = 0;
    std::string placeholder_;
    Formatter formatter_;
    bool integerFormatter_ = false;

    bool mayEndEditing();
    // Aborts the session of a field that can no longer be edited.
    void abortEditingIfLocked();

    bool editing_ = false;  // first responder of its window
    bool aborting_ = false;
    bool changed_ = false;  // edited since the session began or the last commit
    std::string textBeforeEdit_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    double scrollX_ = 0;  // points the one-line text is scrolled left
    double scrollY_ = 0;  // points the multi-line text is scrolled up
    VerticalScroller scroller_;
    mutable std::optional<LongTextLayout> wrapped_;
};

}  // namespace kit
