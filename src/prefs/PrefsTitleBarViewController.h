#pragma once
// The Title Bar pane of the preference window: the opacity of transparent
// and title-bar collapsed windows, the title-bar options of collapsed
// windows, and the options for new Finder windows with the sheet of their
// size, position and cascading. Its controls live in the resource
// "PrefsTitleBar" (scene "TitleBarPaneContent"; the sheet "FinderWindowOptionsSheet"),
// most of them bound to their settings there.
//
// The Finder window options sheet: its four check boxes edit their settings at
// once and are put back on Cancel; its six number fields are checked as they
// are typed (NumberFieldCheck.h: an invalid one turns red, disables Save and
// keeps the focus) and stored, clamped, only on Save. A field whose text is
// not a whole number when Save is pressed leaves its setting as it was.
// Save is enabled whenever the sheet opens with whole numbers in its fields.
//
// Main thread only.

#include <array>
#include <memory>

#include "kit/NotificationCenter.h"
#include "prefs/NumberFieldCheck.h"
#include "prefs/ResourcePane.h"

namespace kit {
class Button;
class TextField;
}  // namespace kit

namespace tuckaway {

class PrefsTitleBarViewController : public ResourcePane {
public:
    explicit PrefsTitleBarViewController(std::shared_ptr<kit::View> view);
    ~PrefsTitleBarViewController() override;

    // The icon check box turned off: the proxy path goes off too.
    void changeShowAppIcon();
    // Fills and shows the sheet on the preference window.
    void displayFinderWindowOptionsSheet();
    void continueFinderWindowOptionsSheet();
    void cancelFinderWindowOptionsSheet();
    void toggleAdjustWindowSize();
    void toggleAdjustWindowPosition();
    void toggleCenterWindow();

    std::shared_ptr<kit::Window> finderWindowOptionsSheet() const { return sheet_; }

    // The sheet's number fields in their order, with their settings and the
    // ranges they are clamped to on Save.
    using SheetField = SheetNumberField;
    static const std::array<SheetField, 6>& sheetFields();

protected:
    void contentDidLoad() override;

private:
    std::shared_ptr<kit::TextField> sheetField(std::size_t index) const;
    std::shared_ptr<kit::Button> saveButton() const;
    // Gives the fields `indexes` their stored values on the control background.
    void restoreFields(std::initializer_list<std::size_t> indexes);
    // Runs the check on the six fields in order, stopping at the first
    // invalid one; all valid enables Save.
    void recheckSheet();
    void sheetDidEnd(long code);

    std::shared_ptr<kit::Window> sheet_;
    kit::NotificationCenter::ObserverId textObserver_{};
    kit::NotificationCenter::ObserverId quitObserver_{};
    bool observing_ = false;
    // The four switches as they were when the sheet opened.
    bool xResizeWindow_ = false, xPositionWindow_ = false, xCenterWindow_ = false, xStackWindows_ = false;
};

}  // namespace tuckaway
