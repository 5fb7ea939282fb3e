#pragma once
// The Thumbnails pane of the preference window: size and opacity of
// thumbnails, single-click restore, the restore position, the window name on
// hover with its delay, the application icon, and the screen grid (arranged
// or not, the edge it fills along, the end it starts from, the rows, and the
// sheet of screen margins and spacing). Its controls live in the resource
// "PrefsThumbnails" (scene "ThumbnailsPaneContent"; the sheet "MarginsSheet"),
// most of them bound to their settings there. Every change that affects the
// thumbnails on screen lays them out again at once (updateThumbnailWindows),
// and the opacity slider applies the opacities at once.
//
// The grid's two pop-ups keep each other sensible: a grid along the top or
// bottom edge starts at its left or right end, one along the left or right
// edge at its top or bottom; choosing an edge that the chosen start does not
// suit moves the start to the first that does and stores it.
//
// The margins sheet: its six fields are checked as they are typed (red,
// Save disabled and the focus kept while one is invalid) and stored, clamped,
// on Save, which then lays the thumbnails out again; a field whose text is not
// a whole number leaves its setting as it was. Save is enabled whenever the
// sheet opens with whole numbers in its fields.
//
// Main thread only.

#include <array>
#include <memory>

#include "kit/KeyValueCoding.h"
#include "kit/NotificationCenter.h"
#include "prefs/NumberFieldCheck.h"
#include "prefs/ResourcePane.h"

namespace kit {
class Button;
class PopUpButton;
class Stepper;
class TextField;
}  // namespace kit

namespace tuckaway {

class PrefsThumbnailsViewController : public ResourcePane {
public:
    explicit PrefsThumbnailsViewController(std::shared_ptr<kit::View> view);
    ~PrefsThumbnailsViewController() override;

    // The stepper's value shown in seconds and stored as whole milliseconds.
    void setTooltipDelay(kit::View* sender);
    // A grid pop-up changed: the start adjusted to the edge, then the layout.
    void changeGridLayout(kit::View* sender);
    // Offers the starting points that suit the chosen edge (the sender is the
    // arrange-along pop-up).
    void updateStartingAtPopup(kit::View* sender);
    void displayMarginsSheet();
    void continueMarginsSheet();
    void cancelMarginsSheet();

    std::shared_ptr<kit::Window> marginsSheet() const { return sheet_; }

    // The sheet's number fields in their order, with their settings and the
    // ranges they are clamped to on Save.
    using SheetField = SheetNumberField;
    static const std::array<SheetField, 6>& sheetFields();

protected:
    void contentDidLoad() override;

private:
    std::shared_ptr<kit::TextField> sheetField(std::size_t index) const;
    std::shared_ptr<kit::Button> saveButton() const;
    void showTooltipDelay();
    void sheetDidEnd(long code);

    std::shared_ptr<kit::Window> sheet_;
    kit::NotificationCenter::ObserverId textObserver_{};
    kit::NotificationCenter::ObserverId quitObserver_{};
    bool observing_ = false;
    kit::ObservationToken delayObservation_;
    kit::ObservationToken edgeObservation_;
};

}  // namespace tuckaway
