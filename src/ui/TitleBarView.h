#pragma once
// The title bar of a titled window: its background, the close, minimise and
// zoom buttons, the document icon and the title, centred in its height (22 or
// 27 points, after the running system). Other views may be added to it; a
// press on its background may drag the window.

#include <memory>

#include "ui/Button.h"
#include "ui/View.h"

namespace kit {

class TitleBarView : public View {
public:
    explicit TitleBarView(Rect frame);
    // Makes the buttons (the window's style enables them) and lays them out.
    void setUp(unsigned styleMask);

    std::shared_ptr<Button> closeButton() const { return close_; }
    std::shared_ptr<Button> miniaturizeButton() const { return miniaturize_; }
    std::shared_ptr<Button> zoomButton() const { return zoom_; }
    std::shared_ptr<Button> documentIconButton() const { return documentIcon_; }
    // Places the document icon before the title (hidden without an image).
    void layoutDocumentIcon();
    // Where the document icon (when shown) and the title lie together, in
    // the bar's coordinates, the bar's height tall; empty without either.
    Rect titleGroupRect() const;
    // Centres the buttons and the document icon in the bar's height.
    void layoutButtons();

    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    bool mouseDownCanMoveWindow() const override { return true; }

protected:
    void frameSizeChanged(Size oldSize) override;

private:
    struct TitleLayout {
        double iconX;
        double titleX;
        double titleWidth;
    };
    TitleLayout titleLayout() const;

    std::shared_ptr<Button> close_;
    std::shared_ptr<Button> miniaturize_;
    std::shared_ptr<Button> zoom_;
    std::shared_ptr<Button> documentIcon_;
};

}  // namespace kit
