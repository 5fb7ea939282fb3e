/*
 * Turns one line of the command language into a Command, or into no command for blank and comment
 * lines. CommandParser::parse checks the line with CommandLexer, then hands a Words cursor to
 * parseWords. parseWords picks a branch from the unquoted first word and calls the matching
 * helper: parseGesture, parseControl, parseApp, parseWindow or parseDefaults. Words reads one
 * token at a time through CommandLexer::next and stores a lex error instead of failing at once, so
 * echo, defaults write, expect and menu can take the trimmed rest of the line as written. Small
 * parsers for numbers, integers, versions, points, rects, names and window references each return
 * a Result whose failure names the field. After the verb is parsed, parse reports a lex error
 * first, then the verb's failure, then any word left over.
 */
#include "driver/CommandParser.h"

#include <charconv>
#include <cmath>

#include "driver/CommandLexer.h"
#include "driver/JsonText.h"
#include "sim/UserInput.h"

namespace driver {

namespace {

using CommandResult = platform::Result<std::optional<Command>>;

template <class T>
using R = platform::Result<T>;

// Strips only spaces and tabs from both ends. parse() uses it to spot blank and comment lines, and
// Words::rest() uses it to hand over raw text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Wraps a word in double quotes for error messages and keeps at most 40 bytes: a 50-byte word
// shows its first 40 bytes followed by an ellipsis inside the quotes.
std::string show(std::string_view word) {
    constexpr std::size_t shown = 40;
    if (word.size() > shown) return "\"" + std::string(word.substr(0, shown)) + "…\"";
    return "\"" + std::string(word) + "\"";
}

// Accepts only plain decimal notation (chars_format::fixed). "1e3" stops at the 'e', leaves end
// short of last, and is reported as not a number. from_chars refuses a leading '+', so one is
// skipped by hand; '-' is read by from_chars itself. `what` labels the message; looksLikePoint
// passes an empty label and only looks at ok().
R<double> parseNumber(std::string_view text, std::string_view what) {
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (!text.empty() && text.front() == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || end != last || std::isnan(value))
        return R<double>::failure(std::string(what) + ": " + show(text) + " is not a number");
    // Infinity and any magnitude above kMaxCoordinate fail here, so every number handed on is
    // finite and within ±kMaxCoordinate.
    if (!std::isfinite(value) || std::fabs(value) > kMaxCoordinate)
        return R<double>::failure(std::string(what) + ": " + show(text) + " is out of range");
    return value;
}

// Reads the token's text in base 10 whatever its quoting, so a quoted 3 counts as 3. A leading '+'
// is not accepted but '-' is, and the bounds are then checked inclusively. A value that overflows
// int64 fails as "not a whole number" rather than "out of range". Example: "0" with min 1 gives
// "out of range (1…max)".
R<std::int64_t> parseInteger(const Token& token, std::int64_t min, std::int64_t max, std::string_view what) {
    std::int64_t value = 0;
    const auto& t = token.text;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return R<std::int64_t>::failure(std::string(what) + ": " + show(t) + " is not a whole number");
    if (value < min || value > max)
        return R<std::int64_t>::failure(std::string(what) + ": " + show(t) + " is out of range (" +
                                        std::to_string(min) + "…" + std::to_string(max) + ")");
    return value;
}

// "MAJOR.MINOR" or "MAJOR.MINOR.PATCH", each part 1 to 4 digits.
R<platform::OperatingSystemVersion> parseVersion(std::string_view text) {
    using V = R<platform::OperatingSystemVersion>;
    // Missing parts stay 0, so "10.15" becomes {10, 15, 0}. Each pass cuts the text up to the next
    // '.', so "10.15.7" yields 10, 15 and 7.
    long parts[3] = {0, 0, 0};
    std::size_t count = 0, start = 0;
    for (;;) {
        const auto end = text.find('.', start);
        const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        long value = 0;
        auto [stop, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (count == 3 || piece.empty() || piece.size() > 4 || ec != std::errc() ||
            stop != piece.data() + piece.size() || piece.front() == '-' || piece.front() == '+')
            return V::failure("version: " + show(text) + " is not MAJOR.MINOR or MAJOR.MINOR.PATCH");
        parts[count++] = value;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // A single number such as "10" reaches here with count 1 and fails.
    if (count < 2) return V::failure("version: " + show(text) + " is not MAJOR.MINOR or MAJOR.MINOR.PATCH");
    return platform::OperatingSystemVersion{parts[0], parts[1], parts[2]};
}

// Keeps empty pieces and always returns at least one part: n separators give n+1 parts, "1,,2"
// gives "1", "" and "2", and "" gives one empty part. The views point into `text`, which must
// outlive them.
std::vector<std::string_view> splitOn(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

// "X,Y" with numbers, unquoted.
bool looksLikePoint(const Token& token) {
    // Used as a lookahead before anything is taken, so a gesture target can be told apart from a
    // window reference. A word with any quoted character is never a point.
    if (token.anyQuoted()) return false;
    auto parts = splitOn(token.text, ',');
    if (parts.size() != 2) return false;
    for (auto p : parts)
        if (!parseNumber(p, "").ok()) return false;
    return true;
}

// A word with any quoted character is refused, even a quoted 1,2. Example: 10.5,-3 gives
// Point{10.5, -3}. Each coordinate passes through parseNumber, so its format and range rules
// apply.
R<kit::Point> parsePoint(const Token& token, std::string_view what) {
    auto parts = splitOn(token.text, ',');
    if (token.anyQuoted() || parts.size() != 2)
        return R<kit::Point>::failure(std::string(what) + ": expected X,Y, found " + show(token.text));
    auto x = parseNumber(parts[0], what);
    if (!x) return R<kit::Point>::failure(x.error());
    auto y = parseNumber(parts[1], what);
    if (!y) return R<kit::Point>::failure(y.error());
    return kit::Point{*x, *y};
}

R<kit::Rect> parseRect(const Token& token, std::string_view what) {
    auto parts = splitOn(token.text, ',');
    if (token.anyQuoted() || parts.size() != 4)
        return R<kit::Rect>::failure(std::string(what) + ": expected X,Y,W,H, found " + show(token.text));
    double v[4];
    for (int i = 0; i < 4; ++i) {
        auto n = parseNumber(parts[i], what);
        if (!n) return R<kit::Rect>::failure(n.error());
        v[i] = *n;
    }
    // Written as !(v > 0), so zero and negative sizes both fail, while the origin may be negative.
    // "0,0,800,600" gives Rect{0, 0, 800, 600}.
    if (!(v[2] > 0) || !(v[3] > 0))
        return R<kit::Rect>::failure(std::string(what) + ": width and height must be greater than 0");
    return kit::Rect{v[0], v[1], v[2], v[3]};
}

// Checks only that the text is non-empty and at most kMaxNameLength bytes. Quoting is ignored, so
// an empty quoted word is still empty.
R<std::string> parseName(const Token& token, std::string_view what) {
    if (token.text.empty()) return R<std::string>::failure(std::string(what) + " is empty");
    if (token.text.size() > kMaxNameLength) return R<std::string>::failure(std::string(what) + " is too long");
    return token.text;
}

// The words of one line, read front to back, one at a time (a command may
// take the rest of the line as it stands).
class Words {
public:
    // Holds a view of the line, so the line must outlive the Words. position_ is where the next
    // word search starts (the end of the last word taken). peeked_ holds at most one word read
    // ahead, and error_ keeps the first lex failure.
    explicit Words(std::string_view line) : line_(line) {}

    // The next word; null at the end of the line or when it cannot be read
    // (the reason then comes from expect() or finish()).
    const Token* peek() {
        // Once error_ is set no further read is tried, so every later peek() returns null as if
        // the line had ended. parse() checks lexError() afterwards so that this early end is not
        // taken for a clean one.
        if (!peeked_ && error_.empty()) {
            auto next = CommandLexer::next(line_, position_);
            if (!next) error_ = next.error();
            else peeked_ = std::move(*next);
        }
        return peeked_ ? &*peeked_ : nullptr;
    }
    bool done() { return peek() == nullptr; }
    // Valid only after peek() has returned a word, because it dereferences peeked_ without a
    // check. Moving position_ to the word's end makes the next peek() and rest() start after it.
    Token take() {
        peek();
        Token t = std::move(*peeked_);
        peeked_.reset();
        position_ = t.end;
        return t;
    }
    // The next word, or a failure saying what was expected.
    R<Token> expect(std::string_view what) {
        // A lex error wins over the "missing" message, so an unterminated quote is reported as
        // such rather than as a missing argument.
        if (!peek()) return R<Token>::failure(error_.empty() ? "missing " + std::string(what) : error_);
        return take();
    }
    // The rest of the line after the last word taken, trimmed.
    std::string_view rest() const { return trim(line_.substr(std::min(position_, line_.size()))); }
    // Called after a command has taken rest() itself, so that finish() finds no words left. error_
    // is kept.
    void skipAll() {
        position_ = line_.size();
        peeked_.reset();
    }
    // The reason the line could not be split into words, if it could not.
    const std::string& lexError() const { return error_; }
    // Succeeds only at a clean end of line. A lex error, or any word the verb's parser did not
    // consume, makes the line fail: "help me" fails with unexpected "me".
    R<bool> finish() {
        if (!peek()) {
            if (!error_.empty()) return R<bool>::failure(error_);
            return true;
        }
        return R<bool>::failure("unexpected " + show(peeked_->text));
    }

private:
    std::string_view line_;
    std::size_t position_ = 0;
    std::optional<Token> peeked_;
    std::string error_;
};

// `App/Title` or `App#N` (one word).
R<WindowReference> parseReferenceWord(const Token& token) {
    using RR = R<WindowReference>;
    // Prefers the first unquoted '/'. TextEdit/"Read Me" splits there into application TextEdit
    // and title Read Me, and App/Doc#2 is a titled reference whose title is Doc#2.
    const auto& t = token.text;
    WindowReference ref;
    std::size_t slash = std::string::npos;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == '/' && !token.isQuotedAt(i)) {
            slash = i;
            break;
        }
    // With no unquoted '/', an unquoted last '#' makes a numbered reference. Otherwise the first
    // '/' anywhere is used, so a fully quoted "TextEdit/Read Me" still splits there.
    if (slash == std::string::npos) {
        // Quoted parts only ("TextEdit/Read Me"): the first '/' of all.
        auto hash = t.rfind('#');
        bool numbered = hash != std::string::npos && !token.isQuotedAt(hash);
        if (!numbered) slash = t.find('/');
        if (numbered) {
            ref.kind = WindowReference::Kind::numbered;
            ref.application = t.substr(0, hash);
            // parseInteger takes a Token, so the digits after '#' are wrapped in a bare one.
            // TextEdit#2 gives application TextEdit and number 2; TextEdit#0 fails as out of range
            // (1…kMaxWindowNumber).
            Token number;
            number.text = t.substr(hash + 1);
            auto n = parseInteger(number, 1, kMaxWindowNumber, "window number");
            if (!n) return RR::failure(n.error());
            ref.number = static_cast<int>(*n);
            if (ref.application.empty()) return RR::failure("window reference " + show(t) + " names no application");
            return ref;
        }
    }
    // Reached when there is neither an unquoted '#' nor any '/', as with a plain word such as
    // Finder.
    if (slash == std::string::npos)
        return RR::failure("expected a window reference (App/Title, App#N or collapsed Title), found " + show(t));
    ref.kind = WindowReference::Kind::titled;
    ref.application = t.substr(0, slash);
    // The title may be empty ("App/"). Only the application must be non-empty, and both parts must
    // fit kMaxNameLength.
    ref.title = t.substr(slash + 1);
    if (ref.application.empty()) return RR::failure("window reference " + show(t) + " names no application");
    if (ref.application.size() > kMaxNameLength || ref.title.size() > kMaxNameLength)
        return RR::failure("window reference too long");
    return ref;
}

// A window reference, with `collapsed Title` when allowed.
R<WindowReference> parseReference(Words& words, bool allowCollapsed) {
    using RR = R<WindowReference>;
    // Only an unquoted `collapsed` starts a collapsed reference; a quoted one is read as an
    // App/Title or App#N word. When allowCollapsed is false, an unquoted `collapsed` gets an error
    // naming that limit instead of falling through.
    auto first = words.expect("window reference");
    if (!first) return RR::failure(first.error());
    if (first->isKeyword("collapsed")) {
        if (!allowCollapsed)
            return RR::failure("this command acts on applications' windows, not on collapsed windows");
        auto title = words.expect("title after 'collapsed'");
        if (!title) return RR::failure(title.error());
        // A collapsed title may be empty; only its length is checked.
        if (title->text.size() > kMaxNameLength) return RR::failure("title too long");
        WindowReference ref;
        ref.kind = WindowReference::Kind::collapsed;
        ref.title = title->text;
        return ref;
    }
    return parseReferenceWord(*first);
}

// `taken` is a word parseWords already consumed while looking for `click WINDOW control`. It is
// read only as an App/Title or App#N word, because points and `collapsed` never take that path.
// Without it, the next word is peeked and parsed as a point when it looks like one, or else as a
// reference that may be collapsed.
CommandResult parseGesture(GestureCommand::Kind kind, Words& words, std::optional<Token> taken = std::nullopt) {
    GestureCommand g;
    g.kind = kind;
    const Token* first = taken ? &*taken : words.peek();
    if (!first) return CommandResult::failure("missing window reference or X,Y");
    if (taken) {
        auto ref = parseReferenceWord(*taken);
        if (!ref) return CommandResult::failure(ref.error());
        g.target.window = std::move(*ref);
    } else if (looksLikePoint(*first)) {
        auto p = parsePoint(words.take(), "point");
        if (!p) return CommandResult::failure(p.error());
        g.target.point = *p;
        g.target.part = WindowPart::point;
    } else {
        auto ref = parseReference(words, true);
        if (!ref) return CommandResult::failure(ref.error());
        g.target.window = std::move(*ref);
    }
    // Each clause may appear once and in any order. A second `at`, `to` or `with`, or `to` on
    // anything but a drag, falls to the "unexpected" branch.
    bool sawAt = false, sawTo = false, sawWith = false;
    while (!words.done()) {
        const Token word = words.take();
        if (word.isKeyword("at") && !sawAt) {
            sawAt = true;
            // A point target is already global, so `at` only applies to a window target.
            if (!g.target.window) return CommandResult::failure("'at' needs a window (the point is already global)");
            auto part = words.expect("titlebar, content or X,Y after 'at'");
            if (!part) return CommandResult::failure(part.error());
            if (part->isKeyword("titlebar")) {
                g.target.part = WindowPart::titleBar;
            } else if (part->isKeyword("content")) {
                g.target.part = WindowPart::content;
            } else {
                // Here X,Y is a point within the window. parsePoint's own message is replaced so
                // that the error lists all three accepted forms.
                auto p = parsePoint(*part, "'at'");
                if (!p) return CommandResult::failure("expected titlebar, content or X,Y after 'at', found " + show(part->text));
                g.target.part = WindowPart::point;
                g.target.point = *p;
            }
        } else if (word.isKeyword("to") && !sawTo && kind == GestureCommand::Kind::drag) {
            sawTo = true;
            auto to = words.expect("X,Y after 'to'");
            if (!to) return CommandResult::failure(to.error());
            auto p = parsePoint(*to, "'to'");
            if (!p) return CommandResult::failure(p.error());
            g.to = *p;
        } else if (word.isKeyword("with") && !sawWith) {
            sawWith = true;
            bool any = false;
            // Modifier words run until the next clause keyword or the end, and each may join names
            // with '+': `with cmd+shift opt` sets three bits. The keyword is peeked, not taken, so
            // the outer loop still reads it.
            while (const Token* m = words.peek()) {
                if (m->isKeyword("at") || m->isKeyword("to") || m->isKeyword("with")) break;
                const Token mods = words.take();
                if (mods.anyQuoted()) return CommandResult::failure("unexpected " + show(mods.text));
                for (auto name : splitOn(mods.text, '+')) {
                    auto bit = sim::parseModifier(name);
                    if (!bit) return CommandResult::failure(bit.error());
                    g.modifiers |= *bit;
                }
                any = true;
            }
            if (!any) return CommandResult::failure("missing modifiers after 'with' (cmd, opt, ctrl, shift, caps)");
        } else {
            return CommandResult::failure("unexpected " + show(word.text));
        }
    }
    // `to` is optional inside the loop but required for a drag, and its absence is reported only
    // after every clause has been read.
    if (kind == GestureCommand::Kind::drag && !sawTo) return CommandResult::failure("drag needs 'to X,Y'");
    return std::optional<Command>(std::move(g));
}

// `WINDOW control NAME` and what the action takes after it; `window` was
// read already.
CommandResult parseControl(ControlCommand::Action action, const Token& window, Words& words) {
    using A = ControlCommand::Action;
    // Every control command has the same shape: a window title, the unquoted keyword `control`, a
    // control name, then whatever the action needs. tick and untick take nothing more and reach
    // the default branch.
    ControlCommand c;
    c.action = action;
    auto w = parseName(window, "window title");
    if (!w) return CommandResult::failure(w.error());
    c.window = std::move(*w);
    auto keyword = words.expect("'control' after the window title");
    if (!keyword) return CommandResult::failure(keyword.error());
    if (!keyword->isKeyword("control"))
        return CommandResult::failure("expected 'control' after the window title, found " + show(keyword->text));
    auto name = words.expect("control title or identifier");
    if (!name) return CommandResult::failure(name.error());
    auto n = parseName(*name, "control name");
    if (!n) return CommandResult::failure(n.error());
    c.control = std::move(*n);
    // Consumes one word and requires it to be the given unquoted keyword. A missing word reports
    // the lex error or "missing".
    auto expectKeyword = [&](std::string_view k) -> R<bool> {
        auto t = words.expect("'" + std::string(k) + "'");
        if (!t) return R<bool>::failure(t.error());
        if (!t->isKeyword(k)) return R<bool>::failure("expected '" + std::string(k) + "', found " + show(t->text));
        return true;
    };
    switch (action) {
    case A::click: {
        // The header of a table's column: `column ID`.
        if (const Token* column = words.peek(); column && column->isKeyword("column")) {
            words.take();
            auto col = words.expect("column identifier");
            if (!col) return CommandResult::failure(col.error());
            auto id = parseName(*col, "column identifier");
            if (!id) return CommandResult::failure(id.error());
            c.column = std::move(*id);
        }
        break;
    }
    case A::choose: {
        // A pop-up cell of a table: `row N column ID` first.
        if (const Token* row = words.peek(); row && row->isKeyword("row")) {
            words.take();
            auto n = words.expect("row number");
            if (!n) return CommandResult::failure(n.error());
            // Row numbers run from 0 to 1000000 inclusive.
            auto r = parseInteger(*n, 0, 1000000, "row");
            if (!r) return CommandResult::failure(r.error());
            c.row = *r;
            if (auto ok = expectKeyword("column"); !ok) return CommandResult::failure(ok.error());
            auto col = words.expect("column identifier");
            if (!col) return CommandResult::failure(col.error());
            auto id = parseName(*col, "column identifier");
            if (!id) return CommandResult::failure(id.error());
            c.column = std::move(*id);
        }
        if (auto ok = expectKeyword("item"); !ok) return CommandResult::failure(ok.error());
        auto item = words.expect("item title");
        if (!item) return CommandResult::failure(item.error());
        auto i = parseName(*item, "item title");
        if (!i) return CommandResult::failure(i.error());
        c.argument = std::move(*i);
        break;
    }
    case A::type: {
        // The whole text must be one word, so it must be quoted when it contains blanks. It may be
        // empty.
        auto text = words.expect("text to type (in quotes)");
        if (!text) return CommandResult::failure(text.error());
        if (text->text.size() > kMaxNameLength) return CommandResult::failure("text too long");
        c.argument = text->text;
        break;
    }
    case A::pick: {
        if (auto ok = expectKeyword("row"); !ok) return CommandResult::failure(ok.error());
        auto row = words.expect("row number");
        if (!row) return CommandResult::failure(row.error());
        auto r = parseInteger(*row, 0, 1000000, "row");
        if (!r) return CommandResult::failure(r.error());
        c.row = *r;
        break;
    }
    case A::slide: {
        if (auto ok = expectKeyword("to"); !ok) return CommandResult::failure(ok.error());
        auto v = words.expect("value");
        if (!v) return CommandResult::failure(v.error());
        // The value goes through parseNumber, so it is plain decimal and within ±kMaxCoordinate.
        auto number = parseNumber(v->text, "slide");
        if (!number) return CommandResult::failure(number.error());
        c.value = *number;
        break;
    }
    case A::step: {
        auto d = words.expect("up or down");
        if (!d) return CommandResult::failure(d.error());
        if (!d->isKeyword("up") && !d->isKeyword("down"))
            return CommandResult::failure("step: expected up or down, found " + show(d->text));
        // Stored as the word itself, "up" or "down".
        c.argument = d->text;
        break;
    }
    case A::record: {
        auto combo = words.expect("key combination (e.g. cmd+opt+k)");
        if (!combo) return CommandResult::failure(combo.error());
        // Parsed only to reject a bad combination early. The combination is stored as written and
        // the parsed form is dropped.
        auto parsed = sim::parseKeyCombo(combo->text);
        if (!parsed) return CommandResult::failure(parsed.error());
        c.argument = combo->text;
        break;
    }
    default:
        break;
    }
    // Only click and pick accept `with MODS`. Unlike gestures, every remaining word is taken as
    // modifiers, so nothing may follow them.
    if (action == A::click || action == A::pick) {
        if (const Token* with = words.peek(); with && with->isKeyword("with")) {
            words.take();
            bool any = false;
            while (words.peek()) {
                const Token mods = words.take();
                if (mods.anyQuoted()) return CommandResult::failure("unexpected " + show(mods.text));
                for (auto m : splitOn(mods.text, '+')) {
                    auto bit = sim::parseModifier(m);
                    if (!bit) return CommandResult::failure(bit.error());
                    c.modifiers |= *bit;
                }
                any = true;
            }
            if (!any) return CommandResult::failure("missing modifiers after 'with' (cmd, opt, ctrl, shift, caps)");
        }
    }
    return std::optional<Command>(std::move(c));
}

CommandResult parseApp(Words& words) {
    // The action is compared by text alone, so a quoted action word is accepted too.
    auto action = words.expect("app action (launch, hide, unhide, quit, activate)");
    if (!action) return CommandResult::failure(action.error());
    AppCommand c;
    const auto& a = action->text;
    if (a == "launch") c.action = AppCommand::Action::launch;
    else if (a == "hide") c.action = AppCommand::Action::hide;
    else if (a == "unhide") c.action = AppCommand::Action::unhide;
    else if (a == "quit") c.action = AppCommand::Action::quit;
    else if (a == "activate") c.action = AppCommand::Action::activate;
    else return CommandResult::failure("unknown app action " + show(a) + " (launch, hide, unhide, quit, activate)");
    auto name = words.expect("application name");
    if (!name) return CommandResult::failure(name.error());
    auto n = parseName(*name, "application name");
    if (!n) return CommandResult::failure(n.error());
    c.name = std::move(*n);
    return std::optional<Command>(std::move(c));
}

CommandResult parseWindow(Words& words) {
    auto action = words.expect("window action (open, close, retitle, minimize, raise, restore-from-dock)");
    if (!action) return CommandResult::failure(action.error());
    const auto& a = action->text;
    // `window open` builds a WindowOpenCommand with its own fields; every other action shares
    // WindowCommand and a window reference.
    if (a == "open") {
        WindowOpenCommand c;
        auto app = words.expect("application name");
        if (!app) return CommandResult::failure(app.error());
        auto n = parseName(*app, "application name");
        if (!n) return CommandResult::failure(n.error());
        c.application = std::move(*n);
        auto title = words.expect("window title");
        if (!title) return CommandResult::failure(title.error());
        // The title may be empty; only its length is limited.
        if (title->text.size() > kMaxNameLength) return CommandResult::failure("window title too long");
        c.title = title->text;
        auto frame = words.expect("frame X,Y,W,H");
        if (!frame) return CommandResult::failure(frame.error());
        auto r = parseRect(*frame, "frame");
        if (!r) return CommandResult::failure(r.error());
        c.frame = *r;
        return std::optional<Command>(std::move(c));
    }
    WindowCommand c;
    if (a == "close") c.action = WindowCommand::Action::close;
    else if (a == "retitle") c.action = WindowCommand::Action::retitle;
    else if (a == "minimize" || a == "minimise") c.action = WindowCommand::Action::minimize;
    else if (a == "raise") c.action = WindowCommand::Action::raise;
    else if (a == "restore-from-dock") c.action = WindowCommand::Action::restoreFromDock;
    else
        return CommandResult::failure("unknown window action " + show(a) +
                                      " (open, close, retitle, minimize, raise, restore-from-dock)");
    // References here must name an application's window, so `collapsed Title` is refused. The
    // spelling minimise is accepted as minimize.
    auto ref = parseReference(words, false);
    if (!ref) return CommandResult::failure(ref.error());
    c.window = std::move(*ref);
    if (c.action == WindowCommand::Action::retitle) {
        auto title = words.expect("new title");
        if (!title) return CommandResult::failure(title.error());
        if (title->text.size() > kMaxNameLength) return CommandResult::failure("window title too long");
        c.title = title->text;
    }
    return std::optional<Command>(std::move(c));
}

CommandResult parseDefaults(Words& words) {
    auto action = words.expect("defaults action (write, read, delete)");
    if (!action) return CommandResult::failure(action.error());
    DefaultsCommand c;
    const auto& a = action->text;
    if (a == "write") c.action = DefaultsCommand::Action::write;
    else if (a == "read") c.action = DefaultsCommand::Action::read;
    else if (a == "delete") c.action = DefaultsCommand::Action::remove;
    else return CommandResult::failure("unknown defaults action " + show(a) + " (write, read, delete)");
    // `-g` counts only when unquoted and only right after the action, before the key.
    if (const Token* flag = words.peek(); flag && flag->isKeyword("-g")) {
        words.take();
        c.global = true;
    }
    auto key = words.expect("key");
    if (!key) return CommandResult::failure(key.error());
    auto k = parseName(*key, "key");
    if (!k) return CommandResult::failure(k.error());
    c.key = std::move(*k);
    if (c.action == DefaultsCommand::Action::write) {
        // The value is the raw rest of the line, quotes and blanks included, so JSON strings keep
        // their own quotes. valueFromJson only checks that the JSON converts; the command keeps
        // the parsed JSON, not the converted value.
        auto text = words.rest();
        if (text.empty()) return CommandResult::failure("missing JSON value after the key");
        auto json = parseJsonText(text);
        if (!json) return CommandResult::failure(json.error());
        auto value = valueFromJson(*json);
        if (!value) return CommandResult::failure("value: " + value.error());
        c.value = std::move(*json);
        // The rest of the line was read by hand; without this call, finish() would read the JSON's
        // words as leftovers.
        words.skipAll();
    }
    return std::optional<Command>(std::move(c));
}

}  // namespace

namespace {

// The rest of the line as FIRST/SECOND (the first "/" separates them) or
// FIRST alone; none when either side of the "/" is empty.
std::optional<std::pair<std::string, std::string>> restAsPath(Words& words) {
    // Uses the raw rest of the line, so quotes are not removed. Only the first '/' splits:
    // "Window/Restore All" gives ("Window", "Restore All") and "A/B/C" gives ("A", "B/C").
    // "status" gives ("status", ""), while "/Quit", "Window/" or nothing give none.
    std::string path(words.rest());
    words.skipAll();
    const auto slash = path.find('/');
    if (path.empty() || slash == 0 || (slash != std::string::npos && slash + 1 == path.size())) return std::nullopt;
    if (slash == std::string::npos) return std::pair{std::move(path), std::string()};
    return std::pair{path.substr(0, slash), path.substr(slash + 1)};
}

// `snapshot FILE.png` after an answer.
platform::Result<bool> parseAnswerSnapshot(Words& words, AnswerCommand& c) {
    // Without `snapshot`, the command is left unchanged and the call succeeds.
    const Token* s = words.peek();
    if (!s || !s->isKeyword("snapshot")) return true;
    words.take();
    auto file = words.expect("file name (NAME.png)");
    if (!file) return platform::Result<bool>::failure(file.error());
    auto f = parseName(*file, "file name");
    if (!f) return platform::Result<bool>::failure(f.error());
    // The .png ending is checked case-insensitively on a copy, and the name is stored as written,
    // so Shot.PNG passes. At least one character must come before the ending, so ".png" alone
    // fails.
    auto lower = *f;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.size() < 5 || lower.compare(lower.size() - 4, 4, ".png") != 0)
        return platform::Result<bool>::failure("answer: the snapshot's file name must end in .png");
    c.snapshot = std::move(*f);
    return true;
}

// Every branch either returns or sets result. An early return has the same effect, because parse()
// still applies its lex-error and leftover-word checks to whatever comes back.
CommandResult parseWords(std::string_view line, Words& words) {
    // Paths are parsed from the line's own bytes (their quotes matter).
    auto raw = [&](const Token& t) { return line.substr(t.begin, t.end - t.begin); };
    auto verbWord = words.expect("command");
    if (!verbWord) return CommandResult::failure(verbWord.error());
    const Token verbToken = std::move(*verbWord);
    // A verb counts only when unquoted.
    if (verbToken.anyQuoted()) return CommandResult::failure("unknown command " + show(verbToken.text));
    const std::string& verb = verbToken.text;

    // Stays the failure when no branch matches the verb.
    CommandResult result = CommandResult::failure("unknown command " + show(verb) + " (try help)");
    if (verb == "click" || verb == "double-click" || verb == "right-click" || verb == "drag") {
        auto kind = verb == "click"          ? GestureCommand::Kind::click
                    : verb == "double-click" ? GestureCommand::Kind::doubleClick
                    : verb == "right-click"  ? GestureCommand::Kind::rightClick
                                             : GestureCommand::Kind::drag;
        // `click WINDOW control NAME` works a control of one of our windows.
        const Token* first = words.peek();
        // For click, a first word that is neither a point nor an unquoted `collapsed` is taken to
        // see whether `control` follows. If it does not, the word goes to parseGesture as an
        // already-read window reference. The other gesture verbs have no control form.
        if (kind == GestureCommand::Kind::click && first && !looksLikePoint(*first) && !first->isKeyword("collapsed")) {
            Token window = words.take();
            if (const Token* next = words.peek(); next && next->isKeyword("control"))
                result = parseControl(ControlCommand::Action::click, window, words);
            else
                result = parseGesture(kind, words, std::move(window));
        } else {
            result = parseGesture(kind, words);
        }
    } else if (verb == "tick" || verb == "untick" || verb == "choose" || verb == "type" || verb == "pick" ||
               verb == "slide" || verb == "step" || verb == "record") {
        using A = ControlCommand::Action;
        A action = verb == "tick"     ? A::tick
                   : verb == "untick" ? A::untick
                   : verb == "choose" ? A::choose
                   : verb == "type"   ? A::type
                   : verb == "pick"   ? A::pick
                   : verb == "slide"  ? A::slide
                   : verb == "step"   ? A::step
                                      : A::record;
        // These verbs have only the control form, so a window title must come first.
        auto window = words.expect("window title");
        if (!window) return CommandResult::failure(window.error());
        result = parseControl(action, *window, words);
    } else if (verb == "demo") {
        auto name = words.expect("what to show (controls)");
        if (!name) return CommandResult::failure(name.error());
        if (!name->isKeyword("controls")) return CommandResult::failure("demo: unknown demo " + show(name->text) + " (controls)");
        result = std::optional<Command>(DemoCommand{name->text});
    } else if (verb == "key") {
        auto combo = words.expect("key combination (e.g. cmd+opt+m)");
        if (!combo) return CommandResult::failure(combo.error());
        // Validated here; the command carries the combination as written.
        auto parsed = sim::parseKeyCombo(combo->text);
        if (!parsed) return CommandResult::failure(parsed.error());
        result = std::optional<Command>(KeyCommand{combo->text});
    } else if (verb == "pointer") {
        auto p = words.expect("X,Y");
        if (!p) return CommandResult::failure(p.error());
        auto point = parsePoint(*p, "pointer");
        if (!point) return CommandResult::failure(point.error());
        result = std::optional<Command>(PointerCommand{*point});
    } else if (verb == "app") {
        result = parseApp(words);
    } else if (verb == "window") {
        result = parseWindow(words);
    } else if (verb == "screen") {
        auto action = words.expect("screen action (add, remove)");
        if (!action) return CommandResult::failure(action.error());
        // The argument is read before the action is checked, and its failure is reported only for
        // add or remove. `screen resize` with nothing after it reports the unknown action, not a
        // missing argument.
        auto arg = words.expect(action->text == "add" ? "frame X,Y,W,H" : "screen index");
        if (action->text == "add") {
            if (!arg) return CommandResult::failure(arg.error());
            auto r = parseRect(*arg, "frame");
            if (!r) return CommandResult::failure(r.error());
            result = std::optional<Command>(ScreenAddCommand{*r});
        } else if (action->text == "remove") {
            if (!arg) return CommandResult::failure(arg.error());
            // Screen indices start at 0, while space numbers below start at 1.
            auto n = parseInteger(*arg, 0, kMaxScreenIndex, "screen index");
            if (!n) return CommandResult::failure(n.error());
            result = std::optional<Command>(ScreenRemoveCommand{static_cast<std::size_t>(*n)});
        } else {
            return CommandResult::failure("unknown screen action " + show(action->text) + " (add, remove)");
        }
    } else if (verb == "space") {
        auto action = words.expect("space action (switch)");
        if (!action) return CommandResult::failure(action.error());
        if (action->text != "switch") return CommandResult::failure("unknown space action " + show(action->text) + " (switch)");
        auto arg = words.expect("space number");
        if (!arg) return CommandResult::failure(arg.error());
        auto n = parseInteger(*arg, 1, 1000000, "space");
        if (!n) return CommandResult::failure(n.error());
        result = std::optional<Command>(SpaceSwitchCommand{static_cast<platform::SpaceId>(*n)});
    } else if (verb == "system") {
        auto action = words.expect("system action (version, logout)");
        if (!action) return CommandResult::failure(action.error());
        // logout takes no argument; any word after it fails in finish().
        if (action->text == "logout") return std::optional<Command>(LogOutCommand{});
        if (action->text != "version")
            return CommandResult::failure("unknown system action " + show(action->text) + " (version, logout)");
        auto arg = words.expect("version MAJOR.MINOR[.PATCH]");
        if (!arg) return CommandResult::failure(arg.error());
        auto v = parseVersion(arg->text);
        if (!v) return CommandResult::failure(v.error());
        result = std::optional<Command>(SystemVersionCommand{*v});
    } else if (verb == "switcher") {
        auto action = words.expect("switcher action (show, hide, choose)");
        if (!action) return CommandResult::failure(action.error());
        if (action->text == "show") {
            auto name = words.expect("application name");
            if (!name) return CommandResult::failure(name.error());
            auto n = parseName(*name, "application name");
            if (!n) return CommandResult::failure(n.error());
            result = std::optional<Command>(SwitcherCommand{SwitcherCommand::Action::show, std::move(*n)});
        } else if (action->text == "hide") {
            // hide and choose carry an empty name.
            result = std::optional<Command>(SwitcherCommand{SwitcherCommand::Action::hide, {}});
        } else if (action->text == "choose") {
            result = std::optional<Command>(SwitcherCommand{SwitcherCommand::Action::choose, {}});
        } else {
            return CommandResult::failure("unknown switcher action " + show(action->text) + " (show, hide, choose)");
        }
    } else if (verb == "wait") {
        // Three forms are tried in this order: `wait uploads`, `wait update [BYTES]` and `wait
        // SECONDS`.
        if (const Token* u = words.peek(); u && u->isKeyword("uploads")) {
            words.take();
            return std::optional<Command>(WaitCommand{0.0, true});
        }
        if (const Token* u = words.peek(); u && u->isKeyword("update")) {
            words.take();
            WaitCommand wait{0.0, false, true};
            if (words.peek()) {
                auto arg = words.expect("bytes");
                if (!arg) return CommandResult::failure(arg.error());
                auto n = parseNumber(arg->text, "wait update");
                if (!n) return CommandResult::failure(n.error());
                // BYTES go through parseNumber, so "4096" passes while "1.5", "0" and anything
                // beyond kMaxCoordinate fail. Only then is the value cast to an unsigned 64-bit
                // count.
                if (*n < 1 || *n != std::floor(*n)) return CommandResult::failure("wait update: bytes must be a whole number from 1");
                wait.updateBytes = static_cast<std::uint64_t>(*n);
            }
            return std::optional<Command>(wait);
        }
        auto arg = words.expect("seconds");
        if (!arg) return CommandResult::failure(arg.error());
        auto s = parseNumber(arg->text, "wait");
        if (!s) return CommandResult::failure(s.error());
        if (*s < 0 || *s > kMaxWaitSeconds) return CommandResult::failure("wait: seconds out of range (0…1000000)");
        // "-0" passes the range check, and this comparison turns it into +0.0.
        result = std::optional<Command>(WaitCommand{*s == 0 ? 0.0 : *s});
    } else if (verb == "defaults") {
        result = parseDefaults(words);
    } else if (verb == "answer") {
        // `answer open PATH` builds an answer whose button is "Open", and the path must start with
        // '/'.
        if (const Token* o = words.peek(); o && o->isKeyword("open")) {
            words.take();
            auto path = words.expect("path to open");
            if (!path) return CommandResult::failure(path.error());
            auto p = parseName(*path, "path");
            if (!p) return CommandResult::failure(p.error());
            if (p->empty() || p->front() != '/') return CommandResult::failure("answer open: the path must be absolute");
            AnswerCommand c{"Open", false, std::move(*p), {}};
            if (auto ok = parseAnswerSnapshot(words, c); !ok) return CommandResult::failure(ok.error());
            return std::optional<Command>(std::move(c));
        }
        auto button = words.expect("button title");
        if (!button) return CommandResult::failure(button.error());
        auto b = parseName(*button, "button title");
        if (!b) return CommandResult::failure(b.error());
        AnswerCommand c{std::move(*b), false, {}, {}};
        // The optional parts must come in the order suppress, text, snapshot. Out of order, the
        // leftover words fail in finish().
        if (const Token* s = words.peek(); s && s->isKeyword("suppress")) {
            words.take();
            c.suppress = true;
        }
        if (const Token* t = words.peek(); t && t->isKeyword("text")) {
            words.take();
            auto text = words.expect("text to type");
            if (!text) return CommandResult::failure(text.error());
            auto typed = parseName(*text, "text");
            if (!typed) return CommandResult::failure(typed.error());
            c.text = std::move(*typed);
        }
        if (auto ok = parseAnswerSnapshot(words, c); !ok) return CommandResult::failure(ok.error());
        result = std::optional<Command>(std::move(c));
    } else if (verb == "dump" || verb == "expect") {
        std::optional<Token> pathWord;
        // The path is optional for dump; expect fails further down without one.
        if (words.peek()) pathWord = words.take();
        ValuePath path;
        if (pathWord) {
            // The path is parsed from the word's raw bytes, so its quoting reaches parseValuePath.
            auto p = parseValuePath(raw(*pathWord));
            if (!p) return CommandResult::failure("path: " + p.error());
            path = std::move(*p);
        }
        if (verb == "dump") {
            result = std::optional<Command>(DumpCommand{std::move(path)});
        } else {
            if (!pathWord) return CommandResult::failure("missing path");
            auto op = words.expect("== or != after the path");
            if (!op) return CommandResult::failure(op.error());
            if (!op->isKeyword("==") && !op->isKeyword("!="))
                return CommandResult::failure("expected == or != after the path, found " + show(op->text));
            // Unlike defaults write, the JSON here is only parsed and is not passed through
            // valueFromJson.
            auto text = words.rest();
            if (text.empty()) return CommandResult::failure("missing JSON value after " + op->text);
            auto json = parseJsonText(text);
            if (!json) return CommandResult::failure(json.error());
            words.skipAll();
            result = std::optional<Command>(ExpectCommand{std::move(path), op->text == "==", std::move(*json)});
        }
    } else if (verb == "snapshot") {
        auto file = words.expect("file name (NAME.png)");
        if (!file) return CommandResult::failure(file.error());
        auto f = parseName(*file, "file name");
        if (!f) return CommandResult::failure(f.error());
        auto& name = *f;
        auto lower = name;
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Uses the same case-insensitive .png rule as answer's snapshot.
        if (lower.size() < 5 || lower.compare(lower.size() - 4, 4, ".png") != 0)
            return CommandResult::failure("snapshot: the file name must end in .png");
        SnapshotCommand c{std::move(name), std::nullopt};
        // An optional screen index from 0 to kMaxScreenIndex.
        if (words.peek()) {
            auto n = parseInteger(words.take(), 0, kMaxScreenIndex, "screen index");
            if (!n) return CommandResult::failure(n.error());
            c.screen = static_cast<std::size_t>(*n);
        }
        result = std::optional<Command>(std::move(c));
    } else if (verb == "menu") {
        auto path = restAsPath(words);
        if (!path) return CommandResult::failure("menu: write MENU/ITEM (Window/Restore All, status/Quit) or MENU");
        result = std::optional<Command>(MenuCommand{std::move(path->first), std::move(path->second)});
    } else if (verb == "dock") {
        auto action = words.expect("dock action (click, menu)");
        if (!action) return CommandResult::failure(action.error());
        if (action->text == "menu") {
            // The menu form consumes the rest of the line and returns at once, after limiting both
            // parts to kMaxNameLength.
            auto path = restAsPath(words);
            if (!path) return CommandResult::failure("dock menu: write NAME/ITEM (TextEdit/Quit) or NAME");
            auto& [name, item] = *path;
            if (name.size() > kMaxNameLength || item.size() > kMaxNameLength)
                return CommandResult::failure("dock menu: the name or the item is too long");
            result = std::optional<Command>(DockMenuCommand{std::move(name), std::move(item)});
            return result;
        }
        if (action->text != "click")
            return CommandResult::failure("unknown dock action " + show(action->text) + " (click, menu)");
        auto name = words.expect("application name");
        if (!name) return CommandResult::failure(name.error());
        auto n = parseName(*name, "application name");
        if (!n) return CommandResult::failure(n.error());
        result = std::optional<Command>(DockClickCommand{std::move(*n)});
    } else if (verb == "echo") {
        // The trimmed text after `echo` is kept as written, quotes included.
        result = std::optional<Command>(EchoCommand{std::string(words.rest())});
        words.skipAll();
    } else if (verb == "help") {
        result = std::optional<Command>(HelpCommand{});
    } else if (verb == "launch") {
        result = std::optional<Command>(LaunchCommand{});
    } else if (verb == "check") {
        auto what = words.expect("what to check (windows)");
        if (!what) return CommandResult::failure(what.error());
        if (!what->isKeyword("windows"))
            return CommandResult::failure("check: unknown check " + show(what->text) + " (windows)");
        result = std::optional<Command>(CheckCommand{});
    } else if (verb == "tuckaway") {
        auto action = words.expect("quit or open");
        if (!action) return CommandResult::failure(action.error());
        // Three actions are accepted: quit, crash, and open followed by a path word.
        if (action->isKeyword("quit")) {
            result = std::optional<Command>(TuckawayCommand{TuckawayCommand::Action::quit, {}});
        } else if (action->isKeyword("crash")) {
            result = std::optional<Command>(TuckawayCommand{TuckawayCommand::Action::crash, {}});
        } else if (action->isKeyword("open")) {
            auto path = words.expect("path");
            if (!path) return CommandResult::failure(path.error());
            auto p = parseName(*path, "path");
            if (!p) return CommandResult::failure(p.error());
            result = std::optional<Command>(TuckawayCommand{TuckawayCommand::Action::openFile, std::move(*p)});
        } else {
            return CommandResult::failure("unknown tuckaway action " + show(action->text) + " (quit, open, crash)");
        }
    } else if (verb == "accessibility") {
        auto action = words.expect("grant or withhold");
        if (!action) return CommandResult::failure(action.error());
        if (action->isKeyword("grant"))
            result = std::optional<Command>(AccessibilityCommand{true});
        else if (action->isKeyword("withhold"))
            result = std::optional<Command>(AccessibilityCommand{false});
        else
            return CommandResult::failure("unknown accessibility action " + show(action->text) + " (grant, withhold)");
    } else if (verb == "quit" || verb == "exit") {
        result = std::optional<Command>(QuitCommand{});
    }
    return result;
}

}  // namespace

platform::Result<std::optional<Command>> CommandParser::parse(std::string_view line) {
    // The whole line is checked first, so length, encoding and control-character faults are
    // reported before any word is read.
    if (auto ok = CommandLexer::checkLine(line); !ok) return CommandResult::failure(ok.error());
    auto body = trim(line);
    // Blank lines, and lines whose first non-blank character is '#', yield no command and no
    // error.
    if (body.empty() || body.front() == '#') return std::optional<Command>();
    // Words gets the untrimmed line, so token offsets match the bytes that raw() slices.
    Words words(line);
    auto result = parseWords(line, words);
    // A word that could not be read ends the line early: that is the fault.
    if (!words.lexError().empty()) return CommandResult::failure(words.lexError());
    if (!result) return result;
    // finish() runs last and turns any word the verb did not consume into an error.
    if (auto end = words.finish(); !end) return CommandResult::failure(end.error());
    return result;
}

// Returns a fixed string that is not built from the parser, so grammar changes must be copied here
// by hand.
std::string CommandParser::helpText() {
    return R"(Commands (docs/commands.md has the whole language):
  click|double-click|right-click REF [at titlebar|content|X,Y] [with MODS]
  click|double-click|right-click X,Y [with MODS]
  drag REF [at PART] to X,Y [with MODS]       key COMBO (cmd+opt+m)     pointer X,Y
      REF: App/Title, App#N (N-th window, front to back), collapsed Title
      MODS: cmd opt ctrl shift caps, joined by + (with cmd+opt)
  app launch|hide|unhide|quit|activate NAME
  window open APP "TITLE" X,Y,W,H
  window close|minimize|raise|restore-from-dock REF     window retitle REF "TITLE"
  screen add X,Y,W,H     screen remove N     space switch N     system version 10.15     system logout
  switcher show NAME     switcher hide
  menu MENU/ITEM (Tuckaway/Preferences…, Window/Restore All, status/Quit)     menu MENU
  menu contextual/ITEM (an item of the contextual menu a right-click opened)
  dock click NAME     dock menu NAME[/ITEM]
  wait SECONDS     wait uploads     wait update [BYTES]
  defaults write [-g] KEY JSON     defaults read [-g] KEY     defaults delete [-g] KEY
  answer BUTTON [suppress] [text "WORDS"] [snapshot FILE.png]     answer open PATH [snapshot FILE.png]
  accessibility grant|withhold
  dump [PATH]     expect PATH == JSON     expect PATH != JSON
      PATH: applications[name=TextEdit].windows[0].minimised
  check windows   (the window invariants hold: docs/ui.md, "Window invariants")
  snapshot FILE.png [SCREEN]
  launch     tuckaway quit|crash     tuckaway open PATH     echo TEXT     help     quit
Our own windows' controls (WINDOW: the window's title; NAME: the control's
title or identifier):
  click WINDOW control NAME [column ID] [with MODS]     tick|untick WINDOW control NAME
  choose WINDOW control NAME [row N column ID] item TITLE     type WINDOW control NAME "TEXT"
  pick WINDOW control NAME row N [with MODS]     slide WINDOW control NAME to VALUE
  click WINDOW control TABLE column ID           (the column's header)
  step WINDOW control NAME up|down          record WINDOW control NAME COMBO
  demo controls   (opens a window with every control)
Points and frames are global, bottom-left (as in the dump); `at X,Y` counts
from the window's top-left corner, downwards. Lines starting with # are comments.
)";
}

}  // namespace driver
