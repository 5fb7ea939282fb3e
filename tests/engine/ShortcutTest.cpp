// Keyboard shortcuts: a rule's global shortcut tucks in the frontmost
// application or restores while one of our collapsed windows is in front,
// and the universal Quit.

#include "collapsed/PrefsWindow.h"
#include "engine/AppShortcuts.h"
#include "engine/EngineFixture.h"
#include "model/ApplicationDelegate.h"

namespace enginetest {
namespace {

class ShortcutTest : public EngineFixture {};

TEST_F(ShortcutTest, ARuleShortcutTucksTheFocusedWindowAndRestoresWhileItsCollapsedWindowIsInFront) {
    launch();
    // The first Command-M tucks TextEdit's front window, Notes.txt, by the one-window title-bar
    // rule. The collapsed window belongs to us, so our process becomes the active one, as the next
    // check confirms.
    key("cmd+m");
    ASSERT_EQ(collapsedTitles(), (std::vector<std::string>{"Notes.txt"}));
    EXPECT_TRUE(minimised(kNotes));
    EXPECT_EQ(activePid(), kUs);
    EXPECT_TRUE(logged("action: reduceToTitlebar target:targetOneWindow"));

    // With our collapsed window now in front, the same shortcut restores rather than tucks. The
    // wait gives the restore's later run-loop passes time to finish before the window and
    // activation checks.
    key("cmd+m");
    wait(1);
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_FALSE(minimised(kNotes));
    EXPECT_EQ(activePid(), kTextEdit);
    // TextEdit never saw the key.
    for (const auto& press : keyPresses()) EXPECT_NE(press.rfind("102:46:", 0), 0u) << press;
}

TEST_F(ShortcutTest, AShortcutActsOnItsRulesTarget) {
    launch();
    // Command-Option-M belongs to a rule whose target is the whole application, so both TextEdit
    // windows are tucked. The Finder window, in another application, stays on screen.
    key("cmd+opt+m");
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf", "Notes.txt"}));
    EXPECT_FALSE(minimised(kDocuments));
}

TEST_F(ShortcutTest, AnExcludedApplicationOrOneWhoseRuleDisablesShortcutsIsLeftAlone) {
    launch();
    // Stickies is excluded, so the shortcut neither tucks its window nor makes a record for it.
    // The log states why.
    desktop->activate(kStickies);
    time.settle();
    key("cmd+m");
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_FALSE(record(kStickies));
    EXPECT_TRUE(logged("Excluded App: com.apple.Stickies. Never add to appInfoArray"));

    // The rule added for TextEdit's path turns its shortcuts off, so with TextEdit in front
    // Command-M is ignored there too.
    addAppRule("/System/Applications/TextEdit.app", 0, true);
    desktop->activate(kTextEdit);
    time.settle();
    key("cmd+m");
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_FALSE(minimised(kNotes));
}

TEST_F(ShortcutTest, WithThePreferenceWindowInFrontAShortcutTucksInsteadOfRestoring) {
    launch();
    key("cmd+m");
    ASSERT_EQ(collapsedTitles(), (std::vector<std::string>{"Notes.txt"}));
    // Our own preference window makes us the active application, but it is no collapsed window.
    // The next Command-M therefore tucks TextEdit's remaining window instead of restoring
    // Notes.txt.
    auto prefs = std::make_shared<tuckaway::PrefsWindow>(kit::Rect{300, 300, 400, 300}, kit::windowStyleTitled);
    prefs->makeActiveAndOrderFront();
    time.settle();
    ASSERT_EQ(activePid(), kUs);

    key("cmd+m");
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf", "Notes.txt"}));
    prefs->close();
}

TEST_F(ShortcutTest, TheUniversalQuitRestoresTheFrontmostApplicationsWindowsAndQuitsIt) {
    launch();
    ASSERT_EQ(tuckaway::appDelegate()->universalQuitShortcut(),
              platform::Shortcut(platform::KeyCode::q, platform::EventFlags::command));
    // A collapsed Notes.txt gives the quit something to restore before TextEdit ends.
    doubleClickTitleBar(kNotes);
    ASSERT_EQ(collapsedTitles(), (std::vector<std::string>{"Notes.txt"}));

    // Finder, and we ourselves, are never quit this way.
    desktop->activate(kFinder);
    time.settle();
    // With Finder in front, Command-Q leaves Finder running.
    key("cmd+q");
    wait(1);
    EXPECT_TRUE(running(kFinder));

    // Clicking Letter's title bar brings TextEdit to the front. Command-Q then restores its
    // collapsed window and terminates it.
    click(titleBarPoint(kLetter));
    key("cmd+q");
    wait(1);
    EXPECT_FALSE(running(kTextEdit));
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_TRUE(logged("shortcutCallback terminating app"));
}

TEST_F(ShortcutTest, ChangingTheUniversalQuitLeavesOnlyTheNewOneRegistered) {
    launch();
    auto& shortcuts = tuckaway::AppShortcuts::shared();
    const platform::Shortcut cmdQ(platform::KeyCode::q, platform::EventFlags::command);
    const platform::Shortcut ctrlQ(platform::KeyCode::q, platform::EventFlags::control);
    kit::MenuItem item("Quit Application", "", nullptr);
    item.setTag(tuckaway::AppShortcuts::kUniversalQuitTag);

    // Applying Command-Q twice still leaves it registered. Switching to Control-Q unregisters the
    // old shortcut, registers the new one and updates the menu item's key equivalent and modifier
    // mask to match.
    shortcuts.applyShortcut(cmdQ, item);
    shortcuts.applyShortcut(cmdQ, item);
    EXPECT_TRUE(platformObject->hotKeys->isShortcutRegistered(cmdQ));
    shortcuts.applyShortcut(ctrlQ, item);
    EXPECT_FALSE(platformObject->hotKeys->isShortcutRegistered(cmdQ));
    EXPECT_TRUE(platformObject->hotKeys->isShortcutRegistered(ctrlQ));
    EXPECT_EQ(item.keyEquivalent(), "q");
    EXPECT_EQ(item.keyEquivalentModifierMask(), platform::EventFlags::control);

    // A stored dictionary without both entries gives no shortcut.
    defaults().set("shortcutApplicationQuit", kit::Dictionary{{"keyCode", std::int64_t(12)}});
    // The stored dictionary has a keyCode but no modifierFlags, so the lookup yields no shortcut
    // and logs the dictionary it refused.
    EXPECT_FALSE(shortcuts.shortcut("shortcutApplicationQuit"));
    EXPECT_TRUE(logged("Missing dictionary item: keyCode or modifierFlags. {keyCode = 12}"));
}

}  // namespace
}  // namespace enginetest
