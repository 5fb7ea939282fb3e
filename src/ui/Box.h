#pragma once
// A box: a titled group of views. It draws a rounded, lightly filled panel
// with its title above it; its subviews are the group's controls (put them
// inside contentRect()).
//
// Main thread only.

#include "ui/Control.h"

namespace kit {

class Box : public Control {
public:
    explicit Box(Rect frame = {}, std::string title = "");

    std::string title() const override { return title_; }
    void setTitle(std::string t);
    // The panel below the title, in the box's coordinates.
    Rect panelRect() const;
    // Where the group's views go: the panel inset by its margins.
    Rect contentRect() const { return panelRect().insetBy(10, 8); }

    std::string kind() const override { return "box"; }
    void configure(const Dictionary& properties) override;
    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    bool mouseDownCanMoveWindow() const override { return true; }

private:
    std::string title_;
};

}  // namespace kit
