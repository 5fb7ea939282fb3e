// Sheets made of ordinary windows, and text fields whose owner may refuse the
// end of an editing session (a number field that is out of range keeps the
// focus): worked by real clicks and keys from the simulated desktop.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/Button.h"
#include "ui/Sheet.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace {

using kit::Point;
using kit::Rect;

class SheetAndEditingTest : public uitest::UiFixture {
protected:
    SheetAndEditingTest() {
        window = makeWindow(Rect{100, 100, 500, 400}, kit::windowStyleTitled | kit::windowStyleClosable);
        window->setTitle("Parent");
        window->setContentView(std::make_shared<kit::View>(Rect{0, 0, 500, 400}));
        app().activate(true);
        window->makeKeyAndOrderFront();
        time.settle();
    }
    Point centreOf(const kit::View& v) const {
        auto w = v.window();
        Point p = v.convertPointToView({v.bounds().midX(), v.bounds().midY()}, nullptr);
        return {w->frame().minX() + p.x, w->frame().minY() + p.y};
    }
    void key(const std::string& combo) {
        ASSERT_TRUE(user->key(std::string_view(combo)).ok()) << combo;
        time.settle();
    }
    void typeText(const std::string& text) {
        for (char c : text) key(std::string(1, c));
    }
    // A sheet window with two fields and a button.
    std::shared_ptr<kit::SheetWindow> makeSheet() {
        auto sheet = makeWindow<kit::SheetWindow>(Rect{0, 0, 300, 120});
        sheet->setReleasedWhenClosed(false);
        sheet->setContentView(std::make_shared<kit::View>(Rect{0, 0, 300, 120}));
        first = kit::TextField::editableField({20, 80, 100, 22}, "10");
        second = kit::TextField::editableField({20, 40, 100, 22}, "20");
        sheet->contentView()->addSubview(first);
        sheet->contentView()->addSubview(second);
        return sheet;
    }

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::TextField> first, second;
};

TEST_F(SheetAndEditingTest, ASheetHangsFromTheTopOfItsWindowTakesTheKeysAndEndsWithItsCode) {
    auto sheet = makeSheet();
    std::vector<long> codes;
    ASSERT_TRUE(kit::beginSheet(window, sheet, [&](long code) { codes.push_back(code); }));
    time.settle();
    const Rect content = window->contentRectForFrameRect(window->frame());
    EXPECT_EQ(sheet->frame(), Rect(content.midX() - 150, content.maxY() - 120, 300, 120));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_EQ(kit::attachedSheet(*window), sheet);
    EXPECT_EQ(kit::sheetParent(*sheet), window);
    // One sheet per window.
    auto other = makeWindow<kit::SheetWindow>(Rect{0, 0, 100, 50});
    EXPECT_FALSE(kit::beginSheet(window, other, [&](long code) { codes.push_back(100 + code); }));
    EXPECT_FALSE(other->isVisible());

    // The window takes no clicks while its sheet shows: a click on its
    // button runs nothing and leaves the keyboard with the sheet.
    int pressed = 0;
    auto button = std::make_shared<kit::Button>(Rect{20, 20, 120, 28}, "Press");
    button->setAction("press:", [&](kit::Control&) { ++pressed; });
    window->contentView()->addSubview(button);
    click(centreOf(*button));
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(sheet->isKeyWindow());

    // Typing reaches the sheet's field.
    click(centreOf(*first));
    typeText("42");
    EXPECT_EQ(first->stringValue(), "42");

    kit::endSheet(sheet, 1);
    time.settle();
    EXPECT_EQ(codes, std::vector<long>{1});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(kit::attachedSheet(*window), nullptr);
    click(centreOf(*button));
    EXPECT_EQ(pressed, 1);
    // Ended once only; the same window can be shown again and ended with another code.
    kit::endSheet(sheet, 1);
    ASSERT_TRUE(kit::beginSheet(window, sheet, [&](long code) { codes.push_back(code); }));
    time.settle();
    EXPECT_TRUE(sheet->isVisible());
    kit::endSheet(sheet, 0);
    EXPECT_EQ(codes, (std::vector<long>{1, 0}));
}

// Return presses the default button and Escape the cancel button of the
// window that has the keyboard; a field being edited ends its editing first.
// Any window can be a sheet; a titled one hangs without its title bar, so
// only its own controls end it, and has it back once it is no sheet.
TEST_F(SheetAndEditingTest, ATitledWindowHangsAsASheetWithoutItsTitleBar) {
    auto sheet = makeWindow(Rect{0, 0, 300, 120}, kit::windowStyleTitled | kit::windowStyleClosable);
    sheet->setTitle("Titled");
    sheet->setReleasedWhenClosed(false);
    sheet->setContentView(std::make_shared<kit::View>(Rect{0, 0, 300, 120}));
    auto done = std::make_shared<kit::Button>(Rect{200, 10, 90, 28}, "Done");
    sheet->contentView()->addSubview(done);
    const double bar = kit::Window::titleBarHeight();
    EXPECT_EQ(sheet->frame().height(), 120 + bar);
    std::vector<long> codes;
    done->setAction("done:", [&](kit::Control&) { kit::endSheet(sheet, 1); });

    ASSERT_TRUE(kit::beginSheet(window, sheet, [&](long code) { codes.push_back(code); }));
    time.settle();
    const Rect content = window->contentRectForFrameRect(window->frame());
    EXPECT_EQ(sheet->frame(), Rect(content.midX() - 150, content.maxY() - 120, 300, 120));
    EXPECT_TRUE(sheet->isPresentedAsSheet());
    EXPECT_TRUE(sheet->titleBarView()->isHidden());
    EXPECT_EQ(sheet->contentView()->frame(), Rect(0, 0, 300, 120));
    EXPECT_EQ(done->frame(), Rect(200, 10, 90, 28));
    // Where its close button was, a click closes nothing.
    click({sheet->frame().minX() + 13, sheet->frame().maxY() - 8});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->isClosed());
    EXPECT_EQ(kit::sheetParent(*sheet), window);

    click(centreOf(*done));
    EXPECT_EQ(codes, std::vector<long>{1});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(sheet->isPresentedAsSheet());
    EXPECT_FALSE(sheet->titleBarView()->isHidden());
    EXPECT_EQ(sheet->frame().height(), 120 + bar);
    EXPECT_EQ(sheet->contentView()->frame(), Rect(0, 0, 300, 120));
    // Shown as a window of its own, its title bar and close button work.
    sheet->makeKeyAndOrderFront();
    time.settle();
    click({sheet->frame().minX() + 13, sheet->frame().maxY() - bar / 2});
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SheetAndEditingTest, ReturnAndEscapePressTheSheetsDefaultAndCancelButtons) {
    auto sheet = makeSheet();
    std::vector<std::string> journal;
    auto save = std::make_shared<kit::Button>(Rect{200, 10, 90, 28}, "Save");
    save->setDefaultButton(true);
    save->setAction("save:", [&](kit::Control&) { journal.push_back("save " + first->stringValue()); });
    auto cancel = std::make_shared<kit::Button>(Rect{100, 10, 90, 28}, "Cancel");
    cancel->setKeyEquivalent(kit::Button::kEscapeKeyEquivalent);
    cancel->setAction("cancel:", [&](kit::Control&) { journal.push_back("cancel"); });
    sheet->contentView()->addSubview(save);
    sheet->contentView()->addSubview(cancel);
    first->setAction("changed:", [&](kit::Control&) { journal.push_back("field " + first->stringValue()); });
    // Valid while the text is at most three characters long.
    first->shouldEndEditing = [](kit::TextField& f) { return f.stringValue().size() <= 3; };
    ASSERT_TRUE(kit::beginSheet(window, sheet, {}));
    time.settle();
    EXPECT_EQ(save->keyEquivalent(), "\r");

    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* press;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"Escape", [] {}, "escape", {"cancel"}},
        {"Return", [] {}, "return", {"save 10"}},
        {"Enter", [] {}, "enter", {"save 10"}},
        {"Return while a field is edited: the text goes in first",
         [&] {
             click(centreOf(*first));
             typeText("42");
         },
         "return", {"field 42", "save 42"}},
        {"Return while the field refuses to end: nothing is saved",
         [&] {
             click(centreOf(*first));
             typeText("12345");
         },
         "return", {}},
        {"Escape while the field refuses to end", [] {}, "escape", {"cancel"}},
        {"Return with Command is no key of the button", [] {}, "cmd+return", {}},
        {"Return with the default button disabled",
         [&] {
             first->abortEditing();
             save->setEnabled(false);
         },
         "return", {}},
        {"Escape with the cancel button hidden",
         [&] {
             save->setEnabled(true);
             cancel->setHidden(true);
         },
         "escape", {}},
    };
    for (const auto& c : cases) {
        c.prepare();
        journal.clear();
        key(c.press);
        EXPECT_EQ(journal, c.expected) << c.what;
    }

    // Return in a multi-line field is a line feed, not the default button.
    auto notes = kit::TextField::editableField({140, 50, 150, 60});
    notes->setMultiline(true);
    sheet->contentView()->addSubview(notes);
    click(centreOf(*notes));
    typeText("a");
    journal.clear();
    key("return");
    typeText("b");
    EXPECT_EQ(notes->stringValue(), "a\nb");
    EXPECT_TRUE(journal.empty());
}

TEST_F(SheetAndEditingTest, ARefusedEndOfEditingKeepsTheFocusAndCommitsNothing) {
    auto sheet = makeSheet();
    ASSERT_TRUE(kit::beginSheet(window, sheet, {}));
    time.settle();
    int actions = 0;
    first->setAction("changed:", [&](kit::Control&) { ++actions; });
    // Valid while the text is at most three characters long.
    first->shouldEndEditing = [](kit::TextField& f) { return f.stringValue().size() <= 3; };
    // A list beside the fields, its first row selected.
    auto table = std::make_shared<kit::TableView>(Rect{140, 10, 150, 100});
    table->addColumn({"name", "Name", 150});
    table->setBindingValue("content", kit::Value(kit::Array{kit::Value(kit::Dictionary{{"name", kit::Value("a")}}),
                                                            kit::Value(kit::Dictionary{{"name", kit::Value("b")}})}));
    table->selectRowIndexes({0});
    sheet->contentView()->addSubview(table);
    auto rowCentre = [&](std::size_t row) {
        const Rect r = table->rectOfRow(row);
        const Point p = table->convertPointToView({r.midX(), r.midY()}, nullptr);
        return Point{sheet->frame().minX() + p.x, sheet->frame().minY() + p.y};
    };

    click(centreOf(*first));
    typeText("12345");
    struct Attempt {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Attempt> attempts{
        {"tab", [&] { key("tab"); }},
        {"shift-tab", [&] { key("shift+tab"); }},
        {"return", [&] { key("return"); }},
        {"a click into the other field", [&] { click(centreOf(*second)); }},
        {"a click on another row of the list", [&] { click(rowCentre(1)); }},
        {"Down in the list", [&] { key("down"); }},
    };
    for (const auto& attempt : attempts) {
        attempt.act();
        EXPECT_TRUE(first->isFirstResponder()) << attempt.what;
        EXPECT_TRUE(first->isEditing()) << attempt.what;
        EXPECT_FALSE(second->isFirstResponder()) << attempt.what;
        EXPECT_EQ(actions, 0) << attempt.what;
        EXPECT_EQ(first->stringValue(), "12345") << attempt.what;
        EXPECT_EQ(table->selectedRowIndexes(), std::set<std::size_t>{0}) << attempt.what;
    }
    // Mended, the field lets go and commits.
    key("cmd+a");
    typeText("123");
    key("tab");
    EXPECT_TRUE(second->isFirstResponder());
    EXPECT_EQ(actions, 1);
    // Nothing refuses now: the list takes the click and the keyboard.
    click(rowCentre(1));
    EXPECT_TRUE(table->isFirstResponder());
    EXPECT_EQ(table->selectedRowIndexes(), std::set<std::size_t>{1});

    // Aborting ends a session without asking and without committing.
    click(centreOf(*first));
    typeText("99999");
    first->abortEditing();
    EXPECT_FALSE(first->isEditing());
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_EQ(sheet->firstResponder(), nullptr);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(first->stringValue(), "99999");
}

}  // namespace
