/*
 * Tests AppRuleItem, the per-application settings rule, against installed bundles and running
 * applications of the simulated desktop. Rules are stored in user defaults under "appRules" as an
 * array that may mix dictionaries, bare bundle identifiers and ill-typed entries;
 * appRuleItemForProcess searches that array for a pid. Other tests build rules straight from
 * dictionaries with create. They check how missing or ill-typed values read, the title-bar height
 * default per system version, the six-key dictionary form, equality and hashing by bundle path,
 * copies and the built-in default rules.
 */
#include "model/AppRuleItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "model/SimModelFixture.h"

namespace {

using tuckaway::AppRuleItem;

class AppRuleItemTest : public testsupport::SimModelFixture {
protected:
    // Pids for the four running applications SetUp adds; kLoose has no bundle.
    static constexpr pid_t kX = 201, kMessages = 202, kLoose = 203, kCaseApp = 204;

    void SetUp() override {
        SimModelFixture::SetUp();
        addApp(kX, "X", "com.example.X");
        addApp(kMessages, "Messages", "com.apple.iChat");
        addApp(kLoose, "loose-tool", "", false);  // a process without a bundle
        addApp(kCaseApp, "CaseApp", "com.example.CaseApp");
        // Bundles installed without a running process, so path and identifier lookups can still
        // find them.
        addBundle("/Applications/Xcode.app", "com.apple.dt.Xcode", "Xcode");
        addBundle("/Applications/Books.app", "com.apple.iBooksX", "Books");
        addBundle("/Applications/NoName.app", "com.example.noname", "");
        // Dropping the bundle name leaves this bundle nameless; the title test reads it as
        // "<Unknown>".
        description.bundles.back().info.erase("CFBundleName");
    }
    // Replaces the whole stored rule array.
    void storeRules(kit::Array rules) { kit::UserDefaults::standard().set("appRules", std::move(rules)); }
    // Builds the path form of a rule with only eventHandling set; every other value takes its
    // default.
    static kit::Dictionary ruleFor(const std::string& path, std::int64_t eventHandling) {
        return kit::Dictionary{{"bundlePath", path}, {"eventHandling", eventHandling}};
    }
};

TEST_F(AppRuleItemTest, LookupAnswersTheFirstExactPathMatch) {
    start();
    // The integer and the identifier of an uninstalled bundle are skipped, and the lower-case path
    // does not match. Of the two exact matches the first wins, so eventHandling is 2, not 1.
    storeRules(kit::Array{
        42,
        "com.example.not-installed",
        ruleFor("/Applications/x.app", 4),  // differs in letter case only
        ruleFor("/Applications/X.app", 2),
        ruleFor("/Applications/X.app", 1),
        "com.apple.iChat",
    });
    auto rule = AppRuleItem::appRuleItemForProcess(kX);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->eventHandling(), 2);
    EXPECT_EQ(rule->bundlePath(), "/Applications/X.app");

    // The short form: every value at its default, for the installed application.
    auto messages = AppRuleItem::appRuleItemForProcess(kMessages);
    ASSERT_TRUE(messages);
    EXPECT_EQ(messages->bundlePath(), "/Applications/Messages.app");
    EXPECT_EQ(messages->eventHandling(), 0);
    EXPECT_EQ(messages->windowLayering(), 0);
    EXPECT_FALSE(messages->disableGlobalShortcuts());
    EXPECT_FALSE(messages->floatingWindowsAreStandard());
    EXPECT_EQ(messages->titlebarHeight(), 27);

    // CaseApp has no rule at first. A stored path that differs from its bundle only in letter case
    // still finds none.
    EXPECT_FALSE(AppRuleItem::appRuleItemForProcess(kCaseApp));
    storeRules(kit::Array{ruleFor("/Applications/caseapp.app", 1)});
    EXPECT_FALSE(AppRuleItem::appRuleItemForProcess(kCaseApp));
}

TEST_F(AppRuleItemTest, NoRuleForAProcessWithoutBundleAnUnknownPidOrNoStoredArray) {
    start();
    storeRules(kit::Array{kit::Dictionary{{"bundleId", "com.example.none"}}});  // reads as our own bundle
    EXPECT_FALSE(AppRuleItem::appRuleItemForProcess(kLoose));
    // 4242 belongs to no running application; the lookup logs the failed lookup and answers no
    // rule.
    EXPECT_FALSE(AppRuleItem::appRuleItemForProcess(4242));
    EXPECT_TRUE(logged("NSRunningApplication returned nil"));
    // A non-array value under the key counts as no stored rules.
    kit::UserDefaults::standard().set("appRules", "not an array");
    EXPECT_FALSE(AppRuleItem::appRuleItemForProcess(kX));
    EXPECT_TRUE(logged("No appRuleItem(s) in UserDefaults"));
}

TEST_F(AppRuleItemTest, IllTypedValuesReadAsDefaultsAndTitleBarHeightFollowsTheSystem) {
    description.osVersion = {10, 15, 7};
    start();
    auto read = [](kit::Dictionary d) { return AppRuleItem::create(d); };
    // Every value has the wrong type for its key, so each reads as its default.
    auto wrong = read(kit::Dictionary{{"bundlePath", "/Applications/X.app"},
                                      {"eventHandling", "1"},
                                      {"windowLayering", 2.0},
                                      {"disableGlobalShortcuts", 1},
                                      {"floatingWindowsAreStandard", "true"},
                                      {"titlebarHeight", "40"}});
    EXPECT_EQ(wrong->eventHandling(), 0);
    EXPECT_EQ(wrong->windowLayering(), 0);
    EXPECT_FALSE(wrong->disableGlobalShortcuts());
    EXPECT_FALSE(wrong->floatingWindowsAreStandard());
    // On 10.15 the default title-bar height is 22, and a stored 0 also reads as the default, while
    // 40 is kept.
    EXPECT_EQ(wrong->titlebarHeight(), 22);
    EXPECT_EQ(read({{"titlebarHeight", 0}})->titlebarHeight(), 22);
    EXPECT_EQ(read({{"titlebarHeight", 40}})->titlebarHeight(), 40);

    // From 11.0, and also for the 10.16 version number, the default becomes 27.
    desktop->setOSVersion({11, 0, 0});
    EXPECT_EQ(read({})->titlebarHeight(), 27);
    EXPECT_EQ(read({{"titlebarHeight", 0}})->titlebarHeight(), 27);
    desktop->setOSVersion({10, 16, 0});
    EXPECT_EQ(read({})->titlebarHeight(), 27);

    // A path that opens no bundle falls back to the identifier, then to our own bundle.
    EXPECT_EQ(read({{"bundlePath", "/nowhere.app"}, {"bundleId", "com.apple.iChat"}})->bundlePath(),
              "/Applications/Messages.app");
    // A path of the wrong type falls back like a missing one, to the path of a rule created with
    // no dictionary.
    EXPECT_EQ(read({{"bundlePath", 7}})->bundlePath(), AppRuleItem::create()->bundlePath());
}

TEST_F(AppRuleItemTest, DictionaryFormHasExactlySixTypedKeys) {
    start();
    auto rule = AppRuleItem::create(kit::Dictionary{{"bundleId", "com.example.X"},
                                                    {"eventHandling", 4},
                                                    {"windowLayering", 2},
                                                    {"disableGlobalShortcuts", true},
                                                    {"titlebarHeight", 33}});
    // The identifier is resolved to its bundle path. All six keys are written, filling
    // floatingWindowsAreStandard with its default, and reading the dictionary back gives the same
    // dictionary.
    EXPECT_EQ(rule->toDictionary(), (kit::Dictionary{{"bundlePath", "/Applications/X.app"},
                                                     {"eventHandling", 4},
                                                     {"windowLayering", 2},
                                                     {"disableGlobalShortcuts", true},
                                                     {"floatingWindowsAreStandard", false},
                                                     {"titlebarHeight", 33}}));
    EXPECT_EQ(AppRuleItem::create(rule->toDictionary())->toDictionary(), rule->toDictionary());
}

TEST_F(AppRuleItemTest, EqualityHashAndCopyFollowTheBundlePath) {
    start();
    auto a = AppRuleItem::create(ruleFor("/Applications/X.app", 1));
    auto b = AppRuleItem::create(ruleFor("/Applications/X.app", 4));
    auto c = AppRuleItem::create(ruleFor("/Applications/Messages.app", 1));
    // Rules with the same path compare equal and hash alike even though their eventHandling
    // differs.
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(*a == *c);
    std::set<std::size_t> hashes{a->hash(), b->hash()};
    EXPECT_EQ(hashes.size(), 1u);

    b->setFloatingWindowsAreStandard(true);
    b->setTitlebarHeight(40);
    // copy makes a new object with equal values.
    auto copy = b->copy();
    EXPECT_NE(copy.get(), b.get());
    EXPECT_TRUE(*copy == *b);
    EXPECT_EQ(copy->toDictionary(), b->toDictionary());

    EXPECT_EQ(a->title(), "X");
    // A bundle without a name titles its rule "<Unknown>".
    EXPECT_EQ(AppRuleItem::create(kit::Dictionary{{"bundleId", "com.example.noname"}})->title(), "<Unknown>");
}

TEST_F(AppRuleItemTest, DefaultRulesCoverTheInstalledBuiltInApplications) {
    start();
    auto defaults = AppRuleItem::defaultAppRules();
    std::map<std::string, std::int64_t> handling;
    // Each default rule is a full six-key dictionary with height 27 and layering 0; the map
    // gathers eventHandling per path.
    for (auto& entry : defaults) {
        auto& d = *entry.asDictionary();
        EXPECT_EQ(d.size(), 6u);
        EXPECT_EQ(d.at("titlebarHeight"), kit::Value(27));
        EXPECT_EQ(d.at("windowLayering"), kit::Value(0));
        handling[*d.at("bundlePath").asString()] = *d.at("eventHandling").asInteger();
    }
    // Things is not installed.
    EXPECT_EQ(handling, (std::map<std::string, std::int64_t>{{"/Applications/Books.app", 1},
                                                             {"/Applications/Messages.app", 1},
                                                             {"/Applications/Xcode.app", 2}}));
    // A built-in identifier whose bundle is missing gives an empty dictionary, and creating a rule
    // from it gives none. An identifier with no built-in entry still gets a dictionary, with
    // eventHandling 0.
    EXPECT_TRUE(AppRuleItem::defaultAppRuleDictionary("com.culturedcode.ThingsMac").empty());
    EXPECT_EQ(AppRuleItem::defaultAppRuleDictionary("com.example.X").at("eventHandling"), kit::Value(0));
    EXPECT_FALSE(AppRuleItem::create(std::string_view("com.culturedcode.ThingsMac")));
}

}  // namespace
