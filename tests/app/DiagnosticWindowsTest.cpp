// The diagnostic windows of the Debug menu, worked through the program as a
// person works them: the running applications and the records following
// their sources live with the selection kept across re-sorting, the window
// list's filters, and the observation's cases that no gesture reaches.

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/ShellWindows.h"
#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "model/CGWindowList.h"
#include "model/Environment.h"
#include "support/RecordsViewControllers.h"
#include "support/RunningAppsViewController.h"
#include "support/WindowListViewController.h"

namespace apptest {
namespace {

// Fixture that turns on the Debug menu and debug logs in the defaults, launches Tuckaway and then
// clicks it in the Dock before each test.
class DiagnosticWindowsTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
        runOk("defaults write enableDebugMenu true\ndefaults write enableDebugLogs true\nlaunch\nwait 1\n"
              "dock click Tuckaway");
    }
    template <class T>
    std::shared_ptr<T> content(const std::string& key) {
        auto app = std::dynamic_pointer_cast<tuckaway::AppDelegate>(tuckaway::appDelegate());
        if (!app) return nullptr;
        auto controller = std::dynamic_pointer_cast<tuckaway::SupportWindowController>(
            app->shellWindows()->controller(key));
        return controller ? std::dynamic_pointer_cast<T>(controller->contentViewController()) : nullptr;
    }
    // One column of the table's rows, top to bottom.
    std::vector<std::string> column(const std::string& window, const std::string& table, const std::string& id) {
        std::vector<std::string> values;
        // A string cell is taken as it is; any other value is written out as its JSON dump, so
        // numbers come back as their digits.
        for (const auto& row : at("ownWindows[title=\"" + window + "\"].controls[identifier=" + table + "].rows"))
            values.push_back(row.contains(id) && row[id].is_string() ? row[id].get<std::string>() : row[id].dump());
        return values;
    }
    // Builds the path to one member of a table control, such as its selection, rows or
    // sortDescriptors.
    nlohmann::json table(const std::string& window, const std::string& table, const std::string& member) {
        return at("ownWindows[title=\"" + window + "\"].controls[identifier=" + table + "]." + member);
    }
    std::vector<std::string> logMessages() {
        std::vector<std::string> lines;
        for (const auto& line : at("tuckaway.log")) lines.push_back(line["message"].get<std::string>());
        return lines;
    }
    // Counts exact matches of the message, so a test can require that a change was logged once and
    // not twice.
    std::size_t countLog(const std::string& message) {
        auto lines = logMessages();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), message));
    }
};

TEST_F(DiagnosticWindowsTest, RunningApplicationsFollowLaunchesAndEndsAndKeepTheSelectionAcrossSorting) {
    runOk("menu Debug/Running Applications");
    const std::string w = "Running Applications";
    EXPECT_EQ(at("ownWindows[title=\"Running Applications\"].visible"), true);
    const auto before = column(w, "runningApps", "localizedName");
    // Unsorted, the rows follow the workspace's launch order, with Tuckaway last; the count and
    // the active application agree with it.
    EXPECT_EQ(before, (std::vector<std::string>{"Dock", "Finder", "TextEdit", "Books", "Stickies", "Tuckaway"}));
    EXPECT_EQ(table(w, "totalApps", "value"), "6");
    EXPECT_EQ(table(w, "activeApp", "value"), "Tuckaway");

    // Sorted by name, then Finder picked.
    runOk("click \"Running Applications\" control runningApps column localizedName");
    // One click on the localizedName header sorts by name in ascending order.
    EXPECT_EQ(column(w, "runningApps", "localizedName"),
              (std::vector<std::string>{"Books", "Dock", "Finder", "Stickies", "TextEdit", "Tuckaway"}));
    // In the sorted list, row 2 is Finder.
    runOk("pick \"Running Applications\" control runningApps row 2");
    EXPECT_EQ(table(w, "runningApps", "selection"), nlohmann::json::array({2}));

    // A launch: one line, the name as the last launched, one more row, and
    // Finder still selected in its new place.
    // (Messages comes to the front; the menu brings our window back.)
    runOk("app launch Messages\nwait 1\ndock click Tuckaway\nmenu Debug/Running Applications");
    // The launch must log exactly one insertion line; the removal name is still empty.
    EXPECT_EQ(countLog("RunningApps INSERT: Messages"), 1u);
    EXPECT_EQ(table(w, "lastInserted", "value"), "Messages");
    EXPECT_EQ(table(w, "lastRemoved", "value"), "");
    EXPECT_EQ(table(w, "totalApps", "value"), "7");
    EXPECT_EQ(column(w, "runningApps", "localizedName"),
              (std::vector<std::string>{"Books", "Dock", "Finder", "Messages", "Stickies", "TextEdit", "Tuckaway"}));
    // Messages sorts after Finder, so Finder keeps index 2 and the selection stays on it.
    EXPECT_EQ(table(w, "runningApps", "selection"), nlohmann::json::array({2}));

    // Descending now: Finder moves and stays selected.
    runOk("click \"Running Applications\" control runningApps column localizedName");
    EXPECT_EQ(column(w, "runningApps", "localizedName").front(), "Tuckaway");
    // A second click on the header sorts the seven names in descending order. Finder comes fifth,
    // so the selection that follows it reads index 4.
    EXPECT_EQ(table(w, "runningApps", "selection"), nlohmann::json::array({4}));

    // An end: the last launched stays.
    runOk("app quit Stickies\nwait 1\ndock click Tuckaway\nmenu Debug/Running Applications");
    EXPECT_EQ(countLog("RunningApps REMOVE: Stickies"), 1u);
    EXPECT_EQ(table(w, "lastRemoved", "value"), "Stickies");
    // A removal does not clear lastInserted.
    EXPECT_EQ(table(w, "lastInserted", "value"), "Messages");
    EXPECT_EQ(table(w, "totalApps", "value"), "6");
    // Without Stickies the descending list is Tuckaway, TextEdit, Messages, Finder, Dock, Books,
    // so Finder and its selection move up to index 3.
    EXPECT_EQ(table(w, "runningApps", "selection"), nlohmann::json::array({3}));

    // Unsorted again: the workspace's order (launch order) and no sort.
    runOk("click \"Running Applications\" control \"Unsorted Order\"\nwait 0.1");
    // Unsorted again: Stickies is gone, and Messages, launched last, comes last.
    EXPECT_EQ(column(w, "runningApps", "localizedName"),
              (std::vector<std::string>{"Dock", "Finder", "TextEdit", "Books", "Tuckaway", "Messages"}));
    EXPECT_EQ(table(w, "runningApps", "sortDescriptors"), nlohmann::json::array());

    // The check box switches automatic rearranging.
    auto controller = content<tuckaway::RunningAppsViewController>("RunningApps");
    ASSERT_TRUE(controller);
    runOk("tick \"Running Applications\" control autoRearrange");
    EXPECT_TRUE(controller->automaticallyRearrangesObjects());
    runOk("untick \"Running Applications\" control autoRearrange");
    EXPECT_FALSE(controller->automaticallyRearrangesObjects());
}

// The cells show each application as it is now: hiding one shows "Yes" in
// its row at once, with no change of the list. The order follows such a
// change only while "Rearrange automatically" is ticked.
TEST_F(DiagnosticWindowsTest, RunningApplicationRowsAreLiveAndRearrangeWhenAsked) {
    runOk("menu Debug/Running Applications");
    const std::string w = "Running Applications";
    // hiddenOf pairs the name and Hidden columns by index, so it finds a row under any order. A
    // name with no row gives "(no row)".
    auto hiddenOf = [&](const std::string& name) {
        const auto names = column(w, "runningApps", "localizedName");
        const auto hidden = column(w, "runningApps", "hidden");
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return hidden[i];
        return std::string("(no row)");
    };
    EXPECT_EQ(hiddenOf("TextEdit"), "No");
    runOk("app hide TextEdit");
    EXPECT_EQ(hiddenOf("TextEdit"), "Yes");
    runOk("app unhide TextEdit");
    EXPECT_EQ(hiddenOf("TextEdit"), "No");

    // Sorted by the Hidden column (No before Yes): without automatic
    // rearranging a hidden application keeps its row.
    runOk("dock click Tuckaway\nmenu Debug/Running Applications\n"
          "click \"Running Applications\" control runningApps column hidden");
    const auto sorted = column(w, "runningApps", "localizedName");
    // Every application is visible here, so all Hidden keys tie at No and the sorted order is
    // still the launch order.
    ASSERT_EQ(sorted, (std::vector<std::string>{"Dock", "Finder", "TextEdit", "Books", "Stickies", "Tuckaway"}));
    runOk("app hide Finder\nwait 0.1");  // the workspace tells of it a moment later
    // Without rearranging, Finder keeps row 1 while its cell reads Yes.
    EXPECT_EQ(column(w, "runningApps", "localizedName"), sorted);
    EXPECT_EQ(column(w, "runningApps", "hidden")[1], "Yes");
    runOk("app unhide Finder\ndock click Tuckaway\nmenu Debug/Running Applications\n"
          "tick \"Running Applications\" control autoRearrange\napp hide Finder\nwait 0.1");
    // With autoRearrange ticked, Finder is the only Yes, so it moves to the end and the others
    // keep their order.
    EXPECT_EQ(column(w, "runningApps", "localizedName"),
              (std::vector<std::string>{"Dock", "TextEdit", "Books", "Stickies", "Tuckaway", "Finder"}));
    EXPECT_EQ(column(w, "runningApps", "hidden").back(), "Yes");
}

// Calls observeValue directly with hand-built changes, the cases that no gesture in the program
// produces.
TEST_F(DiagnosticWindowsTest, TheRunningApplicationsObservationTakesEveryCaseOfAChange) {
    runOk("menu Debug/Running Applications");
    auto controller = content<tuckaway::RunningAppsViewController>("RunningApps");
    ASSERT_TRUE(controller);
    using Change = tuckaway::RunningAppsViewController::ObservedChange;
    const auto context = tuckaway::RunningAppsViewController::observationContext();
    const std::string keyPath = "runningApplications";
    // Looks up the live application object by name in the platform's workspace, or returns an
    // empty pointer when no application has that name.
    auto running = [&](const std::string& name) {
        for (const auto& app : tuckaway::platform().workspace->runningApplications())
            if (app->localizedName() == name) return app;
        return platform::RunningApplicationPtr();
    };
    // The rows are recorded first, so the end of the test can show that none of the direct calls
    // changed the table.
    const auto rows = column("Running Applications", "runningApps", "localizedName");

    // Another context, or no change at all: nothing.
    Change insertion{2, {}, {running("Finder")}, {}};
    int otherContext = 0;
    // An unknown context, a null change and a change with no kind are all ignored, so lastInserted
    // stays empty through all three.
    controller->observeValue(&keyPath, &insertion, &otherContext);
    controller->observeValue(&keyPath, nullptr, context);
    Change noKind{std::nullopt, {}, {running("Finder")}, {}};
    controller->observeValue(&keyPath, &noKind, context);
    EXPECT_EQ(controller->lastInserted(), "");

    // Several at once: a line each, the last one's name stays.
    Change several{2, {}, {running("Finder"), running("Books")}, {}};
    // Two inserted applications log one line each; lastInserted ends on the last of them, Books.
    controller->observeValue(&keyPath, &several, context);
    EXPECT_EQ(countLog("RunningApps INSERT: Finder"), 1u);
    EXPECT_EQ(countLog("RunningApps INSERT: Books"), 1u);
    EXPECT_EQ(controller->lastInserted(), "Books");
    Change removals{3, {}, {}, {running("TextEdit"), running("Stickies")}};
    // Removals set lastRemoved to the last name removed, Stickies, and leave lastInserted as
    // Books.
    controller->observeValue(&keyPath, &removals, context);
    EXPECT_EQ(controller->lastRemoved(), "Stickies");
    EXPECT_EQ(controller->lastInserted(), "Books");

    // A setting change names its key path; a replacement should never come.
    Change setting{1, true, {}, {}};
    controller->observeValue(&keyPath, &setting, context);
    // With a null key path, the setting line says "keypath" in place of the path.
    controller->observeValue(nullptr, &setting, context);
    EXPECT_EQ(countLog("runningApplications has been set to true"), 1u);
    EXPECT_EQ(countLog("keypath has been set to true"), 1u);
    Change replacement{4, {}, {running("Finder")}, {}};
    // A replacement goes to the default branch and is logged as one that should never occur.
    controller->observeValue(&keyPath, &replacement, context);
    EXPECT_EQ(countLog("observeValue DEFAULT should never occur"), 1u);
    runOk("wait 0.1");
    // After the run loop turns, the table still has the rows recorded at the start.
    EXPECT_EQ(column("Running Applications", "runningApps", "localizedName"), rows);
}

TEST_F(DiagnosticWindowsTest, TheWindowListFiltersByItsCheckBoxesAndKeepsOrClearsTheSort) {
    runOk("menu Debug/Window List");
    const std::string w = "Window List";
    // Collects the distinct owner process ids in the table's kCGWindowOwnerPID column.
    auto owners = [&] {
        std::set<std::string> pids;
        for (const auto& pid : column(w, "windowList", "kCGWindowOwnerPID")) pids.insert(pid);
        return pids;
    };
    auto controller = content<tuckaway::WindowListViewController>("WindowList");
    ASSERT_TRUE(controller);
    const auto all = column(w, "windowList", "kCGWindowNumber");
    // Unfiltered, the table has one row for each entry of the controller's dataDict.
    EXPECT_EQ(all.size(), controller->dataDict().size());
    // Rows owned by process 1000 are present before excludeTuckaway is ticked, and that box's
    // filter excludes exactly that id.
    EXPECT_TRUE(owners().count("1000"));

    runOk("tick \"Window List\" control excludeTuckaway");
    EXPECT_FALSE(owners().count("1000"));
    EXPECT_EQ(controller->lastFilter().format, "(kCGWindowOwnerPID != 1000)");
    runOk("tick \"Window List\" control layerZeroOrLess");
    // A second box joins its condition to the first with &&, with the layer condition placed
    // first.
    EXPECT_EQ(controller->lastFilter().format, "(kCGWindowLayer <= 0 && kCGWindowOwnerPID != 1000)");
    runOk("tick \"Window List\" control onscreenOnly\ntick \"Window List\" control excludeDesktop");
    // The on-screen and desktop boxes change the list option, not the predicate format, and every
    // row left is on screen.
    EXPECT_EQ(controller->lastFilter().option, 17u);
    for (const auto& onScreen : column(w, "windowList", "kCGWindowIsOnscreen")) EXPECT_EQ(onScreen, "Yes");

    // A column sort survives filtering while "clearSort" is off.
    runOk("click \"Window List\" control windowList column kCGWindowName");
    auto names = column(w, "windowList", "kCGWindowName");
    // The name cells are strings, so is_sorted checks plain string order.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Unticking onscreenOnly filters again. With clearSort off, the sort on kCGWindowName stays
    // and the new rows come sorted as well.
    runOk("untick \"Window List\" control onscreenOnly");
    EXPECT_EQ(table(w, "windowList", "sortDescriptors")[0]["key"], "kCGWindowName");
    names = column(w, "windowList", "kCGWindowName");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // With it on, the rows come back in the window server's order.
    runOk("tick \"Window List\" control clearSort");
    EXPECT_EQ(table(w, "windowList", "sortDescriptors"), nlohmann::json::array());
    // The expected order comes from calling filteredWindowList directly with the controller's last
    // option and predicate.
    std::vector<std::string> expected;
    for (const auto& info : tuckaway::filteredWindowList(controller->lastFilter().option, platform::kNullWindow,
                                                         controller->lastFilter().predicate))
        expected.push_back(std::to_string(info.number));
    EXPECT_EQ(column(w, "windowList", "kCGWindowNumber"), expected);
}

TEST_F(DiagnosticWindowsTest, AListThatGrewSinceTheWindowOpenedShowsEveryRowWhenFilteredAgain) {
    runOk("menu Debug/Window List");
    const std::string w = "Window List";
    const auto before = column(w, "windowList", "kCGWindowNumber").size();
    runOk("window open TextEdit \"Later\" 100,100,300,200\nwindow open TextEdit \"Later Still\" 120,120,300,200\n"
          "dock click Tuckaway\nmenu Debug/Window List");
    // Windows opened after the list appeared do not show until Refresh is clicked, even when the
    // window is brought back.
    EXPECT_EQ(column(w, "windowList", "kCGWindowNumber").size(), before) << "no refresh without the action";
    runOk("click \"Window List\" control Refresh");
    const auto names = column(w, "windowList", "kCGWindowName");
    // After Refresh, both new windows are there, "Later Still" once.
    EXPECT_EQ(names.size(), before + 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Later Still"), 1);
    // Every row must have a window number; a cell without a value would dump as "null".
    for (const auto& number : column(w, "windowList", "kCGWindowNumber")) EXPECT_NE(number, "null");
}

TEST_F(DiagnosticWindowsTest, AWindowWithoutANameIsLoggedAsNoNameWhenItsNameCellIsMade) {
    runOk("menu Debug/Window List");
    auto controller = content<tuckaway::WindowListViewController>("WindowList");
    ASSERT_TRUE(controller);
    // Two rows are built in-process, and window 502 gets no name.
    platform::WindowInfo named, unnamed;
    named.number = 501;
    named.name = "Named";
    unnamed.number = 502;
    // rowsFor turns the window infos into rows that are set as the array controller's content
    // directly, without any filter.
    controller->arrayController()->setContent(controller->rowsFor({named, unnamed}));
    auto table = controller->tableView();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfRows(), 2u);
    const int name = table->columnWithIdentifier("kCGWindowName");
    ASSERT_GE(name, 0);
    // Reading each row's name cell is what writes the log line, and a window with no name is
    // logged as "NO NAME".
    for (std::size_t row = 0; row < 2; ++row) table->objectValue(static_cast<std::size_t>(name), row);
    EXPECT_EQ(countLog("Object kCGWindowName: Named"), 1u);
    EXPECT_EQ(countLog("Object kCGWindowName: NO NAME"), 1u);
    // An empty list gives an empty table.
    controller->arrayController()->setContent({});
    EXPECT_EQ(table->numberOfRows(), 0u);
}

TEST_F(DiagnosticWindowsTest, RecordsFollowTheirRegistryAndKeepTheSelectionByTheirKey) {
    runOk("menu Debug/Application Records");
    const std::string w = "Application Records";
    // Each record's title puts the version in parentheses after the name; only Books shows an
    // enabled tap.
    EXPECT_EQ(column(w, "appInfo", "appTitle"),
              (std::vector<std::string>{"Finder (12.6)", "TextEdit (1.17)", "Books (4.4)"}));
    EXPECT_EQ(column(w, "appInfo", "tapStatus"), (std::vector<std::string>{"no tap", "no tap", "enabled"}));

    // Descending by process id; TextEdit and Books picked.
    runOk("click \"Application Records\" control appInfo column pid\n"
          "click \"Application Records\" control appInfo column pid");
    // The two clicks on the pid header sort ascending and then descending.
    EXPECT_EQ(column(w, "appInfo", "pid"), (std::vector<std::string>{"103", "102", "101"}));
    runOk("pick \"Application Records\" control appInfo row 0\n"
          "pick \"Application Records\" control appInfo row 1 with cmd");
    EXPECT_EQ(table(w, "appInfo", "selection"), nlohmann::json::array({0, 1}));

    // A new record on top moves them down; they stay selected.
    runOk("app launch Messages\nwait 1");
    // Messages goes to the top of the descending list, so the two selected records move to rows 1
    // and 2.
    EXPECT_EQ(column(w, "appInfo", "localizedName").front(), "Messages");
    EXPECT_EQ(table(w, "appInfo", "selection"), nlohmann::json::array({1, 2}));
    // A selected record leaves: the other stays selected, none takes its place.
    runOk("app quit TextEdit\nwait 1");
    EXPECT_EQ(column(w, "appInfo", "localizedName"), (std::vector<std::string>{"Messages", "Books", "Finder"}));
    // TextEdit's record goes. Books, now at row 1, keeps its selection, and no other row is
    // selected in TextEdit's place.
    EXPECT_EQ(table(w, "appInfo", "selection"), nlohmann::json::array({1}));

    // A header that names no sort column changes nothing.
    auto controller = content<tuckaway::AppInfoViewController>("AppInfo");
    ASSERT_TRUE(controller);
    auto tableView = controller->tableView();
    // A descriptor with a key that no column sorts by is passed to sortDescriptorsDidChange, and
    // the rows keep their order.
    tableView->setSortDescriptors({kit::SortDescriptor{"bogus", true}});
    controller->sortDescriptorsDidChange(*tableView, {});
    EXPECT_EQ(column(w, "appInfo", "localizedName"), (std::vector<std::string>{"Messages", "Books", "Finder"}));

    // Unsorted: the registry's stored order, no sort indicator.
    runOk("click \"Application Records\" control \"Unsorted Order\"");
    // The registry's stored order differs from the sorted view: Finder, Books, Messages.
    EXPECT_EQ(column(w, "appInfo", "localizedName"), (std::vector<std::string>{"Finder", "Books", "Messages"}));
    EXPECT_EQ(table(w, "appInfo", "sortDescriptors"), nlohmann::json::array());
    // The controller's sort column returns to unsorted as well as the table's descriptors.
    EXPECT_EQ(controller->sortColumn(), tuckaway::AppInfoArrayController::ColumnOrder::unsorted);
}

TEST_F(DiagnosticWindowsTest, TheAccessibilityDataWindowShowsEveryTuckedWindowLive) {
    runOk("menu Debug/Accessibility Data");
    const std::string w = "Accessibility Data";
    // No window is tucked yet, so the table has no rows.
    EXPECT_EQ(table(w, "axData", "rows"), nlohmann::json::array());
    runOk("double-click TextEdit/Notes.txt\nwait 0.5");
    // Double-clicking Notes.txt tucks it, and its row shows the title, the owner TextEdit and
    // process id 102.
    ASSERT_EQ(column(w, "axData", "axTitle"), std::vector<std::string>{"Notes.txt"});
    EXPECT_EQ(column(w, "axData", "axOwner"), std::vector<std::string>{"TextEdit"});
    EXPECT_EQ(column(w, "axData", "axPID"), std::vector<std::string>{"102"});
    const auto origin = column(w, "axData", "axFrameRectOrigin").front();
    // The origin is checked only for its opening bracket and a ".0, " between the two numbers.
    EXPECT_EQ(origin.front(), '(');
    EXPECT_NE(origin.find(".0, "), std::string::npos) << origin;
    runOk("double-click collapsed Notes.txt\nwait 0.5");
    // Double-clicking the collapsed window brings Notes.txt back, and its row leaves the table.
    EXPECT_EQ(table(w, "axData", "rows"), nlohmann::json::array());
}

}  // namespace
}  // namespace apptest
