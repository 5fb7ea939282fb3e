#include "driver/Command.h"

#include <charconv>

#include "driver/CommandLexer.h"
#include "driver/JsonText.h"
#include "platform/Event.h"

namespace driver {

namespace {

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
    if (text == "collapsed" || text == "at" || text == "to" || text == "with" || text == "-g" ||
        text == "suppress")
        return "\"" + std::string(text) + "\"";
    return CommandLexer::quote(text);
}

struct Formatter {
    std::string operator()(const GestureCommand& c) const {
        static constexpr const char* verbs[] = {"click", "double-click", "right-click", "drag"};
        std::string out = verbs[static_cast<int>(c.kind)];
        out += ' ';
        if (c.target.window) {
            out += formatWindowReference(*c.target.window);
            switch (c.target.part) {
            case WindowPart::titleBar: out += " at titlebar"; break;
            case WindowPart::content: out += " at content"; break;
            case WindowPart::point: out += " at " + point(c.target.point); break;
            }
        } else {
            out += point(c.target.point);
        }
        if (c.kind == GestureCommand::Kind::drag) out += " to " + point(c.to);
        if (c.modifiers) out += " with " + modifiers(c.modifiers);
        return out;
    }
    std::string operator()(const KeyCommand& c) const { return "key " + CommandLexer::quote(c.combo); }
    std::string operator()(const PointerCommand& c) const { return "pointer " + point(c.point); }
    std::string operator()(const AppCommand& c) const {
        static constexpr const char* actions[] = {"launch", "hide", "unhide", "quit", "activate"};
        return std::string("app ") + actions[static_cast<int>(c.action)] + " " + word(c.name);
    }
    std::string operator()(const WindowOpenCommand& c) const {
        return "window open " + word(c.application) + " " + CommandLexer::quote(c.title, "#") + " " + rect(c.frame);
    }
    std::string operator()(const WindowCommand& c) const {
        static constexpr const char* actions[] = {"close", "retitle", "minimize", "raise", "restore-from-dock"};
        std::string out = std::string("window ") + actions[static_cast<int>(c.action)] + " " +
                          formatWindowReference(c.window);
        if (c.action == WindowCommand::Action::retitle) out += " " + CommandLexer::quote(c.title, "#");
        return out;
    }
    std::string operator()(const ScreenAddCommand& c) const { return "screen add " + rect(c.frame); }
    std::string operator()(const ScreenRemoveCommand& c) const { return "screen remove " + std::to_string(c.index); }
    std::string operator()(const SpaceSwitchCommand& c) const { return "space switch " + std::to_string(c.space); }
    std::string operator()(const SwitcherCommand& c) const {
        return c.show ? "switcher show " + word(c.name) : std::string("switcher hide");
    }
    std::string operator()(const WaitCommand& c) const { return "wait " + number(c.seconds); }
    std::string operator()(const DefaultsCommand& c) const {
        static constexpr const char* actions[] = {"write", "read", "delete"};
        std::string out = std::string("defaults ") + actions[static_cast<int>(c.action)];
        if (c.global) out += " -g";
        out += " " + word(c.key);
        if (c.action == DefaultsCommand::Action::write) out += " " + formatJsonText(c.value);
        return out;
    }
    std::string operator()(const AnswerCommand& c) const {
        return "answer " + word(c.button) + (c.suppress ? " suppress" : "");
    }
    std::string operator()(const DumpCommand& c) const {
        return c.path.steps.empty() ? std::string("dump") : "dump " + formatPath(c.path);
    }
    std::string operator()(const SnapshotCommand& c) const {
        std::string out = "snapshot " + word(c.file);
        if (c.screen) out += " " + std::to_string(*c.screen);
        return out;
    }
    std::string operator()(const ExpectCommand& c) const {
        return "expect " + formatPath(c.path) + (c.equal ? " == " : " != ") + formatJsonText(c.value);
    }
    std::string operator()(const EchoCommand& c) const { return c.text.empty() ? "echo" : "echo " + c.text; }
    std::string operator()(const HelpCommand&) const { return "help"; }
    std::string operator()(const LaunchCommand&) const { return "launch"; }
    std::string operator()(const QuitCommand&) const { return "quit"; }
};

}  // namespace

std::string formatWindowReference(const WindowReference& reference) {
    switch (reference.kind) {
    case WindowReference::Kind::titled:
        return CommandLexer::quote(reference.application, "/#") + "/" + CommandLexer::quote(reference.title);
    case WindowReference::Kind::numbered:
        return CommandLexer::quote(reference.application, "/#") + "#" + std::to_string(reference.number);
    case WindowReference::Kind::collapsed:
        return "collapsed " + word(reference.title);
    }
    return {};
}

std::string formatCommand(const Command& command) { return std::visit(Formatter{}, command); }

}  // namespace driver
