// The represented file of a window: the title bar's document icon and the
// path menu a Command-click on the title pops up.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Menu.h"
#include "ui/TitleBarView.h"
#include "ui/Window.h"

namespace kit {

void Window::setRepresentedFilename(std::string path) {
    representedFilename_ = std::move(path);
    updateDocumentIcon();
}

void Window::setRepresentedURL(std::string url) {
    representedURL_ = std::move(url);
    updateDocumentIcon();
}

void Window::updateDocumentIcon() {
    auto icon = standardWindowButton(WindowButton::documentIcon);
    if (!icon) return;
    std::string path = !representedURL_.empty() ? pathOfFileURL(representedURL_) : representedFilename_;
    auto& app = Application::shared();
    // When iconForFile returns nothing, the branch below is skipped and the icon keeps its
    // previous image.
    if (path.empty() || !app.isStarted() || !app.platform()->workspace) {
        icon->setImage(std::nullopt);
    } else if (auto bitmap = app.platform()->workspace->iconForFile(path)) {
        icon->setImage(Image(bitmap, {16, 16}));
    }
    if (auto bar = std::dynamic_pointer_cast<TitleBarView>(titleBar_)) bar->layoutDocumentIcon();
}

// Returns the path followed by each enclosing folder, up to "/". For "/a//b/" the trailing slash
// is trimmed, giving {"/a//b", "/a", "/"}. Empty, relative or over-long paths give an empty list.
std::vector<std::string> Window::documentPathAndFolders(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.size() > kMaxPathLength) return {};
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Empty components ("a//b") are no folders of their own.
    std::vector<std::string> paths;
    for (;;) {
        paths.emplace_back(path);
        if (path == "/") break;
        auto slash = path.find_last_of('/');
        while (slash > 0 && path[slash - 1] == '/') --slash;
        path = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    }
    return paths;
}

// Returns null when there is no usable path, so commandClickInTitle then declines the click.
std::shared_ptr<Menu> Window::documentPathMenu() const {
    const auto paths =
        documentPathAndFolders(!representedURL_.empty() ? pathOfFileURL(representedURL_) : representedFilename_);
    if (paths.empty()) return nullptr;
    auto& app = Application::shared();
    std::shared_ptr<platform::Workspace> workspace = app.isStarted() ? app.platform()->workspace : nullptr;
    auto menu = std::make_shared<Menu>();
    menu->setAutoenablesItems(false);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& p = paths[i];
        const auto slash = p.find_last_of('/');
        // The title is the last component; the root keeps "/" as its title.
        std::string title = p == "/" ? p : p.substr(slash + 1);
        auto item = std::make_shared<MenuItem>(std::move(title), "", nullptr);
        item->setRepresentedObject(p);
        if (workspace)
            if (auto icon = workspace->iconForFile(p)) item->setImage(Image(icon, {16, 16}));
        // Only the enclosing folders get an action. Item 0, the document itself, is shown but
        // opens nothing.
        if (i > 0) {
            // The action holds the workspace weakly, so the menu does not keep it alive; once it
            // is gone, choosing the item does nothing.
            std::weak_ptr<platform::Workspace> weakWorkspace = workspace;
            item->setAction("openDocumentPathItem:", [weakWorkspace, p](MenuItem&) {
                if (auto ws = weakWorkspace.lock()) ws->openFile(p);
            });
        }
        menu->addItem(item);
    }
    return menu;
}

bool Window::commandClickInTitle(const Event& event) {
    // Command alone: with other modifiers the click stays the window's (a
    // Command-Option double-click on a title is a gesture of its own).
    if ((event.modifierFlags() & platform::EventFlags::modifierKeys) != platform::EventFlags::command) return false;
    auto bar = std::dynamic_pointer_cast<TitleBarView>(titleBar_);
    if (!bar || bar->isHidden()) return false;
    const Point inBar = bar->convertPointFromView(event.locationInWindow(), nullptr);
    if (!bar->titleGroupRect().contains(inBar)) return false;
    auto menu = documentPathMenu();
    if (!menu) return false;
    bool show = true;
    // A delegate answering false suppresses the menu. The click still counts as handled, because
    // true is returned below.
    withDelegate([&](WindowDelegate& d) {
        if (auto answer = d.windowShouldPopUpDocumentPathMenu(*this, *menu)) show = *answer;
    });
    if (show) Menu::popUpContextMenu(menu, event, bar.get());
    return true;
}

std::string Window::fileURLWithPath(std::string_view path) {
    std::string out = "file://";
    // Bytes other than alphanumerics and "/-_.~" become uppercase %XX; for example, a space
    // becomes "%20".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string Window::pathOfFileURL(std::string_view url) {
    constexpr std::string_view prefix = "file://";
    if (url.substr(0, prefix.size()) != prefix) return {};
    url.remove_prefix(prefix.size());
    std::string out;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // Needs two characters after '%'. A trailing "%" or "%2" is copied unchanged.
        if (url[i] == '%' && i + 2 < url.size()) {
            int v = 0;
            auto r = std::from_chars(url.data() + i + 1, url.data() + i + 3, v, 16);
            // Both digits must be hex. "%2g" stops after one digit, so it is copied literally,
            // while "%41" decodes to 'A'.
            if (r.ec == std::errc() && r.ptr == url.data() + i + 3) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += url[i];
    }
    return out;
}

}  // namespace kit
