/*
 * Builds a window titled "Controls" holding a sample of many kinds of control, giving commands and
 * dumps known targets. openControlGallery reuses an open window with that title, otherwise lays
 * out a form on the left, buttons along the bottom and a tab view on the right. RulesSource feeds
 * the table and re-sorts its rows when the header's sort changes; GalleryWindow owns that source
 * and the notification observers and removes the observers when destroyed. The margin field, its
 * stepper and the red validation are tied together through weak pointers.
 */
#include "driver/ControlGallery.h"

#include <algorithm>

#include "kit/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/Box.h"
#include "ui/Button.h"
#include "ui/PopUpButton.h"
#include "ui/ShortcutRecorder.h"
#include "ui/Slider.h"
#include "ui/Stepper.h"
#include "ui/TabView.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace driver {

namespace {

using kit::Rect;

// Window size in points; y counts up from the bottom, so the form starts at kHeight - 20 and steps
// downward.
constexpr double kWidth = 640, kHeight = 430;

// Rules of a little table: enabled, application, action; sorted by the
// header's descriptors.
class RulesSource : public kit::TableDataSource {
public:
    struct Row {
        bool enabled;
        std::string app;
        std::string action;
    };
    // The vector's order is the table's order: sorting rearranges it in place, and the row indices
    // the table passes in refer to the current order.
    std::vector<Row> rows{{true, "Safari", "Tuck"},     {false, "Mail", "Minimise"}, {true, "Notes", "Hide"},
                          {true, "Calendar", "Tuck"},   {false, "Music", "Hide"},    {true, "Photos", "Tuck"},
                          {true, "Terminal", "Minimise"}, {false, "Xcode", "Tuck"}, {true, "Finder", "Hide"},
                          {true, "Maps", "Tuck"},     {false, "News", "Hide"},     {true, "Pages", "Minimise"},
                          {true, "Numbers", "Tuck"},  {true, "Keynote", "Hide"},   {false, "Preview", "Tuck"},
                          {true, "Reminders", "Minimise"}};

    std::size_t numberOfRows(const kit::TableView&) const override { return rows.size(); }
    // The checkbox column gets 1 or 0; an unknown column identifier gives an empty Value.
    kit::Value objectValue(const kit::TableView&, const kit::TableColumn& column, std::size_t row) const override {
        const auto& r = rows[row];
        if (column.identifier == "enabled") return kit::Value(r.enabled ? 1 : 0);
        if (column.identifier == "app") return kit::Value(r.app);
        if (column.identifier == "action") return kit::Value(r.action);
        return kit::Value();
    }
    // Only the checkbox and pop-up columns are written back, so an edit to the app column is
    // dropped. A value with no boolean reading turns the rule off; a non-string action leaves the
    // row unchanged.
    void setObjectValue(kit::TableView&, const kit::Value& value, const kit::TableColumn& column,
                        std::size_t row) override {
        if (column.identifier == "enabled") rows[row].enabled = value.toBool().value_or(false);
        if (column.identifier == "action" && value.asString()) rows[row].action = *value.asString();
    }
    // Only the first descriptor counts, and any key other than "action" sorts by application. The
    // stable sort keeps the previous order among equal keys, so sorting by action after
    // application keeps applications in order within each action. reloadData is needed because
    // rows moved beneath the table.
    void sortDescriptorsDidChange(kit::TableView& table, const std::vector<kit::SortDescriptor>&) override {
        if (table.sortDescriptors().empty()) return;
        auto d = table.sortDescriptors().front();
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            const std::string& x = d.key == "action" ? a.action : a.app;
            const std::string& y = d.key == "action" ? b.action : b.app;
            return d.ascending ? x < y : y < x;
        });
        table.reloadData();
    }
};

// Right-aligned so each label's text ends against the control column at fx.
std::shared_ptr<kit::TextField> label(Rect frame, std::string text) {
    auto l = std::make_shared<kit::TextField>(frame, std::move(text));
    l->setAlignment(kit::TextAlignment::right);
    return l;
}

class GalleryWindow : public kit::Window {
public:
    GalleryWindow() : Window({120, 200, kWidth, kHeight}, kit::windowStyleTitled | kit::windowStyleClosable) {}
    std::shared_ptr<RulesSource> source = std::make_shared<RulesSource>();
    // Zero means not registered; the destructor removes only the observers that were set.
    kit::NotificationCenter::ObserverId observer = 0, endObserver = 0;
    ~GalleryWindow() override {
        if (observer) kit::NotificationCenter::defaultCenter().removeObserver(observer);
        if (endObserver) kit::NotificationCenter::defaultCenter().removeObserver(endObserver);
    }
};

}  // namespace

std::shared_ptr<kit::Window> openControlGallery() {
    // A second request brings the existing gallery forward instead of building another.
    for (const auto& w : kit::Application::shared().windows())
        if (w && !w->isClosed() && w->title() == "Controls") {
            kit::Application::shared().activate(true);
            w->makeKeyAndOrderFront();
            return w;
        }
    auto window = std::make_shared<GalleryWindow>();
    window->setTitle("Controls");
    window->setReleasedWhenClosed(true);
    auto content = std::make_shared<kit::View>(Rect{0, 0, kWidth, kHeight});
    window->setContentView(content);

    // The left column: a form.
    const double lx = 20, fx = 110, top = kHeight - 20;
    // Labels sit a few points above their control's y so their text lines up with the control
    // beside them.
    double y = top - 22;
    content->addSubview(label({lx, y + 2, 84, 18}, "Name:"));
    auto name = kit::TextField::editableField({fx, y, 180, 22}, "Tuckaway");
    name->setIdentifier("name");
    content->addSubview(name);

    y -= 32;
    content->addSubview(label({lx, y + 2, 84, 18}, "Margin:"));
    auto margin = kit::TextField::editableField({fx, y, 60, 22}, "20");
    margin->setIdentifier("margin");
    margin->setAlignment(kit::TextAlignment::right);
    // The formatter and the stepper below use the same 0 to 100 range, so neither can hand the
    // other an out-of-range value.
    margin->setIntegerFormatter(0, 100);
    content->addSubview(margin);
    auto stepper = std::make_shared<kit::Stepper>(Rect{fx + 64, y, 19, 22});
    stepper->setIdentifier("marginStepper");
    stepper->setMinValue(0);
    stepper->setMaxValue(100);
    // Starting at 20, one click up gives 25, which the stepper's action copies into the field.
    stepper->setIncrement(5);
    stepper->setDoubleValue(20);
    content->addSubview(stepper);
    // Each closure is stored on the other control, so capturing strongly would make the field and
    // stepper hold each other.
    std::weak_ptr<kit::TextField> weakMargin = margin;
    std::weak_ptr<kit::Stepper> weakStepper = stepper;
    stepper->setAction("takeMargin:", [weakMargin](kit::Control& c) {
        // The stepper's double is truncated to an integer for the field.
        if (auto m = weakMargin.lock()) m->setIntegerValue(static_cast<std::int64_t>(static_cast<kit::Stepper&>(c).doubleValue()));
    });
    margin->setAction("marginChanged:", [weakStepper](kit::Control& c) {
        if (auto s = weakStepper.lock()) s->setDoubleValue(double(static_cast<kit::TextField&>(c).integerValue()));
    });
    // A margin that is not a whole number from 0 to 100 turns the field red
    // while it is typed.
    auto validate = [weakMargin](const kit::Notification&) {
            // Runs on each change and at the end of editing. More than three characters or any
            // non-digit fails before stoi, so stoi only sees one to three digits: "100" passes,
            // while "101", "-5" and "" fail and the field is tinted red at 0.2 alpha.
            auto m = weakMargin.lock();
            if (!m) return;
            const auto& t = m->stringValue();
            bool digits = !t.empty() && t.size() <= 3 && std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            bool valid = digits && std::stoi(t) <= 100;
            m->setBackgroundColor(valid ? kit::Color::controlBackground() : kit::Color(1.0, 0, 0, 0.2));
        };
    auto& centre = kit::NotificationCenter::defaultCenter();
    // Both observers listen only to the margin field as sender and are kept on the window so its
    // destructor can remove them.
    window->observer = centre.addObserver(kit::kControlTextDidChangeNotification, margin.get(), validate);
    window->endObserver = centre.addObserver(kit::kControlTextDidEndEditingNotification, margin.get(), validate);

    y -= 34;
    auto thumbs = kit::Button::checkBox({fx, y, 200, 20}, "Show thumbnails");
    thumbs->setIdentifier("showThumbnails");
    thumbs->setState(kit::ControlState::on);
    content->addSubview(thumbs);
    y -= 24;
    auto sounds = kit::Button::checkBox({fx, y, 200, 20}, "Play sounds");
    sounds->setIdentifier("playSounds");
    content->addSubview(sounds);
    y -= 24;
    auto disabled = kit::Button::checkBox({fx, y, 200, 20}, "Hide when inactive");
    // Disabled and given no identifier, so a command can only name it by its title.
    disabled->setEnabled(false);
    content->addSubview(disabled);

    y -= 30;
    content->addSubview(label({lx, y + 1, 84, 18}, "Edge:"));
    // Both radios carry the group name "edge"; Left starts on.
    auto left = kit::Button::radioButton({fx, y, 70, 20}, "Left", "edge");
    left->setState(kit::ControlState::on);
    auto right = kit::Button::radioButton({fx + 76, y, 70, 20}, "Right", "edge");
    content->addSubview(left);
    content->addSubview(right);

    y -= 34;
    content->addSubview(label({lx, y + 3, 84, 18}, "Sound:"));
    auto popUp = std::make_shared<kit::PopUpButton>(Rect{fx, y, 180, 24});
    popUp->setIdentifier("sound");
    popUp->addItems({"Basso", "Blow", "Bottle"});
    popUp->addSeparator();
    // Glass is added disabled, after a separator.
    popUp->addItem("Glass")->setEnabled(false);
    popUp->addItem("None", -1);
    content->addSubview(popUp);

    y -= 34;
    content->addSubview(label({lx, y + 6, 84, 18}, "Opacity:"));
    auto slider = std::make_shared<kit::Slider>(Rect{fx, y, 180, 26});
    slider->setIdentifier("opacity");
    slider->setMinValue(0.2);
    slider->setMaxValue(1.0);
    // Over the 0.2 to 1.0 range, five tick marks fall 0.2 apart (0.2, 0.4, 0.6, 0.8, 1.0); the
    // starting 0.8 sits on the fourth.
    slider->setNumberOfTickMarks(5);
    slider->setDoubleValue(0.8);
    content->addSubview(slider);

    y -= 36;
    content->addSubview(label({lx, y + 3, 84, 18}, "Shortcut:"));
    auto recorder = std::make_shared<kit::ShortcutRecorder>(Rect{fx, y, 180, 24});
    recorder->setIdentifier("shortcut");
    recorder->setShortcut(platform::Shortcut(platform::KeyCode::k, platform::EventFlags::command | platform::EventFlags::option));
    content->addSubview(recorder);

    // Buttons at the bottom right.
    auto reset = std::make_shared<kit::Button>(Rect{kWidth - 250, 18, 130, 26}, "Reset Actions...");
    reset->setIdentifier("reset");
    content->addSubview(reset);
    auto save = std::make_shared<kit::Button>(Rect{kWidth - 110, 18, 90, 26}, "Save");
    save->setIdentifier("save");
    save->setDefaultButton(true);
    content->addSubview(save);
    // Titled "Disabled" with no identifier, so findControl reaches it by that title.
    auto cancel = std::make_shared<kit::Button>(Rect{20, 18, 90, 26}, "Disabled");
    cancel->setEnabled(false);
    content->addSubview(cancel);

    // The right column: tabs with a table and a box of options.
    auto tabs = std::make_shared<kit::TabView>(Rect{310, 60, kWidth - 330, kHeight - 76});
    tabs->setIdentifier("tabs");
    // Both tab pages take the tab view's content rectangle, and the table and box are placed
    // relative to it.
    Rect inner = tabs->contentRect();
    auto rulesView = std::make_shared<kit::View>(inner);
    auto table = std::make_shared<kit::TableView>(Rect{12, 12, inner.width() - 24, inner.height() - 36});
    table->setIdentifier("rules");
    table->setAllowsMultipleSelection(true);
    table->addColumn({"enabled", "On", 34, kit::TableCellType::checkBox, {}, "", kit::TextAlignment::center});
    // The app and action columns carry sort keys; "action" is the key sortDescriptorsDidChange
    // tests, and any other key sorts by application.
    table->addColumn({"app", "Application", 130, kit::TableCellType::text, {}, "app"});
    table->addColumn({"action", "Action", 100, kit::TableCellType::popUp, {"Tuck", "Minimise", "Hide"}, "action"});
    // The window's shared_ptr keeps the data source alive as long as the window.
    table->setDataSource(window->source);
    rulesView->addSubview(table);
    tabs->addItem({"rules", "Rules", rulesView});

    auto optionsView = std::make_shared<kit::View>(inner);
    // With height 110 at y = height - 130, the box's top sits 20 points below the top of the page.
    auto box = std::make_shared<kit::Box>(Rect{12, inner.height() - 130, inner.width() - 24, 110}, "Thumbnails");
    box->setIdentifier("thumbnailsBox");
    Rect c = box->contentRect();
    auto live = kit::Button::checkBox({c.minX(), c.maxY() - 22, 200, 20}, "Update live");
    live->setIdentifier("live");
    box->addSubview(live);
    auto grid = kit::Button::checkBox({c.minX(), c.maxY() - 46, 200, 20}, "Snap to grid");
    // The mixed state gives the dump a third checkbox state to report.
    grid->setState(kit::ControlState::mixed);
    box->addSubview(grid);
    optionsView->addSubview(box);
    tabs->addItem({"options", "Options", optionsView});
    content->addSubview(tabs);

    // Opened on request, like a preference window: the application comes
    // forward so that the keyboard reaches the window.
    kit::Application::shared().activate(true);
    window->makeKeyAndOrderFront();
    // The name field takes first responder so typing reaches it at once.
    window->makeFirstResponder(name);
    return window;
}

}  // namespace driver
