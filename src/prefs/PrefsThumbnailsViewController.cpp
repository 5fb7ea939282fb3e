/*
 * Runs the Thumbnails preference pane as a ResourcePane over the resource PrefsThumbnails, with
 * the constructor mapping action names to handlers. contentDidLoad shows the tooltip delay, brings
 * the starting-at menu in line with the chosen edge, and observes both settings for outside
 * changes. It also loads the margins sheet and installs field validation. displayMarginsSheet
 * opens the sheet, Continue or Cancel ends it with code 1 or 0, and sheetDidEnd stores the six
 * fields only on 1.
 */
#include "prefs/PrefsThumbnailsViewController.h"

#include <cmath>
#include <cstdio>

#include "collapsed/ThumbnailLayout.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"
#include "model/RangedSettings.h"
#include "prefs/CollapsedWindowOpacity.h"
#include "prefs/NumberFieldCheck.h"
#include "ui/Button.h"
#include "ui/MenuItem.h"
#include "ui/PopUpButton.h"
#include "ui/Sheet.h"
#include "ui/Stepper.h"
#include "ui/TextField.h"
#include "ui/UserDefaultsController.h"

namespace tuckaway {

namespace {

constexpr const char* kMarginsSaveButton = "marginsSheetContinueButton";
constexpr const char* kArrangeAlongPopup = "thumbnailArrangeAlongPopup";
constexpr const char* kStartingAtPopup = "thumbnailStartingAtPopup";

}  // namespace

// Order matters: entry i gives both the outlet and the key of sheet field i, and entry 0 (the left
// margin) takes the focus when the sheet opens. The two numbers are not read here; the table goes
// whole to storeSheetNumberFields.
const std::array<PrefsThumbnailsViewController::SheetField, 6>& PrefsThumbnailsViewController::sheetFields() {
    static const std::array<SheetField, 6> fields{{
        {"marginsLeftText", "thumbnailScreenMarginLeft", 0, 300},
        {"marginsRightText", "thumbnailScreenMarginRight", 0, 300},
        {"marginsTopText", "thumbnailScreenMarginTop", 0, 300},
        {"marginsBottomText", "thumbnailScreenMarginBottom", 0, 300},
        {"marginsSpacingHorizText", "thumbnailWindowSpacingHoriz", 10, 100},
        {"marginsSpacingVertText", "thumbnailWindowSpacingVert", 10, 100},
    }};
    return fields;
}

PrefsThumbnailsViewController::PrefsThumbnailsViewController(std::shared_ptr<kit::View> view)
    : ResourcePane(std::move(view), "PrefsThumbnails", "ThumbnailsPaneContent") {
    addAction("liveUpdateThumbnailWindows:", [](kit::View*) { updateThumbnailWindows(); });
    addAction("liveUpdateWindowTransparency:", [](kit::View*) { updateCollapsedWindowTransparency(); });
    addAction("setTooltipDelay:", [this](kit::View* sender) { setTooltipDelay(sender); });
    addAction("changeGridLayout:", [this](kit::View* sender) { changeGridLayout(sender); });
    addAction("adjustMargins:", [this](kit::View*) { displayMarginsSheet(); });
    addAction("continueMarginsSheet:", [this](kit::View*) { continueMarginsSheet(); });
    addAction("cancelMarginsSheet:", [this](kit::View*) { cancelMarginsSheet(); });
}

PrefsThumbnailsViewController::~PrefsThumbnailsViewController() {
    // observing_ is set only after both observers exist, so a pane whose sheet failed to load
    // removes nothing.
    if (!observing_) return;
    kit::NotificationCenter::defaultCenter().removeObserver(textObserver_);
    kit::NotificationCenter::defaultCenter().removeObserver(quitObserver_);
}

void PrefsThumbnailsViewController::contentDidLoad() {
    showTooltipDelay();
    updateStartingAtPopup(outlet<kit::PopUpButton>(kArrangeAlongPopup).get());

    // A delay or an edge set elsewhere (a reset, another window) shows here.
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<PrefsThumbnailsViewController>(weak.lock()); };
    auto values = kit::UserDefaultsController::shared();
    delayObservation_ = values->observe("values.tooltipDelay", [self] {
        if (auto s = self()) s->showTooltipDelay();
    });
    edgeObservation_ = values->observe("values.thumbnailArrangeAlong", [self] {
        if (auto s = self()) s->updateStartingAtPopup(s->outlet<kit::PopUpButton>(kArrangeAlongPopup).get());
    });

    sheet_ = instantiateSheet("MarginsSheet");
    // Without the sheet the two settings observations stay, but no validation or notification
    // observers are installed and observing_ stays false.
    if (!sheet_) return;
    for (std::size_t i = 0; i < sheetFields().size(); ++i) {
        auto field = sheetField(i);
        if (!field) continue;
        // Refuses to end editing while validateNumberField rejects the text (the Save button is
        // passed along too); once the controller is gone, editing may always end.
        field->shouldEndEditing = [self](kit::TextField& f) {
            auto s = self();
            return !s || validateNumberField(f, s->saveButton().get());
        };
    }
    // Registered for text changes from every control, with no object filter; only changes from the
    // six sheet fields are revalidated.
    textObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
        kit::kControlTextDidChangeNotification, nullptr, [self](const kit::Notification& n) {
            auto s = self();
            if (!s) return;
            for (std::size_t i = 0; i < sheetFields().size(); ++i)
                if (auto field = s->sheetField(i); field && field.get() == n.object)
                    validateNumberField(*field, s->saveButton().get());
        });
    // Hands endSheetWhenQuitting the sheet and a way to find its Save button, which returns null
    // once the controller is gone.
    quitObserver_ = endSheetWhenQuitting(sheet_, [weak] {
        auto self = std::static_pointer_cast<PrefsThumbnailsViewController>(weak.lock());
        return self ? self->saveButton() : nullptr;
    });
    observing_ = true;
}

std::shared_ptr<kit::TextField> PrefsThumbnailsViewController::sheetField(std::size_t index) const {
    return outlet<kit::TextField>(sheetFields().at(index).outlet);
}

std::shared_ptr<kit::Button> PrefsThumbnailsViewController::saveButton() const {
    return outlet<kit::Button>(kMarginsSaveButton);
}

void PrefsThumbnailsViewController::showTooltipDelay() {
    // Example: a stored 1500 sets the stepper to 1500 and shows the text 1.5.
    const auto delay = rangedInteger("tooltipDelay");
    if (auto stepper = outlet<kit::Stepper>("tooltipDelayStepper")) stepper->setDoubleValue(double(delay));
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(delay) / 1000.0);
    if (auto amount = outlet<kit::TextField>("tooltipDelayAmountTextField")) amount->setStringValue(text);
}

void PrefsThumbnailsViewController::setTooltipDelay(kit::View* sender) {
    auto* stepper = dynamic_cast<kit::Stepper*>(sender);
    if (!stepper) return;
    char text[32];
    // The label comes from the stepper's own value, so 749.6 shows 0.7 while the stored integer is
    // the rounded 750.
    std::snprintf(text, sizeof text, "%.1f", stepper->doubleValue() / 1000.0);
    if (auto amount = outlet<kit::TextField>("tooltipDelayAmountTextField")) amount->setStringValue(text);
    kit::UserDefaults::standard().set("tooltipDelay", static_cast<std::int64_t>(std::llround(stepper->doubleValue())));
}

void PrefsThumbnailsViewController::changeGridLayout(kit::View* sender) {
    auto* popUp = dynamic_cast<kit::PopUpButton*>(sender);
    if (!popUp) {
        TKLOG_AT(LogCategory::application, LogType::error, "changeGridLayout(_:)", "sender is not a NSPopUpButton");
        return;
    }
    // Only the edge menu also rearranges the starting-at menu; any grid menu lays the thumbnails
    // out again.
    if (popUp == outlet<kit::PopUpButton>(kArrangeAlongPopup).get()) updateStartingAtPopup(popUp);
    updateThumbnailWindows();
}

void PrefsThumbnailsViewController::updateStartingAtPopup(kit::View* sender) {
    auto* edge = dynamic_cast<kit::PopUpButton*>(sender);
    if (!edge) {
        TKLOG_AT(LogCategory::application, LogType::error, "updateStartingAtPopup(_:)", "sender is not a NSPopUpButton");
        return;
    }
    auto start = outlet<kit::PopUpButton>(kStartingAtPopup);
    if (!start) return;
    const int chosen = edge->indexOfSelectedItem();
    // Along a horizontal edge (top, bottom) the grid starts at the left or
    // right end; along a vertical one (left, right) at the top or bottom.
    bool horizontal;
    // Indexes 2 and 3 count as horizontal and 0 and 1 as vertical. Anything else, such as -1 when
    // nothing is chosen, leaves the menu unchanged.
    if (chosen == 2 || chosen == 3) horizontal = true;
    else if (chosen == 0 || chosen == 1) horizontal = false;
    else return;
    const int firstSuitable = horizontal ? 0 : 2;
    // Only the first four items are touched: horizontal enables items 0 and 1, and vertical
    // enables 2 and 3.
    for (std::size_t i = 0; i < start->numberOfItems() && i < 4; ++i) {
        const bool suits = horizontal ? i < 2 : i >= 2;
        start->itemAtIndex(i)->setEnabled(suits);
    }
    start->setNeedsDisplay(true);
    auto selected = start->selectedItem();
    const int tag = selected ? selected->tag() : -1;
    // The current choice is judged by its tag. A missing selection gives -1, which counts as
    // suitable in both cases.
    const bool unsuitable = horizontal ? (tag == 2 || tag == 3) : (tag == 0 || tag == 1);
    // Example: edge index 0 with starting tag 1 selects index 2 and stores 2.
    if (unsuitable) {
        start->selectItemAtIndex(firstSuitable);
        kit::UserDefaults::standard().set("thumbnailStartingAt", std::int64_t(firstSuitable));
    }
}

// --- Margins sheet -----------------------------------------------------------------

void PrefsThumbnailsViewController::displayMarginsSheet() {
    auto pane = view();
    auto window = pane ? pane->window() : nullptr;
    if (!window || !sheet_) {
        TKLOG_AT(LogCategory::application, LogType::error, "displayMarginsSheet()", "No Prefs Window");
        return;
    }
    if (kit::attachedSheet(*window)) return;  // a sheet shows already
    bool allNumbers = true;
    for (std::size_t i = 0; i < sheetFields().size(); ++i) {
        auto field = sheetField(i);
        if (!field) {
            allNumbers = false;
            continue;
        }
        // Any edit still in progress is dropped before the field is refilled.
        field->abortEditing();
        // What the readers read: the value the grid lays the thumbnails out by.
        field->setStringValue(std::to_string(rangedInteger(sheetFields()[i].key)));
        field->setBackgroundColor(kit::Color::controlBackground());
    }
    // Opening with whole numbers enables Save, whatever an earlier, cancelled
    // edit left it as.
    if (auto save = saveButton()) save->setEnabled(allNumbers);

    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    // If the sheet cannot begin, no field gets the focus. The end callback reaches sheetDidEnd
    // only while the controller still exists.
    if (!kit::beginSheet(window, sheet_, [weak](long code) {
            if (auto self = std::static_pointer_cast<PrefsThumbnailsViewController>(weak.lock())) self->sheetDidEnd(code);
        }))
        return;
    // Typing goes into the first field at once.
    if (auto first = sheetField(0)) sheet_->makeFirstResponder(first);
}

void PrefsThumbnailsViewController::sheetDidEnd(long code) {
    const SheetFieldAt fieldAt = [this](std::size_t i) { return sheetField(i); };
    // Code 1 comes only from continueMarginsSheet and stores the values and relays the thumbnails;
    // both codes then end editing in every field.
    if (code == 1) {
        storeSheetNumberFields(sheetFields(), fieldAt);
        updateThumbnailWindows();
    }
    abortSheetNumberFields(sheetFields().size(), fieldAt);
}

// Ending the sheet runs the callback given to beginSheet, which passes this code to sheetDidEnd.
void PrefsThumbnailsViewController::continueMarginsSheet() { kit::endSheet(sheet_, 1); }
void PrefsThumbnailsViewController::cancelMarginsSheet() { kit::endSheet(sheet_, 0); }

}  // namespace tuckaway
