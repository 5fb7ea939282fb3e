#pragma once
// A text view: text wrapped within its width less the container inset,
// drawn from the top (the view is flipped), optionally over a background.
// The text may carry runs of character styles (setAttributedString: bold,
// italic, underline, point sizes over parts of it); its colour is the view's.
// Editing is not supported.
//
// A text of any length: it is laid out once (again when its width, font or
// alignment changes) and only the lines within the drawing's clip are drawn,
// so a long text in a scroll view costs its length once and its visible
// part on each drawing.
//
// Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "kit/LongTextLayout.h"
#include "kit/TextLayout.h"
#include "ui/View.h"

namespace kit {

class TextView : public View {
public:
    explicit TextView(Rect frame = {}, std::string text = "");

    const std::string& string() const { return text_; }
    // A plain text: no runs of styles.
    void setString(std::string text);
    void setAttributedString(std::string text, std::vector<TextRun> runs);
    const std::vector<TextRun>& runs() const { return runs_; }
    const TextAttributes& attributes() const { return attributes_; }
    void setFont(const Font& f);
    void setTextColor(const Color& c);
    void setAlignment(TextAlignment a);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c);
    // Space around the text container, each way.
    Size textContainerInset() const { return inset_; }
    void setTextContainerInset(Size inset);
    // The text container's size; with widthTracksTextView (the default) its
    // width follows the view's width less the insets, likewise the height.
    Size containerSize() const;
    void setContainerSize(Size size) {
        containerSize_ = size;
        setNeedsDisplay(true);
    }
    bool widthTracksTextView() const { return widthTracks_; }
    void setWidthTracksTextView(bool on) {
        widthTracks_ = on;
        setNeedsDisplay(true);
    }
    bool heightTracksTextView() const { return heightTracks_; }
    void setHeightTracksTextView(bool on) { heightTracks_ = on; }
    // The size the text takes within the container's width.
    Size usedTextSize() const;

    bool isFlipped() const override { return true; }
    void draw(GraphicsContext& context, const Rect& dirtyRect) override;

private:
    // The text laid out within the container's width, kept.
    const LongTextLayout& layout() const;

    std::string text_;
    std::vector<TextRun> runs_;
    TextAttributes attributes_;
    bool drawsBackground_ = true;
    Color backgroundColor_ = Color::controlBackground();
    Size inset_{0, 0};
    Size containerSize_{0, 0};
    bool widthTracks_ = true;
    bool heightTracks_ = false;
    mutable std::optional<LongTextLayout> layout_;
};

}  // namespace kit
