// Menus without a desktop: items and their properties, copies, validation
// before display and before key equivalents, the delegate's calls.

#include <gtest/gtest.h>

#include "ui/Menu.h"

namespace {

using kit::ControlState;
using kit::Event;
using kit::Menu;
using kit::MenuItem;

// Puts the same string in both character fields, so the cases below tell shifted from unshifted
// presses only by the modifier flags and by the case of the typed letter.
Event keyDown(std::string chars, std::uint64_t flags) {
    platform::AppEvent e;
    e.type = platform::EventType::keyDown;
    e.characters = chars;
    e.charactersIgnoringModifiers = chars;
    e.modifierFlags = flags;
    return Event(e);
}

// Records the title of each item it is asked about, in order, and returns the same answer for all
// of them; the tests set answer before each check.
struct Target : kit::MenuItemValidation {
    std::vector<std::string> asked;
    bool answer = true;
    bool validateMenuItem(MenuItem& item) override {
        asked.push_back(item.title());
        return answer;
    }
};

TEST(MenuTest, ItemsKeepTheirPropertiesAndCopiesAreDistinct) {
    auto menu = std::make_shared<Menu>("Window");
    int runs = 0;
    // The action checks that it receives the item it runs for: after copying, the copy passes tag
    // 1 because the tag and the closure both carry over.
    auto item = menu->addItem("Alpha", "restoreWindow:", [&](MenuItem& sender) {
        ++runs;
        EXPECT_EQ(sender.tag(), 1);
    });
    item->setTag(1);
    item->setState(ControlState::mixed);
    item->setRepresentedObject(std::string("element 7"));
    auto diamond = kit::Image::drawn({10, 10}, [](kit::GraphicsContext&) {});
    item->setMixedStateImage(diamond);
    menu->addItem(MenuItem::separatorItem());

    // The copy is a separate item outside any menu: it keeps every property, runs the same action,
    // and a later title change to it leaves the original unchanged.
    auto copy = item->copy();
    EXPECT_NE(copy, item);
    EXPECT_EQ(copy->menu(), nullptr);
    EXPECT_EQ(item->menu(), menu);
    EXPECT_EQ(copy->title(), "Alpha");
    EXPECT_EQ(copy->actionName(), "restoreWindow:");
    EXPECT_EQ(copy->tag(), 1);
    EXPECT_EQ(copy->state(), ControlState::mixed);
    EXPECT_EQ(std::any_cast<std::string>(copy->representedObject()), "element 7");
    EXPECT_EQ(copy->mixedStateImage(), diamond);
    copy->performAction();
    EXPECT_EQ(runs, 1);
    copy->setTitle("changed");
    EXPECT_EQ(item->title(), "Alpha");

    // Without its own mixed-state image an item shows the default mark.
    MenuItem plain;
    EXPECT_FALSE(plain.hasCustomMixedStateImage());
    EXPECT_EQ(plain.mixedStateImage().name(), kit::kImageNameMenuMixedState);

    // An item lives in one menu at a time.
    auto other = std::make_shared<Menu>("Contextual");
    // Adding the item to a second menu takes it out of the first, so the first keeps only the
    // separator at index 0.
    other->addItem(item);
    EXPECT_EQ(menu->numberOfItems(), 1);
    EXPECT_TRUE(menu->itemAtIndex(0)->isSeparatorItem());
    EXPECT_EQ(item->menu(), other);
    EXPECT_EQ(other->indexOfItem(*item), 0);
    other->removeItemAtIndex(0);
    EXPECT_EQ(item->menu(), nullptr);
}

TEST(MenuTest, ValidationDecidesEnabledStateBeforeTheMenuShows) {
    auto target = std::make_shared<Target>();
    auto menu = std::make_shared<Menu>();
    auto validated = menu->addItem("Validated", "a:", [](MenuItem&) {});
    validated->setTarget(target);
    auto noAction = menu->addItem("No action", "", nullptr);
    auto plain = menu->addItem("Plain", "b:", [](MenuItem&) {});
    auto sep = MenuItem::separatorItem();
    menu->addItem(sep);
    auto hidden = menu->addItem("Hidden", "c:", [](MenuItem&) {});
    hidden->setHidden(true);

    // With the target saying no, only the item that has a target is asked. The item without an
    // action is disabled anyway, the plain item with no target stays enabled, a separator is never
    // enabled, and the hidden item is left out of the returned list.
    target->answer = false;
    auto shown = menu->willOpen();
    EXPECT_EQ(shown.size(), 4u);  // the hidden item is not shown
    EXPECT_EQ(target->asked, (std::vector<std::string>{"Validated"}));
    EXPECT_FALSE(validated->isEnabled());
    EXPECT_FALSE(noAction->isEnabled());
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_FALSE(sep->isEnabled());

    // With autoenabling off the flags set on the items hold.
    menu->setAutoenablesItems(false);
    // With autoenabling off, update neither asks the target (its count stays at 1) nor overrides
    // this flag.
    validated->setEnabled(true);
    menu->update();
    EXPECT_TRUE(validated->isEnabled());
    EXPECT_EQ(target->asked.size(), 1u);

    // A target that has gone validates nothing.
    menu->setAutoenablesItems(true);
    // Resetting the only shared pointer destroys the target, so no validation can turn the item
    // off again.
    target.reset();
    menu->update();
    EXPECT_TRUE(validated->isEnabled());
}

TEST(MenuTest, KeyEquivalentsMatchKeyAndModifiers) {
    struct Case {
        const char* keyEquivalent;
        std::uint64_t mask;
        const char* typed;
        std::uint64_t flags;
        bool fires;
    };
    using namespace kit::KeyModifier;
    // An uppercase key equivalent requires Shift. A lowercase one matches an uppercase typed
    // letter when Shift is not held, as with Caps Lock. Option must match the mask exactly, and an
    // empty key equivalent never fires.
    const Case cases[] = {
        {"w", command, "w", command, true},
        {"w", command, "W", command, true},  // Caps Lock
        {"w", command, "w", command | shift, false},
        {"W", command, "w", command | shift, true},
        {"w", command | option, "w", command | option, true},
        {"w", command | option, "w", command, false},
        {"w", command, "w", command | 0x10000 /* Caps Lock bit */, true},
        {"w", command, "q", command, false},
        {",", command, ",", command, true},
        {"", command, "w", command, false},
    };
    // Each case gets a fresh menu and counter, so runs counts only that case's action.
    for (const Case& c : cases) {
        auto menu = std::make_shared<Menu>();
        int runs = 0;
        auto item = menu->addItem("Item", "act:", [&](MenuItem&) { ++runs; }, c.keyEquivalent);
        item->setKeyEquivalentModifierMask(c.mask);
        bool handled = menu->performKeyEquivalent(keyDown(c.typed, c.flags));
        EXPECT_EQ(handled, c.fires) << c.keyEquivalent << " / " << c.typed << " " << c.flags;
        EXPECT_EQ(runs, c.fires ? 1 : 0);
    }
}

TEST(MenuTest, KeyEquivalentIsValidatedAndADisabledItemDoesNotAct) {
    auto target = std::make_shared<Target>();
    auto main = std::make_shared<Menu>("Main");
    auto sub = std::make_shared<Menu>("Window");
    // The item sits only in the submenu, so a match from main shows that the search goes down into
    // submenus; supermenu is set by setSubmenu.
    main->addItem("Window", "", nullptr)->setSubmenu(sub);
    int runs = 0;
    auto close = sub->addItem("Close", "actionDoCloseWindow:", [&](MenuItem&) { ++runs; }, "w");
    close->setTarget(target);
    EXPECT_EQ(sub->supermenu(), main);

    // A refused item still consumes the key (true is returned) but does not act; the target is
    // asked on each press, hence two entries.
    target->answer = false;
    EXPECT_TRUE(main->performKeyEquivalent(keyDown("w", kit::KeyModifier::command)));  // used up
    EXPECT_EQ(runs, 0);
    target->answer = true;
    EXPECT_TRUE(main->performKeyEquivalent(keyDown("w", kit::KeyModifier::command)));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(target->asked, (std::vector<std::string>{"Close", "Close"}));
}

TEST(MenuTest, DelegateIsToldBeforeOpeningAndMayRebuildTheMenu) {
    struct Delegate : kit::MenuDelegate {
        std::vector<std::string> calls;
        // Runs before menuWillOpen: it trims the menu to its first item and appends one, so both
        // calls see 2 items and the result ends with "fresh".
        void menuNeedsUpdate(Menu& m) override {
            calls.push_back("needsUpdate " + std::to_string(m.numberOfItems()));
            while (m.numberOfItems() > 1) m.removeItemAtIndex(m.numberOfItems() - 1);
            m.addItem("fresh", "x:", [](MenuItem&) {});
        }
        void menuWillOpen(Menu& m) override { calls.push_back("willOpen " + std::to_string(m.numberOfItems())); }
    };
    auto d = std::make_shared<Delegate>();
    auto menu = std::make_shared<Menu>();
    menu->addItem("fixed", "f:", [](MenuItem&) {});
    menu->addItem("stale", "s:", [](MenuItem&) {});
    menu->setDelegate(d);
    auto shown = menu->willOpen();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1]->title(), "fresh");
    EXPECT_EQ(d->calls, (std::vector<std::string>{"needsUpdate 2", "willOpen 2"}));

    // Copying a menu duplicates its items (distinct pointers) but points at the same delegate.
    auto copy = menu->copy();
    EXPECT_EQ(copy->numberOfItems(), 2);
    EXPECT_NE(copy->itemAtIndex(0), menu->itemAtIndex(0));
    EXPECT_EQ(copy->delegate(), d);
}

}  // namespace
