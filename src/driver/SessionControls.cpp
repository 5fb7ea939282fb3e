// A person's use of the controls in our windows: `click`, `tick`, `choose`,
// `type`, `pick`, `slide`, `step` and `record`, each aimed where the control
// shows.

#include "driver/Session.h"

#include <algorithm>

#include "driver/ControlFinder.h"
#include "driver/SessionShared.h"
#include "sim/Desktop.h"
#include "sim/UserInput.h"
#include "ui/Button.h"
#include "ui/PopUpButton.h"
#include "ui/PopUpList.h"
#include "ui/ShortcutRecorder.h"
#include "ui/Slider.h"
#include "ui/Stepper.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace driver {

namespace {

// The key that types a character on a US keyboard (with Shift when needed).
std::optional<sim::KeyCombo> comboForCharacter(std::string_view ch) {
    // A space is looked up by its key name instead of the code scan below; when that name does not
    // parse, no key types a space.
    if (ch == " ") return sim::parseKeyCombo("space").ok() ? std::optional(*sim::parseKeyCombo("space")) : std::nullopt;
    // Codes 0 to 127 are tried in order, each unshifted before shifted, so the lowest code wins,
    // and a key that types the character without Shift is preferred to one that needs it.
    for (std::uint16_t code = 0; code < 128; ++code)
        for (bool shifted : {false, true}) {
            if (sim::charactersForKey(code, shifted) != ch) continue;
            sim::KeyCombo combo;
            combo.keyCode = code;
            combo.modifiers = shifted ? platform::EventFlags::shift : 0;
            // Both character fields take the typed character itself, so a shifted key reports the
            // shifted character even while ignoring modifiers.
            combo.characters = std::string(ch);
            combo.charactersIgnoringModifiers = std::string(ch);
            return combo;
        }
    // Reached for anything no code below 128 produces, such as a multi-byte UTF-8 character;
    // `type` then fails before pressing any key.
    return std::nullopt;
}

}  // namespace

// --- Our windows' controls -------------------------------------------------------

platform::Result<kit::Point> Session::topLeftInWindow(const kit::Window& window, kit::Point p,
                                                      const std::string& what) const {
    // The quoted title names the window in the errors aimAt returns.
    const std::string name = "\"" + window.title() + "\"";
    kit::Point topLeft;
    {
        // The lock covers only reading the frame and converting the point. Window coordinates are
        // offset by the frame's minimum corner: frame min (100, 200) and p (10, 20) give (110,
        // 220), which toTopLeft then turns into a global top-left point.
        auto l = desktop_->lock();
        topLeft = desktop_->toTopLeft(kit::Point{window.frame().minX() + p.x, window.frame().minY() + p.y});
    }
    return aimAt(window.windowNumber(), name, topLeft, "at " + what + " in " + name);
}

Ok Session::clickInWindow(const kit::Window& window, kit::Point p, std::uint64_t modifiers, const std::string& what) {
    // When the point cannot be aimed at, the click fails with aimAt's reason and no input is sent.
    auto at = topLeftInWindow(window, p, what);
    if (!at) return fail(at.error());
    input_->click(*at, modifiers);
    // Settling after the click lets the application handle it before the caller looks at the
    // result or sends more input.
    settle();
    return true;
}

Ok Session::scrollTableToRow(const kit::Window& window, kit::TableView& table, std::size_t row,
                             const std::string& what) {
    // Nothing is dragged when the row already shows.
    if (table.isRowVisible(row)) return true;
    if (!table.hasScroller()) return fail(what + ": row " + std::to_string(row) + " does not show");
    // A person drags the knob to where the row shows.
    kit::Rect now = table.scrollerKnobRect();
    // The knob's target is the rect it would have at the scroll offset that shows the row. Both
    // knob centres are converted from table coordinates to window coordinates and aimed at before
    // any drag, so a covered scroller fails without moving anything.
    kit::Rect then = table.knobRectForOffset(table.scrollOffsetShowingRow(row));
    auto from = topLeftInWindow(window, table.convertPointToView({now.midX(), now.midY()}, nullptr),
                                "the scroller of " + what);
    if (!from) return fail(from.error());
    auto to = topLeftInWindow(window, table.convertPointToView({then.midX(), then.midY()}, nullptr),
                              "the scroller of " + what);
    if (!to) return fail(to.error());
    input_->drag(*from, *to);
    settle();
    // The drag is checked by its outcome: a knob that moved but left the row hidden still fails.
    if (!table.isRowVisible(row)) return fail(what + ": row " + std::to_string(row) + " did not scroll into sight");
    return true;
}

Ok Session::runControl(const ControlCommand& c) {
    using A = ControlCommand::Action;
    // Indexed by the action's numeric value, so this order must match ControlCommand::Action's.
    static constexpr const char* verbs[] = {"click", "tick", "untick", "choose", "type", "pick", "slide", "step", "record"};
    const std::string verb = verbs[static_cast<int>(c.action)];
    auto window = findOwnWindow(c.window);
    if (!window) return fail(verb + ": " + window.error());
    auto found = findControl(**window, c.control);
    if (!found) return fail(verb + ": " + found.error());
    auto& w = **window;
    auto control = found->control;
    const kit::Rect r = found->rectInWindow;
    const kit::Point centre{r.midX(), r.midY()};
    const std::string what = "\"" + c.control + "\"";
    // The error names the control's actual kind next to the kind the verb needs.
    auto kindError = [&](const char* wanted) {
        return fail(verb + ": " + what + " is a " + control->kind() + ", not a " + wanted);
    };
    // Converting to a null view gives window coordinates, which clickInWindow and topLeftInWindow
    // expect.
    auto toWindow = [&](kit::Point inControl) { return control->convertPointToView(inControl, nullptr); };

    switch (c.action) {
    case A::click:
        // With a column given, the click goes to that column's header instead of the control's
        // centre.
        if (!c.column.empty()) {
            auto table = std::dynamic_pointer_cast<kit::TableView>(control);
            if (!table) return fail("click: " + what + " is no table (no `column ID`)");
            const int column = table->columnWithIdentifier(c.column);
            if (column < 0) return fail("click: " + what + " has no column \"" + c.column + "\"");
            const kit::Rect header = table->headerRectOfColumn(static_cast<std::size_t>(column));
            return clickInWindow(w, toWindow({header.midX(), header.midY()}), c.modifiers,
                                 "the header of \"" + c.column + "\"");
        }
        return clickInWindow(w, centre, c.modifiers, what);
    case A::tick:
    case A::untick: {
        auto button = std::dynamic_pointer_cast<kit::Button>(control);
        if (!button || !(button->isCheckBox() || button->isRadio())) return kindError("check box or radio button");
        // Only a check box can be unticked; a radio button refuses.
        if (c.action == A::untick && button->isRadio()) return fail("untick: a radio button is turned off by choosing another");
        const bool want = c.action == A::tick;
        // A person leaves a box that already shows what they want.
        if ((button->state() == kit::ControlState::on) == want) return true;
        return clickInWindow(w, centre, 0, what);
    }
    case A::choose: {
        // The list that opens, and where its item lies in the list's window.
        auto chooseInList = [&](const std::shared_ptr<kit::PopUpList>& list, const std::string& of) -> Ok {
            if (!list || !list->window()) return fail("choose: " + of + " did not open (is it enabled?)");
            int index = -1;
            for (std::size_t i = 0; i < list->items().size(); ++i)
                if (!list->items()[i]->isSeparatorItem() && list->items()[i]->title() == c.argument) {
                    index = static_cast<int>(i);
                    break;
                }
            if (index < 0 || !list->items()[static_cast<std::size_t>(index)]->isEnabled()) {
                input_->key(std::string_view("escape"));
                settle();
                return fail("choose: the item \"" + c.argument + "\" of " + of +
                            (index < 0 ? " is not in its list" : " is disabled"));
            }
            const auto at = static_cast<std::size_t>(index);
            auto itemRect = list->rectOfItem(at);
            if (!itemRect) return fail("choose: the list of " + of + " has gone");
            if (!list->isItemInSight(at)) {
                // A list taller than its screen: the pointer rests on the
                // arrow at the edge where the item is hidden until it shows.
                const kit::Rect frame = list->window()->frame();
                // The side is chosen by comparing the item's middle with half the list window's
                // height: in a window 600 high, an item whose middle is at 900 gives `above` true.
                const bool above = itemRect->midY() > frame.height() / 2;
                // The pointer rests on the arrow until the list closes, the item comes into sight,
                // or the list has scrolled its whole maximum offset. With no arrow on that side it
                // does not rest at all.
                if (auto strip = list->arrowRect(above))
                    restOnMenuArrow(desktop_->toTopLeft(kit::Point{frame.minX() + strip->midX(), frame.minY() + strip->midY()}),
                                    list->maxScrollOffset(),
                                    [&] { return !list->window() || list->isItemInSight(at); });
                // Scrolling moved the item, so its rect is read again before the click.
                itemRect = list->rectOfItem(at);
                if (!itemRect || !list->isItemInSight(at))
                    return fail("choose: the item \"" + c.argument + "\" of " + of + " does not come into sight");
            }
            // The item is clicked in the list's own window, not in the window that holds the
            // control.
            return clickInWindow(*list->window(), {itemRect->midX(), itemRect->midY()}, 0,
                                 "the item \"" + c.argument + "\"");
        };
        // A table cell's pop-up needs a named column of pop-up cells and a row within range. The
        // row is scrolled into sight, and its cell is clicked to open the list the item is chosen
        // from.
        if (auto table = std::dynamic_pointer_cast<kit::TableView>(control)) {
            if (c.column.empty()) return fail("choose: " + what + " is a table: say `row N column ID` before `item`");
            int column = table->columnWithIdentifier(c.column);
            if (column < 0) return fail("choose: " + what + " has no column \"" + c.column + "\"");
            if (table->columns()[static_cast<std::size_t>(column)].cell != kit::TableCellType::popUp)
                return fail("choose: the column \"" + c.column + "\" of " + what + " has no pop-up cells");
            auto row = static_cast<std::size_t>(c.row);
            if (row >= table->numberOfRows())
                return fail("choose: " + what + " has " + std::to_string(table->numberOfRows()) + " rows (from 0)");
            if (auto shown = scrollTableToRow(w, *table, row, "choose: " + what); !shown) return shown;
            kit::Rect cell = table->popUpRectOfCell(static_cast<std::size_t>(column), row);
            const std::string of = "row " + std::to_string(row) + " of " + what;
            if (auto ok = clickInWindow(w, toWindow({cell.midX(), cell.midY()}), 0, of); !ok) return ok;
            return chooseInList(table->openCellList(), of);
        }
        auto popUp = std::dynamic_pointer_cast<kit::PopUpButton>(control);
        if (!popUp) return kindError("pop-up button");
        if (!c.column.empty()) return fail("choose: " + what + " is no table (no `row N column ID`)");
        // The title is checked on the button first, so no menu is opened for an item that does not
        // exist.
        if (popUp->indexOfItemWithTitle(c.argument) < 0)
            return fail("choose: " + what + " has no item \"" + c.argument + "\"");
        if (!popUp->isMenuOpen())
            if (auto ok = clickInWindow(w, centre, 0, what); !ok) return ok;
        // A click that did not open the menu passes null, which fails as "did not open".
        return chooseInList(popUp->isMenuOpen() ? popUp->popUpList() : nullptr, what);
    }
    case A::type: {
        auto field = std::dynamic_pointer_cast<kit::TextField>(control);
        if (!field || !field->isEditable()) return kindError("editable text field");
        std::vector<sim::KeyCombo> keys;
        // Characters are split by their UTF-8 lead byte (0xF0 and up: 4 bytes, 0xE0: 3, 0xC0: 2,
        // otherwise 1). "é" (lead 0xC3) takes 2 bytes and finds no key. Every character is mapped
        // before any key is pressed, so an untypable one leaves the field untouched.
        for (std::size_t i = 0; i < c.argument.size();) {
            std::size_t n = 1;
            auto lead = static_cast<unsigned char>(c.argument[i]);
            if (lead >= 0xF0) n = 4;
            else if (lead >= 0xE0) n = 3;
            else if (lead >= 0xC0) n = 2;
            auto ch = std::string_view(c.argument).substr(i, n);
            auto combo = comboForCharacter(ch);
            if (!combo) return fail("type: no key of the keyboard types \"" + std::string(ch) + "\"");
            keys.push_back(*combo);
            i += n;
        }
        // A click gives the field focus only when it lacks it; the focus is checked again
        // afterwards.
        if (!field->isFirstResponder())
            if (auto ok = clickInWindow(w, centre, 0, what); !ok) return ok;
        if (!field->isFirstResponder()) return fail("type: " + what + " did not take the keyboard focus");
        for (const auto& k : keys) {
            input_->key(k);
            // Settling after each key lets every keystroke be handled before the next one.
            settle();
        }
        return true;
    }
    case A::pick: {
        auto table = std::dynamic_pointer_cast<kit::TableView>(control);
        if (!table) return kindError("table view");
        auto row = static_cast<std::size_t>(c.row);
        if (row >= table->numberOfRows())
            return fail("pick: " + what + " has " + std::to_string(table->numberOfRows()) + " rows (from 0)");
        if (auto shown = scrollTableToRow(w, *table, row, "pick: " + what); !shown) return shown;
        // Into the first text cell of the row (a click on a check box would flip it).
        kit::Rect rr = table->rectOfRow(row);
        // Without a text column, the click lands 4 points in from the row's left edge.
        kit::Point at{rr.minX() + 4, rr.midY()};
        for (std::size_t col = 0; col < table->columns().size(); ++col)
            if (table->columns()[col].cell == kit::TableCellType::text) {
                kit::Rect cell = table->frameOfCell(col, row);
                // The click lands at most 20 points into the cell: a cell 30 wide is clicked 15
                // in.
                at = {cell.minX() + std::min(20.0, cell.width() / 2), cell.midY()};
                break;
            }
        return clickInWindow(w, toWindow(at), c.modifiers, "row " + std::to_string(row) + " of " + what);
    }
    case A::slide: {
        auto slider = std::dynamic_pointer_cast<kit::Slider>(control);
        if (!slider) return kindError("slider");
        if (!slider->isEnabled()) return fail("slide: " + what + " is disabled");
        // The drag runs from the knob's centre at the current value to where the knob's centre
        // would be at the wanted value. The result is not checked afterwards.
        auto from = topLeftInWindow(w, toWindow(slider->knobCentreForValue(slider->doubleValue())), "the knob of " + what);
        if (!from) return fail("slide: " + from.error());
        auto to = topLeftInWindow(w, toWindow(slider->knobCentreForValue(c.value)), what);
        if (!to) return fail("slide: " + to.error());
        input_->drag(*from, *to);
        settle();
        return true;
    }
    case A::step: {
        auto stepper = std::dynamic_pointer_cast<kit::Stepper>(control);
        if (!stepper) return kindError("stepper");
        // Any argument other than "up" aims at the down arrow.
        kit::Rect arrow = c.argument == "up" ? stepper->upRect() : stepper->downRect();
        return clickInWindow(w, toWindow({arrow.midX(), arrow.midY()}), 0, "the " + c.argument + " arrow of " + what);
    }
    case A::record: {
        auto recorder = std::dynamic_pointer_cast<kit::ShortcutRecorder>(control);
        if (!recorder) return kindError("shortcut recorder");
        if (!recorder->isRecording())
            if (auto ok = clickInWindow(w, centre, 0, what); !ok) return ok;
        if (!recorder->isRecording()) return fail("record: " + what + " did not start recording (is it enabled?)");
        // The argument is pressed as a named key combination; a name the input cannot press fails
        // with its reason.
        auto pressed = input_->key(std::string_view(c.argument));
        if (!pressed) return fail("record: " + pressed.error());
        settle();
        return true;
    }
    }
    // Only reached for an action value outside the cases above.
    return true;
}

}  // namespace driver
