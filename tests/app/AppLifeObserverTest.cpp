// The Dock's position as the Dock's settings domain gives it, read at
// start-up and again on every change of the screens; and the screen change
// bringing overlays and grids in step.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/AppLifeObserver.h"
#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "kit/UserDefaults.h"

namespace apptest {
namespace {

class AppLifeObserverTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
    }
    // Writes the given dictionary as the whole persistent domain "com.apple.dock" of the standard
    // defaults, or removes that domain for nullopt. Each case rewrites the domain in full, so no
    // key of an earlier case is left over for the next one.
    static void setDockDomain(std::optional<kit::Dictionary> domain) {
        auto& defaults = kit::UserDefaults::standard();
        if (domain) defaults.setPersistentDomain(*domain, "com.apple.dock");
        else defaults.removePersistentDomain("com.apple.dock");
    }
};

TEST_F(AppLifeObserverTest, TheDockDomainsOrientationGivesThePosition) {
    using tuckaway::DockPosition;
    struct Case {
        const char* what;
        std::optional<kit::Dictionary> domain;
        DockPosition position;
    };
    // Only the four exact lowercase texts map to a side. Every other case expects the bottom
    // position: "Left" with a capital, a domain without the key, no domain at all, and values that
    // are not text.
    const Case cases[] = {
        {"left", kit::Dictionary{{"orientation", "left"}}, DockPosition::dockOnLeft},
        {"right", kit::Dictionary{{"orientation", "right"}}, DockPosition::dockOnRight},
        {"top", kit::Dictionary{{"orientation", "top"}}, DockPosition::dockOnTop},
        {"bottom", kit::Dictionary{{"orientation", "bottom"}}, DockPosition::dockOnBottom},
        {"unknown text", kit::Dictionary{{"orientation", "Left"}}, DockPosition::dockOnBottom},
        {"no key", kit::Dictionary{{"autohide", true}}, DockPosition::dockOnBottom},
        {"no domain", std::nullopt, DockPosition::dockOnBottom},
        // Not text: taken as missing, never as a crash.
        {"a number", kit::Dictionary{{"orientation", 1}}, DockPosition::dockOnBottom},
        {"an array", kit::Dictionary{{"orientation", kit::Array{"left"}}}, DockPosition::dockOnBottom},
    };
    for (const auto& c : cases) {
        setDockDomain(c.domain);
        EXPECT_EQ(tuckaway::locateDockPosition(), c.position) << c.what;
    }
    // The raw orientation is checked as well: a number gives the text "bottom", not the number's
    // digits.
    setDockDomain(kit::Dictionary{{"orientation", 7}});
    EXPECT_EQ(tuckaway::dockOrientation(), "bottom");
}

TEST_F(AppLifeObserverTest, AScreenChangeReadsTheDockAgainAndKeepsOverlaysAndGridsInStep) {
    // Before any change, the Dock is at the bottom, there are no overlays, and there are two
    // screen grids.
    runOk("launch\nwait 1");
    EXPECT_EQ(at("tuckaway.dockPosition"), "dockOnBottom");
    EXPECT_EQ(at("tuckaway.overlays"), nlohmann::json::array());
    EXPECT_EQ(at("tuckaway.screenGrids").size(), 2u);

    // The domain changes before the screen is added, so the new position can only show if the
    // screen change reads the domain again.
    setDockDomain(kit::Dictionary{{"orientation", "right"}});
    runOk("screen add 3360,0,800,600\nwait 0.5");
    EXPECT_EQ(at("tuckaway.dockPosition"), "dockOnRight");
    // The added screen brings overlays 1 to 3. Its grid works out as x 3360+80 = 3440, width
    // 800−2·80 = 640, and height 600−80−(80+22) = 418.
    EXPECT_EQ(at("tuckaway.overlays"), nlohmann::json::parse("[1, 2, 3]"));
    // Margins of 80 points, 22 more at the top.
    EXPECT_EQ(at("tuckaway.screenGrids[2]"),
              nlohmann::json::parse(R"({"screen": 3, "layoutRect": [3440, 80, 640, 418]})"));

    // The grids that remain keep their screen numbers after screen 1 goes, so the last grid still
    // names screen 3 and is not renumbered.
    runOk("screen remove 1\nwait 0.5");
    EXPECT_EQ(at("tuckaway.overlays"), nlohmann::json::parse("[1, 3]"));
    EXPECT_EQ(at("tuckaway.screenGrids[-1].screen"), 3);
    EXPECT_EQ(at("tuckaway.screenGrids").size(), 2u);
}

TEST_F(AppLifeObserverTest, ATuckedWindowClosedByItsApplicationTakesItsCollapsedWindowWithIt) {
    struct Case {
        const char* form;
        const char* modifiers;
        int tkAction;
    };
    // Each modifier on the double-click gives its own tkAction value: none 0, cmd 1, shift 2.
    const Case cases[] = {{"title bar", "", 0}, {"thumbnail", " with cmd", 1}, {"see-through", " with shift", 2}};
    runOk("launch\nwait 1");
    // Notes.txt stays tucked throughout, in the first cell.
    runOk("double-click TextEdit/Notes.txt with cmd\nwait 0.5");
    // Notes.txt holds cell 0 for the whole test, so a thumbnail tucked in a round has to use
    // another cell.
    ASSERT_EQ(at("tuckaway.collapsedWindows[0].cellIndex"), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        runOk("window open TextEdit \"Draft.txt\" 300,200,600,400\nwait 0.5");
        // The title bar is clicked once at 300,10 before the double-click with the case's
        // modifiers.
        runOk("click TextEdit/Draft.txt at 300,10\nwait 0.5");
        runOk(std::string("double-click TextEdit/Draft.txt at 300,10") + c.modifiers + "\nwait 0.5");
        ASSERT_EQ(at("tuckaway.collapsedWindows").size(), 2u);
        ASSERT_EQ(at("tuckaway.collapsedWindows[title=\"Draft.txt\"].tkAction"), c.tkAction);
        // The window is closed by its application, not through Tuckaway. That must still remove
        // its collapsed window and its tucked entry, leaving only Notes.txt.
        runOk("window close TextEdit/Draft.txt\nwait 1");
        EXPECT_EQ(at("tuckaway.collapsedWindows").size(), 1u);
        EXPECT_EQ(at("tuckaway.collapsedWindows[0].title"), "Notes.txt");
        EXPECT_EQ(at("tuckaway.tuckedWindows").size(), 1u);
    }
    // The thumbnail's cell was freed: the next thumbnail takes it.
    runOk("click TextEdit/Letter.rtf\nwait 0.5\ndouble-click TextEdit/Letter.rtf with cmd\nwait 0.5");
    // Cell 1 is expected because the thumbnail round's collapsed window gave that cell back when
    // its window closed.
    EXPECT_EQ(at("tuckaway.collapsedWindows[title=\"Letter.rtf\"].cellIndex"), 1);
    // A window that is not tucked closes without touching the others.
    runOk("window close Stickies/Groceries\nwait 1");
    // Closing Stickies/Groceries leaves both collapsed windows, Notes.txt and Letter.rtf, in
    // place.
    EXPECT_EQ(at("tuckaway.collapsedWindows").size(), 2u);
}

}  // namespace
}  // namespace apptest
