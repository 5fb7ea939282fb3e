// The version parser, the once-per-version migration of the settings, the
// notifications' switches and the bundle's texts.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/BundleTexts.h"
#include "app/SettingsLifeCycle.h"
#include "app/UserNotifications.h"
#include "engine/EngineFixture.h"
#include "kit/Diagnostics.h"
#include "kit/PropertyList.h"
#include "model/Logger.h"
#include "model/IntFromString.h"
#include "model/SemanticVersionNumber.h"
#include "sim/SimUserNotificationCenter.h"
#include "ui/Alert.h"

namespace apptest {
namespace {

using namespace enginetest;
using tuckaway::SemanticVersionNumber;

// intFromString takes an optional single sign followed by digits of the given base, and gives
// nothing on empty input, a lone sign, whitespace, a "0x" prefix or stray characters. The result
// must fit in int64: "9223372036854775808" is one past INT64_MAX and fails, while
// "-9223372036854775808" is exactly INT64_MIN and fits.
TEST(IntFromStringTest, SignAndDecimalDigitsOnlyWithinTheSigned64BitRange) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"-12", -12}, {"+7", 7}, {"0", 0}, {"007", 7},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},  // 2^63
        {"-9223372036854775809", std::nullopt},
        {" 5", std::nullopt}, {"5a", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
        {"+", std::nullopt}, {"5 ", std::nullopt}, {"--5", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tuckaway::intFromString(c.text, 10), c.value) << '"' << c.text << '"';
    // In base 16, "ff" reads as 255.
    EXPECT_EQ(tuckaway::intFromString("ff", 16), 255);
}

// fromString splits on dots and skips empty pieces ("5..3" and ".5.3." both give 5.3.0). Missing
// pieces become 0. Only the first three pieces are read. A non-number among them, or no pieces at
// all, gives no version.
TEST(SemanticVersionNumberTest, ParsesComparesAndPrints) {
    struct Case {
        const char* text;
        std::optional<SemanticVersionNumber> version;
    };
    const Case cases[] = {
        {"5.3.0", SemanticVersionNumber{5, 3, 0}}, {"5.3", SemanticVersionNumber{5, 3, 0}},
        {"5", SemanticVersionNumber{5, 0, 0}},     {"5..3", SemanticVersionNumber{5, 3, 0}},
        {".5.3.", SemanticVersionNumber{5, 3, 0}}, {"5.3.0.7", SemanticVersionNumber{5, 3, 0}},
        {"5.3.0.x", SemanticVersionNumber{5, 3, 0}},  // pieces after the third are not read
        {"", std::nullopt},  {"...", std::nullopt}, {"5.3.x", std::nullopt},
        {"5.3b1", std::nullopt}, {"5.x", std::nullopt}, {"5. 3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SemanticVersionNumber::fromString(c.text), c.version) << c.text;

    // Fields compare as numbers, major first, so 5.10.0 is above 5.9.9, unlike text order.
    EXPECT_GT((SemanticVersionNumber{5, 10, 0}), (SemanticVersionNumber{5, 9, 9}));
    EXPECT_LT((SemanticVersionNumber{5, 0, 5}), (SemanticVersionNumber{5, 1, 0}));
    EXPECT_LT((SemanticVersionNumber{5, 3, 0}), (SemanticVersionNumber{6, 0, 0}));
    EXPECT_EQ((SemanticVersionNumber{5, 3, 0}).description(), "5.3.0");
}

class SettingsLifeCycleTest : public EngineFixture {
protected:
    // The platform is built without launching, so upgradeUserDefaults can run by itself against a
    // fresh desktop.
    void SetUp() override {
        EngineFixture::SetUp();
        desktop = sim::Desktop::create(description);
        platformObject = sim::makePlatform(desktop, sink);
        tuckaway::setPlatform(platformObject);
    }
    // The running version is whatever the bundle's short version string says, so each call acts as
    // a launch of that version.
    void runAs(const std::string& version) {
        kit::Bundle::main().setInfoValue("CFBundleShortVersionString", version);
        tuckaway::upgradeUserDefaults();
    }
    static kit::Dictionary rule(const std::string& path, std::int64_t eventHandling) {
        return kit::Dictionary{{"bundlePath", path}, {"eventHandling", eventHandling}};
    }
    // Collects the bundlePath text of each dictionary rule; non-dictionary entries and
    // dictionaries without a text path are skipped, and a missing appRules key gives an empty
    // list.
    std::vector<std::string> storedRulePaths() {
        std::vector<std::string> paths;
        if (auto rules = defaults().arrayForKey("appRules"))
            for (const auto& r : *rules)
                if (auto* d = r.asDictionary(); d && kit::stringIn(*d, "bundlePath"))
                    paths.push_back(*kit::stringIn(*d, "bundlePath"));
        return paths;
    }
};

// (running, stored) versions: how many re-encodings run, whether the Stickies
// rule goes, and whether the 5.1 clean-up runs.
TEST_F(SettingsLifeCycleTest, MigrationByRunningAndStoredVersion) {
    struct Case {
        const char* running;
        const char* stored;
        int reencodings;
        bool stickiesDropped;
        bool cleanUp51;
    };
    // For example, 5.3.0 over 5.0.0 re-encodes twice and drops Stickies, and 6.0.0 over 5.4.1
    // re-encodes once and drops it too. A downgrade, an equal version, or either version failing
    // to parse changes nothing.
    const Case cases[] = {
        {"5.0.5", "5.0.4", 1, false, false}, {"5.1.2", "4.9.0", 0, false, true},
        {"5.2.0", "5.0.4", 1, false, false}, {"5.2.1", "5.1.0", 0, false, false},
        {"5.3.0", "5.0.0", 2, true, false},  {"6.0.0", "5.4.1", 1, true, false},
        {"4.9.0", "5.0.0", 0, false, false}, {"5.3.0", "5.3.0", 0, false, false},
        {"5.3.0", "5.x", 0, false, false},   {"5.3b1", "5.0.0", 0, false, false},
    };
    const auto stickiesPath = "/System/Applications/Stickies.app";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.running) + " over " + c.stored);
        // Cleared so the count below sees only this case's lines.
        sink->clear();
        // An empty domain for each case keeps settings from an earlier case out of this one.
        defaults().setPersistentDomain({}, defaults().bundleIdentifier());
        // The "Updating AppRules" lines are counted from the log, so debug logging must be on.
        setDebugLogs(true);
        defaults().set("CurrentVersionNumber", std::string(c.stored));
        // One dictionary rule and one bare bundle-identifier string; any re-encoding drops the
        // string.
        defaults().set("appRules", kit::Array{rule(stickiesPath, 2), std::string("com.apple.TextEdit")});
        // The former counter holds 9; the 5.1 clean-up moves it into launchCount and removes the
        // old key.
        defaults().set(tuckaway::kFormerLaunchCountKey, std::int64_t(9));
        runAs(c.running);

        int reencodings = 0;
        // Each line ending in "Updating AppRules" adds 1 (true converts to 1).
        for (const auto& line : sink->lines()) reencodings += line.message.ends_with("Updating AppRules");
        EXPECT_EQ(reencodings, c.reencodings);
        const auto rules = defaults().arrayForKey("appRules");
        ASSERT_TRUE(rules);
        if (c.reencodings > 0) {
            // The bundle-identifier string is gone; Stickies' rule as the case says.
            EXPECT_EQ(storedRulePaths(), c.stickiesDropped ? std::vector<std::string>{}
                                                           : std::vector<std::string>{stickiesPath});
            EXPECT_EQ(rules->size(), c.stickiesDropped ? 0u : 1u);
        } else {
            EXPECT_EQ(rules->size(), 2u);
        }
        EXPECT_EQ(defaults().object(tuckaway::kFormerLaunchCountKey).has_value(), !c.cleanUp51);
        if (c.cleanUp51) {
            EXPECT_EQ(defaults().integerForKey("launchCount"), 9);
        }
        const bool valid = SemanticVersionNumber::fromString(c.running) && SemanticVersionNumber::fromString(c.stored);
        // The stored version is only replaced when both versions parse; otherwise the old text
        // stays.
        EXPECT_EQ(*defaults().stringForKey("CurrentVersionNumber"), valid ? c.running : c.stored);
    }
}

// A first start (no stored version) wipes the domain, so confirmQuit is gone. It then stores the
// running version and logs that it did.
TEST_F(SettingsLifeCycleTest, FirstStartWipesTheDomainAndStoresTheVersion) {
    defaults().set("confirmQuit", true);
    runAs("5.3.2");
    EXPECT_FALSE(defaults().object("confirmQuit"));
    EXPECT_EQ(defaults().stringForKey("CurrentVersionNumber"), "5.3.2");
    EXPECT_TRUE(logged("Updating UserDefaults to version: 5.3.2"));

    // Debug logs are turned on before the second run because its "Not first launch" line is
    // checked in the log.
    setDebugLogs(true);
    runAs("5.3.2");
    EXPECT_TRUE(logged("Not first launch for version: 5.3.2"));
}

TEST_F(SettingsLifeCycleTest, SettingsWithoutATextVersionAreCopiedBesideTheirFileBeforeTheWipe) {
    std::vector<std::string> lines;
    // The handler captures lines by reference, so it is cleared at the end before lines goes out
    // of scope.
    kit::setDiagnosticHandler([&](std::string line) { lines.push_back(std::move(line)); });
    auto& d = defaults();
    const std::string file = d.pathForDomain(d.bundleIdentifier()).string();

    // A fresh domain has nothing to keep.
    d.removePersistentDomain(d.bundleIdentifier());
    runAs("5.3.2");
    EXPECT_FALSE(std::filesystem::exists(file + ".unversioned"));
    EXPECT_TRUE(lines.empty());

    // The order matters: the second pass finds ".unversioned" already present, so the copy goes to
    // ".unversioned.2".
    for (const std::string suffix : {".unversioned", ".unversioned.2"}) {
        SCOPED_TRACE(suffix);
        lines.clear();
        d.set("confirmQuit", true);
        d.set("CurrentVersionNumber", std::int64_t(7));  // no text
        runAs("5.3.2");
        EXPECT_FALSE(d.object("confirmQuit"));  // wiped all the same
        EXPECT_EQ(d.stringForKey("CurrentVersionNumber"), "5.3.2");
        // The copy holds exactly the domain as it was before the wipe, including the non-text
        // version.
        EXPECT_EQ(kit::loadSettingsFile(file + suffix).value,
                  kit::Value(kit::Dictionary{{"confirmQuit", true}, {"CurrentVersionNumber", std::int64_t(7)}}));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("kept in " + file + suffix), std::string::npos) << lines[0];
    }
    kit::setDiagnosticHandler({});
}

// Going from 5.0.9 to 5.1.0 runs the clean-up. With no former counter stored, launchCount keeps
// its 4, and SessionIdHistory is removed either way.
TEST_F(SettingsLifeCycleTest, The51CleanUpCopiesTheFormerCounterOnlyWhenItHoldsANumber) {
    defaults().set("CurrentVersionNumber", std::string("5.0.9"));
    defaults().set("launchCount", std::int64_t(4));
    defaults().set("SessionIdHistory", kit::Array{});
    runAs("5.1.0");
    EXPECT_EQ(defaults().integerForKey("launchCount"), 4) << "no former counter: the count stays";
    EXPECT_FALSE(defaults().object("SessionIdHistory"));
}

// Re-encoding drops the non-dictionary entry (5). The Gone.app rule is kept exactly as stored.
// TextEdit's rule is rewritten into a dictionary of six keys. A null input gives an empty result.
TEST_F(SettingsLifeCycleTest, ReencodingKeepsARuleWhoseApplicationIsGone) {
    const kit::Dictionary gone{{"bundlePath", std::string("/Applications/Gone.app")}, {"eventHandling", std::int64_t(2)}};
    const kit::Value stored(kit::Array{gone, std::int64_t(5), rule("/System/Applications/TextEdit.app", 1)});
    const auto out = tuckaway::reencodedAppRules(&stored, true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], kit::Value(gone));
    EXPECT_EQ(*kit::stringIn(*out[1].asDictionary(), "bundlePath"), "/System/Applications/TextEdit.app");
    EXPECT_EQ(out[1].asDictionary()->size(), 6u);
    EXPECT_TRUE(tuckaway::reencodedAppRules(nullptr, false).empty());
}

// Each kind is delivered once with an empty sound name. Only its own off switch silences it, and
// an empty title is never delivered.
TEST_F(SettingsLifeCycleTest, NotificationsPassTheirSwitches) {
    auto center = std::dynamic_pointer_cast<sim::SimUserNotificationCenter>(platformObject->userNotifications);
    ASSERT_TRUE(center);
    struct Case {
        const char* kind;
        const char* offSwitch;
    };
    const Case kinds[] = {{"Tuckaway Started", "disableNotifications"},
                          {"Tuckaway Stopped", "disableNotifications"},
                          {"Application Ready", "disableAppReadyNotifications"},
                          {"Application Notice", "disableOtherNotifications"},
                          {"Configuration Warning", "disableMisconfigWarnings"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const auto before = center->delivered().size();
        tuckaway::postUserNotification(k.kind, "Title", "Text");
        ASSERT_EQ(center->delivered().size(), before + 1);
        EXPECT_EQ(center->delivered().back().notification.soundName, "");
        defaults().set(k.offSwitch, true);
        tuckaway::postUserNotification(k.kind, "Title", "Text");
        EXPECT_EQ(center->delivered().size(), before + 1);
        // Only its own switch silences it.
        for (const auto& other : kinds) {
            if (std::string(other.offSwitch) != k.offSwitch) {
                EXPECT_TRUE(tuckaway::userNotificationKindAllowed(other.kind));
            }
        }
        // Switched back on so the empty-title check fails for the title alone.
        defaults().set(k.offSwitch, false);
        tuckaway::postUserNotification(k.kind, "", "Text");
        EXPECT_EQ(center->delivered().size(), before + 1) << "an empty title is not delivered";
    }
    tuckaway::postUserNotification("tuckaway started", "Title", "Text");
    tuckaway::postUserNotification("Something Else", "Title", "Text");
    // Five kinds each delivered once, so both trailing posts delivered nothing: "tuckaway started"
    // does not match by case, and "Something Else" is no known kind.
    EXPECT_EQ(center->delivered().size(), 5u);
}

// The shipped information dictionary must name the app, carry a version of at least 5.3.0 and a
// non-empty build version, and hold the update feed and its typed settings.
TEST_F(SettingsLifeCycleTest, TheShippedInformationDictionaryHoldsNameVersionsAndUpdateEntries) {
    EXPECT_EQ(tuckaway::bundleName(), "Tuckaway");
    auto version = SemanticVersionNumber::fromString(tuckaway::bundleShortVersion());
    ASSERT_TRUE(version);
    EXPECT_GE(*version, (SemanticVersionNumber{5, 3, 0}));
    EXPECT_FALSE(tuckaway::bundleVersion().empty());
    EXPECT_FALSE(tuckaway::isBetaBuild());
    const auto& info = kit::Bundle::main().infoDictionary();
    ASSERT_TRUE(kit::stringIn(info, tuckaway::kUpdateFeedURLKey));
    EXPECT_TRUE(kit::stringIn(info, tuckaway::kUpdateFeedURLKey)->ends_with("/tk/index.php?route=appcast"));
    EXPECT_TRUE(info.at(tuckaway::kUpdateAutomaticUpdatesAllowedKey).isBool());
    EXPECT_TRUE(info.at(tuckaway::kUpdateSystemProfilingEnabledKey).isBool());
    EXPECT_TRUE(info.at(tuckaway::kUpdateScheduledCheckIntervalKey).isInteger());

    // A build version of "540B2" is read as a beta build.
    kit::Bundle::main().setInfoValue("CFBundleVersion", std::string("540B2"));
    EXPECT_TRUE(tuckaway::isBetaBuild());
}

// A CFBundleName that is an integer or an empty value reads as an empty name. versionText joins
// the three numbers with the given separator.
TEST_F(SettingsLifeCycleTest, BundleTextsTreatNonTextAsMissing) {
    auto& bundle = kit::Bundle::main();
    bundle.setInfoValue("CFBundleName", std::int64_t(3));
    EXPECT_EQ(tuckaway::bundleName(), "");
    bundle.setInfoValue("CFBundleName", kit::Value());
    EXPECT_EQ(tuckaway::bundleName(), "");
    bundle.setInfoValue("CFBundleName", std::string("Tuckaway"));
    EXPECT_EQ(tuckaway::bundleName(), "Tuckaway");
    EXPECT_EQ(tuckaway::versionText(11, 2, 0, "."), "11.2.0");
    EXPECT_EQ(tuckaway::versionText(5, 3, 1, "-"), "5-3-1");
}

TEST_F(SettingsLifeCycleTest, TheConfirmationAlertAsksCancelFirst) {
    auto alert = tuckaway::makeConfirmationAlert("Reset?", "All of it.");
    ASSERT_EQ(alert->buttons().size(), 2u);
    EXPECT_EQ(alert->buttons()[0].title, "Cancel");
    EXPECT_EQ(alert->buttons()[1].title, "Continue");
    EXPECT_TRUE(alert->buttons()[0].refusesFirstResponder && alert->buttons()[1].refusesFirstResponder);
    // The first button's response is 1000 and the second's is 1001, so Cancel answers with the
    // lower code.
    EXPECT_EQ(alert->responseForButton("Cancel"), 1000);
    EXPECT_EQ(alert->responseForButton("Continue"), 1001);
    EXPECT_EQ(alert->alertStyle(), kit::AlertStyle::warning);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Uses the engine fixture unchanged; the test launches the app itself.
class ResetAllPreferencesTest : public enginetest::EngineFixture {};

TEST_F(ResetAllPreferencesTest, EveryWindowComesBackAndEveryDefaultIsInForceAgain) {
    using namespace enginetest;
    launch();
    // Tuck TextEdit's windows by the default rule of Command-Option.
    doubleClickTitleBar(kNotes, Mods::command | Mods::option);
    ASSERT_FALSE(collapsedWindows().empty());
    ASSERT_TRUE(minimised(kNotes));
    // TextEdit hidden: its collapsed windows are ordered out, as hiding does.
    for (const auto& cw : collapsedWindows()) cw->orderOut();
    defaults().set("confirmQuit", true);
    defaults().set("CurrentVersionNumber", std::string("5.0.0"));
    platformObject->hotKeys->unregisterAllShortcuts();

    tuckaway::resetAllPreferences();
    // Lets the work queued by the reset run, such as un-minimising windows, before the checks.
    time.settle();
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_FALSE(minimised(kNotes));
    EXPECT_FALSE(minimised(kLetter));
    // The key is removed from the stored domain itself, not just overridden, and it reads as
    // false.
    EXPECT_EQ(defaults().persistentDomain(defaults().bundleIdentifier())->count("confirmQuit"), 0u);
    EXPECT_FALSE(defaults().boolForKey("confirmQuit"));
    // The reset stores the bundle's current version and sets the launch count to 0.
    EXPECT_EQ(defaults().stringForKey("CurrentVersionNumber"), tuckaway::bundleShortVersion());
    EXPECT_EQ(defaults().integerForKey("launchCount"), 0);
    // The default rules are in force, their shortcuts registered again.
    auto rules = defaults().arrayForKey("actionRules");
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->size(), 7u);
    EXPECT_TRUE(platformObject->hotKeys->isShortcutRegistered(
        platform::Shortcut(platform::KeyCode::m, platform::EventFlags::command)));
}

}  // namespace
}  // namespace apptest
