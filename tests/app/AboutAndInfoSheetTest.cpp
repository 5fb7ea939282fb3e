// The About box filled from the bundle (version and build, missing values,
// the copyright text, the credits in the appearance's text colour, a damaged
// credits resource) and the information sheet's Close.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/AppDelegate.h"
#include "app/ShellWindows.h"
#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "kit/Bundle.h"
#include "kit/TempFolder.h"
#include "support/AboutViewController.h"
#include "ui/TextView.h"
#include "ui/Sheet.h"

namespace apptest {
namespace {

// Information dictionary values changed for one test and put back after it.
class InfoValues {
public:
    ~InfoValues() {
        for (const auto& [key, value] : saved_) kit::Bundle::main().setInfoValue(key, value);
    }
    void set(const std::string& key, kit::Value value) {
        if (!saved_.count(key)) {
            const kit::Value* old = kit::Bundle::main().objectForInfoDictionaryKey(key);
            saved_[key] = old ? *old : kit::Value();
        }
        kit::Bundle::main().setInfoValue(key, std::move(value));
    }

private:
    std::map<std::string, kit::Value> saved_;
};

class AboutAndInfoSheetTest : public drivertest::DriverFixture {
protected:
    // Each test starts from the fixture's session with the app launcher installed, so the scripts
    // run through runOk can launch the application.
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
    }
    // Returns null when the application delegate is not an AppDelegate, for example before launch.
    std::shared_ptr<tuckaway::ShellWindows> shells() {
        auto app = std::dynamic_pointer_cast<tuckaway::AppDelegate>(tuckaway::appDelegate());
        return app ? app->shellWindows() : nullptr;
    }
    // Returns null when there is no About controller or it has no content view controller yet;
    // only after openAbout does the outlet lookup find the credits text view.
    std::shared_ptr<kit::TextView> credits() {
        auto about = std::dynamic_pointer_cast<tuckaway::SupportWindowController>(shells()->controller("About"));
        if (!about || !about->contentViewController()) return nullptr;
        return about->contentViewController()->outlet<kit::TextView>("appCreditsTextView");
    }
    // Reads the value of the control with the given identifier in the window titled "About
    // Tuckaway", through the driver's query path.
    nlohmann::json label(const std::string& id) {
        return at("ownWindows[title=\"About Tuckaway\"].controls[identifier=" + id + "].value");
    }
    // Launches, clicks the Dock icon, then chooses About from the application menu; any bundle
    // change must come before this call to show in the window.
    void openAbout() { runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/About Tuckaway"); }
};

// A missing value leaves its slot empty but keeps the surrounding text, so short version "2.3.1"
// with no build gives "Version 2.3.1 ()".
TEST_F(AboutAndInfoSheetTest, TheVersionLabelReadsVersionShortVersionAndBuildAndKeepsItsShapeWhenOneIsMissing) {
    // Declared before the loop so its destructor puts back both keys after the window check too.
    InfoValues values;
    struct Case {
        kit::Value shortVersion, build;
        const char* label;
    };
    const Case cases[] = {
        {"2.3.1", "231", "Version 2.3.1 (231)"},
        {kit::Value(), "231", "Version  (231)"},
        {"2.3.1", kit::Value(), "Version 2.3.1 ()"},
        {kit::Value(), kit::Value(), "Version  ()"},
    };
    for (const auto& c : cases) {
        values.set("CFBundleShortVersionString", c.shortVersion);
        values.set("CFBundleVersion", c.build);
        EXPECT_EQ(tuckaway::AboutViewController::versionLabelText(), c.label);
    }
    // Known values are set again before the window opens, because the last case left both keys
    // empty.
    values.set("CFBundleShortVersionString", "2.3.1");
    values.set("CFBundleVersion", "231");
    openAbout();
    EXPECT_EQ(label("appVersion"), "Version 2.3.1 (231)");
    EXPECT_EQ(label("appName"), "Tuckaway");
}

TEST_F(AboutAndInfoSheetTest, TheCopyrightIsTheLocalisedTextOrTheBundlesOwnNeverTheKey) {
    // The strings table has a translation.
    EXPECT_EQ(tuckaway::AboutViewController::copyrightText(), "Copyright \u00a9 Tuckaway. All rights reserved.");
    // A bundle without one gives the information dictionary's value.
    kittest::TempFolder folder;
    // The localisation folder exists but holds no strings table, so the lookup falls back to the
    // information dictionary.
    std::filesystem::create_directories(folder.path() / "en.lproj");
    std::ofstream(folder.path() / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleName</key><string>Tuckaway</string>"
           "<key>NSHumanReadableCopyright</key><string>Copyright 2026 Us</string></dict></plist>\n";
    // Both texts are read while the temporary bundle is main, and the previous bundle is restored
    // before any check.
    const auto previous = kit::Bundle::main().resourcePath();
    kit::Bundle::configureMain(folder.path());
    const std::string untranslated = tuckaway::AboutViewController::copyrightText();
    // With the key removed as well, the result is an empty string rather than the key's name.
    kit::Bundle::main().setInfoValue("NSHumanReadableCopyright", kit::Value());
    const std::string missing = tuckaway::AboutViewController::copyrightText();
    kit::Bundle::configureMain(previous);
    EXPECT_EQ(untranslated, "Copyright 2026 Us");
    EXPECT_EQ(missing, "");
}

TEST_F(AboutAndInfoSheetTest, TheCreditsAreDrawnInTheTextColourOfTheAppearance) {
    struct Case {
        const char* setting;
        kit::Color color;
    };
    const Case cases[] = {
        {"defaults delete -g AppleInterfaceStyle", kit::Color::black()},
        {"defaults write -g AppleInterfaceStyle \"Dark\"", kit::Color::white()},
    };
    // Every case starts a fresh desktop and reinstalls the launcher, so the appearance setting is
    // written before the launch that reads it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        start(sim::defaultDesktop());
        driver::AppLauncher::install(*session_);
        runOk(c.setting);
        openAbout();
        auto view = credits();
        ASSERT_TRUE(view);
        // The resource colours its lines; every character takes the appearance's colour.
        EXPECT_EQ(view->attributes().color, c.color);
        EXPECT_NE(view->string().find("Design and Engineering\nThe Tuckaway team\n"), std::string::npos)
            << view->string();
        // The headings keep their bold face; the lines under them do not.
        auto boldText = [&] {
            std::string bold;
            for (const auto& run : view->runs())
                if (run.bold) bold += view->string().substr(run.start, run.length);
            return bold;
        };
        EXPECT_EQ(boldText(), "Design and Engineering\nThanks\n");
    }
}

TEST_F(AboutAndInfoSheetTest, ADamagedCreditsResourceIsLoggedAndTheOtherFieldsAreStillFilled) {
    kittest::TempFolder folder;
    const auto previous = kit::Bundle::main().resourcePath();
    // The whole resource folder is copied so only Credits.rtf differs; the truncating write leaves
    // an RTF group that is never closed.
    std::filesystem::copy(previous, folder.path(), std::filesystem::copy_options::recursive);
    std::ofstream(folder.path() / "Credits.rtf", std::ios::trunc) << "{\\rtf1 the credits {never end";
    kit::Bundle::configureMain(folder.path());
    runOk("defaults write enableDebugLogs true");
    openAbout();
    // The About window has been filled by now, so the normal bundle can come back before the log
    // and labels are read.
    kit::Bundle::configureMain(previous);
    // Counts messages that begin with the prefix (rfind at 0); exactly one such line must appear,
    // at Error level in the generic category.
    int lines = 0;
    for (const auto& line : at("tuckaway.log"))
        if (line["message"].get<std::string>().rfind("Unable to create attributed string: ", 0) == 0) {
            ++lines;
            EXPECT_EQ(line["level"], "Error");
            EXPECT_EQ(line["category"], "generic");
        }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(label("appName"), "Tuckaway");
    // The version comes from the copied bundle's own information values, so the damaged credits
    // did not stop the other fields.
    EXPECT_EQ(label("appVersion"), "Version 5.3.2 (532)");
    EXPECT_EQ(label("appCopyright"), "Copyright \u00a9 Tuckaway. All rights reserved.");
    auto view = credits();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->string(), "") << "the credits view keeps what the interface put in it";
}

TEST_F(AboutAndInfoSheetTest, TheInformationSheetsCloseEndsTheSheetOnTheFeedbackWindowOnly) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Send Feedback…\n"
          "click \"Tuckaway Feedback\" control profileHelpButton");
    // Clicking the help button in the feedback window shows the information window as a sheet
    // attached to that window.
    auto info = std::dynamic_pointer_cast<tuckaway::InfoWindowController>(shells()->controller("Info"));
    ASSERT_TRUE(info);
    auto feedback = shells()->controller("Feedback")->window();
    EXPECT_EQ(kit::sheetParent(*info->window()), feedback);
    EXPECT_EQ(at("ownWindows[title=\"System Information\"].visible"), true);

    // Close ends the sheet: the information window hides, the feedback window stays, and the sheet
    // has no parent any more.
    runOk("click \"System Information\" control Close");
    EXPECT_EQ(at("ownWindows[title=\"System Information\"].visible"), false);
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), true);
    EXPECT_FALSE(kit::sheetParent(*info->window()));

    // Shown as a window of its own (no feedback window), Close does nothing.
    runOk("click \"Tuckaway Feedback\" control profileHelpButton");
    EXPECT_EQ(kit::sheetParent(*info->window()), feedback);
    // The feedback window is closed and its collapsed window clicked at 13,13, after which the
    // feedback window is not visible.
    runOk("click \"System Information\" control Close\nclick collapsed \"Tuckaway Feedback\" at 13,13");
    EXPECT_FALSE(feedback->isVisible());
    // The showInfo: action called directly with an empty sender shows the information window by
    // itself, and closeInfoSheet then leaves it visible because there is no sheet to end.
    shells()->actionNamed("showInfo:")(kit::ActionSender{});
    runOk("wait 0.1");
    EXPECT_EQ(at("ownWindows[title=\"System Information\"].visible"), true);
    info->closeInfoSheet();
    EXPECT_EQ(at("ownWindows[title=\"System Information\"].visible"), true);
}

}  // namespace
}  // namespace apptest
