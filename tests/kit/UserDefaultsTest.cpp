/*
 * Tests a settings store that keeps named domains as property-list files in a Preferences folder
 * under a temporary home. Reads search the app domain, then the global domain, then registered
 * defaults. The fixture collects every diagnostic line so tests can count the reports. Each call
 * to open() builds a new store, which is how tests check what reached the files. The cases cover
 * type conversion, observers, damaged and oversized files, unsafe domain names, and writes held
 * back until a run-loop pass or a timed retry.
 */
#include "kit/UserDefaults.h"

#include <limits>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "common/VirtualTime.h"
#include "kit/Diagnostics.h"
#include "kit/PropertyList.h"
#include "kit/RunLoop.h"

#include <fmt/format.h>

namespace {

using kit::Array;
using kit::Data;
using kit::Date;
using kit::DefaultsChange;
using kit::Dictionary;
using kit::UserDefaults;
using kit::Value;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The app domain's name, and also its file name before ".plist".
constexpr const char* kBundleId = "com.tuckaway.Tuckaway";

class UserDefaultsTest : public ::testing::Test {
protected:
    // Diagnostics go to this test's vector, so a test can assert that nothing was reported or that
    // exactly one line was.
    UserDefaultsTest() {
        kit::setDiagnosticHandler([this](std::string line) { diagnostics.push_back(std::move(line)); });
    }
    // The handler captures this, so it is cleared before the fixture's vector is destroyed.
    ~UserDefaultsTest() override { kit::setDiagnosticHandler({}); }

    std::filesystem::path preferences() const { return home.path() / "Library" / "Preferences"; }
    std::filesystem::path appFile() const { return preferences() / (std::string(kBundleId) + ".plist"); }
    std::filesystem::path globalFile() const { return preferences() / ".GlobalPreferences.plist"; }
    // A fresh store on each call, so reopening shows only what the previous store wrote to its
    // files.
    std::unique_ptr<UserDefaults> open() const { return std::make_unique<UserDefaults>(home.path(), kBundleId); }

    kittest::TempFolder home;
    std::vector<std::string> diagnostics;
};

TEST_F(UserDefaultsTest, EveryTypeRoundTripsThroughTheFile) {
    const Dictionary values{
        {"bool", true},
        {"integer", -42},
        {"real", 2.5},
        {"string", "Reduce to Title Bar"},
        {"date", Date{726000000}},
        {"data", Data{0, 0x80, 0xff}},
        {"array", Array{Dictionary{{"name", "Ping"}, {"domainKey", 1}}, 3}},
        {"dictionary", Dictionary{{"keyCode", 46}, {"modifierFlags", 0x100000}}},
    };
    {
        // This store is destroyed at the end of the block and writes its pending changes, so the
        // second store reads them from the file.
        auto d = open();
        for (const auto& [k, v] : values) d->set(k, v);
    }
    auto d = open();
    EXPECT_EQ(d->persistentDomain(kBundleId), values);
    EXPECT_TRUE(d->boolForKey("bool"));
    EXPECT_EQ(d->integerForKey("integer"), -42);
    EXPECT_EQ(d->doubleForKey("real"), 2.5);
    EXPECT_EQ(d->floatForKey("real"), 2.5f);
    EXPECT_EQ(d->stringForKey("string"), "Reduce to Title Bar");
    EXPECT_EQ(d->dateForKey("date"), Date{726000000});
    EXPECT_EQ(d->dataForKey("data"), (Data{0, 0x80, 0xff}));
    EXPECT_EQ(d->arrayForKey("array"), values.at("array").asArray()[0]);
    EXPECT_EQ(d->dictionaryForKey("dictionary"), values.at("dictionary").asDictionary()[0]);
    // Exactly typed reads answer absent for other types.
    EXPECT_EQ(d->arrayForKey("dictionary"), std::nullopt);
    EXPECT_EQ(d->dateForKey("real"), std::nullopt);
    EXPECT_EQ(d->dataForKey("string"), std::nullopt);
    // Neither writing nor reading any of these types reports anything.
    EXPECT_THAT(diagnostics, IsEmpty());
}

TEST_F(UserDefaultsTest, NumbersConvertAndStringsNeverDo) {
    auto d = open();
    struct Case {
        const char* key;
        Value value;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
    };
    // Any nonzero number is true. Integer reads cut reals toward zero, so 2.75 reads as 2 and 0.25
    // reads as 0 yet is still true. Strings and arrays never convert: they read as false, 0 and
    // 0.0.
    const Case cases[] = {
        {"true", true, true, 1, 1.0},
        {"false", false, false, 0, 0.0},
        {"integer", 3, true, 3, 3.0},
        {"zero", 0, false, 0, 0.0},
        {"real", 2.75, true, 2, 2.75},
        {"smallReal", 0.25, true, 0, 0.25},
        {"stringOne", "1", false, 0, 0.0},
        {"stringYes", "YES", false, 0, 0.0},
        {"array", Array{1}, false, 0, 0.0},
    };
    for (const auto& c : cases) d->set(c.key, c.value);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d->boolForKey(c.key), c.asBool);
        EXPECT_EQ(d->integerForKey(c.key), c.asInteger);
        EXPECT_EQ(d->doubleForKey(c.key), c.asDouble);
    }
    // A number is not turned into text either.
    EXPECT_EQ(d->stringForKey("integer"), std::nullopt);
    // Missing keys.
    EXPECT_FALSE(d->boolForKey("missing"));
    EXPECT_EQ(d->integerForKey("missing"), 0);
    EXPECT_EQ(d->doubleForKey("missing"), 0.0);
    EXPECT_EQ(d->stringForKey("missing"), std::nullopt);
    // The untyped read gives absent instead of a default value.
    EXPECT_EQ(d->object("missing"), std::nullopt);
}

// Counters go up by one from what reads as an integer, and stop at the
// largest integer instead of wrapping to a negative count.
TEST_F(UserDefaultsTest, CountersGoUpByOneAndStopAtTheTop) {
    auto d = open();
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* key;
        std::optional<Value> stored;
        std::int64_t after;
    };
    // The increment starts from the integer reading of the stored value: 2.75 reads as 2 and
    // becomes 3, and text reads as 0 and becomes 1.
    const Case cases[] = {
        {"missing", std::nullopt, 1},
        {"four", 4, 5},
        {"belowTop", top - 1, top},
        {"top", top, top},
        {"notANumber", "abc", 1},
        {"real", 2.75, 3},
    };
    // The missing case is left unset on purpose.
    for (const auto& c : cases)
        if (c.stored) d->set(c.key, *c.stored);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d->incrementIntegerForKey(c.key), c.after);
        // The new count is stored, not only returned.
        EXPECT_EQ(d->integerForKey(c.key), c.after);
    }
}

TEST_F(UserDefaultsTest, AppDomainWinsOverGlobalOverRegistration) {
    auto d = open();
    d->registerDefaults({{"a", "registered"}, {"b", "registered"}, {"c", "registered"}});
    // This name selects the global domain, whose file is globalFile().
    d->setPersistentDomain({{"a", "global"}, {"b", "global"}}, "NSGlobalDomain");
    d->set("a", "app");
    EXPECT_EQ(d->stringForKey("a"), "app");
    EXPECT_EQ(d->stringForKey("b"), "global");
    EXPECT_EQ(d->stringForKey("c"), "registered");
    // The merged view holds one entry per key, and each entry has the value of the highest domain
    // that holds the key.
    EXPECT_EQ(d->dictionaryRepresentation(), (Dictionary{{"a", "app"}, {"b", "global"}, {"c", "registered"}}));

    // Removal falls back down the list.
    d->removeObject("a");
    EXPECT_EQ(d->stringForKey("a"), "global");
    d->removePersistentDomain("NSGlobalDomain");
    EXPECT_EQ(d->stringForKey("a"), "registered");
    // Removing a persistent domain also deletes its file.
    EXPECT_FALSE(std::filesystem::exists(globalFile()));

    // The registration is not stored; the domains are.
    d->set("a", "app");
    d->setPersistentDomain({{"b", "global"}}, "NSGlobalDomain");
    EXPECT_TRUE(d->synchronize());
    auto reopened = open();
    // Only values held in domains come back after reopening. The registered "c" is gone.
    EXPECT_EQ(reopened->dictionaryRepresentation(), (Dictionary{{"a", "app"}, {"b", "global"}}));
}

TEST_F(UserDefaultsTest, RegistrationReplacesTheSameKeysOnly) {
    auto d = open();
    d->registerDefaults({{"a", 1}, {"b", 2}});
    d->registerDefaults({{"b", 3}, {"c", 4}});
    // The second registration adds "c" and replaces only "b". "a" keeps its earlier value.
    EXPECT_EQ(d->dictionaryRepresentation(), (Dictionary{{"a", 1}, {"b", 3}, {"c", 4}}));
    d->set("b", 5);
    d->removeObject("b");
    // Once the app value is removed, the read falls back to the latest registered value of "b".
    EXPECT_EQ(d->integerForKey("b"), 3);
}

TEST_F(UserDefaultsTest, NullValuesRemoveAndAreNeverStored) {
    auto d = open();
    d->registerDefaults({{"k", "registered"}});
    d->set("k", "app");
    d->set("k", kit::Null{});
    // Setting Null removes the app value, so the registered value shows again.
    EXPECT_EQ(d->stringForKey("k"), "registered");
    // Nulls are dropped at any depth. The array loses its null element rather than keeping a hole,
    // and the dictionary loses key "x".
    d->set("list", Array{1, kit::Null{}, Dictionary{{"x", kit::Null{}}, {"y", 2}}});
    const Value expected = Array{1, Dictionary{{"y", 2}}};
    EXPECT_EQ(d->object("list"), expected);
    EXPECT_TRUE(d->synchronize());
    // The file gives back the same cleaned value.
    EXPECT_EQ(open()->object("list"), expected);
}

TEST_F(UserDefaultsTest, ObserversSeeEachEffectiveChangeOnce) {
    auto d = open();
    std::vector<DefaultsChange> seen;
    int context = 0;
    // The context pointer is returned unchanged in every change this observer receives, as checked
    // below.
    d->addObserver("k", &context, [&](const DefaultsChange& c) { seen.push_back(c); });
    // An observer of another key must never run for changes to "k".
    d->addObserver("other", nullptr, [&](const DefaultsChange& c) { ADD_FAILURE() << "unexpected change of " << c.key; });

    d->registerDefaults({{"k", 1}});      // unset -> 1
    d->set("k", 1);                        // same effective value: no call
    d->set("k", 2);                        // 1 -> 2
    d->set("k", 2);                        // unchanged: no call
    d->setPersistentDomain({{"k", 2}}, "NSGlobalDomain");  // hidden under the app value: no call
    d->removeObject("k");                  // 2 -> 2 from the global domain: no call
    d->removePersistentDomain("NSGlobalDomain");  // 2 -> 1 registered
    d->setPersistentDomain({{"k", 7}}, kBundleId);  // domain reset: 1 -> 7
    d->removePersistentDomain(kBundleId);  // 7 -> 1
    d->registerDefaults({{"k", kit::Null{}}});  // 1 -> unset

    // A missing value on either side of a change prints as "absent".
    auto summary = [](const DefaultsChange& c) {
        auto text = [](const std::optional<Value>& v) { return v ? v->description() : std::string("absent"); };
        return text(c.oldValue) + "->" + text(c.newValue);
    };
    std::vector<std::string> got;
    for (const auto& c : seen) {
        EXPECT_EQ(c.key, "k");
        EXPECT_EQ(c.context, &context);
        got.push_back(summary(c));
    }
    // Ten changes produce six calls. A call comes only when the merged value actually changes.
    EXPECT_THAT(got, ElementsAre("absent->1", "1->2", "2->1", "1->7", "7->1", "1->absent"));
}

TEST_F(UserDefaultsTest, CallbacksMayWriteAndChangeObservers) {
    auto d = open();
    std::vector<std::string> calls;
    // The first callback captures this id by reference and reads it when it runs, which is after
    // the assignment below.
    UserDefaults::ObserverId second = 0;
    d->addObserver("k", nullptr, [&](const DefaultsChange& c) {
        calls.push_back("first " + c.newValue->description());
        d->removeObserver(second);                 // removed before its turn: not called
        d->set("mirror", *c.newValue);             // writing from a callback
        // An observer added during a notification does not run for the change that is already
        // being delivered.
        d->addObserver("k", nullptr, [&](const DefaultsChange&) { calls.push_back("late"); });
    });
    second = d->addObserver("k", nullptr, [&](const DefaultsChange&) { calls.push_back("second"); });
    d->set("k", 1);
    // Only the first observer ran. The removed one was skipped, and the one added in the callback
    // was not called for this change.
    EXPECT_THAT(calls, ElementsAre("first 1"));
    // A write made from inside a callback takes effect.
    EXPECT_EQ(d->integerForKey("mirror"), 1);
}

TEST_F(UserDefaultsTest, RemovedObserversAreNotCalled) {
    auto d = open();
    int calls = 0;
    auto id = d->addObserver("k", nullptr, [&](const DefaultsChange&) { ++calls; });
    d->set("k", 1);
    d->removeObserver(id);
    d->set("k", 2);
    EXPECT_EQ(calls, 1);
}

TEST_F(UserDefaultsTest, UnreadableFilesAreMovedAsideAndRegisteredDefaultsStillRead) {
    // A thousand nested dictionaries, opened and never closed.
    std::string deep = "<plist>";
    for (int i = 0; i < 1000; ++i) deep += "<dict><key>a</key>";
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"garbage", "this is not a property list"},
        {"empty", ""},
        {"array root", "<plist><array><string>x</string></array></plist>"},
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>a</key>"},
        {"deep", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        diagnostics.clear();
        // Each case starts from an empty folder, so an earlier case's ".bad" file does not push
        // this one's name to ".bad.2".
        std::filesystem::remove_all(preferences());
        kittest::writeFile(appFile(), c.contents);
        kittest::writeFile(globalFile(), "<plist><dict><key>g</key><true/></dict></plist>");

        auto d = open();
        d->registerDefaults({{"eventHandlingDefault", 1}});
        EXPECT_EQ(d->integerForKey("eventHandlingDefault"), 1);
        EXPECT_TRUE(d->boolForKey("g"));  // the global domain is unaffected
        // The app domain reads as absent, not as an empty dictionary.
        EXPECT_EQ(d->persistentDomain(kBundleId), std::nullopt);

        auto bad = appFile();
        // The suffix is added after ".plist", to the full file name.
        bad += ".bad";
        EXPECT_FALSE(std::filesystem::exists(appFile()));
        EXPECT_EQ(kittest::readFile(bad), c.contents);
        // One line per damaged file. It names the file and where the file was moved.
        ASSERT_EQ(diagnostics.size(), 1u);
        EXPECT_THAT(diagnostics[0], HasSubstr(appFile().string()));
        EXPECT_THAT(diagnostics[0], HasSubstr("moved it to " + bad.string()));

        // Writing starts a fresh file; the moved file stays for inspection.
        d->set("k", true);
        EXPECT_TRUE(d->synchronize());
        EXPECT_TRUE(open()->boolForKey("k"));
        // A later write leaves the moved file as it was.
        EXPECT_EQ(kittest::readFile(bad), c.contents);
    }
}

TEST_F(UserDefaultsTest, BinaryFilesAreRead) {
    // The store reads the binary format as well as the XML that the other tests write by hand.
    auto bytes = kit::serializePropertyList(Value(Dictionary{{"k", 5}}), kit::PropertyListFormat::binary);
    kittest::writeFile(appFile(), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(open()->integerForKey("k"), 5);
}

TEST_F(UserDefaultsTest, OtherDomainsAreAbsentUntilTheyExist) {
    auto d = open();
    EXPECT_EQ(d->persistentDomain("com.apple.dock"), std::nullopt);
    EXPECT_EQ(d->persistentDomain(kBundleId), std::nullopt);
    // No domain exists before something writes it, the store's own domains included.
    EXPECT_EQ(d->persistentDomain("NSGlobalDomain"), std::nullopt);

    // Another program writes its domain: read as it is now.
    kittest::writeFile(preferences() / "com.apple.dock.plist", "<plist><dict><key>orientation</key><string>left</string></dict></plist>");
    // Another domain's file is read at the time of the call, even when it was written after the
    // store opened.
    EXPECT_EQ(d->persistentDomain("com.apple.dock"), (Dictionary{{"orientation", "left"}}));
    // Only the app domain, the global domain and the registrations are searched.
    EXPECT_EQ(d->object("orientation"), std::nullopt);  // not in the search list

    d->setPersistentDomain({{"orientation", "right"}}, "com.apple.dock");
    EXPECT_EQ(d->persistentDomain("com.apple.dock"), (Dictionary{{"orientation", "right"}}));
    d->removePersistentDomain("com.apple.dock");
    EXPECT_EQ(d->persistentDomain("com.apple.dock"), std::nullopt);

    // An emptied app domain still exists; a removed one does not.
    d->setPersistentDomain({}, kBundleId);
    // An empty dictionary counts as an existing domain. Removal makes it absent again.
    EXPECT_EQ(d->persistentDomain(kBundleId), Dictionary{});
    d->removePersistentDomain(kBundleId);
    EXPECT_EQ(d->persistentDomain(kBundleId), std::nullopt);
}

TEST_F(UserDefaultsTest, DomainNamesNeverLeaveThePreferencesFolder) {
    auto d = open();
    for (const char* name : {"../escape", "a/b", "", ".hidden", ".."}) {
        SCOPED_TRACE(name);
        // Each of these names is refused: nothing is stored, and no path is given for it.
        d->setPersistentDomain({{"x", 1}}, name);
        EXPECT_EQ(d->persistentDomain(name), std::nullopt);
        EXPECT_TRUE(d->pathForDomain(name).empty());
    }
    // Nothing was written outside the Preferences folder.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Library" / "escape.plist"));
    // The global domain's name maps to a dot-named file, even though a dot-named domain cannot be
    // asked for directly.
    EXPECT_EQ(d->pathForDomain("NSGlobalDomain"), globalFile());
}

TEST_F(UserDefaultsTest, FailedWritesAreReportedAndRetriedBySynchronize) {
    auto d = open();
    d->set("before", 1);
    // A file where the Preferences folder should be makes every write fail.
    std::filesystem::remove_all(preferences());
    kittest::writeFile(preferences(), "blocker");
    d->set("k", "kept");
    EXPECT_EQ(d->stringForKey("k"), "kept");  // the value is kept in memory
    // synchronize reports the failure, and calling it again tries the write again.
    EXPECT_FALSE(d->synchronize());
    ASSERT_FALSE(diagnostics.empty());
    // The failure line names the cause. Tests below count lines by this text.
    EXPECT_THAT(diagnostics.back(), HasSubstr("cannot write settings file"));
    EXPECT_FALSE(d->synchronize());

    std::filesystem::remove(preferences());
    // The blocking file was removed, and the folder with it, so this write has to create the
    // folder again.
    EXPECT_TRUE(d->synchronize());
    // Both values were kept in memory and were written once writing worked again.
    EXPECT_EQ(open()->dictionaryRepresentation(), (Dictionary{{"before", 1}, {"k", "kept"}}));
    // With nothing left pending, synchronize still succeeds.
    EXPECT_TRUE(d->synchronize());
}

// A settings file that cannot be written (here a file in the Preferences
// folder's place; tests/scenarios/settings_unwritable.py shows a read-only
// home and a full disk) begins an episode of failures: one line for it,
// however many changes and passes of the run loop follow, while every value
// stays in memory. The writes are tried again on the clock, a first wait and
// then twice as long each time; once the file can be written again, the next
// retry writes all that was kept, changes are written each pass again, and a
// later failure is a new episode with its own line.
TEST_F(UserDefaultsTest, AFailingWriteIsOneLineAnEpisodeAndItsRetriesWait) {
    testsupport::VirtualTime time;
    // The wait before the first retry of an episode. Each later wait is twice the one before.
    const double first = kit::kSettingsWriteRetryFirstSeconds;
    auto d = open();
    d->set("before", 1);
    time.settle();
    const auto block = [&] {
        std::filesystem::remove_all(preferences());
        kittest::writeFile(preferences(), "blocker");
    };
    const auto unblock = [&] { std::filesystem::remove(preferences()); };
    // Reads the file through a fresh store, so the result shows only what has been written.
    const auto stored = [&] { return open()->dictionaryRepresentation(); };
    const auto failures = [&] {
        return std::count_if(diagnostics.begin(), diagnostics.end(), [](const std::string& line) {
            return line.find("cannot write settings file") != std::string::npos;
        });
    };

    block();
    // Ten minutes of a person at work: a change in every pass.
    for (int i = 0; i < 6000; ++i) {
        d->set("typed", i);
        time.wait(0.1);
    }
    // Six thousand changes and every retry in between produce just one line.
    EXPECT_EQ(failures(), 1);
    EXPECT_THAT(diagnostics.back(), HasSubstr("the settings are kept in memory"));
    // Memory keeps the latest value the whole time.
    EXPECT_EQ(d->integerForKey("typed"), 5999);

    // Room again: the change waits for the retry, which comes within the
    // longest wait.
    unblock();
    d->set("last", "kept");
    // While an episode lasts, run-loop passes do not write. The change waits for the next timed
    // retry.
    for (int i = 0; i < 50; ++i) kit::RunLoop::main().runOnce();
    EXPECT_FALSE(std::filesystem::exists(appFile()));
    // Waiting the longest retry interval is sure to reach a retry.
    time.wait(kit::kSettingsWriteRetryMaxSeconds);
    EXPECT_EQ(stored(), (Dictionary{{"before", 1}, {"typed", 5999}, {"last", "kept"}}));
    // A write that succeeds adds no line.
    EXPECT_EQ(failures(), 1);
    // Written each pass again.
    d->set("after", 2);
    // Once the episode is over, a single pass writes the change again.
    kit::RunLoop::main().runOnce();
    EXPECT_EQ(stored().at("after"), Value(2));

    // A new episode: its own line, its first retry after the first wait, the
    // next one twice as long after that.
    block();
    d->set("again", 3);
    time.settle();
    // The new episode gets its own line once the clock settles.
    EXPECT_EQ(failures(), 2);
    time.wait(first);  // the first retry fails
    unblock();
    // The second retry comes 2 × first after the first one. Just before that moment nothing has
    // been written.
    time.wait(2 * first - 0.01);
    EXPECT_FALSE(std::filesystem::exists(appFile()));
    time.wait(0.02);
    EXPECT_EQ(stored().at("again"), Value(3));
    EXPECT_EQ(failures(), 2);
}

TEST_F(UserDefaultsTest, ConfigureStandardStartsFreshFromTheFiles) {
    kittest::writeFile(appFile(), "<plist><dict><key>stored</key><integer>3</integer></dict></plist>");
    UserDefaults::configureStandard(home.path(), kBundleId);
    // One shared store, which configureStandard resets.
    UserDefaults& d = UserDefaults::standard();
    EXPECT_EQ(d.home(), home.path());
    EXPECT_EQ(d.bundleIdentifier(), kBundleId);
    EXPECT_EQ(d.integerForKey("stored"), 3);
    int calls = 0;
    d.registerDefaults({{"registered", true}});
    d.addObserver("stored", nullptr, [&](const DefaultsChange&) { ++calls; });

    kittest::TempFolder other;
    UserDefaults::configureStandard(other.path(), "com.example.Other");
    // Reconfiguring keeps the same object but reads the new home's files. Registrations and
    // observers are dropped, and values from the old file are gone.
    EXPECT_EQ(&UserDefaults::standard(), &d);
    EXPECT_FALSE(d.boolForKey("registered"));
    EXPECT_EQ(d.object("stored"), std::nullopt);
    d.set("stored", 4);
    // The observer added under the first configuration no longer runs.
    EXPECT_EQ(calls, 0);
    // The change reaches its own configuration's file when the next begins.
    UserDefaults::configureStandard(home.path(), kBundleId);
    EXPECT_EQ(d.integerForKey("stored"), 3);
    // The other configuration's file received "stored" = 4.
    EXPECT_EQ(kit::loadSettingsFile(other.path() / "Library" / "Preferences" / "com.example.Other.plist").value,
              Value(Dictionary{{"stored", 4}}));
}

TEST_F(UserDefaultsTest, ChangesOfOnePassReachTheFileTogetherWhenTheMainLoopRuns) {
    {
        auto d = open();
        d->set("a", 1);
        d->set("b", 2);
        // Only the net effect of the pass is written: "b" is there and "a" is not.
        d->removeObject("a");
        EXPECT_FALSE(std::filesystem::exists(appFile()));  // nothing written yet
        kit::RunLoop::main().runOnce();
        // One run-loop pass writes everything changed since the last pass, together.
        EXPECT_EQ(kit::loadSettingsFile(appFile()).value, Value(Dictionary{{"b", 2}}));

        // A store gone before the loop runs has written its changes itself.
        d->set("c", 3);
    }
    // The pass that runs after the store is destroyed must leave its already-written file correct.
    kit::RunLoop::main().runOnce();
    EXPECT_EQ(open()->dictionaryRepresentation(), (Dictionary{{"b", 2}, {"c", 3}}));
    EXPECT_THAT(diagnostics, IsEmpty());
}

TEST_F(UserDefaultsTest, NoWriteMakesTheFileLargerThanAReadTakes) {
    auto d = open();
    // Leaves 4096 bytes under the limit for the file's other bytes.
    const std::size_t room = kit::kMaxPropertyListBytes - 4096;
    ASSERT_TRUE(d->set("big", std::string(room, 'x')));
    ASSERT_TRUE(d->set("small", 1));
    ASSERT_TRUE(d->synchronize());

    // Filled exactly to the limit, and not one byte more.
    const std::size_t size = kittest::readFile(appFile()).size();
    // The limit, minus the current size, minus the cost of a "pad" entry holding an empty string,
    // gives the number of 'p' bytes that fill the file exactly to the limit.
    const std::size_t pad = kit::kMaxPropertyListBytes - size - kit::settingsEntrySize("pad", "").value();
    std::string error;
    EXPECT_FALSE(d->set("pad", std::string(pad + 1, 'p'), &error));
    EXPECT_THAT(error, HasSubstr("cannot store \"pad\""));
    EXPECT_THAT(error, HasSubstr(fmt::format("larger than the limit of {} bytes", kit::kMaxPropertyListBytes)));
    // A refused value is not kept in memory either.
    EXPECT_EQ(d->object("pad"), std::nullopt);
    ASSERT_TRUE(d->set("pad", std::string(pad, 'p'), &error)) << error;
    ASSERT_TRUE(d->synchronize());
    EXPECT_EQ(kittest::readFile(appFile()).size(), kit::kMaxPropertyListBytes);
    const std::string full = kittest::readFile(appFile());

    // Refused: the stored file stays as it was, and the refusal is reported
    // when the caller takes no error.
    EXPECT_FALSE(d->set("more", 1));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_THAT(diagnostics[0], HasSubstr("cannot store \"more\""));
    EXPECT_FALSE(d->setPersistentDomain({{"huge", std::string(kit::kMaxPropertyListBytes, 'z')}}, kBundleId, &error));
    EXPECT_THAT(error, HasSubstr("larger than the limit"));
    Value deep = Array{};
    // One empty array wrapped kMaxPropertyListDepth times, which is one level more than the limit.
    for (int i = 0; i < kit::kMaxPropertyListDepth; ++i) deep = Array{deep};
    EXPECT_FALSE(d->set("deep", deep, &error));
    EXPECT_THAT(error, HasSubstr("nested deeper"));
    ASSERT_TRUE(d->synchronize());
    // None of the refused writes changed the file, byte for byte.
    EXPECT_EQ(kittest::readFile(appFile()), full);

    // What makes the file no larger is taken; the next start reads it all.
    EXPECT_TRUE(d->set("small", 2));
    // Shrinking "pad" makes room.
    EXPECT_TRUE(d->set("pad", "p"));
    ASSERT_TRUE(d->synchronize());
    diagnostics.clear();
    auto next = open();
    EXPECT_EQ(next->integerForKey("small"), 2);
    EXPECT_EQ(next->stringForKey("big")->size(), room);
    EXPECT_EQ(next->stringForKey("pad"), "p");
    EXPECT_THAT(diagnostics, IsEmpty());
}

TEST_F(UserDefaultsTest, EachDamagedFileIsKeptUnderItsOwnName) {
    for (int i = 1; i <= 3; ++i) {
        kittest::writeFile(appFile(), fmt::format("damaged {}", i));
        // Only the reading matters here. The store is destroyed straight away.
        open();
    }
    auto bad = appFile();
    bad += ".bad";
    // Earlier moved files are never overwritten. Later ones get ".2", ".3" and so on after ".bad".
    EXPECT_EQ(kittest::readFile(bad), "damaged 1");
    EXPECT_EQ(kittest::readFile(bad.string() + ".2"), "damaged 2");
    EXPECT_EQ(kittest::readFile(bad.string() + ".3"), "damaged 3");
    ASSERT_EQ(diagnostics.size(), 3u);
    EXPECT_THAT(diagnostics[2], HasSubstr("moved it to " + bad.string() + ".3"));
}

TEST_F(UserDefaultsTest, ACopyOfADomainIsKeptBesideItsFile) {
    auto d = open();
    std::string error = "stale";
    // With no file there is nothing to copy. The answer is absent, and the error is cleared, not
    // left as "stale".
    EXPECT_EQ(d->keepCopyOfDomain(kBundleId, ".unversioned", &error), std::nullopt);  // no file: nothing to keep
    EXPECT_EQ(error, "");

    d->set("k", 1);  // not yet in the file: written first
    // The pending change is written to the file before the copy is made.
    auto copy = d->keepCopyOfDomain(kBundleId, ".unversioned", &error);
    ASSERT_TRUE(copy) << error;
    EXPECT_EQ(*copy, appFile().string() + ".unversioned");
    EXPECT_EQ(kit::loadSettingsFile(*copy).value, Value(Dictionary{{"k", 1}}));
    // The copy is byte for byte the same as the file.
    EXPECT_EQ(kittest::readFile(*copy), kittest::readFile(appFile()));

    d->set("k", 2);
    copy = d->keepCopyOfDomain(kBundleId, ".unversioned", &error);
    ASSERT_TRUE(copy) << error;
    // An existing copy is kept. The new copy takes the next numbered name.
    EXPECT_EQ(*copy, appFile().string() + ".unversioned.2");
    EXPECT_EQ(kit::loadSettingsFile(appFile().string() + ".unversioned").value, Value(Dictionary{{"k", 1}}));
}

TEST_F(UserDefaultsTest, ValuesAFileCannotKeepAreReportedAndTheRestIsRead) {
    kittest::writeFile(appFile(), "<plist><dict><key>big</key><integer>99999999999999999999</integer>"
                                  "<key>late</key><date>2100-01-01T00:00:00Z</date>"
                                  "<key>kept</key><integer>5</integer></dict></plist>");
    auto d = open();
    // The integer is too large for 64 bits, so it reads as missing and is reported by key. The
    // other keys still load.
    EXPECT_EQ(d->object("big"), std::nullopt);
    EXPECT_EQ(d->integerForKey("kept"), 5);
    EXPECT_EQ(d->dateForKey("late"), Date{36159.0 * 86400});  // 2100-01-01: 36159 days after 2001-01-01
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_THAT(diagnostics[0], HasSubstr(appFile().string()));
    EXPECT_THAT(diagnostics[0], HasSubstr("\"big\" is read as missing"));

    // What is stored is what the file gives back.
    d->set("text", "a\xff");
    // The invalid byte becomes U+FFFD when stored, so memory already holds what the file will give
    // back.
    EXPECT_EQ(d->stringForKey("text"), "a\uFFFD");
    ASSERT_TRUE(d->synchronize());
    EXPECT_EQ(open()->stringForKey("text"), "a\uFFFD");
}

}  // namespace
