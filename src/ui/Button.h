#pragma once
// A push button: a title or an image, an action (a named callable, sender the
// button) that a click inside it performs, enabled state, a tag and a state.
// The window's title-bar buttons are buttons too; their actions can be
// replaced.
//
// Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "kit/Image.h"
#include "kit/TextLayout.h"
#include "ui/MenuItem.h"
#include "ui/View.h"

namespace kit {

class Button : public View {
public:
    using ActionFunction = std::function<void(Button& sender)>;

    explicit Button(Rect frame = {}, std::string title = "");

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> image);

    const std::string& actionName() const { return actionName_; }
    void setAction(std::string name, ActionFunction action) {
        actionName_ = std::move(name);
        action_ = std::move(action);
    }
    // Runs the action as if clicked (nothing when disabled or without one).
    void performClick();

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isHighlighted() const { return highlighted_; }
    ControlState state() const { return state_; }
    void setState(ControlState s) { state_ = s; }
    bool isBordered() const { return bordered_; }
    void setBordered(bool b) { bordered_ = b; }

    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    bool mouseDownCanMoveWindow() const override { return false; }

private:
    std::string title_;
    std::optional<Image> image_;
    std::string actionName_;
    ActionFunction action_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool bordered_ = true;
    ControlState state_ = ControlState::off;
};

}  // namespace kit
