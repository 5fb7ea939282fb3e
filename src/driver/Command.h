#pragma once
// One line of the command language, parsed (CommandParser) and not yet run
// (Session). docs/commands.md describes the language; formatCommand() writes a
// command back in its canonical form, which parses to the same command.
//
// Coordinates: points and frames written in a command are global bottom-left
// coordinates (the form of the dump), except points relative to a window
// ("at X,Y"), which count from the window's top-left corner, y downwards.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/Geometry.h"
#include "driver/ValuePath.h"
#include "platform/Identifiers.h"
#include "platform/System.h"

namespace driver {

// A window named in a command: `App/Title`, `App#N` (the N-th window of the
// application, front to back, counting from 1) or `collapsed Title` (one of
// our own windows, by title).
struct WindowReference {
    enum class Kind { titled, numbered, collapsed };
    Kind kind = Kind::titled;
    std::string application;  // empty for collapsed
    std::string title;        // titled and collapsed
    int number = 0;           // numbered
    friend bool operator==(const WindowReference&, const WindowReference&) = default;
};

// Where on a window a gesture lands.
enum class WindowPart { titleBar, content, point };

// What a gesture acts on: a part of a window, or a global point.
struct GestureTarget {
    std::optional<WindowReference> window;  // absent: `point` is a global point
    WindowPart part = WindowPart::titleBar;
    kit::Point point;  // part == point: relative to the window; no window: global
    friend bool operator==(const GestureTarget&, const GestureTarget&) = default;
};

struct GestureCommand {
    enum class Kind { click, doubleClick, rightClick, drag };
    Kind kind = Kind::click;
    GestureTarget target;
    kit::Point to;                // drag only: where the button is released (global)
    std::uint64_t modifiers = 0;  // platform::EventFlags bits
    friend bool operator==(const GestureCommand&, const GestureCommand&) = default;
};

struct KeyCommand {
    std::string combo;  // "cmd+opt+m", checked when parsed
    friend bool operator==(const KeyCommand&, const KeyCommand&) = default;
};

struct PointerCommand {
    kit::Point point;  // global
    friend bool operator==(const PointerCommand&, const PointerCommand&) = default;
};

struct AppCommand {
    enum class Action { launch, hide, unhide, quit, activate };
    Action action = Action::launch;
    std::string name;  // name, bundle identifier (or bundle path for launch)
    friend bool operator==(const AppCommand&, const AppCommand&) = default;
};

struct WindowOpenCommand {
    std::string application;
    std::string title;
    kit::Rect frame;  // global
    friend bool operator==(const WindowOpenCommand&, const WindowOpenCommand&) = default;
};

struct WindowCommand {
    enum class Action { close, retitle, minimize, raise, restoreFromDock };
    Action action = Action::close;
    WindowReference window;
    std::string title;  // retitle only
    friend bool operator==(const WindowCommand&, const WindowCommand&) = default;
};

struct ScreenAddCommand {
    kit::Rect frame;  // global
    friend bool operator==(const ScreenAddCommand&, const ScreenAddCommand&) = default;
};

struct ScreenRemoveCommand {
    std::size_t index = 0;
    friend bool operator==(const ScreenRemoveCommand&, const ScreenRemoveCommand&) = default;
};

struct SpaceSwitchCommand {
    platform::SpaceId space = 1;
    friend bool operator==(const SpaceSwitchCommand&, const SpaceSwitchCommand&) = default;
};

// The system version the desktop reports from now on (its title bars follow).
struct SystemVersionCommand {
    platform::OperatingSystemVersion version;
    friend bool operator==(const SystemVersionCommand& a, const SystemVersionCommand& b) {
        return a.version == b.version;
    }
};

// `system logout`: the user logs out; every application but the Dock is
// asked to quit.
struct LogOutCommand {
    friend bool operator==(const LogOutCommand&, const LogOutCommand&) = default;
};

struct SwitcherCommand {
    // show: the switcher with NAME selected; hide: it goes without a choice;
    // choose: the selected application comes forward, as releasing Command does.
    enum class Action { show, hide, choose };
    Action action = Action::show;
    std::string name;  // show only
    friend bool operator==(const SwitcherCommand&, const SwitcherCommand&) = default;
};

// `menu MENU/ITEM`: a person opens one of our menus in the menu bar
// ("Window", "Tuckaway", or "status" for our status item) and chooses an
// item by title; `menu MENU` (no item) clicks the title only.
// `menu contextual/ITEM` clicks an item of the open contextual menu.
struct MenuCommand {
    std::string menu;
    std::string item;
    friend bool operator==(const MenuCommand&, const MenuCommand&) = default;
};

// `dock click NAME`: a click on an application's icon in the Dock.
struct DockClickCommand {
    std::string name;
    friend bool operator==(const DockClickCommand&, const DockClickCommand&) = default;
};

// `dock menu NAME/ITEM`: a right-click on an application's icon in the Dock
// opens the Dock's menu of it, then a click chooses the item; `dock menu
// NAME` leaves the menu open.
struct DockMenuCommand {
    std::string name;
    std::string item;
    friend bool operator==(const DockMenuCommand&, const DockMenuCommand&) = default;
};

// `wait SECONDS`; `wait uploads`: until no network work (the analytics
// client's posts, a mail, a page fetch) is queued or under way (real time,
// bounded by their time-outs).
// `wait update [BYTES]`: until the update's download has ended, or has
// received at least BYTES (real time, bounded).
struct WaitCommand {
    double seconds = 0;
    bool uploads = false;
    bool update = false;
    std::uint64_t updateBytes = 0;
    friend bool operator==(const WaitCommand&, const WaitCommand&) = default;
};

// `defaults write|read|delete [-g] KEY [JSON]`: the application's domain, or
// with -g the global domain.
struct DefaultsCommand {
    enum class Action { write, read, remove };
    Action action = Action::read;
    bool global = false;
    std::string key;
    nlohmann::json value;  // write only
    friend bool operator==(const DefaultsCommand&, const DefaultsCommand&) = default;
};

// `answer BUTTON [suppress]` or `answer open PATH` (an open panel's choice).
struct AnswerCommand {
    std::string button;
    bool suppress = false;
    std::string path;  // `answer open PATH`: the button is "Open"
    std::string snapshot;  // `... snapshot FILE.png`: the screens with the prompt, as it takes the answer
    std::string text;      // `... text "WORDS"`: typed into the prompt's text field first
    friend bool operator==(const AnswerCommand&, const AnswerCommand&) = default;
};

struct DumpCommand {
    ValuePath path;
    friend bool operator==(const DumpCommand&, const DumpCommand&) = default;
};

struct SnapshotCommand {
    std::string file;
    std::optional<std::size_t> screen;
    friend bool operator==(const SnapshotCommand&, const SnapshotCommand&) = default;
};

struct ExpectCommand {
    ValuePath path;
    bool equal = true;  // == or !=
    nlohmann::json value;
    friend bool operator==(const ExpectCommand&, const ExpectCommand&) = default;
};

struct EchoCommand {
    std::string text;
    friend bool operator==(const EchoCommand&, const EchoCommand&) = default;
};

struct HelpCommand {
    friend bool operator==(const HelpCommand&, const HelpCommand&) = default;
};

// A person working a control of one of our windows (docs/commands.md):
// `click|tick|untick|choose|type|pick|slide|step|record WINDOW control NAME ...`.
struct ControlCommand {
    enum class Action { click, tick, untick, choose, type, pick, slide, step, record };
    Action action = Action::click;
    std::string window;    // the title of one of our windows
    std::string control;   // a control's title or identifier
    std::string argument;  // choose: the item; type: the text; record: the combination; step: up or down
    double value = 0;      // slide: where to
    std::int64_t row = 0;  // pick, and choose in a table: the row, from 0
    std::string column;    // choose in a table: the column's identifier
    std::uint64_t modifiers = 0;  // click, pick: keys held
    friend bool operator==(const ControlCommand&, const ControlCommand&) = default;
};

// `demo controls`: opens the window that shows every control of the kit.
struct DemoCommand {
    std::string name;
    friend bool operator==(const DemoCommand&, const DemoCommand&) = default;
};

// `check windows`: the rules of window order, the keys and the active window
// (driver/WindowInvariants.h) hold now; a failure names the first broken.
struct CheckCommand {
    friend bool operator==(const CheckCommand&, const CheckCommand&) = default;
};

// Starts the application on the desktop.
struct LaunchCommand {
    friend bool operator==(const LaunchCommand&, const LaunchCommand&) = default;
};

// `tuckaway quit`: Tuckaway's own quit (the whole sequence);
// `tuckaway open PATH`: a file handed to Tuckaway;
// `tuckaway crash` (debug builds): the application faults and ends at once.
struct TuckawayCommand {
    enum class Action { quit, openFile, crash };
    Action action = Action::quit;
    std::string path;
    friend bool operator==(const TuckawayCommand&, const TuckawayCommand&) = default;
};

// `accessibility grant|withhold`: the permission to use the accessibility
// interface, as the user sets it in the system's privacy settings.
struct AccessibilityCommand {
    bool granted = true;
    friend bool operator==(const AccessibilityCommand&, const AccessibilityCommand&) = default;
};

// Ends the session (the REPL, or a script before its end).
struct QuitCommand {
    friend bool operator==(const QuitCommand&, const QuitCommand&) = default;
};

using Command = std::variant<GestureCommand, KeyCommand, PointerCommand, AppCommand, WindowOpenCommand,
                             WindowCommand, ScreenAddCommand, ScreenRemoveCommand, SpaceSwitchCommand,
                             SystemVersionCommand, LogOutCommand, SwitcherCommand, MenuCommand, DockClickCommand, DockMenuCommand, WaitCommand,
                             DefaultsCommand, AnswerCommand, DumpCommand, SnapshotCommand, ExpectCommand, EchoCommand,
                             HelpCommand, LaunchCommand, TuckawayCommand, AccessibilityCommand, QuitCommand,
                             ControlCommand, DemoCommand, CheckCommand>;

// The canonical text of a command (one line, parseable).
std::string formatCommand(const Command& command);

// Whether the command only looks: it changes nothing on the desktop or in
// the application (`check`, `dump`, `expect`, `echo`, `help`, `snapshot`).
bool onlyLooks(const Command& command);
std::string formatWindowReference(const WindowReference& reference);
// A point as a command writes it: `X,Y`.
std::string formatPoint(kit::Point point);

}  // namespace driver
