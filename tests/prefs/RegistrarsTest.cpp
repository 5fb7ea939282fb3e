/*
 * Checks the three preference registrars against the standard user defaults. After registration,
 * each listed key reads back its default with the right kind of value, the minimise registrar adds
 * a fixed number of keys, and values the user has set keep precedence over registered ones, even
 * when registration runs again. Every test reaches the one shared store through defaults(), so
 * what one call sets, the next call reads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/UserDefaults.h"
#include "kit/ValueTransformer.h"
#include "model/ActionRuleTransformer.h"
#include "model/Environment.h"
#include "model/LogFixture.h"
#include "prefs/AdvancedDefaults.h"
#include "prefs/GeneralDefaults.h"
#include "prefs/MinimizeDefaults.h"

namespace {

class RegistrarsTest : public testsupport::LogFixture {
protected:
    kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
};

// All three registrars run first so that the table below can hold keys from each of them; the
// checks only read.
TEST_F(RegistrarsTest, FreshDomainReadsTheRegisteredValuesWithTheirTypes) {
    tuckaway::registerGeneralDefaults();
    tuckaway::registerAdvancedDefaults();
    tuckaway::registerMinimizeDefaults();

    struct Case {
        const char* key;
        kit::Value value;
    };
    // Every key of the three registrars with its default, as the settings
    // areas list them; the type counts too (6.0 is a real, 1500 an integer,
    // true a truth value).
    const std::vector<Case> cases{
        // Title bar and transparency.
        {"enableTitlebarTransparency", false},
        {"titlebarOpacity", 1.0},
        {"windowOpacity", 0.7},
        {"showAppIconInTitleBar", true},
        {"showProxyPath", true},
        {"enableContextualMenus", true},
        {"disableWindowResizing", false},
        // New Finder windows.
        {"finderForceView", false},
        {"finderAdjustWindowSize", false},
        {"finderAdjustWindowPosition", false},
        {"finderStackWindows", false},
        {"finderWindowCenter", false},
        {"finderViewOption", 4},
        {"finderToolbarOption", 2},
        {"finderSidebarOption", 2},
        {"finderStatusbarOption", 2},
        {"finderPathbarOption", 2},
        {"finderWindowWidth", 400},
        {"finderWindowHeight", 300},
        {"finderWindowPositionX", 60},
        {"finderWindowPositionY", 60},
        {"finderWindowOffsetHoriz", 22},
        {"finderWindowOffsetVert", 22},
        // Thumbnails and their grid.
        {"thumbnailSize", 6.0},
        {"thumbnailOpacity", 1.0},
        {"thumbnailSingleClickRestore", false},
        {"thumbnailRestorePosition", false},
        {"thumbnailHoverShowsName", false},
        {"tooltipDelay", 1500},
        {"thumbnailShowIcon", true},
        {"thumbnailIconSize", 0},
        {"thumbnailIconPosition", 1},
        {"thumbnailArrange", true},
        {"thumbnailArrangeAlong", 3},
        {"thumbnailStartingAt", 0},
        {"thumbnailRows", 1},
        {"thumbnailScreenMarginTop", 80},
        {"thumbnailScreenMarginBottom", 80},
        {"thumbnailScreenMarginLeft", 80},
        {"thumbnailScreenMarginRight", 80},
        {"thumbnailWindowSpacingHoriz", 40},
        {"thumbnailWindowSpacingVert", 40},
        // General.
        {"showStatusMenuItem", true},
        {"cloneWindowMenu", true},
        {"showQuitAppAlert", true},
        {"disableNotifications", false},
        {"disableAppReadyNotifications", false},
        {"disableOtherNotifications", false},
        {"disableMisconfigWarnings", false},
        {"confirmQuit", false},
        // Advanced.
        {"eventHandlingDefault", 1},
        {"windowLayeringDefault", 0},
        {"captureFloatingWindows", false},
        {"playSounds", true},
        {"includeUserSounds", false},
        {"includeSystemSounds", true},
        {"soundVolume", 0.5},
        {"enableDebugMenu", false},
    };
    // ASSERT_TRUE ends the test at the first missing key, and the streamed key names it in the
    // failure; EXPECT_EQ goes on through the remaining cases after a mismatch.
    for (auto& c : cases) {
        auto stored = defaults().object(c.key);
        ASSERT_TRUE(stored) << c.key;
        EXPECT_EQ(*stored, c.value) << c.key;  // also the type: 6.0 is a real, 1500 an integer
    }

    // The action rules are an array of dictionaries. Each targetedAction is read as an integer,
    // and the values must come in exactly this order, seven of them, so a reordered, dropped or
    // added default rule fails here.
    auto rules = defaults().arrayForKey("actionRules");
    ASSERT_TRUE(rules);
    std::vector<std::int64_t> targeted;
    for (auto& r : *rules) targeted.push_back(*r.asDictionary()->at("targetedAction").asInteger());
    EXPECT_THAT(targeted, ::testing::ElementsAre(0, 1, 2, 512, 256, 257, 768));
}

// Counts keys by the size of dictionaryRepresentation before and after one registration. The
// difference is 43 only if none of these keys was already present in the representation.
TEST_F(RegistrarsTest, MinimizeDefaultsRegisterFortyThreeKeys) {
    auto before = defaults().dictionaryRepresentation().size();
    tuckaway::registerMinimizeDefaults();
    EXPECT_EQ(defaults().dictionaryRepresentation().size() - before, 43u);
}

// Values set before registering must survive it: thumbnailSize stays 3.0 and the action list stays
// empty. A second registration replaces neither, and the transformer the first one registered is
// still found. Removing the user values then uncovers the registered defaults, 6.0 and the seven
// default rules.
TEST_F(RegistrarsTest, UserValuesKeepPrecedenceAndAnotherCallIsHarmless) {
    defaults().set("thumbnailSize", 3.0);
    defaults().set("actionRules", kit::Array{});
    tuckaway::registerMinimizeDefaults();
    // The transformer is looked up by name, and the dynamic cast proves the object registered
    // under it is the model's rule transformer and not some other transformer.
    auto first = kit::ValueTransformer::valueTransformer("ActionRuleTransformer");
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::dynamic_pointer_cast<tuckaway::ActionRuleTransformer>(first));
    tuckaway::registerMinimizeDefaults();
    EXPECT_EQ(defaults().doubleForKey("thumbnailSize"), 3.0);
    EXPECT_EQ(defaults().arrayForKey("actionRules"), kit::Array{});
    EXPECT_TRUE(kit::ValueTransformer::valueTransformer("ActionRuleTransformer"));

    defaults().removeObject("thumbnailSize");
    defaults().removeObject("actionRules");
    EXPECT_EQ(defaults().doubleForKey("thumbnailSize"), 6.0);
    EXPECT_EQ(defaults().arrayForKey("actionRules")->size(), 7u);
}

}  // namespace
