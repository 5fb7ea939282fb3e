/*
 * Turns each parsed command back into one line of its canonical text, the form that parses to the
 * same command. formatCommand() dispatches with std::visit to the Formatter overload for that
 * command's alternative. Each overload builds its line word by word with Line, formats numbers
 * with number(), and quotes free text with word() or CommandLexer::quote(). The lookup arrays
 * inside the overloads are indexed by enum value, so their order must follow the enums declared in
 * Command.h.
 */
#include "driver/Command.h"

#include <fmt/format.h>

#include <charconv>

#include "driver/CommandLexer.h"
#include "driver/JsonText.h"
#include "platform/Event.h"

namespace driver {

namespace {

// Fixed notation with the shortest digits that read back to the same double, so 2.5 gives "2.5"
// and 100 gives "100", never an exponent. If to_chars fails, the result is "0".
std::string number(double v) {
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (res.ec != std::errc()) return "0";
    return std::string(buf, res.ptr);
}

std::string point(kit::Point p) { return number(p.x) + "," + number(p.y); }

std::string rect(const kit::Rect& r) {
    return number(r.origin.x) + "," + number(r.origin.y) + "," + number(r.size.width) + "," +
           number(r.size.height);
}

// Names are always written in the order cmd, opt, ctrl, shift, caps and joined by '+', whatever
// the bit order. For example, command and shift together give "cmd+shift". No set bits give an
// empty string, so callers only append this when modifiers is nonzero.
std::string modifiers(std::uint64_t flags) {
    using namespace platform::EventFlags;
    std::string out;
    auto add = [&](std::uint64_t bit, const char* name) {
        if (!(flags & bit)) return;
        if (!out.empty()) out += '+';
        out += name;
    };
    add(command, "cmd");
    add(option, "opt");
    add(control, "ctrl");
    add(shift, "shift");
    add(alphaShift, "caps");
    return out;
}

// Words that would be read as something else when unquoted.
std::string word(std::string_view text) {
    // These words are keywords of the grammar, and CommandLexer::quote() leaves them bare because
    // they hold no blank or quote. They are quoted here instead: an application named open becomes
    // "open" and is not read as the keyword.
    if (text == "collapsed" || text == "at" || text == "to" || text == "with" || text == "-g" ||
        text == "suppress" || text == "open" || text == "snapshot") {
        std::string quoted;
        quoted.reserve(text.size() + 2);
        quoted += '"';
        quoted.append(text);
        quoted += '"';
        return quoted;
    }
    return CommandLexer::quote(text);
}

// Words joined by single blanks.
class Line {
public:
    // A Line starts empty, so the first word gets no leading blank. Returning *this lets calls
    // chain, as in Line() << "screen" << "add".
    Line& operator<<(std::string_view word) {
        if (!text_.empty()) text_ += ' ';
        text_.append(word);
        return *this;
    }
    // This conversion lets an overload return a chained Line expression directly as its
    // std::string result.
    operator std::string() const { return text_; }

private:
    std::string text_;
};

struct Formatter {
    std::string operator()(const GestureCommand& c) const {
        // The array is indexed by Kind, so it must keep the order click, doubleClick, rightClick,
        // drag.
        static constexpr const char* verbs[] = {"click", "double-click", "right-click", "drag"};
        Line line;
        line << verbs[static_cast<int>(c.kind)];
        // A window target is written as REF at titlebar, content or X,Y, for example Finder#2 at
        // 10,20. Without a window, the target point is written alone.
        if (c.target.window) {
            line << formatWindowReference(*c.target.window) << "at";
            switch (c.target.part) {
            case WindowPart::titleBar: line << "titlebar"; break;
            case WindowPart::content: line << "content"; break;
            case WindowPart::point: line << point(c.target.point); break;
            }
        } else {
            line << point(c.target.point);
        }
        // Only drag writes its release point. For other kinds the to field is ignored even if it
        // is set.
        if (c.kind == GestureCommand::Kind::drag) line << "to" << point(c.to);
        if (c.modifiers) line << "with" << modifiers(c.modifiers);
        return line;
    }
    std::string operator()(const KeyCommand& c) const { return Line() << "key" << CommandLexer::quote(c.combo); }
    std::string operator()(const PointerCommand& c) const { return Line() << "pointer" << point(c.point); }
    std::string operator()(const AppCommand& c) const {
        static constexpr const char* actions[] = {"launch", "hide", "unhide", "quit", "activate"};
        return Line() << "app" << actions[static_cast<int>(c.action)] << word(c.name);
    }
    std::string operator()(const WindowOpenCommand& c) const {
        // The title is also quoted when it holds '#', and the frame is written as X,Y,W,H.
        return Line() << "window" << "open" << word(c.application) << CommandLexer::quote(c.title, "#")
                      << rect(c.frame);
    }
    std::string operator()(const WindowCommand& c) const {
        static constexpr const char* actions[] = {"close", "retitle", "minimize", "raise", "restore-from-dock"};
        Line line;
        line << "window" << actions[static_cast<int>(c.action)] << formatWindowReference(c.window);
        // Only retitle writes a title. For the other actions the title field is dropped.
        if (c.action == WindowCommand::Action::retitle) line << CommandLexer::quote(c.title, "#");
        return line;
    }
    std::string operator()(const ScreenAddCommand& c) const { return Line() << "screen" << "add" << rect(c.frame); }
    std::string operator()(const ScreenRemoveCommand& c) const {
        return Line() << "screen" << "remove" << std::to_string(c.index);
    }
    std::string operator()(const SpaceSwitchCommand& c) const {
        return Line() << "space" << "switch" << std::to_string(c.space);
    }
    std::string operator()(const SystemVersionCommand& c) const {
        return Line() << "system" << "version"
                      << fmt::format("{}.{}.{}", c.version.majorVersion, c.version.minorVersion,
                                     c.version.patchVersion);
    }
    std::string operator()(const LogOutCommand&) const { return "system logout"; }
    std::string operator()(const SwitcherCommand& c) const {
        if (c.action == SwitcherCommand::Action::hide) return "switcher hide";
        if (c.action == SwitcherCommand::Action::choose) return "switcher choose";
        return Line() << "switcher" << "show" << word(c.name);
    }
    // Menu and item are joined by '/' without any quoting, so an empty item gives just "menu
    // MENU".
    std::string operator()(const MenuCommand& c) const { return "menu " + c.menu + (c.item.empty() ? "" : "/" + c.item); }
    std::string operator()(const DockClickCommand& c) const { return Line() << "dock" << "click" << word(c.name); }
    std::string operator()(const DockMenuCommand& c) const {
        return "dock menu " + c.name + (c.item.empty() ? "" : "/" + c.item);
    }
    std::string operator()(const WaitCommand& c) const {
        // When update is set, it decides the text on its own, and uploads comes next. updateBytes
        // of 0 writes a bare "wait update", and seconds 2.5 gives "wait 2.5".
        if (c.update) return c.updateBytes ? "wait update " + std::to_string(c.updateBytes) : std::string("wait update");
        return c.uploads ? std::string("wait uploads") : std::string(Line() << "wait" << number(c.seconds));
    }
    std::string operator()(const DefaultsCommand& c) const {
        static constexpr const char* actions[] = {"write", "read", "delete"};
        Line line;
        line << "defaults" << actions[static_cast<int>(c.action)];
        // The -g flag goes before the key. The JSON value is written only for write, so read and
        // delete drop it.
        if (c.global) line << "-g";
        line << word(c.key);
        if (c.action == DefaultsCommand::Action::write) line << formatJsonText(c.value);
        return line;
    }
    std::string operator()(const AnswerCommand& c) const {
        Line line;
        line << "answer";
        // A non-empty path chooses the open-panel form, and button, suppress and text are then not
        // written. The snapshot clause follows in both forms.
        if (!c.path.empty()) {
            line << "open" << word(c.path);
        } else {
            line << word(c.button);
            if (c.suppress) line << "suppress";
            if (!c.text.empty()) line << "text" << word(c.text);
        }
        if (!c.snapshot.empty()) line << "snapshot" << word(c.snapshot);
        return line;
    }
    std::string operator()(const TuckawayCommand& c) const {
        Line line;
        line << "tuckaway";
        // Any action other than quit or crash is written as the openFile form, with its path.
        if (c.action == TuckawayCommand::Action::quit)
            line << "quit";
        else if (c.action == TuckawayCommand::Action::crash)
            line << "crash";
        else
            line << "open" << word(c.path);
        return line;
    }
    std::string operator()(const AccessibilityCommand& c) const {
        Line line;
        line << "accessibility" << (c.granted ? "grant" : "withhold");
        return line;
    }
    std::string operator()(const DumpCommand& c) const {
        Line line;
        line << "dump";
        // An empty path writes a bare "dump".
        if (!c.path.steps.empty()) line << formatPath(c.path);
        return line;
    }
    std::string operator()(const SnapshotCommand& c) const {
        Line line;
        line << "snapshot" << word(c.file);
        // The screen index is written only when it is present. Without it the line is just
        // snapshot FILE.
        if (c.screen) line << std::to_string(*c.screen);
        return line;
    }
    std::string operator()(const ExpectCommand& c) const {
        return Line() << "expect" << formatPath(c.path) << (c.equal ? "==" : "!=") << formatJsonText(c.value);
    }
    std::string operator()(const EchoCommand& c) const {
        Line line;
        line << "echo";
        // The echo text is appended as it is, with no quoting.
        if (!c.text.empty()) line << c.text;
        return line;
    }
    std::string operator()(const HelpCommand&) const { return "help"; }
    std::string operator()(const LaunchCommand&) const { return "launch"; }
    std::string operator()(const CheckCommand&) const { return "check windows"; }
    std::string operator()(const QuitCommand&) const { return "quit"; }
    std::string operator()(const DemoCommand& c) const { return Line() << "demo" << CommandLexer::quote(c.name); }
    std::string operator()(const ControlCommand& c) const {
        static constexpr const char* verbs[] = {"click", "tick", "untick", "choose", "type",
                                                "pick",  "slide", "step",  "record"};
        Line line;
        // The window's title is one word that must not read as a point or as
        // `collapsed`.
        std::string window = c.window == "collapsed" ? "\"collapsed\"" : CommandLexer::quote(c.window, ",");
        // The control name is quoted like any free text, and the window is written before the word
        // control.
        line << verbs[static_cast<int>(c.action)] << window << "control" << CommandLexer::quote(c.control);
        using A = ControlCommand::Action;
        // Only choose in a table writes row and column before item. tick and untick add nothing
        // beyond the window and the control.
        switch (c.action) {
        case A::choose:
            if (!c.column.empty()) line << "row" << std::to_string(c.row) << "column" << CommandLexer::quote(c.column);
            line << "item" << CommandLexer::quote(c.argument);
            break;
        case A::click:
            if (!c.column.empty()) line << "column" << CommandLexer::quote(c.column);
            break;
        case A::type: line << CommandLexer::quote(c.argument); break;
        case A::pick: line << "row" << std::to_string(c.row); break;
        case A::slide: line << "to" << number(c.value); break;
        case A::step:
        case A::record: line << CommandLexer::quote(c.argument); break;
        default: break;
        }
        // Modifiers are appended for any action that carries them, not only for click and pick.
        if (c.modifiers) line << "with" << modifiers(c.modifiers);
        return line;
    }
};

}  // namespace

std::string formatPoint(kit::Point p) { return point(p); }

std::string formatWindowReference(const WindowReference& reference) {
    switch (reference.kind) {
    case WindowReference::Kind::titled:
        // The application is also quoted when it holds '/' or '#', so the first unquoted separator
        // ends the name. For example, an application A/B with title T gives "A/B"/T.
        return CommandLexer::quote(reference.application, "/#") + "/" + CommandLexer::quote(reference.title);
    case WindowReference::Kind::numbered:
        return CommandLexer::quote(reference.application, "/#") + "#" + std::to_string(reference.number);
    case WindowReference::Kind::collapsed:
        // A collapsed reference carries no application. Its title goes through word(), so a title
        // such as at stays quoted.
        return Line() << "collapsed" << word(reference.title);
    }
    // This is reached only for a Kind value outside the three cases, and it gives an empty string.
    return {};
}

// A fresh Formatter is used for each call; it holds no state between calls.
std::string formatCommand(const Command& command) { return std::visit(Formatter{}, command); }

// Exactly six alternatives count as only looking. Every other command, including wait and quit,
// counts as acting.
bool onlyLooks(const Command& command) {
    return std::holds_alternative<CheckCommand>(command) || std::holds_alternative<DumpCommand>(command) ||
           std::holds_alternative<ExpectCommand>(command) || std::holds_alternative<EchoCommand>(command) ||
           std::holds_alternative<HelpCommand>(command) || std::holds_alternative<SnapshotCommand>(command);
}

}  // namespace driver
