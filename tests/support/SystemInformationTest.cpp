/*
 * Tests for two pieces of support code: the system information report, and the file controller
 * that renders property lists as text. The report tests call tuckaway::systemInfo with a
 * FakeSystemInfo whose sysctl values, locale collator and tool outputs are set in SetUp and
 * changed per test. They check the order of the report lines, which tools ran, what was logged,
 * and how serial-number lines and invalid bytes are handled. The FileController tests write
 * property lists under the fixture's home and read them back through the shared controller.
 */
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "common/SupportFakes.h"
#include "kit/PropertyList.h"
#include "kit/UserDefaults.h"
#include "model/Environment.h"
#include "model/LogFixture.h"
#include "support/FileController.h"
#include "support/SystemInformation.h"

namespace {

using testsupport::FakeSystemInfo;

// Keys into info.tools. The fake also records each run under the same string in toolsRun, which is
// why the order check compares against these two constants.
constexpr const char* kCsrutil = "/usr/bin/csrutil status";
constexpr const char* kProfiler = "/usr/sbin/system_profiler SPHardwareDataType SPDisplaysDataType";

class SystemInformationTest : public testsupport::LogFixture {
protected:
    // Debug logs are turned on so the failed-sysctl message reaches sink. The profiler text holds
    // a serial-number line on purpose, and the expected reports must not contain it.
    void SetUp() override {
        LogFixture::SetUp();
        setDebugLogs(true);
        info.tools[kCsrutil] = "System Integrity Protection status: enabled.\n";
        info.tools[kProfiler] =
            "Hardware:\n\n    Hardware Overview:\n\n      Model Name: MacBook Air\n"
            "      Serial Number (system): C02XK1ABCDEF\n      Chip: Apple M1\n";
    }
    FakeSystemInfo info;
    platform::OperatingSystemVersion version{12, 6, 0};
};

TEST_F(SystemInformationTest, TheLinesInOrderWithTheToolsOutputsAndAnEmptyLineBeforeTheHardwareReport) {
    // The serial-number line from the profiler output is gone. The csrutil line stands between
    // Language and Processor, and an empty line separates the report from the hardware text.
    EXPECT_EQ(tuckaway::systemInfo(info, version),
              "System Version = 12.6.0 (21G115)\n"
              "Kernel Version = Darwin 21.6.0\n"
              "Architecture = arm64\n"
              "64 Bit CPU = Yes\n"
              "Language = en_US\n"
              "System Integrity Protection status: enabled.\n"
              "Processor = Apple M1\n"
              "\n"
              "Hardware:\n\n    Hardware Overview:\n\n      Model Name: MacBook Air\n      Chip: Apple M1\n");
    EXPECT_EQ(info.toolsRun, (std::vector<std::string>{kCsrutil, kProfiler}));
}

TEST_F(SystemInformationTest, SixtyFourBitLineIsYesOnlyForOne) {
    // 0, 2 and -1 all give No, so only one value makes the line Yes.
    for (std::int32_t value : {0, 2, -1}) {
        info.integers["hw.cpu64bit_capable"] = value;
        EXPECT_NE(tuckaway::systemInfo(info, version).find("\n64 Bit CPU = No\n"), std::string::npos) << value;
    }
}

TEST_F(SystemInformationTest, ALocaleWithoutCollatorLeavesTheLanguageEmpty) {
    // With no collator only the Language value is empty; the line itself stays in the report.
    info.collator.reset();
    EXPECT_NE(tuckaway::systemInfo(info, version).find("\nLanguage = \n"), std::string::npos);
}

TEST_F(SystemInformationTest, AFailedKernelReadGivesNothingRunsNoToolAndIsLogged) {
    // Each key is erased from a fresh copy, from both maps, so it fails whichever kind the fake
    // stores it as. Each run must return an empty report, start no tool, and log exactly one line
    // naming that key.
    for (const char* missing : {"machdep.cpu.brand_string", "kern.osrelease", "hw.cpu64bit_capable"}) {
        FakeSystemInfo failing = info;
        failing.strings.erase(missing);
        failing.integers.erase(missing);
        failing.toolsRun.clear();
        sink->clear();
        EXPECT_EQ(tuckaway::systemInfo(failing, version), "") << missing;
        EXPECT_TRUE(failing.toolsRun.empty()) << missing;
        ASSERT_EQ(sink->size(), 1u);
        EXPECT_NE(sink->lines()[0].message.find("Sysctl failed: unknown name " + std::string(missing)), std::string::npos);
    }
}

TEST_F(SystemInformationTest, ToolsThatCannotStartOrWriteBadBytesGiveEmptyOrRepairedText) {
    // Erasing csrutil means that tool cannot start, so Language is followed directly by Processor.
    // The 0xFF byte is not valid UTF-8 and comes back as the replacement character EF BF BD.
    info.tools.erase(kCsrutil);
    info.tools[kProfiler] = "Model \xff Name\n";
    const auto text = tuckaway::systemInfo(info, version);
    EXPECT_NE(text.find("Language = en_US\nProcessor = Apple M1\n\nModel \xEF\xBF\xBD Name\n"), std::string::npos);
}

TEST(SerialNumberLines, EveryLineHoldingASerialNumberGoesWholeAndTheOthersStay) {
    struct Case {
        const char* report;
        const char* expected;
    };
    // Any line containing "Serial Number" is dropped together with its line feed, wherever it is
    // indented and whatever precedes it. A last line without a line feed goes too.
    const Case cases[] = {
        {"a\n      Serial Number (system): X1\nb\n", "a\nb\n"},
        // Other indentations, and the display's serial number.
        {"a\n    Serial Number: X1\nb\n", "a\nb\n"},
        {"a\n          Serial Number: X1\nb\n", "a\nb\n"},
        {"a\n        Display Serial Number: 9\nb\n", "a\nb\n"},
        // A last line without its line feed.
        {"a\n      Serial Number: X1", "a\n"},
        {"Serial Number: X1\n", ""},
        {"no serial here\n", "no serial here\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tuckaway::removeSerialNumberLines(c.report), c.expected) << c.report;
}

class FileControllerTest : public testsupport::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        home = kit::UserDefaults::standard().home();
    }
    std::filesystem::path home;
};

TEST_F(FileControllerTest, KeyValueTextIsOneLinePerEntry) {
    // The first 18 characters are "alpha: text\n" (12) plus "beta: " (6), which pins alpha and
    // beta as the first two entries. The line-feed count of 4 shows the newline inside multi is
    // escaped rather than written out.
    kit::Dictionary d{{"alpha", std::string("text")}, {"beta", std::int64_t(3)}, {"gamma", true},
                      {"multi", std::string("two\nlines")}};
    const auto text = tuckaway::FileController::shared().keyValueText(d);
    EXPECT_EQ(text.substr(0, 18), "alpha: text\nbeta: ");
    EXPECT_NE(text.find("\nmulti: two\\nlines\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(tuckaway::FileController::shared().keyValueText({}), "");
}

TEST_F(FileControllerTest, OnlyADictionaryAtTheTopCounts) {
    const auto dir = home / "plists";
    std::filesystem::create_directories(dir);
    // Only the top-level type differs between array.plist and dict.plist, so only that type
    // explains the differing results below.
    kit::writePropertyListFileAtomically(dir / "array.plist", kit::Value(kit::Array{kit::Value(std::int64_t(1))}), nullptr);
    kit::writePropertyListFileAtomically(dir / "dict.plist", kit::Value(kit::Dictionary{{"k", std::string("v")}}), nullptr);
    { std::ofstream(dir / "junk.plist") << "not a property list"; }
    auto& files = tuckaway::FileController::shared();
    EXPECT_FALSE(files.readPropertyList((dir / "array.plist").string()));
    EXPECT_FALSE(files.readPropertyList((dir / "junk.plist").string()));
    EXPECT_FALSE(files.readPropertyList((dir / "missing.plist").string()));
    auto dict = files.readPropertyList((dir / "dict.plist").string());
    ASSERT_TRUE(dict);
    EXPECT_EQ(files.keyValueText(*dict), "k: v\n");
}

TEST_F(FileControllerTest, TheSettingsTextComesFromTheBundlesPropertyListUnderTheUsersLibrary) {
    // A FakeSystem rooted at home places the user's Library under home. settingsText is empty
    // until the bundle's plist exists there.
    auto p = std::make_shared<platform::Platform>();
    p->system = std::make_shared<testsupport::FakeSystem>(home);
    tuckaway::setPlatform(p);
    auto& files = tuckaway::FileController::shared();
    const auto expected = (home / "Library" / "Preferences" / "com.tuckaway.Tuckaway.plist").string();
    EXPECT_EQ(files.settingsPropertyListPath(), expected);
    EXPECT_EQ(files.findOrCreateDirectory(platform::SearchPathDirectory::library, platform::SearchPathDomain::user, ""),
              (home / "Library").string());
    EXPECT_EQ(files.settingsText(), "");
    kit::writePropertyListFileAtomically(expected, kit::Value(kit::Dictionary{{"launchCount", std::int64_t(3)}}), nullptr);
    EXPECT_EQ(files.settingsText(), "launchCount: 3\n");
    // No identifier, no path.
    useBundle({{"CFBundleVersion", std::string("1")}});
    EXPECT_EQ(files.settingsPropertyListPath(), "");
    EXPECT_EQ(files.settingsText(), "");
    // The shared platform is reset so later tests do not use this fake.
    tuckaway::setPlatform(nullptr);
}

}  // namespace
