// The controls, worked by real clicks, drags and keys from the simulated
// desktop: what each shows, what it tells the binding layer (before its
// action runs) and what it refuses.

#include <gtest/gtest.h>

#include <functional>

#include "UiFixture.h"
#include "kit/NotificationCenter.h"
#include "ui/Box.h"
#include "ui/Button.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"
#include "ui/PopUpButton.h"
#include "ui/ScrollView.h"
#include "ui/ShortcutRecorder.h"
#include "ui/StandardViewClasses.h"
#include "ui/Slider.h"
#include "ui/Stepper.h"
#include "ui/TabView.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace {

using kit::Control;
using kit::ControlState;
using kit::Point;
using kit::Rect;
using kit::Value;
using uitest::Journal;

// Fixture for the control tests: a titled, closable window with a 500 by 400 content view, made
// key in an active application so the simulated user's clicks and keys reach it. Tests put their
// controls into `content` through add() and read what happened from `journal`.
class ControlsTest : public uitest::UiFixture {
protected:
    // The constructor ends with time.settle() so activation and ordering the window front have
    // finished before a test sends its first event; otherwise the first click could arrive at a
    // window that is not yet key.
    ControlsTest() {
        window = makeWindow(Rect{100, 100, 500, 400}, kit::windowStyleTitled | kit::windowStyleClosable);
        window->setTitle("Controls");
        content = std::make_shared<kit::View>(Rect{0, 0, 500, 400});
        window->setContentView(content);
        app().activate(true);
        window->makeKeyAndOrderFront();
        time.settle();
    }

    // Global bottom-left point of a point in a view.
    Point global(const kit::View& v, Point local) const {
        // With nullptr the point goes to window coordinates, and adding the window frame's origin
        // makes it global. For example, a window whose frame starts at x 100, y 100 turns window
        // point (10, 20) into (110, 120).
        Point w = v.convertPointToView(local, nullptr);
        return {window->frame().minX() + w.x, window->frame().minY() + w.y};
    }
    // centre() is the middle of the view's bounds in global coordinates, so clickOn() always hits
    // the middle of the control. For controls with parts (steppers, tables, recorders) the tests
    // build their own points instead.
    Point centre(const kit::View& v) const { return global(v, {v.bounds().midX(), v.bounds().midY()}); }
    // mods carries modifier flags such as platform::EventFlags::command or shift and passes them
    // through to the simulated click.
    void clickOn(const kit::View& v, std::uint64_t mods = 0) { click(centre(v), mods); }
    // key() sends a named combination such as "cmd+a", "shift+tab" or "escape". A failed ASSERT
    // returns only from this helper, not from the test, but it still reports the combination. The
    // settle afterwards lets everything the key triggered run before the next step.
    void key(const std::string& combo) {
        ASSERT_TRUE(user->key(std::string_view(combo)).ok()) << combo;
        time.settle();
    }
    // typeText() sends one key per character. A space goes by its key name, and every other
    // character goes as a one-letter name.
    void typeText(const std::string& text) {
        for (char c : text) key(c == ' ' ? std::string("space") : std::string(1, c));
    }

    // Writes down every binding change (with the value the control answers
    // at that moment) and every action, in order.
    void watch(Control& c) {
        // The listener records the binding's name together with the value the control reports at
        // that moment. The expected lists therefore check two things: that the control had already
        // taken the new value when it told the binding layer, and that this report came before the
        // "action" line.
        c.setBindingListener([this](kit::View& v, std::string_view binding) {
            journal.add(std::string(binding) + "=" + v.bindingValue(binding).description());
        });
        // Each action adds the line "action", so a journal such as "value=1", "action" proves the
        // binding report came first.
        c.setAction("changed:", [this](Control&) { journal.add("action"); });
    }

    // add() puts the control into the content view and returns the same pointer with its concrete
    // type, so tests can keep calling type-specific methods on it.
    template <class C>
    std::shared_ptr<C> add(std::shared_ptr<C> c) {
        content->addSubview(c);
        return c;
    }

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::View> content;
    // Lines from binding listeners, actions, notifications and hooks, in the order they occurred.
    // Tests clear `journal.lines` between phases.
    Journal journal;
};

TEST_F(ControlsTest, CheckBoxWritesItsStateBeforeItsActionAndDrawsNothingOnAShownValue) {
    auto box = add(kit::Button::checkBox({20, 20, 150, 20}, "Play sounds"));
    watch(*box);
    // Two clicks: the first turns the box on and the second turns it off. Each click produces its
    // value report and then its action.
    clickOn(*box);
    clickOn(*box);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"value=1", "action", "value=0", "action"}));

    // A value from the bound object shows without a write-back or an action.
    journal.lines.clear();
    // setBindingValue is the path from the model to the view. It changes the state but does not
    // call the listener or the action, so a value arriving from the bound object never echoes back
    // to it.
    box->setBindingValue("value", Value(1));
    EXPECT_EQ(box->state(), ControlState::on);
    // -1 shows as the mixed state, alongside 1 for on.
    box->setBindingValue("value", Value(-1));
    EXPECT_EQ(box->state(), ControlState::mixed);
    EXPECT_TRUE(journal.lines.empty());
}

// Each case sets both enabled bindings and then checks the control two ways: isEnabled(), and
// whether a real click changes the state. A disabled box must ignore the click.
TEST_F(ControlsTest, AllEnabledBindingsMustHoldForAControlToTakeClicks) {
    auto box = add(kit::Button::checkBox({20, 20, 150, 20}, "Thumbnails"));
    watch(*box);
    struct Case {
        Value enabled, enabled2;
        bool expected;
    };
    for (const auto& c : {Case{Value(true), Value(true), true}, Case{Value(true), Value(false), false},
                          Case{Value(1), Value(), false}, Case{Value(false), Value(true), false}}) {
        box->setBindingValue("enabled", c.enabled);
        box->setBindingValue("enabled2", c.enabled2);
        EXPECT_EQ(box->isEnabled(), c.expected) << c.enabled.description() << " " << c.enabled2.description();
        auto before = box->state();
        clickOn(*box);
        // The state changes exactly when the case expects the box to be enabled. A disabled click
        // leaves the state as it was.
        EXPECT_EQ(box->state() != before, c.expected);
    }
    // The last case stored Value(true) in enabled2, and the control returns it unchanged.
    EXPECT_EQ(box->bindingValue("enabled2"), Value(true));
}

TEST_F(ControlsTest, RadioButtonsTurnOffTheOthersOfTheirGroupOnly) {
    // The third argument is the group name. Left and Right share "edge"; Top is alone in "start".
    auto left = add(kit::Button::radioButton({20, 20, 80, 20}, "Left", "edge"));
    auto right = add(kit::Button::radioButton({110, 20, 80, 20}, "Right", "edge"));
    auto top = add(kit::Button::radioButton({20, 60, 80, 20}, "Top", "start"));
    // A and B have no group name and live inside a Box, so their siblings are each other and not
    // the buttons in `content`.
    auto inBox = std::make_shared<kit::Box>(Rect{250, 100, 200, 100}, "Plain");
    content->addSubview(inBox);
    auto a = kit::Button::radioButton({10, 10, 60, 20}, "A");
    auto b = kit::Button::radioButton({80, 10, 60, 20}, "B");
    inBox->addSubview(a);
    inBox->addSubview(b);
    left->setState(ControlState::on);
    top->setState(ControlState::on);
    a->setState(ControlState::on);
    watch(*right);

    // Only Right is watched, so the journal shows its own report and action. The report for Left
    // turning off does not appear there.
    clickOn(*right);
    EXPECT_EQ(left->state(), ControlState::off);
    EXPECT_EQ(right->state(), ControlState::on);
    EXPECT_EQ(top->state(), ControlState::on);  // another group
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"value=1", "action"}));

    // Radio buttons without a group name form one with their ungrouped siblings.
    clickOn(*b);
    EXPECT_EQ(a->state(), ControlState::off);
    EXPECT_EQ(b->state(), ControlState::on);
    // Right is not a sibling of B, so clicking B leaves the "edge" group alone.
    EXPECT_EQ(right->state(), ControlState::on);
}

TEST_F(ControlsTest, PopUpOpensAListOnScreenAndAClickOnAnItemChoosesIt) {
    auto popUp = add(std::make_shared<kit::PopUpButton>(Rect{20, 200, 160, 24}));
    // addItem takes a title and a tag. The resulting indices are 0 Basso, 1 Blow, 2 separator, 3
    // Glass (disabled) and 4 None with tag -1.
    popUp->addItem("Basso", 1);
    popUp->addItem("Blow", 2);
    popUp->addSeparator();
    popUp->addItem("Glass", 3)->setEnabled(false);
    popUp->addItem("None", -1);
    watch(*popUp);
    // With nothing chosen yet, the first item is selected.
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Basso");

    clickOn(*popUp);
    ASSERT_TRUE(popUp->isMenuOpen());
    auto menu = popUp->menuWindow();
    EXPECT_TRUE(menu->isVisible());
    // itemPoint turns an item's rectangle in the menu window into a global point by adding the
    // window's origin.
    auto itemPoint = [&](std::size_t index) {
        Rect r = *popUp->rectOfItemInMenuWindow(index);
        return Point{menu->frame().minX() + r.midX(), menu->frame().minY() + r.midY()};
    };
    // The selected item lies over the button.
    EXPECT_NEAR(itemPoint(0).y, centre(*popUp).y, 1);

    // A disabled item and a separator choose nothing; the list stays.
    click(itemPoint(3));
    // Index 3 is the disabled Glass and index 2 is the separator. Both clicks leave the list open
    // and produce no reports.
    click(itemPoint(2));
    EXPECT_TRUE(popUp->isMenuOpen());
    EXPECT_TRUE(journal.lines.empty());

    // Index 4 is None. Choosing it closes the list window.
    click(itemPoint(4));
    EXPECT_FALSE(popUp->isMenuOpen());
    EXPECT_TRUE(menu->isClosed());
    EXPECT_EQ(popUp->titleOfSelectedItem(), "None");
    // A choice reports every selection binding in this fixed order: index, tag, object, then the
    // value as the title. The action comes after all of them.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"selectedIndex=4", "selectedTag=-1", "selectedObject=None",
                                                       "value=None", "action"}));

    // A click elsewhere, or Escape, closes the list unchanged.
    journal.lines.clear();
    clickOn(*popUp);
    ASSERT_TRUE(popUp->isMenuOpen());
    // Point (400, 20) of the content view lies well to the right of the button, which spans x 20
    // to 180, so this click falls outside both the button and the list.
    click(global(*content, {400, 20}));
    EXPECT_FALSE(popUp->isMenuOpen());
    clickOn(*popUp);
    key("escape");
    EXPECT_FALSE(popUp->isMenuOpen());
    EXPECT_EQ(popUp->titleOfSelectedItem(), "None");
    EXPECT_TRUE(journal.lines.empty());
}

// A list taller than the visible frame (878 points under the 22-point menu
// bar) stays inside it and scrolls: 60 items of 22 points and 5 points of
// padding at each end are 1330 points.
TEST_F(ControlsTest, ALongPopUpListStaysOnTheScreenAndScrolls) {
    auto popUp = add(std::make_shared<kit::PopUpButton>(Rect{20, 200, 160, 24}));
    for (int i = 0; i < 60; ++i) popUp->addItem("Sound " + std::to_string(i), i);
    // Item 30 is selected before opening, so the list must place it over the button. This forces
    // the list to open scrolled.
    popUp->selectItemAtIndex(30);
    watch(*popUp);

    clickOn(*popUp);
    ASSERT_TRUE(popUp->isMenuOpen());
    // The expected frame works out as follows. Window origin x 100 plus button x 20, minus 6,
    // gives x 114. Width 160 plus 12 gives 172. The height is the whole 878-point visible frame.
    auto list = popUp->popUpList();
    auto menu = popUp->menuWindow();
    // From the top of the visible frame to the bottom of the screen, 12
    // points wider than the button, 6 left of it.
    EXPECT_EQ(menu->frame(), (Rect{114, 0, 172, 878}));
    // The selected item stays over the button: its top (5 + 30 x 22 = 665
    // points into the list) 577 points down the screen, 555 into the frame.
    EXPECT_EQ(list->scrollOffset(), 110);
    // The expected offset of 110 is 665 - 555. That is the item's top within the list minus where
    // that top must sit inside the frame.
    Rect selected = *popUp->rectOfItemInMenuWindow(30);
    EXPECT_NEAR(menu->frame().minY() + selected.midY(), centre(*popUp).y, 1);
    EXPECT_TRUE(list->isItemInSight(30));
    // The list is scrolled away from both ends, so both scroll arrows exist. The bottom one is a
    // 20-point strip across the full 172-point width at the bottom of the window.
    ASSERT_TRUE(list->arrowRect(true));
    ASSERT_TRUE(list->arrowRect(false));
    EXPECT_EQ(*list->arrowRect(false), (Rect{0, 0, 172, 20}));

    // Resting on the bottom arrow scrolls 22 points every 0.1 s; off it, it stops.
    moveTo({200, 10});
    // Waiting 0.35 s at y 10 (inside the bottom arrow) gives three 0.1 s steps: 110 + 3 × 22 =
    // 176.
    time.wait(0.35);
    EXPECT_EQ(list->scrollOffset(), 176);
    // Once the pointer leaves the arrow, scrolling stops: a whole second later the offset is still
    // 176.
    moveTo({600, 450});
    time.wait(1);
    EXPECT_EQ(list->scrollOffset(), 176);
    // The top arrow (858 to 878 up) scrolls back.
    moveTo({200, 868});
    // y 868 lies in the top arrow. Waiting 0.25 s gives two steps back: 176 - 2 × 22 = 132.
    time.wait(0.25);
    EXPECT_EQ(list->scrollOffset(), 132);
    moveTo({600, 450});

    // Down highlights the selected item (in sight: no scroll); Up to the
    // sixth item brings it in just under the top arrow: 5 + 110 - 20 = 95.
    key("down");
    EXPECT_EQ(list->highlightedIndex(), 30);
    EXPECT_EQ(list->scrollOffset(), 132);
    // Twenty-five presses of Up from item 30 reach item 5. Its top is 5 + 5 × 22 = 115 into the
    // list, which is where the 110 in the comment above comes from.
    for (int i = 0; i < 25; ++i) key("up");
    EXPECT_EQ(list->highlightedIndex(), 5);
    EXPECT_EQ(list->scrollOffset(), 95);
    // Return chooses the highlighted item and closes the list, just as a click would.
    key("return");
    EXPECT_FALSE(popUp->isMenuOpen());
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Sound 5");

    // The wheel: two lines down scroll 44 points.
    clickOn(*popUp);
    // The list is fetched again after reopening instead of reusing the earlier pointer.
    list = popUp->popUpList();
    ASSERT_TRUE(list);
    const double before = list->scrollOffset();
    // The event is built as application-defined and then retyped as a scroll wheel event. Its -2
    // is the amount that gives two lines downward, and 2 × 22 = 44 points.
    auto wheel = kit::Event::applicationDefined(0, -2);
    wheel.setType(platform::EventType::scrollWheel);
    popUp->menuWindow()->contentView()->scrollWheel(wheel);
    EXPECT_EQ(list->scrollOffset(), before + 44);
    key("escape");
    EXPECT_FALSE(popUp->isMenuOpen());
}

TEST_F(ControlsTest, PopUpContentFromABindingKeepsTheSelectionByTitle) {
    auto popUp = add(std::make_shared<kit::PopUpButton>(Rect{20, 200, 160, 24}));
    // Content from a binding replaces the items with the array's strings.
    popUp->setBindingValue("content", Value(kit::Array{Value("Basso"), Value("Blow"), Value("Bottle")}));
    popUp->setBindingValue("selectedObject", Value("Bottle"));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
    // The new content keeps the selection by its title, "Bottle", which moves from index 2 to
    // index 0.
    popUp->setBindingValue("content", Value(kit::Array{Value("Bottle"), Value("Frog")}));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    // An index past the end clears the selection: the index becomes -1 and selectedObject becomes
    // empty.
    popUp->setBindingValue("selectedIndex", Value(7));
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    EXPECT_EQ(popUp->bindingValue("selectedObject"), Value());
}

TEST_F(ControlsTest, SliderFollowsTheDragAndSnapsToTicksWhenAsked) {
    // The 218-point frame leaves 200 points of knob travel, with 9 points in from each end. A
    // value is (x - 9) / 200 × 100, so x 9 + 150 gives 75.
    auto slider = add(std::make_shared<kit::Slider>(Rect{20, 100, 218, 24}));
    slider->setMinValue(0);
    slider->setMaxValue(100);
    watch(*slider);
    // The knob travels 200 points (9 points in from each end).
    drag(global(*slider, slider->knobCentreForValue(0)), global(*slider, {9 + 150, 12}));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 75);
    // While continuous, the drag reports as it moves. Only the last two lines are fixed: the final
    // value, then the action.
    ASSERT_FALSE(journal.lines.empty());
    EXPECT_EQ(journal.lines.back(), "action");
    EXPECT_EQ(journal.lines[journal.lines.size() - 2], "value=75");

    // Not continuous: one report on release. Tick values only: 0, 25, 50 ...
    journal.lines.clear();
    // With continuous reporting off, the slider reports once, on release. Five tick marks over 0
    // to 100 sit at 0, 25, 50, 75 and 100.
    slider->setContinuous(false);
    slider->setNumberOfTickMarks(5);
    slider->setAllowsTickMarkValuesOnly(true);
    // x 9 + 64 is 64 / 200 × 100 = 32, and the nearest tick to 32 is 25.
    drag(global(*slider, slider->knobCentreForValue(75)), global(*slider, {9 + 64, 12}));  // 32 → 25
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 25);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"value=25", "action"}));
    // A bound value above the maximum is clamped to 100.
    slider->setBindingValue("value", Value(1000));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 100);
}

TEST_F(ControlsTest, StepperStepsWithinItsBoundsOrWraps) {
    auto stepper = add(std::make_shared<kit::Stepper>(Rect{20, 100, 19, 22}));
    stepper->setMinValue(0);
    stepper->setMaxValue(5000);
    stepper->setIncrement(500);
    stepper->setDoubleValue(4500);
    watch(*stepper);
    // up and down click the middles of the stepper's two halves, converted to global points.
    auto up = [&] { click(global(*stepper, {stepper->upRect().midX(), stepper->upRect().midY()})); };
    auto down = [&] { click(global(*stepper, {stepper->downRect().midX(), stepper->downRect().midY()})); };
    up();
    // 4500 + 500 reaches the 5000 maximum. The second click changes nothing, so the journal holds
    // only the first click's report and action.
    up();  // at the maximum: no change, no report
    EXPECT_DOUBLE_EQ(stepper->doubleValue(), 5000);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"value=5000", "action"}));
    down();
    EXPECT_DOUBLE_EQ(stepper->doubleValue(), 4500);
    // With wrapping on, the first Up goes from 4500 to 5000, and the next Up goes past the maximum
    // and wraps to the minimum, 0.
    stepper->setValueWraps(true);
    up();
    up();
    EXPECT_DOUBLE_EQ(stepper->doubleValue(), 0);
}

// The text field fixture has two editable fields and a label built with the plain constructor,
// which the tab test shows takes no focus. It observes begin, change and end notifications sent by
// `first` only, and logs each notification's name together with first's text at that moment.
class TextFieldTest : public ControlsTest {
protected:
    TextFieldTest() {
        first = add(kit::TextField::editableField({20, 300, 200, 22}, "Hello"));
        second = add(kit::TextField::editableField({20, 260, 200, 22}, "20"));
        label = add(std::make_shared<kit::TextField>(Rect{20, 220, 200, 20}, "Label"));
        auto& centre = kit::NotificationCenter::defaultCenter();
        // One observer is added for each of the three notification names, with `first` as the
        // sender to match.
        for (const char* name : {kit::kControlTextDidBeginEditingNotification, kit::kControlTextDidChangeNotification,
                                 kit::kControlTextDidEndEditingNotification})
            observers.push_back(centre.addObserver(name, first.get(), [this](const kit::Notification& n) {
                journal.add(n.name + " " + first->stringValue());
            }));
    }
    // The observers capture `this` and are registered with the shared default centre, so they must
    // be removed before the fixture dies.
    ~TextFieldTest() override {
        for (auto id : observers) kit::NotificationCenter::defaultCenter().removeObserver(id);
    }
    std::shared_ptr<kit::TextField> first, second, label;
    std::vector<kit::NotificationCenter::ObserverId> observers;
};

TEST_F(TextFieldTest, TypingEditsAtTheInsertionPointAndReturnCommits) {
    watch(*first);
    clickOn(*first);
    ASSERT_TRUE(first->isFirstResponder());
    // Taking the focus selects the whole text: typing replaces it.
    typeText("Hi");
    // The trace so far: clicking selected "Hello", the H and i keys produced "h" and "hi" (the
    // journal shows lowercase), and Left now puts the caret between h and i. The next keys insert
    // x, delete it, and then delete h.
    key("left");
    key("x");
    key("delete");
    key("delete");
    typeText("yo");
    EXPECT_EQ(first->stringValue(), "yoi");
    // Cmd+A followed by Delete empties the field, which the journal shows as a change to the empty
    // text.
    key("cmd+a");
    key("delete");
    typeText("ok");
    key("return");
    EXPECT_EQ(first->stringValue(), "ok");
    EXPECT_TRUE(first->isFirstResponder());  // Return keeps the focus
    // Return commits in this order: the value report, then the end-of-editing notification, then
    // the action.
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"ControlTextDidBeginEditing h", "ControlTextDidChange h",
                                        "ControlTextDidChange hi", "ControlTextDidChange hxi", "ControlTextDidChange hi",
                                        "ControlTextDidChange i", "ControlTextDidChange yi", "ControlTextDidChange yoi",
                                        "ControlTextDidChange ", "ControlTextDidChange o", "ControlTextDidChange ok",
                                        "value=ok", "ControlTextDidEndEditing ok", "action"}));
    // Return again with nothing changed reports nothing.
    journal.lines.clear();
    // A second Return with an unchanged text reports nothing at all.
    key("return");
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(TextFieldTest, TabMovesTheFocusAlongTheKeyViewsAndSkipsLabels) {
    clickOn(*first);
    key("tab");
    EXPECT_TRUE(second->isFirstResponder());
    EXPECT_FALSE(first->isEditing());
    key("tab");  // wraps round: the label takes no focus
    EXPECT_TRUE(first->isFirstResponder());
    key("shift+tab");
    EXPECT_TRUE(second->isFirstResponder());
    // Clicking the label moves no focus, so the second field keeps it.
    clickOn(*label);
    EXPECT_TRUE(second->isFirstResponder());
}

TEST_F(TextFieldTest, AnIntegerFormatterRejectsATextAndTheOldValueComesBack) {
    // The formatter accepts integers from 0 to 100 inclusive.
    second->setIntegerFormatter(0, 100);
    watch(*second);
    clickOn(*second);
    typeText("250");
    // Leaving the field with "250" fails the formatter. The old text comes back, and it is still
    // reported as value 20 followed by the action.
    key("tab");
    EXPECT_EQ(second->stringValue(), "20");
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"value=20", "action"}));
    journal.lines.clear();
    clickOn(*second);
    typeText("75");
    key("return");
    // The bound value is the integer 75, not the string "75".
    EXPECT_EQ(second->bindingValue("value"), Value(75));
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"value=75", "action"}));
    // Validity is the owner's: a background colour shows in the dump's state.
    second->setBackgroundColor(kit::Color(1.0, 0, 0, 0.2));
    EXPECT_EQ(second->describe().at("background"),
              Value(kit::Array{Value(1.0), Value(0.0), Value(0.0), Value(0.2)}));
}

// A person sees what they type: a one-line field scrolls sideways to its
// insertion point while edited; a multi-line field scrolls up and down, with
// a scroller whose knob and track a person works.
TEST_F(TextFieldTest, WhatIsTypedStaysInSight) {
    // inside() checks that the caret lies wholly within the area. It allows 0.001 of slack on the
    // right, top and bottom edges for floating-point rounding; the left edge gets none.
    auto inside = [](const Rect& caret, const Rect& area) {
        return caret.minX() >= area.minX() && caret.maxX() <= area.maxX() + 0.001 && caret.minY() >= area.minY() - 0.001 &&
               caret.maxY() <= area.maxY() + 0.001;
    };
    clickOn(*first);
    // Fifty-two letters are far wider than the 200-point field, so it has to scroll sideways while
    // they are typed.
    const std::string longText = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    for (char c : longText) {
        key(std::string(1, c));
        // The check runs after every key, not just at the end, so the field must keep the caret in
        // sight at each step.
        ASSERT_TRUE(inside(first->insertionPointRect(), first->bounds())) << "after " << c;
    }
    EXPECT_GT(first->scrollOffset(), 0);
    // Back to the start: the text scrolls back with the insertion point.
    for (std::size_t i = 0; i < longText.size(); ++i) key("left");
    EXPECT_EQ(first->scrollOffset(), 0);
    EXPECT_TRUE(inside(first->insertionPointRect(), first->bounds()));
    // In a one-line field, Down moves the caret to the end of the text.
    key("down");  // to the end again
    EXPECT_EQ(first->insertionPoint(), longText.size());
    EXPECT_GT(first->scrollOffset(), 0);
    // Out of editing it shows from the start.
    key("tab");
    EXPECT_EQ(first->scrollOffset(), 0);
    EXPECT_EQ(first->stringValue(), longText);

    // A multi-line field 60 points tall cannot show all eight lines at once.
    auto box = add(kit::TextField::editableField({250, 150, 200, 60}));
    box->setMultiline(true);
    clickOn(*box);
    for (int line = 1; line <= 8; ++line) {
        // In a multi-line field, Return inserts a newline instead of committing; the expected text
        // below shows the newlines.
        if (line > 1) key("return");
        typeText("line " + std::to_string(line));
        ASSERT_TRUE(inside(box->insertionPointRect(), box->textAreaRect())) << "line " << line;
    }
    EXPECT_EQ(box->stringValue(), "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8");
    // `bottom` is the scroll offset with the last line in sight. Later steps compare against it.
    const double bottom = box->scrollOffset();
    EXPECT_GT(bottom, 0);
    Rect knob = box->scrollerKnobRect();
    ASSERT_FALSE(knob.isEmpty());
    // Up to the first line: the text scrolls to its top.
    for (int i = 0; i < 7; ++i) key("up");
    EXPECT_EQ(box->scrollOffset(), 0);
    EXPECT_TRUE(inside(box->insertionPointRect(), box->textAreaRect()));
    // The knob, dragged to the bottom of the track, shows the last line; a
    // click in the track above it pages back up.
    knob = box->scrollerKnobRect();
    const Point from = global(*box, {knob.midX(), knob.midY()});
    // With the origin at the bottom-left, moving down 100 points takes the knob to the bottom of
    // its short track.
    drag(from, {from.x, from.y - 100});
    EXPECT_NEAR(box->scrollOffset(), bottom, 0.5);
    knob = box->scrollerKnobRect();
    // Two points above the knob's top edge is track, not knob. Clicking there pages up by one
    // text-area height, never going below 0.
    click(global(*box, {knob.midX(), knob.maxY() + 2}));
    EXPECT_NEAR(box->scrollOffset(), std::max(0.0, bottom - box->textAreaRect().height()), 0.5);
    // A field with little text has no scroller.
    box->setStringValue("short");
    EXPECT_TRUE(box->scrollerKnobRect().isEmpty());
    EXPECT_EQ(box->scrollOffset(), 0);
}

TEST_F(ControlsTest, TabViewSelectsByClickThroughItsHooks) {
    auto tabs = add(std::make_shared<kit::TabView>(Rect{20, 20, 460, 300}));
    auto a = std::make_shared<kit::View>(), b = std::make_shared<kit::View>(), c = std::make_shared<kit::View>();
    tabs->addItem({"actions", "Actions", a});
    tabs->addItem({"titleBar", "Title Bar", b});
    tabs->addItem({"locked", "Locked", c});
    // The shouldSelect hook refuses "locked". willSelect and didSelect only log.
    tabs->shouldSelect = [&](kit::TabView&, const kit::TabViewItem& item) {
        journal.add("should " + item.identifier);
        return item.identifier != "locked";
    };
    tabs->willSelect = [&](kit::TabView&, const kit::TabViewItem& item) { journal.add("will " + item.identifier); };
    tabs->didSelect = [&](kit::TabView&, const kit::TabViewItem& item) { journal.add("did " + item.identifier); };
    watch(*tabs);
    // The first item starts selected and its view shows; the other items' views are hidden.
    EXPECT_FALSE(a->isHidden());
    EXPECT_TRUE(b->isHidden());

    Rect r1 = tabs->tabRect(1), r2 = tabs->tabRect(2);
    click(global(*tabs, {r1.midX(), r1.midY()}));
    // The click on the second tab goes through should, will and did, then the binding reports and
    // the action. The click on Locked stops after "should", so the selection stays at 1.
    click(global(*tabs, {r2.midX(), r2.midY()}));
    EXPECT_EQ(tabs->indexOfSelectedItem(), 1);
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"should titleBar", "will titleBar", "did titleBar", "selectedIndex=1",
                                        "selectedIdentifier=titleBar", "action", "should locked"}));
    // Selecting by identifier returns true for a known identifier and false for an unknown one.
    EXPECT_TRUE(tabs->selectItemWithIdentifier("actions"));
    EXPECT_FALSE(tabs->selectItemWithIdentifier("nothing"));
}

// Rows is the data source for the table tests. Each row pairs the check box integer with a name,
// and the column's identifier picks which half to return.
class Rows : public kit::TableDataSource {
public:
    std::vector<std::pair<int, std::string>> rows;
    std::vector<kit::SortDescriptor> seen;
    std::size_t numberOfRows(const kit::TableView&) const override { return rows.size(); }
    Value objectValue(const kit::TableView&, const kit::TableColumn& c, std::size_t row) const override {
        return c.identifier == "on" ? Value(rows[row].first) : Value(rows[row].second);
    }
    // Every edit is written to the integer half of the row, whatever the column. A value that is
    // not an integer becomes 0.
    void setObjectValue(kit::TableView&, const Value& v, const kit::TableColumn&, std::size_t row) override {
        rows[row].first = static_cast<int>(v.toInteger().value_or(0));
    }
    // The hook records the table's current descriptors rather than the ones it is passed, so
    // `seen` shows the table's own state after the change.
    void sortDescriptorsDidChange(kit::TableView& t, const std::vector<kit::SortDescriptor>&) override {
        seen = t.sortDescriptors();
    }
};

class TableTest : public ControlsTest {
protected:
    TableTest() {
        // The frame height is a 24-point header plus five 22-point rows. Twelve rows exist, so
        // seven are out of sight and the table can scroll.
        table = add(std::make_shared<kit::TableView>(Rect{20, 20, 300, 24 + 5 * 22}));  // five rows show
        // The check box column has an empty sort key, so its header cannot sort. The name column
        // sorts by "name".
        table->addColumn({"on", "On", 30, kit::TableCellType::checkBox, {}, "", kit::TextAlignment::center});
        table->addColumn({"name", "Name", 200, kit::TableCellType::text, {}, "name"});
        for (int i = 0; i < 12; ++i) source->rows.push_back({0, "Row " + std::to_string(i)});
        table->setDataSource(source);
        table->setAllowsMultipleSelection(true);
        watch(*table);
    }
    // rowPoint() aims at column 1 so that a click selects a row without flipping its check box.
    Point rowPoint(std::size_t row) {
        Rect cell = table->frameOfCell(1, row);
        return global(*table, {cell.midX(), cell.midY()});
    }
    // selected() copies the selection in its iteration order so it can be compared with plain
    // vectors.
    std::vector<std::size_t> selected() const {
        return {table->selectedRowIndexes().begin(), table->selectedRowIndexes().end()};
    }
    std::shared_ptr<kit::TableView> table;
    std::shared_ptr<Rows> source = std::make_shared<Rows>();
};

TEST_F(TableTest, ClicksWithCommandAndShiftAndArrowKeysSelect) {
    click(rowPoint(1));
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"selectionIndexes=(1)", "action"}));
    click(rowPoint(1), platform::EventFlags::command);  // off again
    click(rowPoint(3), platform::EventFlags::command);
    EXPECT_EQ(selected(), (std::vector<std::size_t>{3}));
    // Shift extends the selection from the last clicked row, 3, down to row 0, giving 0 to 3.
    click(rowPoint(0), platform::EventFlags::shift);  // from the last clicked row, 3
    EXPECT_EQ(selected(), (std::vector<std::size_t>{0, 1, 2, 3}));
    // The trace: a plain click selects {2}, Down gives {3}, and Shift+Down gives {3, 4}.
    click(rowPoint(2));
    key("down");
    key("shift+down");
    EXPECT_EQ(selected(), (std::vector<std::size_t>{3, 4}));
    EXPECT_TRUE(table->isFirstResponder());

    // Down past the bottom of what shows scrolls the row into sight.
    EXPECT_FALSE(table->isRowVisible(6));
    key("down");
    // Two more presses of Down go from 4 to 5 and then to 6. Rows 0 to 4 show, so the table
    // scrolls to bring 6 into sight.
    key("down");
    EXPECT_EQ(selected(), (std::vector<std::size_t>{6}));
    EXPECT_TRUE(table->isRowVisible(6));

    // Single selection: Command does not add.
    table->setAllowsMultipleSelection(false);
    click(rowPoint(4), platform::EventFlags::command);
    EXPECT_EQ(selected(), (std::vector<std::size_t>{4}));
}

TEST_F(TableTest, HeaderClicksSortAndFlipTheDirection) {
    Rect h = table->headerRectOfColumn(1);
    // The first click on the name header sorts ascending; the second click on the same header
    // flips it to descending.
    click(global(*table, {h.midX(), h.midY()}));
    EXPECT_EQ(source->seen, (std::vector<kit::SortDescriptor>{{"name", true}}));
    click(global(*table, {h.midX(), h.midY()}));
    EXPECT_EQ(source->seen, (std::vector<kit::SortDescriptor>{{"name", false}}));
    Rect unsortable = table->headerRectOfColumn(0);
    // The check box column has no sort key, so clicking its header leaves the descriptors alone
    // and reports nothing.
    click(global(*table, {unsortable.midX(), unsortable.midY()}));
    EXPECT_EQ(table->sortDescriptors(), (std::vector<kit::SortDescriptor>{{"name", false}}));
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"sortDescriptors=({ascending = 1; key = name; selector = compare})",
                                                       "sortDescriptors=({ascending = 0; key = name; selector = compare})"}));
}

TEST_F(TableTest, CheckBoxCellsFlipAndContentRowsComeFromTheBinding) {
    Rect cell = table->frameOfCell(0, 2);
    // Clicking the check box cell in row 2 writes 1 through the data source.
    click(global(*table, {cell.midX(), cell.midY()}));
    EXPECT_EQ(source->rows[2].first, 1);

    // Without a data source: rows from "content", a flip writes back.
    auto bound = add(std::make_shared<kit::TableView>(Rect{330, 20, 160, 200}));
    bound->addColumn({"enabled", "On", 30, kit::TableCellType::checkBox, {}, "", kit::TextAlignment::center});
    bound->addColumn({"app", "App", 100});
    // Without a data source, rows are the dictionaries from "content", read by column identifier.
    bound->setBindingValue("content", Value(kit::Array{Value(kit::Dictionary{{"enabled", Value(0)}, {"app", Value("Mail")}}),
                                                       Value(kit::Dictionary{{"enabled", Value(1)}, {"app", Value("Notes")}})}));
    bound->setBindingValue("selectionIndexes", Value(kit::Array{Value(1)}));
    watch(*bound);
    journal.lines.clear();
    Rect c0 = bound->frameOfCell(0, 0);
    // The click flips row 0's check box from 0 to 1. The first report is the whole content array
    // with that row changed.
    click(global(*bound, {c0.midX(), c0.midY()}));
    EXPECT_EQ(bound->objectValue(0, 0), Value(1));
    ASSERT_GE(journal.lines.size(), 1u);
    EXPECT_EQ(journal.lines[0], "content=({app = Mail; enabled = 1}, {app = Notes; enabled = 1})");
    // The click also selects row 0, replacing the selection of row 1 that came from the binding.
    EXPECT_EQ(bound->describe().at("selection"), Value(kit::Array{Value(0)}));
}

TEST_F(TableTest, PopUpCellsOpenTheirListAndAChoiceWritesTheCell) {
    auto bound = add(std::make_shared<kit::TableView>(Rect{330, 20, 160, 200}));
    // The fourth column field lists the pop-up's items. "-" is a separator, so "Hide" sits at
    // index 3.
    bound->addColumn({"action", "Action", 150, kit::TableCellType::popUp, {"Tuck", "Minimise", "-", "Hide"}});
    bound->setBindingValue("content", Value(kit::Array{Value(kit::Dictionary{{"action", Value("Tuck")}}),
                                                       Value(kit::Dictionary{{"action", Value("Hide")}})}));
    watch(*bound);
    Rect cell = bound->popUpRectOfCell(0, 1);
    // The click hits the pop-up in column 0 of row 1. It first selects row 1 (the first two
    // journal lines) and then opens the list.
    click(global(*bound, {cell.midX(), cell.midY()}));
    auto list = bound->openCellList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->selectedIndex(), 3);  // "Hide", after the separator
    Rect item = *list->rectOfItem(1);
    // A click on item 1 in the list window chooses "Minimise", closes the list and writes the new
    // content.
    click({list->window()->frame().minX() + item.midX(), list->window()->frame().minY() + item.midY()});
    EXPECT_FALSE(bound->openCellList());
    EXPECT_EQ(bound->objectValue(0, 1), Value("Minimise"));
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"selectionIndexes=(1)", "action",
                                                       "content=({action = Tuck}, {action = Minimise})"}));
}

TEST_F(TableTest, ScrollingToARowAndTheScrollerKnob) {
    table->scrollRowToVisible(11);
    EXPECT_TRUE(table->isRowVisible(11));
    EXPECT_FALSE(table->isRowVisible(0));
    table->scrollRowToVisible(0);
    EXPECT_TRUE(table->isRowVisible(0));
    // Dragging the knob to the bottom of its track shows the last row.
    Rect b = table->bounds();
    // The point is 6 points in from the right edge and 24 + 5 points below the top: under the
    // header, at the top of the track where the knob sits after scrolling to row 0.
    Point knob = global(*table, {b.maxX() - 6, b.maxY() - 24 - 5});
    // Dragging 200 points down takes the knob to the bottom of its track.
    drag(knob, {knob.x, knob.y - 200});
    EXPECT_TRUE(table->isRowVisible(11));
}

TEST_F(ControlsTest, ShortcutRecorderRecordsClearsAndCancels) {
    auto recorder = add(std::make_shared<kit::ShortcutRecorder>(Rect{20, 100, 180, 24}));
    auto other = add(std::make_shared<kit::ShortcutRecorder>(Rect{20, 60, 180, 24}));
    watch(*recorder);
    // A key equivalent of the main menu does not fire while recording.
    auto menu = std::make_shared<kit::Menu>("Main");
    auto appItem = std::make_shared<kit::MenuItem>("App", "", nullptr);
    auto sub = std::make_shared<kit::Menu>("App");
    bool menuFired = false;
    // The menu item's key equivalent is "k". Recording must take Cmd+Opt+K without the menu item
    // firing.
    sub->addItem(std::make_shared<kit::MenuItem>("Thing", "thing:", [&](kit::MenuItem&) { menuFired = true; }, "k"));
    appItem->setSubmenu(sub);
    menu->addItem(appItem);
    app().setMainMenu(menu);

    EXPECT_EQ(recorder->displayText(), "Record Shortcut");
    clickOn(*recorder);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->displayText(), "Type Shortcut");
    // A key without modifiers is not accepted as a shortcut, so recording continues.
    key("k");  // a plain key is no shortcut: still recording
    EXPECT_TRUE(recorder->isRecording());
    key("cmd+opt+k");
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(menuFired);
    EXPECT_EQ(recorder->displayText(), "\u2325\u2318K");
    // The shortcut is reported as a dictionary of key code and modifier flags, followed by the
    // action.
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"value={keyCode = 40; modifierFlags = 1572864}", "action"}));

    // Escape cancels and keeps the value.
    journal.lines.clear();
    clickOn(*recorder);
    // Escape ends recording and keeps the earlier shortcut, with no report.
    key("escape");
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->displayText(), "\u2325\u2318K");
    EXPECT_TRUE(journal.lines.empty());

    // Clicking another recorder ends this one's recording.
    clickOn(*recorder);
    clickOn(*other);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(other->isRecording());
    // This Escape cancels the other recorder's recording.
    key("escape");

    // The clear button clears.
    Rect clear = recorder->clearButtonRect();
    // The clear button empties the shortcut and reports an empty value.
    click(global(*recorder, {clear.midX(), clear.midY()}));
    EXPECT_FALSE(recorder->shortcut());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"value=nil", "action"}));

    // Disabled through "enabled2": no recording.
    recorder->setBindingValue("enabled2", Value(false));
    clickOn(*recorder);
    EXPECT_FALSE(recorder->isRecording());
    // The main menu is set back to none at the end.
    app().setMainMenu(nullptr);
}

TEST_F(ControlsTest, RecordingHoldsHotKeysBackAndEndsWhenTheRecorderLosesTheKeys) {
    auto recorder = add(std::make_shared<kit::ShortcutRecorder>(Rect{20, 100, 180, 24}));
    auto field = add(kit::TextField::editableField({20, 20, 120, 24}, "1"));
    ASSERT_TRUE(platform->hotKeys);
    int fired = 0;
    const platform::Shortcut controlT(platform::KeyCode::t, platform::EventFlags::control);
    // Control+T is registered as a hot key that counts how often it fires.
    platform->hotKeys->registerShortcut(controlT, [&] { ++fired; });

    // A combination that is a hot key reaches the recorder while it records.
    clickOn(*recorder);
    // While a recorder records, hot keys are suspended, so Control+T reaches the recorder instead
    // of the counter.
    EXPECT_TRUE(platform->hotKeys->isSuspended());
    key("ctrl+t");
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(recorder->displayText(), "\u2303T");
    // Recording the shortcut ends the suspension, so the next Control+T fires the hot key.
    EXPECT_FALSE(platform->hotKeys->isSuspended());
    key("ctrl+t");
    EXPECT_EQ(fired, 1);

    // Each way of losing the keys ends recording and lets the hot keys act.
    struct Case {
        const char* what;
        std::function<void()> lose;
    };
    // Three ways to lose the keys: the focus moves to the field, the window is ordered out, or the
    // content is hidden and then a key is pressed.
    const Case cases[] = {
        {"focus moved", [&] { clickOn(*field); }},
        {"window resigned key", [&] { window->orderOut(); }},
        {"view hidden and a key pressed", [&] { content->setHidden(true); }},
    };
    for (const auto& c : cases) {
        // Each case starts from a shown, key window and a fresh recording.
        content->setHidden(false);
        window->makeKeyAndOrderFront();
        time.settle();
        clickOn(*recorder);
        ASSERT_TRUE(recorder->isRecording()) << c.what;
        c.lose();
        time.settle();
        // Control+Opt+U must not be recorded: the display still shows the Control+T shortcut from
        // before.
        key("ctrl+opt+u");
        EXPECT_FALSE(recorder->isRecording()) << c.what;
        EXPECT_FALSE(platform->hotKeys->isSuspended()) << c.what;
        EXPECT_EQ(recorder->displayText(), "\u2303T") << c.what;
    }
    content->setHidden(false);
}

TEST_F(ControlsTest, EditingEndsBeforeATabIsLeftOrTheWindowCloses) {
    auto tabs = add(std::make_shared<kit::TabView>(Rect{10, 10, 480, 300}));
    auto first = std::make_shared<kit::View>(Rect{0, 0, 400, 200});
    // The formatter and the shouldEndEditing hook both limit the field to 10 to 100.
    auto field = kit::TextField::editableField({20, 20, 120, 24}, "40");
    field->setIntegerFormatter(10, 100);
    field->shouldEndEditing = [](kit::TextField& f) {
        // An empty text counts as 0, which the hook rejects.
        auto n = f.stringValue().empty() ? 0 : std::stoll(f.stringValue());
        return n >= 10 && n <= 100;
    };
    first->addSubview(field);
    tabs->addItem({"a", "A", first});
    tabs->addItem({"b", "B", std::make_shared<kit::View>(Rect{0, 0, 400, 200})});
    window->setStyleMask(kit::windowStyleTitled | kit::windowStyleClosable);
    watch(*field);

    clickOn(*field);
    // "500" replaces the selected "40" and is out of range. Both switching tabs and closing the
    // window must then fail, leaving the field focused with nothing reported.
    typeText("500");
    EXPECT_FALSE(tabs->selectItemAtIndex(1));
    EXPECT_EQ(tabs->indexOfSelectedItem(), 0);
    window->performClose();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->firstResponder(), field);
    EXPECT_TRUE(journal.lines.empty());

    key("cmd+a");
    typeText("50");
    // "50" is accepted. Editing ends, the value is reported, and the tab switch goes ahead,
    // leaving no first responder.
    EXPECT_TRUE(tabs->selectItemAtIndex(1));
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"value=50", "action"}));
}

TEST_F(ControlsTest, LegacyScrollerShowsAndItsKnobScrollsTheDocument) {
    auto scroll = kit::ScrollView::make({20, 20, 200, 100});
    // A legacy scroller takes room beside the content. With autohiding on, it shows only while the
    // 400-point document is taller than the 100-point view.
    scroll->setScrollerStyle(kit::ScrollerStyle::legacy);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    auto doc = std::make_shared<kit::View>(Rect{0, 0, 186, 400});
    scroll->setDocumentView(doc);
    content->addSubview(scroll);
    // The content view gives up the scroller's width.
    EXPECT_EQ(scroll->contentView()->frame().width(), 200 - kit::ScrollView::scrollerWidth);
    EXPECT_TRUE(scroll->showsVerticalScroller());
    scroll->scrollToTop();
    // With the origin at the bottom, the top of the document is y 400.
    EXPECT_EQ(scroll->documentVisibleRect().maxY(), 400);
    Rect knob = scroll->verticalKnobRect();
    Point from = global(*scroll, {knob.midX(), knob.midY()});
    // Dragging the knob 200 points down reaches the bottom of the document, y 0.
    drag(from, {from.x, from.y - 200});
    EXPECT_EQ(scroll->documentVisibleRect().minY(), 0);
    // An overlay scroller takes no room.
    scroll->setScrollerStyle(kit::ScrollerStyle::overlay);
    // In overlay style the content takes the full 200 points and no scroller shows.
    EXPECT_EQ(scroll->contentView()->frame().width(), 200);
    EXPECT_FALSE(scroll->showsVerticalScroller());
}

}  // namespace

namespace {

// Each case builds a view from a class name and properties, then checks its kind and one binding
// value.
TEST(StandardViewClasses, EachClassIsMadeFromAFrameAndItsProperties) {
    using kit::Dictionary;
    using kit::Value;
    struct Case {
        const char* className;
        Dictionary properties;
        const char* kind;
        const char* binding;
        Value expected;
    };
    const Case cases[] = {
        {"Button", {{"title", Value("Save")}, {"identifier", Value("save")}}, "button", "enabled", Value(true)},
        {"Button", {{"buttonType", Value("checkBox")}, {"state", Value(1)}}, "checkBox", "value", Value(1)},
        {"PopUpButton",
         {{"items", Value(kit::Array{Value("A"), Value("-"), Value(Dictionary{{"title", Value("B")}, {"tag", Value(7)}})})},
          {"selectedIndex", Value(2)}},
         "popUp", "selectedTag", Value(7)},
        {"Slider", {{"minValue", Value(0)}, {"maxValue", Value(10)}, {"value", Value(4)}}, "slider", "value", Value(4.0)},
        {"Stepper", {{"maxValue", Value(5000)}, {"increment", Value(500)}, {"value", Value(2500)}}, "stepper", "value",
         Value(2500.0)},
        {"TextField", {{"text", Value("42")}, {"integerMin", Value(0)}, {"integerMax", Value(99)}}, "textField", "value",
         Value(42)},
        {"Label", {{"text", Value("Opacity:")}, {"enabled", Value(false)}}, "label", "enabled", Value(false)},
        {"Box", {{"title", Value("Thumbnails")}}, "box", "enabled", Value(true)},
        {"TabView", {{"items", Value(kit::Array{Value(Dictionary{{"identifier", Value("a")}, {"label", Value("A")}})})}},
         "tabView", "selectedIdentifier", Value("a")},
        {"TableView", {{"columns", Value(kit::Array{Value(Dictionary{{"identifier", Value("app")}})})}}, "tableView",
         "selectionIndexes", Value(kit::Array{})},
        {"ShortcutRecorder", {}, "shortcutRecorder", "value", Value()},
    };
    for (const auto& c : cases) {
        auto factory = kit::standardViewFactory(c.className);
        ASSERT_TRUE(factory) << c.className;
        auto view = factory({0, 0, 100, 24}, c.properties);
        auto control = std::dynamic_pointer_cast<kit::Control>(view);
        ASSERT_TRUE(control) << c.className;
        EXPECT_EQ(control->kind(), c.kind) << c.className;
        EXPECT_EQ(control->bindingValue(c.binding), c.expected) << c.className << " " << c.binding;
    }
    // ScrollView has a factory but is left out of the loop, which requires each view to be a
    // Control. An unknown name gives an empty factory.
    EXPECT_TRUE(kit::standardViewFactory("ScrollView"));
    EXPECT_FALSE(kit::standardViewFactory("Nothing"));
}

}  // namespace

namespace {

// A view that takes the focus and may refuse to give it up.
class Focusable : public kit::View {
public:
    // The view keeps a reference to the journal, so the journal must outlive it.
    Focusable(Rect frame, Journal& j, std::string name) : View(frame), j_(j), name_(std::move(name)) {}
    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override {
        j_.add("become " + name_);
        return true;
    }
    // Resigning is always logged, then refused while holdOn is set.
    bool resignFirstResponder() override {
        j_.add("resign " + name_);
        return !holdOn;
    }
    bool holdOn = false;

private:
    Journal& j_;
    std::string name_;
};

TEST_F(ControlsTest, FirstResponderChangesAskBothViewsAndTheLoopReadsTopDownLeftToRight) {
    auto a = std::make_shared<Focusable>(Rect{20, 300, 50, 20}, journal, "a");
    auto b = std::make_shared<Focusable>(Rect{100, 300, 50, 20}, journal, "b");
    auto c = std::make_shared<Focusable>(Rect{20, 200, 50, 20}, journal, "c");
    content->addSubview(c);
    content->addSubview(b);
    content->addSubview(a);
    // Subviews were added c, b, a, yet the loop runs a, b, c. a and b at y 300 are above c at y
    // 200, and a at x 20 comes before b at x 100.
    EXPECT_EQ(window->keyViewLoop(), (std::vector<std::shared_ptr<kit::View>>{a, b, c}));
    EXPECT_TRUE(window->makeFirstResponder(a));
    a->holdOn = true;
    // While a holds on, the change fails after asking a; b is never asked to become first
    // responder.
    EXPECT_FALSE(window->makeFirstResponder(b));
    EXPECT_EQ(window->firstResponder(), a);
    a->holdOn = false;
    // From a, the first view in the loop, going back wraps to c. The journal shows a resigning and
    // c becoming.
    window->selectPreviousKeyView();  // wraps to the last
    EXPECT_EQ(window->firstResponder(), c);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"become a", "resign a", "resign a", "become c"}));
    // A hidden view drops out of the key view loop.
    c->setHidden(true);
    EXPECT_EQ(window->keyViewLoop(), (std::vector<std::shared_ptr<kit::View>>{a, b}));
}

// A focus given a moment later (a list taking the keys once its pane has
// appeared) goes only where the person has not put it: a click into a field,
// a key or a click anywhere in the window, or a first responder chosen
// meanwhile leaves the focus where it is, and so does a list no longer on
// show. The digits typed into the field before and after the moment all land
// in it.
TEST_F(TableTest, ADeferredFocusGoesOnlyWhereThePersonHasNotPutIt) {
    auto field = add(kit::TextField::editableField({350, 300, 100, 22}, ""));
    auto box = add(kit::Button::checkBox({350, 250, 120, 20}, "Enabled"));
    struct Case {
        const char* what;
        std::function<void()> meanwhile;  // within the delay
        std::function<std::shared_ptr<kit::View>()> focus;  // the first responder after it
        std::function<void()> after = nullptr;             // checks once the moment is past
    };
    // none stands for no first responder at all.
    auto none = [] { return std::shared_ptr<kit::View>(); };
    const std::vector<Case> cases{
        {"nothing", [] {}, [&] { return std::shared_ptr<kit::View>(table); }},
        {"a click into the field and a digit", [&] { clickOn(*field); key("3"); },
         [&] { return std::shared_ptr<kit::View>(field); },
         [&] {
             // The digit typed after the moment follows the one typed before.
             key("3");
             EXPECT_EQ(field->stringValue(), "33");
             EXPECT_TRUE(field->isEditing());
         }},
        {"the focus given by code", [&] { window->makeFirstResponder(field); },
         [&] { return std::shared_ptr<kit::View>(field); }},
        {"a key with the focus nowhere", [&] { key("down"); }, none},
        {"a click on a check box", [&] { clickOn(*box); }, none},
        {"the list hidden", [&] { table->setHidden(true); }, none},
        {"the window ordered out", [&] { window->orderOut(); }, none},
    };
    // Each case resets the window, the table, the field and the focus, then schedules the table's
    // focus 0.25 s ahead. It acts at 0.1 s, within the delay, and checks at 0.6 s, past it.
    for (const auto& c : cases) {
        window->makeKeyAndOrderFront();
        table->setHidden(false);
        field->setStringValue("");
        ASSERT_TRUE(window->makeFirstResponder(nullptr)) << c.what;
        time.settle();
        window->makeFirstResponderAfterDelay(table, 0.25);
        time.wait(0.1);
        c.meanwhile();
        time.wait(0.5);
        // Raw pointers are compared so that an expected null matches a window with no first
        // responder.
        EXPECT_EQ(window->firstResponder().get(), c.focus().get()) << c.what;
        if (c.after) c.after();
    }
}

}  // namespace
