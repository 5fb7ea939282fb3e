#include "driver/AppLauncher.h"

#include <map>
#include <memory>

#include "app/AppDelegate.h"
#include "collapsed/AxWindowDataController.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "driver/JsonText.h"
#include "driver/Session.h"
#include "ui/Application.h"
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
    auto at = rendered.find("] > ");
    return at == std::string::npos ? rendered : rendered.substr(at + 4);
}

// What a session holds of the application; stops it when the session ends.
struct Launched {
    std::shared_ptr<tuckaway::AppDelegate> delegate;
    std::shared_ptr<platform::CapturingLogSink> log;
    // Grid spaces draw random identifiers; the dump numbers them in the
    // order it first shows them, so that a script's dumps are the same on
    // every run.
    mutable std::map<std::string, std::string, std::less<>> spaceNames;

    std::string spaceName(const std::string& identifier) const {
        if (identifier.empty() || identifier == "unused?") return identifier;
        auto [it, added] = spaceNames.try_emplace(identifier, "");
        if (added) it->second = "#" + std::to_string(spaceNames.size());
        return it->second;
    }

    ~Launched() {
        if (!delegate) return;
        delegate->shutDown();
        kit::Application::shared().stop();
    }

    json dump() const {
        json out = json::object();
        out["launched"] = delegate && delegate->appHasFinishedLaunching();
        out["ended"] = delegate && delegate->hasTerminated();
        if (!delegate) {
            // Nothing of the application exists yet (and nothing is made here).
            for (const char* member : {"records", "collapsedWindows", "tuckedWindows", "log"})
                out[member] = json::array();
            return out;
        }

        auto records = json::array();
        for (const auto& record : *tuckaway::AppInfoArrayController::shared().appInfoArray()) {
            if (!record) continue;
            records.push_back({{"pid", record->pid() ? json(*record->pid()) : json(nullptr)},
                               {"title", record->appTitle()},
                               {"eventHandling", record->effectiveEventHandling()},
                               {"tap", tuckaway::AppInfoArrayController::tapStatus(*record)}});
        }
        out["records"] = std::move(records);

        auto windows = json::array();
        for (const auto& cw : tuckaway::BaseWindowController::shared().allCollapsedWindows()) {
            const auto& data = *cw->axData();
            windows.push_back({{"number", cw->windowNumber()},
                               {"title", cw->title()},
                               {"pid", data.axPID()},
                               {"tkAction", data.tkAction()},
                               {"frame", jsonRect(cw->frame(), kDecimals)},
                               {"level", cw->level()},
                               {"alpha", jsonNumber(cw->alphaValue(), kDecimals)},
                               {"visible", cw->isVisible()},
                               {"key", cw->isKeyWindow()},
                               {"main", cw->isMainWindow()},
                               {"cellIndex", data.cellIndex()},
                               {"spaceIdentifier", spaceName(data.spaceIdentifier())}});
        }
        out["collapsedWindows"] = std::move(windows);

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
        return out;
    }
};

}  // namespace

void AppLauncher::install(Session& session) {
    auto launched = std::make_shared<Launched>();
    launched->log = session.logSink();
    session.setLauncher([launched](Session& s) -> platform::Result<bool> {
        if (launched->delegate) return platform::Result<bool>::failure("launch: the application has been launched already");
        launched->delegate = tuckaway::AppDelegate::launch(s.platform());
        return true;
    });
    session.setTuckawayAction([launched](Session&, const TuckawayCommand& c) -> platform::Result<bool> {
        using R = platform::Result<bool>;
        if (!launched->delegate) return R::failure("tuckaway: Tuckaway has not been launched (`launch` first)");
        if (launched->delegate->hasTerminated()) return R::failure("tuckaway: Tuckaway has ended");
        if (c.action == TuckawayCommand::Action::openFile) return launched->delegate->openFile(c.path);
        launched->delegate->terminate();
        return true;
    });
    session.desktopDump().setSection("tuckaway", [launched] { return launched->dump(); });
}

}  // namespace driver
