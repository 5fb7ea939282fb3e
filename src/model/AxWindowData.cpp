/*
 * Builds the record of a tucked real window from its accessibility element. create finds the
 * process and its AppInfo owner, settles a title and window number from the element or the window
 * server's list, and reads the document path. It then converts the frame to bottom-left
 * coordinates, derives the collapsed window's size limits and reads the title-bar buttons. The
 * owner's window notifications are registered last, after every step that can throw. The remaining
 * methods read the stored buttons, action and owner, or query the element afresh, and a file-URL
 * parser turns an AXDocument value into a local path.
 */
#include "model/AxWindowData.h"

#include <fmt/format.h>

#include <array>

#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppInfoError.h"
#include "model/AppUtilities.h"
#include "model/AxWindowDataError.h"
#include "model/CGWindowList.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "model/UIElementUtils.h"

namespace tuckaway {

using platform::UIElement;

namespace {

// When there is no screen, this gives a zero rectangle, and the flips below use that.
kit::Rect firstScreenFrame() {
    auto first = firstScreen();
    return first ? first->frame : kit::Rect{};
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Checks well-formed UTF-8: lead bytes for one to four bytes, continuation bytes of the form
// 10xxxxxx, and a code point in range for its length.
bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by the count of continuation bytes, this rejects overlong forms: C0 80 decodes
        // to 0, which is below 0x80, so it fails. Surrogates and values above 0x10FFFF fail too.
        static constexpr std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Only ASCII letters are folded; any other byte must match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The Passkey is private, so only create can build a record, while make_shared can still reach
// this constructor.
AxWindowData::AxWindowData(Passkey) {}

AxWindowData::~AxWindowData() { TKLOG_DEINIT(); }

std::shared_ptr<AxWindowData> AxWindowData::create(const UIElement& windowElement, platform::WindowNumber wid,
                                                   std::int64_t action) {
    auto data = std::make_shared<AxWindowData>(Passkey{});
    data->uiWindowElement_ = windowElement;

    auto pid = windowElement.pid();
    if (!pid) {
        TKLOG_AT(LogCategory::accessibility, LogType::error, "init(windowElement:wid:action:)",
                 "Could not get Process Id for UIElement");
        throw AxWindowDataError(AxWindowDataError::axProcessIdFailure);
    }
    auto owner = AppInfoArrayController::shared().appInfo(*pid);
    if (!owner) {
        TKLOG_AT(LogCategory::application, LogType::error, "init(windowElement:wid:action:)",
                 "Unable to create AppInfo in AxWindowData init");
        throw AppInfoError(AppInfoError::appInfoCreationFailure);
    }

    // There are three cases: a non-empty title is used as is, an empty one gives the owner's app
    // title, and a missing one is looked up in the window server's list.
    auto title = windowElement.title();
    if (title && !title->empty()) {
        data->axTitle_ = *title;
    } else if (title) {
        data->axTitle_ = owner->appTitle();
    } else {
        std::string t;
        if (wid != platform::kNullWindow) {
            t = cgTitleForWindowID(wid);
        } else {
            // With no window number, the number is found by matching the element's position and
            // size against the window list, with an empty title because none is known.
            auto values = windowElement.attributes({platform::kAXPositionAttribute, platform::kAXSizeAttribute});
            const platform::AXValue* position = nullptr;
            const platform::AXValue* size = nullptr;
            if (values) {
                auto p = values->find(platform::kAXPositionAttribute);
                auto s = values->find(platform::kAXSizeAttribute);
                if (p != values->end() && p->second.asPoint()) position = &p->second;
                if (s != values->end() && s->second.asSize()) size = &s->second;
            }
            if (!position || !size) {
                TKLOG_AT(LogCategory::accessibility, LogType::error, "init(windowElement:wid:action:)",
                         "Unable to get multiple attributes");
                throw AxWindowDataError(AxWindowDataError::axWindowDataCreationFailure);
            }
            wid = windowIdMatchingData(*pid, kit::Rect(*position->asPoint(), *size->asSize()), "");
            t = cgTitleForWindowID(wid);
        }
        // A window-server title that is empty also falls back to the owner's app title.
        data->axTitle_ = t.empty() ? owner->appTitle() : t;
        TKLOG_AT(LogCategory::accessibility, LogType::error, "init(windowElement:wid:action:)",
                 "Element WAS missing .title attribute. Now: " + data->axTitle_);
    }

    data->axPID_ = *pid;
    data->axOwner_ = owner->appTitle();
    data->axWindowID_ = wid;
    data->tkAction_ = action;

    // The number can still be null here when the element had a title; it is then matched from the
    // current top-left frame and the chosen title.
    if (wid == platform::kNullWindow) {
        TKLOG_AT(LogCategory::application, LogType::info, "init(windowElement:wid:action:)",
                 "WINDOW ID = kCGNullWindowID");
        data->axWindowID_ = windowIdMatchingData(*pid, data->topLeftFrameOfUIElement(), data->axTitle_);
    }
    // A zero window number means no proxy path can be found, so the document path stays empty.
    if (data->axWindowID_ == 0) {
        TKLOG_AT(LogCategory::application, LogType::info, "init(windowElement:wid:action:)", "Cannot show proxy path");
        data->axDocPath_ = "";
    } else {
        data->axDocPath_ = data->documentPath();
    }

    const auto topLeft = data->topLeftFrameOfUIElement();
    // The accessibility frame is top-left; flipping it against the first screen's frame gives the
    // bottom-left frame that is stored.
    data->axFrameRect_ = kit::flipRect(topLeft, firstScreenFrame());
    data->axMinSize_ = kit::Size{200, owner->titleBarHeight()};
    // The maximum keeps the window's width. With action 0 its height is only the system title-bar
    // height; with any other action it is the full window height.
    data->axMaxSize_ = kit::Size{data->axFrameRect_.size.width,
                                 action != 0 ? data->axFrameRect_.size.height : double(systemTitleBarHeight())};

    // Books windows keep their buttons even when those report themselves disabled.
    const bool isBooksWindow = owner->bundleIdString() && *owner->bundleIdString() == "com.apple.iBooksX";
    data->readButtonElements(isBooksWindow);

    owner->addWindowNotifications(windowElement);
    return data;
}

// Stores each of four title-bar buttons through a member pointer. A failed read of a button or of
// its enabled flag throws. A missing button or flag leaves the field unchanged. A disabled button
// clears the field, except a disabled minimize button, which throws unless the window is a Books
// window.
void AxWindowData::readButtonElements(bool isBooksWindow) {
    struct ButtonSlot {
        const char* attribute;
        std::optional<UIElement> AxWindowData::*field;
        bool isMinimize;
    };
    const std::array<ButtonSlot, 4> buttons = {{
        {platform::kAXMinimizeButtonAttribute, &AxWindowData::axMinimizeElement_, true},
        {platform::kAXCloseButtonAttribute, &AxWindowData::axCloseElement_, false},
        {platform::kAXZoomButtonAttribute, &AxWindowData::axZoomElement_, false},
        {platform::kAXFullScreenButtonAttribute, &AxWindowData::axFullscreenElement_, false},
    }};
    const auto& window = *uiWindowElement_;
    for (auto& slot : buttons) {
        auto button = window.elementAttribute(slot.attribute);
        if (button.failed()) throw AppInfoError(AppInfoError::axMinimizeButtonExistsFailure);
        if (!button) continue;
        auto enabled = button->boolAttribute(platform::kAXEnabledAttribute);
        if (enabled.failed()) throw AppInfoError(AppInfoError::axMinimizeButtonExistsFailure);
        if (!enabled) continue;
        if (*enabled || isBooksWindow) {
            this->*slot.field = *button;
        } else if (slot.isMinimize) {
            throw AppInfoError(AppInfoError::axMinimizeButtonExistsFailure);
        } else {
            this->*slot.field = std::nullopt;
        }
    }
}

// Action 1 gives an empty mask. With no minimize button the mask is titled and closable, whatever
// the close button is. Otherwise it is titled and miniaturizable, plus closable when there is a
// close button, plus resizable when there is a zoom button and "disableWindowResizing" is off. For
// example, with all buttons and resizing allowed: 1 | 4 | 8 | 2 = 15.
std::uint64_t AxWindowData::collapsedWindowStyleMask() const {
    const std::uint64_t closable = axCloseElement_ ? styleClosable : 0;
    if (tkAction_ == 1) return 0;
    if (!axMinimizeElement_) return styleTitled | styleClosable;
    if (kit::UserDefaults::standard().boolForKey("disableWindowResizing"))
        return styleTitled | styleMiniaturizable | closable;
    if (axZoomElement_) return styleTitled | styleMiniaturizable | styleResizable | closable;
    return styleTitled | styleMiniaturizable | closable;
}

kit::Rect AxWindowData::titleBarOnlyFrame() const {
    // Keeps the top-left origin and width and cuts the height to the system title-bar height plus
    // the extra height, so after the flip the rectangle covers only the top strip.
    const auto frame = topLeftFrameOfUIElement();
    const double h = double(systemTitleBarHeight()) + titleBarExtraHeight();
    return kit::flipRect(kit::Rect(frame.origin, kit::Size{frame.size.width, h}), firstScreenFrame());
}

kit::Rect AxWindowData::topLeftFrameOfUIElement() const {
    if (!uiWindowElement_) return {};
    return tuckaway::topLeftFrameOfUIElement(*uiWindowElement_);
}

std::string AxWindowData::finderWindowPosixPath() const {
    // Finder's folder comes from the script bridge, looked up by window number; with no script
    // object the path is empty.
    auto script = scriptObject();
    if (!script) return "";
    auto answer = script->getFinderWindowPosixPath(axWindowID_);
    TKLOG(LogCategory::applescript, LogType::info, "Finder POSIX path: " + answer);
    return answer;
}

std::string AxWindowData::documentPath() const {
    if (!kit::UserDefaults::standard().boolForKey("showProxyPath")) return "";
    if (axOwner_ == "Finder") return finderWindowPosixPath();
    return documentAttributePath();
}

std::string AxWindowData::documentAttributePath() const {
    if (!uiWindowElement_) return "";
    auto document = uiWindowElement_->stringAttribute(platform::kAXDocumentAttribute);
    if (!document) return "";
    return documentURLPath(*document);
}

std::string AxWindowData::documentURLPath(std::string_view url) {
    constexpr std::string_view scheme = "file:";
    if (url.size() < scheme.size() || !equalsIgnoringAsciiCase(url.substr(0, scheme.size()), scheme)) return "";
    auto rest = url.substr(scheme.size());
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        auto host = rest.substr(0, slash);
        if (!host.empty() && !equalsIgnoringAsciiCase(host, "localhost")) return "";
        if (slash == std::string_view::npos) return "";
        rest.remove_prefix(slash);
    }
    // The query and fragment are cut before decoding, so an escaped "%3F" stays part of the path.
    auto end = rest.find_first_of("?#");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    if (rest.empty() || rest.front() != '/') return "";
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%') {
            // An escape needs two more characters, so "/a%4" fails.
            if (i + 2 >= rest.size()) return "";
            int hi = hexDigit(rest[i + 1]), lo = hexDigit(rest[i + 2]);
            if (hi < 0 || lo < 0) return "";
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // A NUL, whether literal or decoded from "%00", makes the whole result empty.
        if (c == '\0') return "";
        path.push_back(c);
    }
    // This is checked after decoding because escapes can form multibyte sequences: "%C3%A9"
    // passes, but a lone "%C3" fails.
    if (!isValidUtf8(path)) return "";
    return path;
}

std::string AxWindowData::description() const {
    return fmt::format("AXWindowData:: `{}(`{}`):`{}`:`{}`:`{}`", axOwner_, axPID_, axTitle_, axWindowID_, axDocPath_);
}

}  // namespace tuckaway
