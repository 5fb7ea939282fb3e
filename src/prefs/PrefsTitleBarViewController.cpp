/*
 * Wires the Title Bar pane's actions to its methods and runs the window-options sheet through one
 * cycle. contentDidLoad hooks the six number fields and the notifications once.
 * displayFinderWindowOptionsSheet snapshots the four switches, refills the fields and presents the
 * sheet. sheetDidEnd then stores the fields on Save (code 1) or puts the switches back on any
 * other code. The toggle actions refill the fields a switch no longer uses and recheck Save. Every
 * closure holds the controller weakly, so one that outlives the pane does nothing.
 */
#include "prefs/PrefsTitleBarViewController.h"

#include "kit/UserDefaults.h"
#include "model/Logger.h"
#include "model/RangedSettings.h"
#include "prefs/CollapsedWindowOpacity.h"
#include "prefs/NumberFieldCheck.h"
#include "ui/Button.h"
#include "ui/Sheet.h"
#include "ui/TextField.h"

namespace tuckaway {

namespace {

constexpr const char* kFinderSaveButton = "finderWindowOptionsContinueButton";

// A missing check box counts as off, so callers that return early on "on" go ahead when the outlet
// is absent.
bool prefsTitleBarIsOn(const std::shared_ptr<kit::Button>& box) {
    return box && box->state() == kit::ControlState::on;
}

}  // namespace

// Built once and shared by every instance. restoreFields and the toggles address fields by index:
// 0–1 size, 2–3 position, 4–5 stacking offsets. For example, a width typed as 100 is stored as 280
// on Save, and one of 9000 as 5000.
const std::array<PrefsTitleBarViewController::SheetField, 6>& PrefsTitleBarViewController::sheetFields() {
    static const std::array<SheetField, 6> fields{{
        {"finderWindowWidthText", "finderWindowWidth", 280, 5000},
        {"finderWindowHeightText", "finderWindowHeight", 220, 5000},
        {"finderWindowPositionXText", "finderWindowPositionX", 0, 10000},
        {"finderWindowPositionYText", "finderWindowPositionY", 0, 10000},
        {"finderWindowStackingHorizText", "finderWindowOffsetHoriz", 0, 500},
        {"finderWindowStackingVertText", "finderWindowOffsetVert", 0, 500},
    }};
    return fields;
}

PrefsTitleBarViewController::PrefsTitleBarViewController(std::shared_ptr<kit::View> view)
    : ResourcePane(std::move(view), "PrefsTitleBar", "TitleBarPaneContent") {
    addAction("liveUpdateWindowTransparency:", [](kit::View*) { updateCollapsedWindowTransparency(); });
    addAction("changeShowAppIcon:", [this](kit::View*) { changeShowAppIcon(); });
    addAction("adjustFinderWindowOptions:", [this](kit::View*) { displayFinderWindowOptionsSheet(); });
    addAction("continueFinderWindowOptionsSheet:", [this](kit::View*) { continueFinderWindowOptionsSheet(); });
    addAction("cancelFinderWindowOptionsSheet:", [this](kit::View*) { cancelFinderWindowOptionsSheet(); });
    addAction("toggleAdjustWindowSize:", [this](kit::View*) { toggleAdjustWindowSize(); });
    addAction("toggleAdjustWindowPosition:", [this](kit::View*) { toggleAdjustWindowPosition(); });
    addAction("toggleCenterWindow:", [this](kit::View*) { toggleCenterWindow(); });
}

PrefsTitleBarViewController::~PrefsTitleBarViewController() {
    // observing_ is set only after both observers are added, so a pane whose sheet failed to load
    // has nothing to remove.
    if (!observing_) return;
    kit::NotificationCenter::defaultCenter().removeObserver(textObserver_);
    kit::NotificationCenter::defaultCenter().removeObserver(quitObserver_);
}

void PrefsTitleBarViewController::contentDidLoad() {
    sheet_ = instantiateSheet("FinderWindowOptionsSheet");
    if (!sheet_) return;
    // The sheet's number fields: checked as they are typed, and an invalid
    // one keeps the focus. Registered once, for the life of the pane.
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    for (std::size_t i = 0; i < sheetFields().size(); ++i) {
        auto field = sheetField(i);
        if (!field) continue;
        field->shouldEndEditing = [weak](kit::TextField& f) {
            auto self = std::static_pointer_cast<PrefsTitleBarViewController>(weak.lock());
            // Once the pane is gone, editing may always end, so a field cannot hold the focus for
            // a dead controller.
            if (!self) return true;
            const bool valid = validateNumberField(f, self->saveButton().get());
            if (valid) f.setBackgroundColor(kit::Color::controlBackground());
            return valid;
        };
    }
    // The observer listens to every sender (null object), so the handler compares the sender with
    // each sheet field and ignores text typed anywhere else.
    textObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
        kit::kControlTextDidChangeNotification, nullptr, [weak](const kit::Notification& n) {
            auto self = std::static_pointer_cast<PrefsTitleBarViewController>(weak.lock());
            if (!self) return;
            for (std::size_t i = 0; i < sheetFields().size(); ++i)
                if (auto field = self->sheetField(i); field && field.get() == n.object)
                    validateNumberField(*field, self->saveButton().get());
        });
    // The Save button is looked up through the weak reference when needed, giving null once the
    // pane is gone.
    quitObserver_ = endSheetWhenQuitting(sheet_, [weak] {
        auto self = std::static_pointer_cast<PrefsTitleBarViewController>(weak.lock());
        return self ? self->saveButton() : nullptr;
    });
    observing_ = true;
}

std::shared_ptr<kit::TextField> PrefsTitleBarViewController::sheetField(std::size_t index) const {
    return outlet<kit::TextField>(sheetFields().at(index).outlet);
}

std::shared_ptr<kit::Button> PrefsTitleBarViewController::saveButton() const {
    return outlet<kit::Button>(kFinderSaveButton);
}

void PrefsTitleBarViewController::changeShowAppIcon() {
    // Acts only when the icon box is now off: the proxy-path box is unticked and its setting
    // stored as false. Turning the icon on leaves the proxy path alone.
    if (prefsTitleBarIsOn(outlet<kit::Button>("showAppIconInTitlebarCheckbox"))) return;
    if (auto proxy = outlet<kit::Button>("showProxyPathCheckbox")) proxy->setState(kit::ControlState::off);
    kit::UserDefaults::standard().set("showProxyPath", false);
}

void PrefsTitleBarViewController::displayFinderWindowOptionsSheet() {
    auto pane = view();
    auto window = pane ? pane->window() : nullptr;
    if (!window || !sheet_) {
        TKLOG_AT(LogCategory::application, LogType::error, "displayFinderWindowOptionsSheet()", "No Prefs Window");
        return;
    }
    // A second request while a sheet is attached is dropped, so the snapshot below is not
    // overwritten during an edit.
    if (kit::attachedSheet(*window)) return;  // a sheet shows already
    auto& defaults = kit::UserDefaults::standard();
    // The switches edit their settings live, so their values at opening are kept here for
    // sheetDidEnd to restore on Cancel.
    xResizeWindow_ = defaults.boolForKey("finderAdjustWindowSize");
    xPositionWindow_ = defaults.boolForKey("finderAdjustWindowPosition");
    xCenterWindow_ = defaults.boolForKey("finderWindowCenter");
    xStackWindows_ = defaults.boolForKey("finderStackWindows");
    // A field left in editing when the sheet went away starts afresh.
    abortSheetNumberFields(sheetFields().size(), [this](std::size_t i) { return sheetField(i); });
    restoreFields({0, 1, 2, 3, 4, 5});
    // Opening with whole numbers in every field enables Save, whatever an
    // earlier, cancelled edit left it as.
    bool allNumbers = true;
    for (std::size_t i = 0; i < sheetFields().size(); ++i)
        if (auto field = sheetField(i); !field || !wholeNumberFromText(field->stringValue())) allNumbers = false;
    if (auto save = saveButton()) save->setEnabled(allNumbers);

    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    // If the sheet cannot begin, no field is focused.
    if (!kit::beginSheet(window, sheet_, [weak](long code) {
            if (auto self = std::static_pointer_cast<PrefsTitleBarViewController>(weak.lock())) self->sheetDidEnd(code);
        }))
        return;
    // Typing goes into the first field at once.
    if (auto first = sheetField(0)) sheet_->makeFirstResponder(first);
}

void PrefsTitleBarViewController::sheetDidEnd(long code) {
    const SheetFieldAt fieldAt = [this](std::size_t i) { return sheetField(i); };
    // Code 1 comes only from continueFinderWindowOptionsSheet. Any other code, such as 0 from
    // Cancel, restores the switches and leaves the number settings untouched.
    if (code == 1) {
        storeSheetNumberFields(sheetFields(), fieldAt);
    } else {
        auto& defaults = kit::UserDefaults::standard();
        defaults.set("finderAdjustWindowSize", xResizeWindow_);
        defaults.set("finderAdjustWindowPosition", xPositionWindow_);
        defaults.set("finderWindowCenter", xCenterWindow_);
        defaults.set("finderStackWindows", xStackWindows_);
    }
    abortSheetNumberFields(sheetFields().size(), fieldAt);
}

void PrefsTitleBarViewController::continueFinderWindowOptionsSheet() { kit::endSheet(sheet_, 1); }
void PrefsTitleBarViewController::cancelFinderWindowOptionsSheet() { kit::endSheet(sheet_, 0); }

void PrefsTitleBarViewController::restoreFields(std::initializer_list<std::size_t> indexes) {
    for (auto i : indexes) {
        auto field = sheetField(i);
        if (!field) continue;
        field->setBackgroundColor(kit::Color::controlBackground());
        // What the readers read (the Finder windows take the same value).
        field->setStringValue(std::to_string(rangedInteger(sheetFields()[i].key)));
    }
}

void PrefsTitleBarViewController::recheckSheet() {
    auto save = saveButton();
    for (std::size_t i = 0; i < sheetFields().size(); ++i) {
        auto field = sheetField(i);
        // The check stops at the first invalid or missing field and leaves Save as
        // validateNumberField set it. Only a pass over all six enables Save.
        if (!field || !validateNumberField(*field, save.get())) return;
    }
    if (save) save->setEnabled(true);
}

void PrefsTitleBarViewController::toggleAdjustWindowSize() {
    // Only turning the size option off acts: width and height return to their stored values,
    // dropping unsaved edits. Save is then rechecked, since a refilled field may have been the
    // invalid one.
    if (prefsTitleBarIsOn(outlet<kit::Button>("finderWindowSizeCheckbox"))) return;
    restoreFields({0, 1});
    recheckSheet();
}

void PrefsTitleBarViewController::toggleAdjustWindowPosition() {
    if (prefsTitleBarIsOn(outlet<kit::Button>("finderWindowPositionCheckbox"))) return;
    restoreFields({2, 3});
    recheckSheet();
}

void PrefsTitleBarViewController::toggleCenterWindow() {
    // Unlike the two toggles above, this acts when its box turns on; fields 2 and 3 then return to
    // their stored values.
    if (!prefsTitleBarIsOn(outlet<kit::Button>("finderWindowPositionCenterCheckbox"))) return;
    restoreFields({2, 3});
    recheckSheet();
}

}  // namespace tuckaway
