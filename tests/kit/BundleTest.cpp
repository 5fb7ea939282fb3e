/*
 * Tests how a Bundle reads a folder: its Info.plist becomes an info dictionary, resources are
 * looked up beneath the bundle folder only, and localized strings come from per-table .strings
 * files in en.lproj. Each test writes its files into a fresh TempFolder and builds a Bundle with
 * atPath or the constructor. The fixture routes kit diagnostics into a vector, so a test can count
 * how many reports a broken file produced. The main-bundle test instead points Bundle::main at the
 * directory named by TK_RESOURCES_DIR, so it depends on the real files there.
 */
#include "kit/ResourcesDir.h"
#include "kit/Bundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "kit/Diagnostics.h"

namespace {

using kit::Bundle;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A minimal Info.plist shared by the tests: an identifier, a name and one boolean key. It has no
// version key, so a lookup of an absent key can be checked against it.
const char* kInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.Sample</string>
<key>CFBundleName</key><string>Sample</string>
<key>LSUIElement</key><true/>
</dict></plist>)";

// A strings table written as a plist, with one string entry and one integer entry; the integer
// entry checks that a value which is not text falls back to the key.
const char* kMenus = R"(<plist><dict>
<key>Quit</key><string>Beenden</string>
<key>Number</key><integer>3</integer>
</dict></plist>)";

class BundleTest : public ::testing::Test {
protected:
    BundleTest() {
        // The handler captures this and appends each diagnostic line, so tests can assert exactly
        // how many reports were made.
        kit::setDiagnosticHandler([this](std::string line) { diagnostics.push_back(std::move(line)); });
    }
    // The handler is cleared in the destructor body, which runs before the diagnostics vector is
    // destroyed, so a later report cannot write into a dead fixture.
    ~BundleTest() override { kit::setDiagnosticHandler({}); }

    kittest::TempFolder tmp;
    std::vector<std::string> diagnostics;
};

TEST_F(BundleTest, MainBundleDescribesTheApplication) {
    // configureMain must come before Bundle::main(), so that main() describes the resources
    // directory rather than whatever an earlier test configured.
    Bundle::configureMain(TK_RESOURCES_DIR);
    const Bundle& main = Bundle::main();
    EXPECT_EQ(main.bundleIdentifier(), "com.tuckaway.Tuckaway");
    const std::pair<const char*, const char*> expected[] = {
        {"CFBundleName", "Tuckaway"},        {"CFBundleDisplayName", "Tuckaway"}, {"CFBundleShortVersionString", "5.3.2"},
        {"CFBundleVersion", "532"},          {"CFBundleExecutable", "tuckaway"},
    };
    for (auto [key, value] : expected) {
        // ASSERT before dereferencing, because objectForInfoDictionaryKey returns a pointer that
        // is null for an absent key.
        ASSERT_NE(main.objectForInfoDictionaryKey(key), nullptr) << key;
        EXPECT_EQ(*main.objectForInfoDictionaryKey(key), kit::Value(value)) << key;
    }
    EXPECT_EQ(main.pathForResource("Info", "plist"), std::filesystem::path(TK_RESOURCES_DIR) / "Info.plist");
    // localized goes through the main bundle: a key with a table entry gives the translated text,
    // while a key with no entry comes back unchanged.
    EXPECT_THAT(kit::localized("NSHumanReadableCopyright", "Localized in InfoPlist.strings"), StartsWith("Copyright"));
    EXPECT_EQ(kit::localized("Check for Updates...", "Menu item text"), "Check for Updates...");
    EXPECT_TRUE(diagnostics.empty());
}

// Two layouts are accepted: Info.plist directly in the folder, or under Contents with resources in
// Contents/Resources. The Empty folder has no Info.plist at all.
TEST_F(BundleTest, BundlesAreFlatOrHaveContents) {
    kittest::writeFile(tmp.path() / "Flat" / "Info.plist", kInfo);
    kittest::writeFile(tmp.path() / "Sample.app" / "Contents" / "Info.plist", kInfo);
    kittest::writeFile(tmp.path() / "Sample.app" / "Contents" / "Resources" / "Ping.aiff", "sound");
    std::filesystem::create_directories(tmp.path() / "Empty");

    auto flat = Bundle::atPath(tmp.path() / "Flat");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->bundleIdentifier(), "com.example.Sample");
    // In the flat layout the bundle folder itself serves as the resource path.
    EXPECT_EQ(flat->resourcePath(), tmp.path() / "Flat");

    auto app = Bundle::atPath(tmp.path() / "Sample.app");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->bundlePath(), tmp.path() / "Sample.app");
    EXPECT_EQ(*app->objectForInfoDictionaryKey("LSUIElement"), kit::Value(true));
    // kInfo has no CFBundleVersion, so the lookup gives null rather than a default value.
    EXPECT_EQ(app->objectForInfoDictionaryKey("CFBundleVersion"), nullptr);
    EXPECT_EQ(app->pathForResource("Ping", "aiff"), tmp.path() / "Sample.app" / "Contents" / "Resources" / "Ping.aiff");

    // Neither a folder without Info.plist nor a path that does not exist is taken as a bundle;
    // atPath returns null for both.
    EXPECT_EQ(Bundle::atPath(tmp.path() / "Empty"), nullptr);
    EXPECT_EQ(Bundle::atPath(tmp.path() / "Missing"), nullptr);
}

// A truncated plist still yields a bundle, but with an empty dictionary and no identifier.
TEST_F(BundleTest, UnreadableInfoGivesAnEmptyDictionaryAndADiagnostic) {
    kittest::writeFile(tmp.path() / "Broken" / "Info.plist", "<plist><dict><key>");
    auto b = Bundle::atPath(tmp.path() / "Broken");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->infoDictionary().empty());
    EXPECT_EQ(b->bundleIdentifier(), std::nullopt);
    // Exactly one diagnostic is expected, and it must name the file that failed.
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_THAT(diagnostics[0], HasSubstr("Info.plist"));
    // A bundle's files are not ours to move.
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "Broken" / "Info.plist"));
}

TEST_F(BundleTest, ResourcesAreFoundOnlyInsideTheBundle) {
    kittest::writeFile(tmp.path() / "B" / "Info.plist", kInfo);
    kittest::writeFile(tmp.path() / "B" / "Credits.rtf", "{\\rtf1}");
    kittest::writeFile(tmp.path() / "B" / "README", "text");
    kittest::writeFile(tmp.path() / "B" / "en.lproj" / "Help.html", "<p>");
    kittest::writeFile(tmp.path() / "secret.txt", "outside");
    Bundle b(tmp.path() / "B");

    // The type may be given with or without its leading dot. An empty type finds a file without an
    // extension, and subfolders such as en.lproj are searched.
    EXPECT_EQ(b.pathForResource("Credits", "rtf"), tmp.path() / "B" / "Credits.rtf");
    EXPECT_EQ(b.pathForResource("Credits", ".rtf"), tmp.path() / "B" / "Credits.rtf");
    EXPECT_EQ(b.pathForResource("README", ""), tmp.path() / "B" / "README");
    EXPECT_EQ(b.pathForResource("Help", "html"), tmp.path() / "B" / "en.lproj" / "Help.html");
    // A matching name with a different type is not found.
    EXPECT_EQ(b.pathForResource("Credits", "txt"), std::nullopt);
    // Names or types holding '..' or a slash, and an empty name, would point at the bundle folder
    // itself or above it. Each must give nullopt, so secret.txt one level up is not reachable.
    const std::pair<const char*, const char*> escapes[] = {{"../secret", "txt"}, {"..", ""}, {"x", "/../../secret.txt"}, {"", "rtf"}};
    for (auto [name, type] : escapes) EXPECT_EQ(b.pathForResource(name, type), std::nullopt) << name << " " << type;
}

TEST_F(BundleTest, LocalizedStringsFallBackToTheKey) {
    kittest::writeFile(tmp.path() / "B" / "Info.plist", kInfo);
    kittest::writeFile(tmp.path() / "B" / "en.lproj" / "Menus.strings", kMenus);
    kittest::writeFile(tmp.path() / "B" / "en.lproj" / "Broken.strings", "<plist><dict>");
    Bundle b(tmp.path() / "B");

    // localizedString(key, comment, table) returns the table's string for the key, and otherwise
    // the key itself.
    EXPECT_EQ(b.localizedString("Quit", "Confirm Quit button", "Menus"), "Beenden");
    EXPECT_EQ(b.localizedString("Cancel Quit", "Cancel Quit button", "Menus"), "Cancel Quit");
    // Number maps to an integer, so the key is returned instead.
    EXPECT_EQ(b.localizedString("Number", "not text", "Menus"), "Number");
    // Without a table argument the Localizable table is used, as the thread test relies on. This
    // folder has none, so the key comes back.
    EXPECT_EQ(b.localizedString("Quit", "no Localizable table"), "Quit");
    EXPECT_EQ(b.localizedString("Quit", "no such table", "Missing"), "Quit");
    // A table name containing '..' is not followed; the key comes back.
    EXPECT_EQ(b.localizedString("Quit", "bad table name", "../Menus"), "Quit");
    // Missing tables, missing keys and refused names are all silent.
    EXPECT_TRUE(diagnostics.empty());

    // A table that fails to parse is kept like a good one, so the second lookup uses the stored
    // result and does not report again.
    EXPECT_EQ(b.localizedString("Quit", "broken", "Broken"), "Quit");
    EXPECT_EQ(b.localizedString("Quit", "broken", "Broken"), "Quit");
    EXPECT_EQ(diagnostics.size(), 1u);  // read once, reported once

    // A table is read once and kept.
    kittest::writeFile(tmp.path() / "B" / "en.lproj" / "Menus.strings", "<plist><dict/></plist>");
    // Menus was stored by the first lookup, so overwriting its file with an empty dictionary does
    // not change the answer.
    EXPECT_EQ(b.localizedString("Quit", "Confirm Quit button", "Menus"), "Beenden");
}

}  // namespace
