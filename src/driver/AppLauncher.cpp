/*
 * Connects the application to a session. `install` creates one shared `Launched` and captures it
 * in three closures: the session's launcher, its Tuckaway action and its "tuckaway" dump section.
 * `Launched` therefore lives until the last of these closures is destroyed, and its destructor
 * then shuts the application down. The dump reads the application's shared controllers directly:
 * records, collapsed and hover windows, the tucked registry, the log and the sounds. It rounds
 * numbers to four decimals and rewrites space identifiers and sound paths into forms that do not
 * change from run to run.
 */
#include "driver/AppLauncher.h"

#include <map>
#include <memory>

#include "app/AppDelegate.h"
#include "collapsed/AxWindowDataController.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/HoverWindow.h"
#include "collapsed/ImageView.h"
#include "collapsed/ScreenGrid.h"
#include "collapsed/ScreenGridController.h"
#include "driver/AnalyticsSetup.h"
#include "driver/JsonText.h"
#include "driver/Session.h"
#include "engine/OverlayWindow.h"
#include "engine/SoundController.h"
#include "sim/Desktop.h"
#include "ui/Application.h"
#include "ui/TextView.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"

namespace driver {

namespace {

using json = nlohmann::ordered_json;

// Our windows' numbers are rounded to four decimals.
constexpr int kDecimals = 4;

// The message part of a rendered line ("[thread] file function [line] > message").
std::string messageOf(const std::string& rendered) {
    // Splits at the first occurrence of the marker, so a message that itself contains "] > " keeps
    // it. For example, "[main] a.cpp f [12] > hello" gives "hello"; a line without the marker is
    // returned whole.
    auto at = rendered.find("] > ");
    return at == std::string::npos ? rendered : rendered.substr(at + 4);
}

// What a session holds of the application; stops it when the session ends.
struct Launched {
    // Null until `launch` succeeds; it is the only sign that the application was launched, and
    // `dump` and the destructor test it.
    std::shared_ptr<tuckaway::AppDelegate> delegate;
    // May be null; `dump` then writes an empty "log".
    std::shared_ptr<platform::CapturingLogSink> log;
    // Weak, so the dump does not keep the desktop alive; `sounds()` locks it and reports nothing
    // once the desktop is gone.
    std::weak_ptr<sim::Desktop> desktop;
    // Grid spaces draw random identifiers; the dump numbers them in the
    // order it first shows them, so that a script's dumps are the same on
    // every run.
    mutable std::map<std::string, std::string, std::less<>> spaceNames;

    // The counter is the map's size right after insertion. The first new identifier becomes "#1",
    // the next "#2", and a repeated identifier returns its earlier name. The map is mutable so the
    // const `dump` can fill it.
    std::string spaceName(const std::string& identifier) const {
        if (identifier.empty() || identifier == "unused?") return identifier;
        auto [it, added] = spaceNames.try_emplace(identifier, "");
        if (added) it->second = "#" + std::to_string(spaceNames.size());
        return it->second;
    }

    // Without a delegate nothing was started, so there is nothing to stop. The delegate is shut
    // down before the Application stops.
    ~Launched() {
        if (!delegate) return;
        delegate->shutDown();
        kit::Application::shared().stop();
    }

    // The Dock position the application knows, its overlays and its
    // thumbnail grids, by screen number.
    void addScreenState(json& out) const {
        const auto position = delegate->lifeObserver().dockPosition();
        // An unknown Dock position dumps as null rather than being left out, so the member is
        // always present.
        out["dockPosition"] = position ? json(std::string(tuckaway::dockPositionName(*position))) : json(nullptr);
        out["sysDoubleClickEnabled"] = delegate->lifeObserver().sysDoubleClickEnabled();
        auto overlays = json::array();
        for (const auto& overlay : tuckaway::OverlayWindow::overlayWindowArray())
            overlays.push_back(overlay->m_screen() ? json(overlay->m_screen()->number) : json(nullptr));
        out["overlays"] = std::move(overlays);
        auto grids = json::array();
        for (const auto& grid : tuckaway::ScreenGridController::shared().screenGridArray())
            grids.push_back({{"screen", grid->screenNo()}, {"layoutRect", jsonRect(grid->layoutRect(), kDecimals)}});
        out["screenGrids"] = std::move(grids);
    }

    json dump() const {
        json out = json::object();
        out["launched"] = delegate && delegate->appHasFinishedLaunching();
        out["ended"] = delegate && delegate->hasTerminated();
        // The window of ours made active last, which Close Window and the
        // Window menu act on (its number; null when none).
        auto active = kit::Application::shared().isStarted() ? kit::Application::shared().activeWindow() : nullptr;
        out["activeWindow"] = active ? json(active->windowNumber()) : json(nullptr);
        // How many times the active window changed so far.
        out["activeWindowChanges"] = kit::Application::shared().activeWindowChanges();
        // The window of ours that takes the keys (its number; null when none).
        auto key = kit::Application::shared().isStarted() ? kit::Application::shared().keyWindow() : nullptr;
        out["keyWindow"] = key ? json(key->windowNumber()) : json(nullptr);
        // Gives the same members as a launched application, with empty values, so readers of the
        // dump see one shape whether or not `launch` has run.
        if (!delegate) {
            // Nothing of the application exists yet (and nothing is made here).
            for (const char* member : {"records", "collapsedWindows", "hoverWindows", "tuckedWindows", "log"})
                out[member] = json::array();
            // Has the same keys as `sounds()` returns.
            out["sounds"] = {{"players", json::array()}, {"preview", nullptr}, {"played", json::array()}, {"beeps", 0}};
            return out;
        }

        auto records = json::array();
        for (const auto& record : *tuckaway::AppInfoArrayController::shared().appInfoArray()) {
            // Null entries in the record array are skipped.
            if (!record) continue;
            // A record without a pid dumps it as null.
            records.push_back({{"pid", record->pid() ? json(*record->pid()) : json(nullptr)},
                               {"title", record->appTitle()},
                               {"eventHandling", record->effectiveEventHandling()},
                               {"tap", tuckaway::AppInfoArrayController::tapStatus(*record)}});
        }
        out["records"] = std::move(records);
        addScreenState(out);

        auto windows = json::array();
        for (const auto& cw : tuckaway::BaseWindowController::shared().allCollapsedWindows()) {
            const auto& data = *cw->axData();
            // Where the content (picture, scroll view) lies in the window.
            kit::Rect content;
            // Converting to a null view yields window coordinates. Without a content view,
            // `content` stays a default-constructed Rect.
            if (auto view = cw->contentView()) content = view->convertRectToView(view->bounds(), nullptr);
            // The picture of the real window in pixels (a thumbnail's is
            // taken at the size it is shown at).
            json picture = nullptr;
            // Set only when the child content view is an ImageView holding an image with a bitmap;
            // otherwise "picturePixels" is null.
            if (auto view = std::dynamic_pointer_cast<tuckaway::ImageView>(cw->childContentView()))
                if (const auto& image = view->image(); image && image->bitmap())
                    picture = json::array({image->bitmap()->width(), image->bitmap()->height()});
            windows.push_back({{"number", cw->windowNumber()},
                               {"title", cw->title()},
                               {"pid", data.axPID()},
                               {"tkAction", data.tkAction()},
                               {"frame", jsonRect(cw->frame(), kDecimals)},
                               {"contentFrame", jsonRect(content, kDecimals)},
                               {"picturePixels", picture},
                               {"level", cw->level()},
                               {"alpha", jsonNumber(cw->alphaValue(), kDecimals)},
                               {"visible", cw->isVisible()},
                               {"key", cw->isKeyWindow()},
                               {"main", cw->isMainWindow()},
                               {"active", cw->drawsActive()},
                               {"cellIndex", data.cellIndex()},
                               {"spaceIdentifier", spaceName(data.spaceIdentifier())}});
        }
        out["collapsedWindows"] = std::move(windows);

        auto hovers = json::array();
        for (const auto& w : kit::Application::shared().windows()) {
            // Only hover windows are kept, in the order the Application lists its windows.
            if (!dynamic_cast<tuckaway::HoverWindow*>(w.get())) continue;
            std::string text;
            // The text comes from the first subview of the content view, and only when that
            // subview is a TextView; otherwise it is empty.
            if (auto content = w->contentView(); content && !content->subviews().empty())
                if (auto label = std::dynamic_pointer_cast<kit::TextView>(content->subviews().front()))
                    text = label->string();
            hovers.push_back({{"number", w->windowNumber()},
                              {"text", text},
                              {"frame", jsonRect(w->frame(), kDecimals)},
                              {"alpha", jsonNumber(w->alphaValue(), kDecimals)},
                              {"visible", w->isVisible()}});
        }
        out["hoverWindows"] = std::move(hovers);

        auto tucked = json::array();
        for (const auto& data : tuckaway::AxWindowDataController::shared().windowDataArray())
            tucked.push_back({{"pid", data->axPID()},
                              {"title", data->axTitle()},
                              {"owner", data->axOwner()},
                              {"windowId", data->axWindowID()},
                              {"tkAction", data->tkAction()},
                              {"collapsedWindowNumber", data->collapsedWindowNumber()}});
        out["tuckedWindows"] = std::move(tucked);

        auto lines = json::array();
        if (log)
            for (const auto& line : log->lines())
                lines.push_back({{"category", line.category},
                                 {"level", std::string(platform::logLevelName(line.level))},
                                 {"message", messageOf(line.message)}});
        out["log"] = std::move(lines);
        out["sounds"] = sounds();
        return out;
    }

    // A sound file as "DOMAIN/PATH" below its folder ("application/TK Pop.aiff",
    // "user/Sub/Bell.wav"), else its file name, so that dumps do not depend on
    // where the home or the sources are.
    static std::string shownSoundFile(const std::string& path) {
        using DK = tuckaway::SoundController::DomainKey;
        const auto& folders = tuckaway::SoundController::shared().soundPathDictionary();
        std::string shown;
        std::size_t longest = 0;  // the innermost folder wins (folders may nest)
        for (auto [key, name] : {std::pair{DK::application, "application"}, std::pair{DK::user, "user"},
                                 std::pair{DK::system, "system"}}) {
            auto it = folders.find(key);
            // An empty folder is skipped; its prefix would be "/" and would match every absolute
            // path.
            if (it == folders.end() || it->second.empty()) continue;
            const std::string prefix = it->second + "/";
            // The folder is tested with a trailing "/", so a folder "/h/Sounds" does not match
            // "/h/SoundsX/a.wav". Longer prefixes replace shorter ones. With user folder
            // "/h/Sounds", the path "/h/Sounds/Sub/Bell.wav" becomes "user/Sub/Bell.wav".
            if (prefix.size() > longest && path.compare(0, prefix.size(), prefix) == 0) {
                longest = prefix.size();
                shown = name + ("/" + path.substr(prefix.size()));
            }
        }
        if (!shown.empty()) return shown;
        // Outside every folder, only the part after the last slash is kept ("/x/y/Bell.wav" gives
        // "Bell.wav"); a path without a slash is kept whole.
        auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    json sounds() const {
        auto& controller = tuckaway::SoundController::shared();
        auto players = json::array();
        for (const auto& entry : *controller.avPlayers()) {
            auto file = controller.soundURL(entry.soundInfo);
            // Any tag other than restore is shown as "minimize".
            players.push_back({{"tag", entry.tag == tuckaway::SoundTag::restore ? "restore" : "minimize"},
                               {"targetedAction", entry.targetedAction},
                               {"file", file ? json(shownSoundFile(*file)) : json(nullptr)},
                               {"volume", jsonNumber(entry.player->volume(), kDecimals)}});
        }
        const auto& preview = controller.previewPlayer();
        auto played = json::array();
        int beeps = 0;
        // When the desktop is gone, "played" stays empty and "beeps" is 0.
        if (auto d = desktop.lock()) {
            std::vector<std::string> paths;
            {
                // The lock is held only while the recorded paths and beep count are copied; the
                // shortening with `shownSoundFile` happens after it is released.
                auto l = d->lock();
                paths = d->recorded().played;
                beeps = d->recorded().beeps;
            }
            for (const auto& path : paths) played.push_back(shownSoundFile(path));
        }
        return {{"players", std::move(players)},
                {"preview", {{"playing", preview->isPlaying()}, {"volume", jsonNumber(preview->volume(), kDecimals)}}},
                {"played", std::move(played)},
                {"beeps", beeps}};
    }
};

}  // namespace

void AppLauncher::install(Session& session) {
    auto launched = std::make_shared<Launched>();
    launched->log = session.logSink();
    launched->desktop = session.desktop();
    // A second `launch` fails and leaves the running application as it is; the delegate is stored
    // before success is reported.
    session.setLauncher([launched](Session& s) -> platform::Result<bool> {
        if (launched->delegate) return platform::Result<bool>::failure("launch: the application has been launched already");
        launched->delegate = tuckaway::AppDelegate::launch(s.platform());
        return true;
    });
    session.setTuckawayAction([launched](Session&, const TuckawayCommand& c) -> platform::Result<bool> {
        using R = platform::Result<bool>;
        // Every Tuckaway command requires a launched application that has not yet ended.
        if (!launched->delegate) return R::failure("tuckaway: Tuckaway has not been launched (`launch` first)");
        if (launched->delegate->hasTerminated()) return R::failure("tuckaway: Tuckaway has ended");
        if (c.action == TuckawayCommand::Action::openFile) return launched->delegate->openFile(c.path);
#ifndef NDEBUG
        // `crashDeliberately` does not return, so in debug builds the crash action never reaches
        // `terminate`.
        if (c.action == TuckawayCommand::Action::crash) crashDeliberately();
#else
        if (c.action == TuckawayCommand::Action::crash) return R::failure("tuckaway crash: only in debug builds");
#endif
        // Any action other than opening a file or crashing ends the application.
        launched->delegate->terminate();
        return true;
    });
    // The section is computed afresh from `launched` each time the dump is taken.
    session.desktopDump().setSection("tuckaway", [launched] { return launched->dump(); });
}

}  // namespace driver
