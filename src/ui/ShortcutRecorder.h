#pragma once
// A shortcut recorder: shows a key combination ("⌥⌘K") or a placeholder, and
// records a new one from real key events. A click starts recording (the
// recorder takes the keyboard focus and shows "Type Shortcut"); the next key
// pressed with at least one of Command, Option or Control (or a function key
// alone) becomes the value; Escape cancels, Delete (backspace) clears. While
// a value shows, the small clear button at the right end clears it. A change
// calls userChangedBinding("value"), then the action.
//
// While recording, key presses go to the recorder before the menus' key
// equivalents (a local monitor), so Command combinations can be recorded,
// and the platform's global hot keys are held back (suspended), so that a
// combination that is some hot key's reaches the recorder instead of running
// it. Recording ends as soon as the recorder cannot have the keys any more:
// it gives up the keyboard focus (another view takes it, its tab is left),
// its window stops being the key window or closes, or the application stops
// being active; a key press that finds it so is not taken.
//
// Bindings: "value" (the shortcut as {"keyCode", "modifierFlags"}, Null for
// none), and Control's "enabled"/"enabled2"/"enabled3".
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Shortcut.h"
#include "ui/Control.h"

namespace kit {

class ShortcutRecorder : public Control {
public:
    explicit ShortcutRecorder(Rect frame = {});
    ~ShortcutRecorder() override;

    const std::optional<platform::Shortcut>& shortcut() const { return shortcut_; }
    void setShortcut(std::optional<platform::Shortcut> s);
    bool isRecording() const { return recording_; }
    // The text shown: the shortcut's description, "Type Shortcut" while
    // recording, else the placeholder ("Record Shortcut").
    std::string displayText() const;
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string s) { placeholder_ = std::move(s); }
    // The clear button (in the recorder's coordinates); empty without a value.
    Rect clearButtonRect() const;

    void setEnabled(bool enabled) override;
    std::string title() const override { return displayText(); }
    std::string kind() const override { return "shortcutRecorder"; }
    Dictionary describe() const override;
    Value bindingValue(std::string_view binding) const override;
    void setBindingValue(std::string_view binding, const Value& value) override;
    void configure(const Dictionary& properties) override;

    bool acceptsFirstResponder() const override { return isEnabled(); }
    bool resignFirstResponder() override;
    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void keyDown(const Event& event) override;

private:
    void startRecording();
    void stopRecording();
    // Whether the recorder has the keys now (View::hasKeyboardFocus), its
    // window shows and the recorder is on show (in no hidden view).
    bool hasTheKeys() const;
    void changed(std::optional<platform::Shortcut> s);
    // Handles a key press while recording; false: not taken.
    bool recordKey(const Event& event);

    std::optional<platform::Shortcut> shortcut_;
    std::string placeholder_ = "Record Shortcut";
    bool recording_ = false;
    std::uint64_t monitor_ = 0;
    std::vector<std::uint64_t> observers_;  // notifications that end recording
};

}  // namespace kit
