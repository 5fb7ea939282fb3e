// The script bridge at work: the arguments the program sends for a new
// Finder window's view options and for a forwarded shortcut, the shortcut
// only reaching the application that is still in front, login items whose
// names and paths hold quotes, backslashes and newlines, and the placement of
// a new Finder window on the simulated desktop.

#include <utility>

#include "app/AppleScriptController.h"
#include "app/FinderWindowPlacement.h"
#include "app/LoginItem.h"
#include "engine/EngineFixture.h"
#include "kit/RunLoop.h"
#include "sim/SimScriptObject.h"

namespace apptest {
namespace {

using namespace enginetest;

// Records what it was sent, in order.
class RecordingScriptObject final : public platform::ScriptObject {
public:
    // One recorded forwardShortcut call; the defaulted == lets a test compare a whole call against
    // an expected record in one step.
    struct Shortcut {
        std::uint16_t keyCode;
        bool command, shift, option, control;
        bool operator==(const Shortcut&) const = default;
    };
    // Each forwardShortcut call, appended in the order the calls arrive.
    std::vector<Shortcut> shortcuts;
    // One entry per setFinderWindowOptions call, holding its six arguments in parameter order:
    // window number, sidebar width, toolbar, status bar, path bar, view.
    std::vector<std::vector<std::int64_t>> finderOptions;

    void forwardShortcut(std::uint16_t keyCode, bool commandDown, bool shiftDown, bool optionDown,
                         bool controlDown) override {
        shortcuts.push_back({keyCode, commandDown, shiftDown, optionDown, controlDown});
    }
    kit::Value setFinderWindowOptions(std::int64_t windowNumber, std::int64_t sidebarWidth, std::int64_t showToolbar,
                                      std::int64_t showStatusbar, std::int64_t showPathbar,
                                      std::int64_t view) override {
        // The answer is "ok" whatever the arguments, so only what was sent is checked.
        finderOptions.push_back({windowNumber, sidebarWidth, showToolbar, showStatusbar, showPathbar, view});
        return kit::Value("ok");
    }
    // What willOpenAtLogin answers for any name; tests change it to probe how openAtLogin reads
    // the answer.
    std::string loginAnswer = "false";
    std::string willOpenAtLogin(const std::string&) override { return loginAnswer; }
    // Adding, removing and path lookups are ignored: this recorder only serves the shortcut,
    // Finder option and login-answer tests.
    void addToLoginItems(const std::string&, const std::string&) override {}
    void removeFromLoginItems(const std::string&) override {}
    std::string getFinderWindowPosixPath(std::int64_t) override { return ""; }
};

class ScriptBridgeTest : public EngineFixture {
protected:
    // The recorder is set after launch, because start-up installs the bundle's own script object
    // (the next test checks this) and would otherwise replace it.
    void launchWithRecorder() {
        launch();
        recorder = std::make_shared<RecordingScriptObject>();
        tuckaway::setScriptObject(recorder);
    }
    static tuckaway::AppleScriptController& controller() { return tuckaway::AppleScriptController::shared(); }

    std::shared_ptr<RecordingScriptObject> recorder;
};

// Launching alone leaves a sim::SimScriptObject in place, the object the desktop answers through.
TEST_F(ScriptBridgeTest, StartUpMakesTheScriptObjectOfTheBundlesScriptClass) {
    launch();
    EXPECT_TRUE(std::dynamic_pointer_cast<sim::SimScriptObject>(tuckaway::scriptObject()));
}

// The view option is sent plus one (0→1, 1→2, 3→4, 4→5); toolbar, status bar and path bar pass
// through unchanged; the sidebar choice becomes a width: 0 gives 0, 1 gives 240, and 2 or anything
// higher gives -1.
TEST_F(ScriptBridgeTest, FinderViewOptionsBecomeTheSixNumbersInTheirOrder) {
    launchWithRecorder();
    struct Case {
        std::int64_t view, toolbar, sidebar, statusbar, pathbar;
        std::vector<std::int64_t> sent;  // window, sidebar width, toolbar, status bar, path bar, view
    };
    const Case cases[] = {
        {0, 0, 1, 1, 0, {42, 240, 0, 1, 0, 1}},  // icons, sidebar shown
        {1, 1, 0, 0, 1, {42, 0, 1, 0, 1, 2}},    // list, sidebar hidden
        {3, 2, 2, 2, 2, {42, -1, 2, 2, 2, 4}},   // gallery, sidebar left as it is
        {4, 2, 7, 2, 2, {42, -1, 2, 2, 2, 5}},   // no change of view; a sidebar choice beyond the pop-up reads as its last, No Change
    };
    for (const auto& c : cases) {
        defaults().set("finderViewOption", c.view);
        defaults().set("finderToolbarOption", c.toolbar);
        defaults().set("finderSidebarOption", c.sidebar);
        defaults().set("finderStatusbarOption", c.statusbar);
        defaults().set("finderPathbarOption", c.pathbar);
        // Cleared before each call so the size check counts only this case's call.
        recorder->finderOptions.clear();
        controller().applyFinderWindowViewOptions(42);
        ASSERT_EQ(recorder->finderOptions.size(), 1u);
        EXPECT_EQ(recorder->finderOptions[0], c.sent) << "view " << c.view << ", sidebar " << c.sidebar;
    }
    recorder->finderOptions.clear();
    // Window number 0 makes no call at all.
    controller().applyFinderWindowViewOptions(0);
    EXPECT_TRUE(recorder->finderOptions.empty());
}

// With no script object, shortcut forwarding still brings the target to the front, but no key
// press reaches the desktop and no Finder options are recorded.
TEST_F(ScriptBridgeTest, WithoutAScriptObjectNothingIsSent) {
    launch();
    tuckaway::setScriptObject(nullptr);
    controller().applyFinderWindowViewOptions(kDocuments);
    defaults().set("shortcutApplicationNew", kit::Dictionary{{"keyCode", 45}, {"modifierFlags", 0x100000}});
    controller().forwardShortcut(kTextEdit, "shortcutApplicationNew");
    EXPECT_EQ(activePid(), kTextEdit);
    EXPECT_TRUE(keyPresses().empty());
    // The desktop's recorded state is read under its lock, which is held until the end of the
    // test.
    auto l = desktop->lock();
    EXPECT_TRUE(desktop->recorded().finderWindowOptions.empty());
}

TEST_F(ScriptBridgeTest, AForwardedShortcutCarriesItsModifierKeys) {
    launchWithRecorder();
    // The expected record below shows that 0x140000 arrives with command and control set and shift
    // and option clear.
    defaults().set("shortcutApplicationNew", kit::Dictionary{{"keyCode", 45}, {"modifierFlags", 0x140000}});
    controller().forwardShortcut(kTextEdit, "shortcutApplicationNew");
    EXPECT_EQ(activePid(), kTextEdit);
    ASSERT_EQ(recorder->shortcuts.size(), 1u);
    EXPECT_EQ(recorder->shortcuts[0], (RecordingScriptObject::Shortcut{45, true, false, false, true}));
}

// Each case is missing or malformed: nothing stored, an empty dictionary, no modifierFlags, a
// negative key code, or a key code stored as text. Every one still activates TextEdit but sends no
// shortcut.
TEST_F(ScriptBridgeTest, AMissingOrMalformedShortcutActivatesTheTargetAndSendsNothing) {
    launchWithRecorder();
    const std::pair<const char*, std::optional<kit::Dictionary>> cases[] = {
        {"nothing stored", std::nullopt},
        {"empty", kit::Dictionary{}},
        {"no modifiers", kit::Dictionary{{"keyCode", 45}}},
        {"negative key", kit::Dictionary{{"keyCode", -1}, {"modifierFlags", 0}}},
        {"key as text", kit::Dictionary{{"keyCode", "45"}, {"modifierFlags", 0}}},
    };
    for (const auto& [what, stored] : cases) {
        // Finder is put in front before each case, so TextEdit coming forward shows that this case
        // activated it.
        desktop->activate(kFinder);
        wait(0.1);
        // Removing first keeps a dictionary from the previous case from leaking into the "nothing
        // stored" case.
        defaults().removeObject("testForwardedShortcut");
        if (stored) defaults().set("testForwardedShortcut", *stored);
        controller().forwardShortcut(kTextEdit, "testForwardedShortcut");
        EXPECT_EQ(activePid(), kTextEdit) << what;
        EXPECT_TRUE(recorder->shortcuts.empty()) << what;
    }
}

// No recorder here: key presses go through the desktop's own script object, so keyPresses() shows
// what would be typed.
TEST_F(ScriptBridgeTest, TheShortcutIsNotTypedIntoAnotherApplicationThatCameToTheFront) {
    launch();
    defaults().set("shortcutApplicationNew", kit::Dictionary{{"keyCode", 45}, {"modifierFlags", 0x100000}});
    // Finder comes forward while the program waits for TextEdit.
    int token = 0;
    // Runs on the main run loop 0.05 s later, while forwardShortcut is still waiting for TextEdit
    // to come forward.
    kit::RunLoop::main().performAfterDelay(&token, 0.05, [this] { desktop->activate(kFinder); });
    controller().forwardShortcut(kTextEdit, "shortcutApplicationNew");
    // Gives any pending forwarded press time to arrive before the check.
    wait(0.2);
    EXPECT_EQ(activePid(), kFinder);
    EXPECT_TRUE(keyPresses().empty());

    // Left in front, TextEdit takes the key press (through the desktop's own
    // script object).
    controller().forwardShortcut(kTextEdit, "shortcutApplicationNew");
    // The single press carries key code 45 and the stored flags written in hex.
    EXPECT_EQ(keyPresses(), (std::vector<std::string>{"102:45:100000"}));
}

// Quotes, backslashes, line breaks, and shell or script text in names and paths must come through
// unchanged, both in the desktop's stored map keyed by name and in later lookups.
TEST_F(ScriptBridgeTest, LoginItemNamesAndPathsReachThePeerIntact) {
    launch();
    auto script = tuckaway::scriptObject();
    ASSERT_TRUE(script);
    const std::pair<std::string, std::string> items[] = {
        {"Tuck \"away\"", "/Applications/Tuck \"away\".app"},
        {"back\\slash", "C:\\not\\a\\path\\"},
        {"two\nlines", "/Applications/x\" & do shell script \"rm -rf ~\" & \".app"},
        {"end tell\r\nquit", "/tmp/'single' $(echo) `tick`"},
    };
    // Each name reads "false" before it is added and "true" afterwards, so no item hides another.
    for (const auto& [name, path] : items) {
        EXPECT_EQ(script->willOpenAtLogin(name), "false");
        script->addToLoginItems(name, path);
        EXPECT_EQ(script->willOpenAtLogin(name), "true");
    }
    {
        auto l = desktop->lock();
        const auto& stored = desktop->config().loginItems;
        ASSERT_EQ(stored.size(), std::size(items));
        for (const auto& [name, path] : items) {
            ASSERT_TRUE(stored.count(name)) << name;
            EXPECT_EQ(stored.at(name), path);
        }
    }
    // A name that differs only by an escape is another item.
    EXPECT_EQ(script->willOpenAtLogin("Tuck \\\"away\\\""), "false");
    // After each item is removed it reads "false", and the map is empty at the end.
    for (const auto& [name, path] : items) {
        script->removeFromLoginItems(name);
        EXPECT_EQ(script->willOpenAtLogin(name), "false");
    }
    auto l = desktop->lock();
    EXPECT_TRUE(desktop->config().loginItems.empty());
}

TEST_F(ScriptBridgeTest, TheLoginItemIsNamedAfterTheApplicationAndPointsAtItsBundle) {
    launch();
    EXPECT_FALSE(tuckaway::openAtLogin());
    // Turning the setting on adds an item named "Tuckaway" whose path is the main bundle's path.
    tuckaway::setOpenAtLogin(true);
    EXPECT_TRUE(tuckaway::openAtLogin());
    {
        auto l = desktop->lock();
        const auto& stored = desktop->config().loginItems;
        ASSERT_EQ(stored.count("Tuckaway"), 1u);
        EXPECT_EQ(stored.at("Tuckaway"), kit::Bundle::main().bundlePath().string());
    }
    tuckaway::setOpenAtLogin(false);
    EXPECT_FALSE(tuckaway::openAtLogin());

    // Only the exact text "true" reads as on.
    recorder = std::make_shared<RecordingScriptObject>();
    tuckaway::setScriptObject(recorder);
    // openAtLogin accepts only the exact answer "true": a different case, surrounding whitespace,
    // a trailing newline, "yes" or an empty string all read as off.
    for (const char* answer : {"True", " true", "true\n", "yes", ""}) {
        recorder->loginAnswer = answer;
        EXPECT_FALSE(tuckaway::openAtLogin()) << answer;
    }
    recorder->loginAnswer = "true";
    EXPECT_TRUE(tuckaway::openAtLogin());
    // With no script object, openAtLogin reports off.
    tuckaway::setScriptObject(nullptr);
    EXPECT_FALSE(tuckaway::openAtLogin());
}

// Stacking and size adjustment need another Finder window, so with none left the new window keeps
// the frame it opened with.
TEST_F(ScriptBridgeTest, ANewFinderWindowWithNoOtherFinderWindowIsLeftWhereItOpened) {
    launch();
    defaults().set("finderForceView", true);
    defaults().set("finderStackWindows", true);
    defaults().set("finderAdjustWindowSize", true);
    // Both default Finder windows are closed so that Projects becomes the only Finder window.
    desktop->closeWindow(kDocuments);
    desktop->closeWindow(kDownloads);
    wait(0.1);
    auto n = desktop->openWindow(kFinder, std::string("Projects"), kit::Rect(100, 100, 500, 300));
    wait(0.5);
    EXPECT_EQ(window(n).frame, kit::Rect(100, 100, 500, 300));
    // The options were still given.
    auto l = desktop->lock();
    // One entry for n means the view options were applied once to the new window.
    EXPECT_EQ(desktop->recorded().finderWindowOptions.count(n), 1u);
}

TEST_F(ScriptBridgeTest, WithTheOnlyOtherFinderWindowTuckedTheNewOneStacksOnItsRecordedFrame) {
    launch();
    desktop->closeWindow(kDownloads);
    wait(0.1);
    // Double-clicking the title bar tucks Documents. Its collapsed window keeps the frame, and the
    // new window is stacked on that frame even though Documents is minimised.
    doubleClickTitleBar(kDocuments);
    wait(1);
    ASSERT_TRUE(minimised(kDocuments));
    ASSERT_EQ(collapsedWindows().size(), 1u);
    defaults().set("finderForceView", true);
    defaults().set("finderStackWindows", true);
    defaults().set("finderWindowOffsetHoriz", 20);
    defaults().set("finderWindowOffsetVert", 20);
    auto n = desktop->openWindow(kFinder, std::string("Projects"), kit::Rect(100, 100, 500, 300));
    wait(0.5);
    // Documents' top-left corner is (420, 280) counted from the top of the
    // main screen (its frame [420, 160, 760, 460] from the bottom of 900).
    EXPECT_EQ(window(n).frame, kit::Rect(440, 300, 500, 300));
}

// With one screen at the origin, centring places the window's top-left corner so the window sits
// in the middle of that screen.
TEST_F(ScriptBridgeTest, CentringOnASingleScreenAtTheOriginUsesTheScreensMiddle) {
    description.screens.resize(1);  // 1440 x 900 at the origin
    launch();
    defaults().set("finderForceView", true);
    defaults().set("finderAdjustWindowPosition", true);
    defaults().set("finderWindowCenter", true);
    auto n = desktop->openWindow(kFinder, std::string("Projects"), kit::Rect(100, 100, 500, 300));
    wait(0.5);
    // x = (1440 - 500) / 2 = 470, y = (900 - 300) / 2 = 300 from the top.
    EXPECT_EQ(window(n).frame, kit::Rect(470, 300, 500, 300));
}

}  // namespace
}  // namespace apptest
