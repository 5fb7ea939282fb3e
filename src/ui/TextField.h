#pragma once
// A text field used as a label: one text drawn with a font, colour,
// alignment and line-break mode, optionally over a background and inside a
// border. Editing is not supported.
//
// Main thread only.

#include <memory>
#include <string>

#include "kit/TextLayout.h"
#include "ui/View.h"

namespace kit {

class TextField : public View {
public:
    explicit TextField(Rect frame = {}, std::string text = "");
    // A label: no background, no border, not editable, truncated at the tail.
    static std::shared_ptr<TextField> labelWithString(std::string text);

    const std::string& stringValue() const { return text_; }
    void setStringValue(std::string text);
    const TextAttributes& attributes() const { return attributes_; }
    void setFont(const Font& f);
    void setTextColor(const Color& c);
    void setAlignment(TextAlignment a);
    void setLineBreakMode(LineBreakMode m);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c);
    bool isBordered() const { return bordered_; }
    void setBordered(bool on);
    bool isEditable() const { return false; }

    // The size that shows the whole text on one line, with the padding.
    Size intrinsicContentSize() const;
    void sizeToFit() { setFrameSize(intrinsicContentSize()); }

    void draw(GraphicsContext& context, const Rect& dirtyRect) override;

private:
    std::string text_;
    TextAttributes attributes_;
    bool drawsBackground_ = false;
    Color backgroundColor_ = Color::controlBackground();
    bool bordered_ = false;
};

}  // namespace kit
