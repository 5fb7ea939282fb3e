// Editing that must end before something else happens: a field that can no
// longer be edited lets go, the bound fields of an array controller commit
// before its list changes, and a quit that a field refuses shows the field.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "kit/KeyValueCoding.h"
#include "ui/ArrayController.h"
#include "ui/Binding.h"
#include "ui/Sheet.h"
#include "ui/SystemMenus.h"
#include "ui/TextField.h"

namespace {

using kit::Dictionary;
using kit::Point;
using kit::Rect;
using kit::Value;

// A rule of a list with a height.
class Rule : public kit::KeyValueCoding {
public:
    explicit Rule(std::int64_t h) : height(h) {}
    Value valueForKey(std::string_view key) const override { return key == "height" ? Value(height) : Value(); }
    bool setValueForKey(std::string_view key, const Value& value) override {
        if (key != "height" || !value.asInteger()) return false;
        height = *value.asInteger();
        didChangeValueForKey(key);
        return true;
    }
    std::int64_t height;
};

class EditingEndsTest : public uitest::UiFixture {
protected:
    EditingEndsTest() {
        window = makeWindow(Rect{100, 100, 400, 300}, kit::windowStyleTitled | kit::windowStyleClosable);
        window->setTitle("Rules");
        window->setContentView(std::make_shared<kit::View>(Rect{0, 0, 400, 300}));
        field = kit::TextField::editableField({20, 240, 100, 22}, "");
        // Valid from 10 to 100, as a height field is.
        field->shouldEndEditing = [](kit::TextField& f) {
            const auto v = f.integerValue();
            return v >= 10 && v <= 100;
        };
        window->contentView()->addSubview(field);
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
    // Clicks into the field and types over its text.
    void typeInto(kit::TextField& f, const std::string& text) {
        click(centreOf(f));
        key("cmd+a");
        for (char c : text) key(std::string(1, c));
    }
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::TextField> field;
};

TEST_F(EditingEndsTest, AFieldThatCanNoLongerBeEditedLetsGoOfTheFocus) {
    auto controller = kit::ArrayController::create();
    controller->setContent({std::make_shared<Rule>(25)});
    controller->setSelectionIndex(0);
    struct Case {
        const char* what;
        std::function<void()> lock;
        std::function<void()> unlock;
    };
    const std::vector<Case> cases{
        {"disabled", [&] { field->setEnabled(false); }, [&] { field->setEnabled(true); }},
        {"made uneditable", [&] { field->setEditable(false); }, [&] { field->setEditable(true); }},
        {"disabled by its binding when the selection goes",
         [&] {
             kit::Binding::bind(*field, "enabled", controller, "canRemove");
             controller->clearSelection();
         },
         [&] {
             controller->setSelectionIndex(0);
             kit::Binding::unbind(*field, "enabled");
         }},
    };
    for (const auto& c : cases) {
        typeInto(*field, "500");
        ASSERT_TRUE(field->isEditing()) << c.what;
        c.lock();
        EXPECT_FALSE(field->isEditing()) << c.what;
        EXPECT_FALSE(field->isFirstResponder()) << c.what;
        EXPECT_TRUE(window->endEditing()) << c.what;
        c.unlock();
        EXPECT_TRUE(field->isEnabled()) << c.what;
    }
}

TEST_F(EditingEndsTest, TheBoundFieldsCommitBeforeTheListChanges) {
    auto rule = std::make_shared<Rule>(25);
    auto controller = kit::ArrayController::create();
    controller->setContent({rule, std::make_shared<Rule>(30)});
    controller->setSelectionIndex(0);
    field->setIntegerFormatter(10, 100);
    kit::Binding::bind(*field, "value", controller, "selection.height");
    ASSERT_EQ(field->stringValue(), "25");
    // Nothing is being edited: nothing to refuse.
    EXPECT_TRUE(controller->commitEditing());

    // A valid height is taken and the field lets go.
    typeInto(*field, "50");
    EXPECT_EQ(rule->height, 25);
    EXPECT_TRUE(controller->commitEditing());
    EXPECT_EQ(rule->height, 50);
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->isFirstResponder());

    // An invalid one is refused: the field keeps the focus and its text, the
    // rule keeps its height.
    typeInto(*field, "500");
    EXPECT_FALSE(controller->commitEditing());
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->stringValue(), "500");
    EXPECT_EQ(rule->height, 50);
}

// The close button (and every other way to performClose) asks the field to
// end its editing first: refused, the window stays and the beep sounds.
TEST_F(EditingEndsTest, ACloseRefusedForAnEditBeeps) {
    auto closeButton = window->standardWindowButton(kit::WindowButton::close);
    ASSERT_TRUE(closeButton);
    typeInto(*field, "500");
    const int before = beeps();
    click(centreOf(*closeButton));
    EXPECT_FALSE(window->isClosed());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(beeps(), before + 1);
    window->performClose();
    EXPECT_FALSE(window->isClosed());
    EXPECT_EQ(beeps(), before + 2);
    // Mended, it closes without a sound.
    typeInto(*field, "50");
    click(centreOf(*closeButton));
    EXPECT_TRUE(window->isClosed());
    EXPECT_EQ(beeps(), before + 2);
}

TEST_F(EditingEndsTest, AQuitRefusedForAnEditShowsTheFieldEvenWhileHidden) {
    auto sheet = makeWindow<kit::SheetWindow>(Rect{0, 0, 300, 120});
    sheet->setReleasedWhenClosed(false);
    sheet->setContentView(std::make_shared<kit::View>(Rect{0, 0, 300, 120}));
    auto sheetField = kit::TextField::editableField({20, 80, 100, 22}, "20");
    sheetField->shouldEndEditing = field->shouldEndEditing;
    sheet->contentView()->addSubview(sheetField);

    struct Case {
        const char* what;
        std::shared_ptr<kit::Window> front;  // the window that must come forward
        std::shared_ptr<kit::TextField> edited;
    };
    const std::vector<Case> cases{{"a field of a window", window, field}, {"a field of a sheet", sheet, sheetField}};
    for (const auto& c : cases) {
        if (c.front == sheet) {
            ASSERT_TRUE(kit::beginSheet(window, sheet, {}));
        }
        time.settle();
        typeInto(*c.edited, "500");
        ASSERT_TRUE(c.edited->isEditing()) << c.what;
        // Hidden, with the editor in front.
        app().hide();
        time.settle();
        ASSERT_TRUE(app().isHidden()) << c.what;
        ASSERT_FALSE(app().isActive()) << c.what;
        ASSERT_FALSE(c.front->isVisible()) << c.what;
        const int before = beeps();

        EXPECT_FALSE(app().terminate()) << c.what;
        time.settle();
        EXPECT_FALSE(app().hasTerminated()) << c.what;
        EXPECT_FALSE(app().isHidden()) << c.what;
        EXPECT_TRUE(app().isActive()) << c.what;
        EXPECT_TRUE(c.front->isVisible()) << c.what;
        EXPECT_TRUE(c.front->isKeyWindow()) << c.what;
        EXPECT_TRUE(window->isVisible()) << c.what;
        // The field as the person left it: "500" typed, the caret after it.
        EXPECT_TRUE(c.edited->isEditing()) << c.what;
        EXPECT_EQ(c.edited->stringValue(), "500") << c.what;
        EXPECT_EQ(c.edited->selectionAnchor(), 3u) << c.what;
        EXPECT_EQ(c.edited->insertionPoint(), 3u) << c.what;
        EXPECT_EQ(beeps(), before + 1) << c.what;
        // The person sees the field, and mends it.
        key("cmd+a");
        key("4");
        key("0");
        EXPECT_TRUE(c.front->endEditing()) << c.what;
        if (c.front == sheet) kit::endSheet(sheet, 0);
        time.settle();
    }
}

// The quit asks only the windows that show: a window put away by itself
// ended its editing as it went, without asking and without committing (the
// text stays as typed), so it holds nothing up. A quit the delegate cancels
// (the person's "Cancel Quit") leaves the editing as it was: the field is
// still first responder with its text and caret, and the next key lands in it.
TEST_F(EditingEndsTest, OnlyWhatShowsHoldsTheQuitAndACancelledQuitLeavesTheEditing) {
    struct Refusing : kit::ApplicationDelegate {
        int asked = 0;
        TerminateReply applicationShouldTerminate() override {
            ++asked;
            return TerminateReply::terminateCancel;
        }
    };
    auto delegate = std::make_shared<Refusing>();
    kit::SystemMenus::shared().setDelegate(delegate);

    // Cancelled at the question: "50" is a height the field takes.
    typeInto(*field, "50");
    ASSERT_TRUE(field->isEditing());
    EXPECT_FALSE(app().terminate());
    time.settle();
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_FALSE(app().hasTerminated());
    EXPECT_EQ(window->firstResponder(), field);
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->stringValue(), "50");
    EXPECT_EQ(field->selectionAnchor(), 2u);
    EXPECT_EQ(field->insertionPoint(), 2u);
    key("7");
    EXPECT_EQ(field->stringValue(), "507");

    // Put away with "507" (a height it refuses) typed: dropped, the field
    // back at its text from before the edit, and not asked again.
    window->orderOut();
    time.settle();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_EQ(field->stringValue(), "");
    const int before = beeps();
    EXPECT_FALSE(app().terminate());
    EXPECT_EQ(delegate->asked, 2);  // the question came: nothing held it up
    EXPECT_EQ(beeps(), before);
    EXPECT_FALSE(window->isVisible());
    kit::SystemMenus::shared().setDelegate(nullptr);
}

// A window put away by itself (ordered out; or hidden with us, then ordered
// out while away) settles what is being typed in it at once, so that the
// field and the value it stands for agree: a height the field takes is
// stored, one it refuses is dropped and the field shows the stored height
// again. Either way nothing is left editing to hold a quit up.
TEST_F(EditingEndsTest, APutAwayWindowLeavesTheFieldAndItsValueAgreeing) {
    auto rule = std::make_shared<Rule>(27);
    auto controller = kit::ArrayController::create();
    controller->setContent({rule});
    controller->setSelectionIndex(0);
    field->setIntegerFormatter(10, 100);
    kit::Binding::bind(*field, "value", controller, "selection.height");
    struct Case {
        const char* what;
        const char* typed;
        bool hiddenFirst;
        std::int64_t stored;  // the rule's height afterwards, shown by the field
    };
    const std::vector<Case> cases{
        {"shown, a height it takes", "30", false, 30},
        {"shown, a height it refuses", "2", false, 30},
        {"hidden, a height it takes", "40", true, 40},
        {"hidden, a height it refuses", "500", true, 40},
    };
    for (const auto& c : cases) {
        app().activate(true);
        window->makeKeyAndOrderFront();
        time.settle();
        typeInto(*field, c.typed);
        ASSERT_TRUE(field->isEditing()) << c.what;
        if (c.hiddenFirst) {
            app().hide();
            time.settle();
        }
        window->orderOut();
        time.settle();
        if (c.hiddenFirst) {
            app().unhide();
            time.settle();
        }
        EXPECT_FALSE(window->isVisible()) << c.what;
        EXPECT_FALSE(field->isEditing()) << c.what;
        EXPECT_EQ(rule->height, c.stored) << c.what;
        EXPECT_EQ(field->stringValue(), std::to_string(c.stored)) << c.what;
        EXPECT_TRUE(window->editingMayEnd()) << c.what;
    }
}

}  // namespace
