#pragma once
// A running simulated desktop and the commands that drive it: the platform
// object made over the desktop (with a capturing log sink), a person's
// gestures (sim::UserInput), the answers queued for alerts, and the dump.
// Scripts, the REPL and the tour all run their commands through one Session.
//
// After every command that changes something, the main run loop runs until
// everything is quiet (no posted work, no busy thread); `wait` lets virtual
// time pass as well, so that later deliveries (notifications, an
// application's end) happen.
//
// Main thread only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "driver/Command.h"
#include "driver/DesktopDump.h"
#include "platform/CapturingLogSink.h"
#include "platform/Platform.h"
#include "platform/Result.h"

namespace kit {
class TableView;
class Window;
}  // namespace kit

namespace sim {
class Desktop;
class SimModalResponder;
class UserInput;
}  // namespace sim

namespace driver {

struct SessionOptions {
    // Where relative snapshot names go; empty: the current directory.
    std::filesystem::path snapshotsDirectory;
};

// An answer for the next alert: its button, and whether the alert's
// suppression box is ticked.
struct AlertAnswer {
    std::string button;
    bool suppress = false;
    std::string path;  // an open panel's choice
};

class Session {
public:
    // Builds the platform over the desktop. Output of commands (dump, defaults
    // read, echo, help) goes to `out`.
    Session(std::shared_ptr<sim::Desktop> desktop, std::ostream& out, SessionOptions options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs one command. A failure says why (the caller adds where).
    platform::Result<bool> run(const Command& command);
    // The window invariants (driver/WindowInvariants.h) on the running
    // application: a failure "check windows failed: NAME: what was found"
    // names the broken ones. Without a launched Tuckaway nothing is checked.
    // They hold once the application has heard of the last change: while
    // the desktop's notices of it are still on their way (a switch of
    // spaces, a hide, an application's end), the state is not judged — the
    // command fails saying so, and with `whenSettled` nothing is checked yet.
    platform::Result<bool> checkWindows(bool whenSettled = false) const;
    // How the checks went: `made` judged the state (passed or not),
    // `unsettled` found the desktop's notices still on their way (a line
    // checked after every command passed then without judging), `idle`
    // found no running Tuckaway, `questions` and `refusals` the questions
    // of ours and the refused quits judged (docs/ui.md, "Seen"). The dump
    // shows them as `windowChecks`.
    //
    // A question is judged as it asked for its answer, at the next check
    // that judges the state; a refused quit by the state the next such
    // check finds, unless the person did something else first (any command
    // but a wait or one that only looks): then it is not judged.
    struct WindowCheckCounts {
        std::uint64_t made = 0;
        std::uint64_t unsettled = 0;
        std::uint64_t idle = 0;
        std::uint64_t questions = 0;
        std::uint64_t refusals = 0;
    };
    const WindowCheckCounts& windowCheckCounts() const { return windowChecks_; }

    // A `quit` command was run.
    bool quitRequested() const { return quit_; }

    // The dump as `dump` prints it.
    nlohmann::ordered_json dump() const;
    DesktopDump& desktopDump() { return dump_; }

    // What `launch` does (starting the application on the desktop). Until
    // set, `launch` fails with a message saying it is not available.
    using Launcher = std::function<platform::Result<bool>(Session&)>;
    void setLauncher(Launcher launcher) { launcher_ = std::move(launcher); }

    // The answers queued by `answer`, oldest first, are the simulated
    // person's answers to our alerts, sheets and panels (the desktop's modal
    // responder); this takes the oldest without a prompt.
    std::optional<AlertAnswer> takeAnswer();

    // The person at one of our windows that runs modally with no answer
    // queued: runs their next command and answers whether there was one
    // (the script runner's next line). Empty: nothing comes.
    void setModalPersonHandler(std::function<bool()> handler);

    // What `tuckaway quit` and `tuckaway open` do (set with the launcher).
    using TuckawayAction = std::function<platform::Result<bool>(Session&, const TuckawayCommand&)>;
    void setTuckawayAction(TuckawayAction action) { tuckawayAction_ = std::move(action); }

    const std::shared_ptr<sim::Desktop>& desktop() const { return desktop_; }
    const std::shared_ptr<platform::Platform>& platform() const { return platform_; }
    const std::shared_ptr<platform::CapturingLogSink>& logSink() const { return logSink_; }

    // Where a relative snapshot name is written; fails for names that would
    // leave the snapshots folder.
    platform::Result<std::filesystem::path> snapshotPath(const std::string& file) const;

private:
    mutable WindowCheckCounts windowChecks_;
    // How many of the questions asked and of the refused quits were judged
    // or passed over (SimModalResponder::askedCount, Application::refusedQuits).
    mutable std::uint64_t questionsTaken_ = 0;
    mutable std::uint64_t refusalsTaken_ = 0;
    platform::Result<bool> runCommand(const Command& command);
    std::shared_ptr<sim::SimModalResponder> responder() const;
    platform::Result<bool> runGesture(const GestureCommand& c);
    platform::Result<bool> runApp(const AppCommand& c);
    platform::Result<bool> runWindowOpen(const WindowOpenCommand& c);
    platform::Result<bool> runWindow(const WindowCommand& c);
    platform::Result<bool> runMenu(const MenuCommand& c);
    platform::Result<bool> runDockClick(const DockClickCommand& c);
    platform::Result<bool> runDockMenu(const DockMenuCommand& c);
    platform::Result<bool> runWaitUploads();
    platform::Result<bool> runWaitUpdate(std::uint64_t bytes);
    // The centre of the application's icon in the Dock; none without one (lock held).
    std::optional<kit::Point> dockIconCentre(pid_t pid) const;
    // Clicks the item of that title in the open menu; when there is none (or
    // it is disabled) closes the menu with a click at `outside` and fails.
    platform::Result<bool> chooseInOpenMenu(const std::string& what, const std::string& title, kit::Point outside);
    // Scrolls the open menu until its item `index` shows (the pointer resting
    // on its arrow) and answers the item's centre; fails when it cannot show.
    platform::Result<kit::Point> scrollMenuToItem(std::size_t index);
    // Rests the pointer on a menu's arrow (a global top-left point) until
    // `done` answers true or the menu has scrolled `maxOffset` points.
    void restOnMenuArrow(kit::Point arrow, double maxOffset, const std::function<bool()>& done);
    platform::Result<bool> runDefaults(const DefaultsCommand& c);
    platform::Result<bool> runSnapshot(const SnapshotCommand& c);
    platform::Result<bool> runExpect(const ExpectCommand& c);
    platform::Result<bool> runDump(const DumpCommand& c);
    platform::Result<bool> runControl(const ControlCommand& c);
    // A click at a point of one of our windows (window coordinates), after
    // checking that no other window covers it.
    platform::Result<bool> clickInWindow(const kit::Window& window, kit::Point inWindow, std::uint64_t modifiers,
                                         const std::string& what);
    // Drags a table's scroller knob until the row shows (nothing when it does).
    platform::Result<bool> scrollTableToRow(const kit::Window& window, kit::TableView& table, std::size_t row,
                                            const std::string& what);
    platform::Result<kit::Point> topLeftInWindow(const kit::Window& window, kit::Point inWindow,
                                                 const std::string& what) const;
    // A global top-left point of a window that a person's press may aim at:
    // the window shows, the point lies on a screen, and the press would
    // reach that window there (no other window, the Dock, the menu bar or an
    // open menu lies at it). Otherwise an error that names what lies there:
    // `NAME is not on screen`, `WHERE is off screen`, `WHERE lies …`.
    platform::Result<kit::Point> aimAt(platform::WindowNumber window, const std::string& name, kit::Point topLeft,
                                       const std::string& where) const;

    // The window a reference names (applications' windows and ours).
    platform::Result<platform::WindowNumber> resolve(const WindowReference& reference) const;
    // A running application by name or bundle identifier.
    platform::Result<pid_t> runningApplication(const std::string& name) const;
    // Global top-left point of a gesture's target.
    platform::Result<kit::Point> targetPoint(const GestureTarget& target) const;
    void settle();

    std::shared_ptr<sim::Desktop> desktop_;
    std::ostream& out_;
    SessionOptions options_;
    std::shared_ptr<platform::CapturingLogSink> logSink_;
    std::shared_ptr<platform::Platform> platform_;
    std::unique_ptr<sim::UserInput> input_;
    DesktopDump dump_;
    Launcher launcher_;
    TuckawayAction tuckawayAction_;
    std::optional<std::string> snapshotError_;  // of a snapshot taken with an answer
    bool quit_ = false;
};

}  // namespace driver
