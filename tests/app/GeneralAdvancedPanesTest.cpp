// The General and Advanced panes through the program: the login item's
// name and path handed to the script object as typed values (never pasted
// into script text), only the exact answer "true" reading as a login item,
// the bound check boxes writing their keys, and the reset of all
// preferences bringing back the registered defaults while leaving the login
// item alone.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "kit/Bundle.h"
#include "kit/ResourcesDir.h"
#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppRuleItem.h"
#include "model/Environment.h"
#include "platform/ScriptBridge.h"

namespace apptest {
namespace {

// Answers the login-item question with a set text and records the names it
// was sent.
class PanesLoginScript final : public platform::ScriptObject {
public:
    std::string answer = "false";
    std::vector<std::string> asked, added, removed;

    void forwardShortcut(std::uint16_t, bool, bool, bool, bool) override {}
    kit::Value setFinderWindowOptions(std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                      std::int64_t) override {
        return kit::Value();
    }
    std::string willOpenAtLogin(const std::string& name) override {
        asked.push_back(name);
        return answer;
    }
    void addToLoginItems(const std::string& name, const std::string&) override { added.push_back(name); }
    void removeFromLoginItems(const std::string& name) override { removed.push_back(name); }
    std::string getFinderWindowPosixPath(std::int64_t) override { return ""; }
};

class GeneralAdvancedPanesTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
    }
    void TearDown() override {
        DriverFixture::TearDown();
        kit::Bundle::configureMain(TK_RESOURCES_DIR);
    }
    void openGeneralPane() {
        runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control General");
    }
    // Shows the General pane again (it asks for the login item each time).
    void showGeneralAgain() { runOk("click General control Advanced\nclick Advanced control General"); }
    nlohmann::json state(const std::string& identifier) {
        return at("ownWindows[class=PrefsWindow].controls[identifier=" + identifier + "].state");
    }
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
};

TEST_F(GeneralAdvancedPanesTest, TheLoginItemsNameReachesTheScriptObjectAsTypedText) {
    // A display name that would break out of a script's string literal.
    const std::string name = "Tuck\" & (do shell script \"touch /tmp/x\") & \"away\\\n";
    kit::Bundle::main().setInfoValue("CFBundleDisplayName", name);
    openGeneralPane();
    runOk("tick General control autoLaunch");
    const auto items = at("loginItems");
    ASSERT_EQ(items.size(), 1u) << items.dump();
    ASSERT_TRUE(items.contains(name)) << items.dump();
    EXPECT_EQ(items[name], kit::Bundle::main().bundlePath().string());
    showGeneralAgain();
    EXPECT_EQ(state("autoLaunch"), 1);

    runOk("untick General control autoLaunch");
    EXPECT_EQ(at("loginItems"), nlohmann::json::object());
    showGeneralAgain();
    EXPECT_EQ(state("autoLaunch"), 0);
}

TEST_F(GeneralAdvancedPanesTest, OnlyTheExactAnswerTrueShowsTheLoginItemTicked) {
    openGeneralPane();
    auto script = std::make_shared<PanesLoginScript>();
    tuckaway::setScriptObject(script);
    const struct {
        const char* answer;
        int state;
    } cases[] = {{"true", 1}, {"True", 0}, {" true", 0}, {"true ", 0}, {"true\n", 0},
                 {"yes", 0},  {"1", 0},    {"", 0},      {"false", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
        script->answer = c.answer;
        showGeneralAgain();
        EXPECT_EQ(state("autoLaunch"), c.state);
    }
    ASSERT_FALSE(script->asked.empty());
    EXPECT_EQ(script->asked.back(), "Tuckaway");
    // Without a script object nothing is asked and the box shows off.
    tuckaway::setScriptObject(nullptr);
    script->answer = "true";
    const auto asked = script->asked.size();
    showGeneralAgain();
    EXPECT_EQ(state("autoLaunch"), 0);
    EXPECT_EQ(script->asked.size(), asked);
}

TEST_F(GeneralAdvancedPanesTest, WithoutADisplayNameTheLoginItemIsNeitherAskedForNorChanged) {
    kit::Bundle::main().setInfoValue("CFBundleDisplayName", kit::Value());
    openGeneralPane();
    auto script = std::make_shared<PanesLoginScript>();
    script->answer = "true";
    tuckaway::setScriptObject(script);
    showGeneralAgain();
    EXPECT_EQ(state("autoLaunch"), 0);
    runOk("tick General control autoLaunch\nuntick General control autoLaunch");
    EXPECT_TRUE(script->asked.empty());
    EXPECT_TRUE(script->added.empty());
    EXPECT_TRUE(script->removed.empty());
}

// The six bound boxes of the General pane and the bound boxes of the
// Advanced pane: a click writes the key, a write elsewhere moves the box.
TEST_F(GeneralAdvancedPanesTest, TheBoundCheckBoxesWriteAndFollowTheirKeys) {
    openGeneralPane();
    const struct {
        const char* pane;
        const char* identifier;  // the key as well
    } boxes[] = {
        {"General", "cloneWindowMenu"},           {"General", "showQuitAppAlert"},
        {"General", "disableNotifications"},      {"General", "disableAppReadyNotifications"},
        {"General", "disableOtherNotifications"}, {"General", "disableMisconfigWarnings"},
        {"General", "confirmQuit"},               {"Advanced", "captureFloatingWindows"},
        {"Advanced", "playSounds"},               {"Advanced", "includeUserSounds"},
        {"Advanced", "includeSystemSounds"},
    };
    std::string shown = "General";
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.identifier);
        if (shown != b.pane) {
            runOk("click " + shown + " control " + b.pane);
            shown = b.pane;
        }
        const std::string control = std::string(b.pane) + " control " + b.identifier;
        runOk("tick " + control);
        EXPECT_TRUE(defaults().boolForKey(b.identifier));
        runOk("untick " + control);
        EXPECT_FALSE(defaults().boolForKey(b.identifier));
        defaults().set(b.identifier, true);
        EXPECT_EQ(state(b.identifier), 1);
    }
    // The pop-ups write their indexes.
    runOk("choose Advanced control eventHandlingDefault item \"System Event Tap\"\n"
          "choose Advanced control windowLayeringDefault item \"Floating Window layer\"");
    EXPECT_EQ(defaults().integerForKey("eventHandlingDefault"), 0);
    EXPECT_EQ(defaults().integerForKey("windowLayeringDefault"), 1);
}

// A rule stored for a running application reaches its record at once, and
// its event handling restarts the taps (TextEdit, handled by a tap now, gets
// one); a later change of the default window layer keeps the record's rule
// and leaves the taps as they are.
TEST_F(GeneralAdvancedPanesTest, TheWindowLayerDefaultRefreshesTheRecordsRules) {
    openGeneralPane();
    runOk("click General control Advanced");
    auto record = tuckaway::AppInfoArrayController::shared().appInfo(102);  // TextEdit
    ASSERT_TRUE(record);
    auto tapsOf = [&](std::int64_t pid) {
        int count = 0;
        for (const auto& tap : at("eventTaps"))
            if (tap.value("pid", std::int64_t(0)) == pid) ++count;
        return count;
    };
    EXPECT_EQ(tapsOf(102), 0);
    kit::Array rules = defaults().arrayForKey("appRules").value_or(kit::Array{});
    rules.push_back(kit::Dictionary{{"bundlePath", std::string("/System/Applications/TextEdit.app")},
                                    {"eventHandling", std::int64_t(1)},
                                    {"windowLayering", std::int64_t(2)}});
    defaults().set("appRules", rules);
    runOk("wait 0.1");
    ASSERT_TRUE(record->appRuleItem());
    EXPECT_EQ(record->appRuleItem()->windowLayering(), 2);
    EXPECT_EQ(tapsOf(102), 1);
    const auto taps = at("eventTaps");

    runOk("choose Advanced control windowLayeringDefault item \"Floating Window layer\"");
    ASSERT_TRUE(record->appRuleItem());
    EXPECT_EQ(record->appRuleItem()->windowLayering(), 2);
    EXPECT_EQ(record->appRuleItem()->eventHandling(), 1);
    EXPECT_EQ(at("eventTaps"), taps);
}

TEST_F(GeneralAdvancedPanesTest, TheResetBringsBackTheRegisteredDefaultsAndLeavesTheLoginItem) {
    openGeneralPane();
    runOk("tick General control autoLaunch");
    const struct {
        const char* key;
        bool changed;  // the opposite of the registered default
    } general[] = {
        {"showStatusMenuItem", false},          {"cloneWindowMenu", false},
        {"showQuitAppAlert", false},            {"disableNotifications", true},
        {"disableAppReadyNotifications", true}, {"disableOtherNotifications", true},
        {"disableMisconfigWarnings", true},     {"confirmQuit", true},
        {"captureFloatingWindows", true},       {"playSounds", false},
        {"includeUserSounds", true},            {"includeSystemSounds", false},
        {"enableDebugMenu", true},
    };
    for (const auto& g : general) defaults().set(g.key, g.changed);
    defaults().set("eventHandlingDefault", 0);
    defaults().set("windowLayeringDefault", 1);
    defaults().set("soundVolume", 0.9);

    runOk("click General control Advanced\n"
          "click Advanced control \"Reset ALL Preferences to Default Settings...\"\n"
          "answer Continue\nwait 0.5");
    for (const auto& g : general) {
        SCOPED_TRACE(g.key);
        EXPECT_EQ(defaults().boolForKey(g.key), !g.changed);
    }
    EXPECT_EQ(defaults().integerForKey("eventHandlingDefault"), 1);
    EXPECT_EQ(defaults().integerForKey("windowLayeringDefault"), 0);
    EXPECT_EQ(defaults().doubleForKey("soundVolume"), 0.5);
    EXPECT_EQ(at("loginItems").size(), 1u);
    runOk("click Advanced control General");
    EXPECT_EQ(state("autoLaunch"), 1);
    EXPECT_EQ(state("showStatusMenuItem"), 1);
}

}  // namespace
}  // namespace apptest
