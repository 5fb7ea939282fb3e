/*
 * Drives update checks from the main thread. start() observes the automatic-check and interval
 * settings and schedules a run-loop timer through resetUpdateCycle(); the timer or
 * checkForUpdates() calls check(), which fetches the feed on the feed queue and hands the response
 * back to the main run loop in feedFetched(). That parses the feed, chooses an item and asks the
 * person; install() runs runUpdateDownload on the download queue, posting progress to the main
 * thread and recording bytes in a DownloadProgress read by waitForDownload(), and downloadEnded()
 * shows the result. checking_ refuses overlapping checks until finish(), which records the outcome
 * and re-arms the timer; callbacks from other threads test a weak_ptr to alive_ before touching
 * the updater.
 */
#include "prefs/Updater.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include "kit/Bundle.h"
#include "kit/Clock.h"
#include "kit/OwnFolder.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "platform/System.h"
#include "prefs/HtmlText.h"
#include "prefs/UpdateProgressWindow.h"
#include "ui/Alert.h"

namespace tuckaway {

namespace {

constexpr const char* kUpdaterFunction = "Updater";

// Read from the main bundle's info dictionary; null when the key is absent.
const kit::Value* updaterInfo(const char* key) { return kit::Bundle::main().objectForInfoDictionaryKey(key); }

std::string updaterInfoString(const char* key) {
    const kit::Value* v = updaterInfo(key);
    // Empty when the key is absent or its value is not a string.
    return v && v->asString() ? *v->asString() : std::string();
}

std::string updaterRunningVersion() { return updaterInfoString("CFBundleShortVersionString"); }

SemanticVersionNumber updaterSystemVersion() {
    // Without a platform or system service the system counts as 999.0.0, so only a minimum system
    // version above that excludes an item.
    if (!hasPlatform() || !platform().system) return {999, 0, 0};
    const auto v = platform().system->operatingSystemVersion();
    return {v.majorVersion, v.minorVersion, v.patchVersion};
}

// The last path component of the enclosure's address, safe as a file name.
std::string updaterArchiveName(const FeedItem& item) {
    std::string url = item.enclosure ? item.enclosure->url : std::string();
    if (auto q = url.find_first_of("?#"); q != std::string::npos) url.resize(q);
    std::string name = url.substr(url.find_last_of('/') == std::string::npos ? 0 : url.find_last_of('/') + 1);
    std::string safe;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') safe += c;
    while (!safe.empty() && safe.front() == '.') safe.erase(safe.begin());
    if (safe.empty()) safe = "Tuckaway-" + item.displayVersion() + ".zip";
    return safe;
}

// A description containing "<" is taken as HTML and turned into text; longer notes are cut to 2000
// characters plus an ellipsis, and empty notes fall back to the release notes link.
std::string updaterReleaseNotes(const FeedItem& item) {
    std::string notes = item.description.find('<') != std::string::npos ? textFromHtml(item.description).text
                                                                           : item.description;
    if (notes.size() > 2000) notes = notes.substr(0, 2000) + "\u2026";
    if (notes.empty() && !item.releaseNotesLink.empty()) notes = "Release notes: " + item.releaseNotesLink;
    return notes;
}

}  // namespace

// --- The alerts ------------------------------------------------------------------------------

UpdaterUserInterface UpdaterUserInterface::alerts() {
    // Every callback is a modal alert except showProgress and hideProgress, which drive
    // UpdateProgressWindow.
    UpdaterUserInterface ui;
    ui.offerUpdate = [](const FeedItem& item, const std::string& running) {
        auto alert = kit::Alert::make();
        alert->setMessageText(kit::localized("A new version of Tuckaway is available!", "Updater - update found title"));
        std::string text = fmt::format(
            fmt::runtime(kit::localized("Tuckaway {} is now available (you have {}). Would you like to download it now?",
                                        "Updater - update found text")),
            item.displayVersion(), running);
        if (const std::string notes = updaterReleaseNotes(item); !notes.empty()) text += "\n\n" + notes;
        alert->setInformativeText(text);
        alert->addButton(kit::localized("Install", "Updater - Install button"));
        alert->addButton(kit::localized("Later", "Updater - Later button"));
        // True only for the first button, Install; Later or any other return declines the update.
        return alert->runModal() == kit::kAlertFirstButtonReturn;
    };
    ui.showUpToDate = [](const std::string& running) {
        auto alert = kit::Alert::make();
        alert->setAlertStyle(kit::AlertStyle::informational);
        alert->setMessageText(kit::localized("You\u2019re up to date!", "Updater - no update title"));
        alert->setInformativeText(fmt::format(
            fmt::runtime(kit::localized("Tuckaway {} is currently the newest version available.", "Updater - no update text")),
            running));
        alert->addButton(kit::localized("OK", "Updater - OK button"));
        alert->runModal();
    };
    ui.showError = [](const std::string& message) {
        auto alert = kit::Alert::make();
        alert->setMessageText(kit::localized("Update Error!", "Updater - error title"));
        alert->setInformativeText(message);
        alert->addButton(kit::localized("Cancel Update", "Updater - error button"));
        alert->runModal();
    };
    ui.showDownloaded = [](const FeedItem& item, const std::filesystem::path& archive) {
        auto alert = kit::Alert::make();
        alert->setAlertStyle(kit::AlertStyle::informational);
        alert->setMessageText(fmt::format(
            fmt::runtime(kit::localized("Tuckaway {} has been downloaded", "Updater - downloaded title")),
            item.displayVersion()));
        alert->setInformativeText(fmt::format(
            fmt::runtime(kit::localized("Its signature was verified. The archive \u201c{}\u201d is in your Downloads "
                                        "folder; quit Tuckaway and open it to install the new version.",
                                        "Updater - downloaded text")),
            archive.filename().string()));
        alert->addButton(kit::localized("OK", "Updater - OK button"));
        alert->runModal();
    };
    ui.showProgress = [](const FeedItem& item, std::uint64_t received, std::uint64_t total,
                         const std::function<void()>& cancel) {
        UpdateProgressWindow::show(item.displayVersion(), received, total, cancel);
    };
    ui.hideProgress = [] { UpdateProgressWindow::hide(); };
    return ui;
}

// --- Settings --------------------------------------------------------------------------------

void registerUpdaterDefaults() {
    // Each default comes from the info dictionary; a missing or wrongly typed value gives off,
    // off, and 86400 seconds.
    const kit::Value* automatic = updaterInfo(kUpdaterInfoAutomaticKey);
    const kit::Value* profiling = updaterInfo(kUpdaterInfoProfilingKey);
    const kit::Value* interval = updaterInfo(kUpdaterInfoIntervalKey);
    kit::UserDefaults::standard().registerDefaults(kit::Dictionary{
        {kUpdaterAutomaticChecksKey, automatic && automatic->asBool() ? *automatic->asBool() : false},
        {kUpdaterSendProfileKey, profiling && profiling->asBool() ? *profiling->asBool() : false},
        {kUpdaterCheckIntervalKey, interval && interval->asInteger() ? *interval->asInteger() : std::int64_t{86400}},
    });
}

Updater::Updater() : ui_(UpdaterUserInterface::alerts()) {}

// Timer and observers go first, then any transfer is cancelled, then alive_ is reset so callbacks
// already queued for this updater find their weak_ptr expired and do nothing.
Updater::~Updater() {
    if (timer_) timer_->invalidate();
    stopObserving();
    cancel();
    alive_.reset();
    // Work of this updater still on the network thread ends without it; nobody waits for it.
}

Updater& Updater::shared() {
    // Never deleted, so the destructor never runs for the shared updater.
    static Updater* updater = new Updater();  // lives for the whole run
    return *updater;
}

// The delegate's address wins; otherwise the info dictionary's, where an empty string counts as
// none.
std::optional<std::string> Updater::feedURL() {
    if (auto d = delegate())
        if (auto url = d->feedURLString(*this)) return url;
    std::string url = updaterInfoString(kUpdaterInfoFeedURLKey);
    if (url.empty()) return std::nullopt;
    return url;
}

bool Updater::automaticallyChecksForUpdates() const {
    return kit::UserDefaults::standard().boolForKey(kUpdaterAutomaticChecksKey);
}
void Updater::setAutomaticallyChecksForUpdates(bool on) {
    kit::UserDefaults::standard().set(kUpdaterAutomaticChecksKey, on);
}
bool Updater::sendsSystemProfile() const { return kit::UserDefaults::standard().boolForKey(kUpdaterSendProfileKey); }
void Updater::setSendsSystemProfile(bool on) { kit::UserDefaults::standard().set(kUpdaterSendProfileKey, on); }
double Updater::updateCheckInterval() const {
    // A stored interval below kUpdaterMinimumInterval is raised to it.
    return std::max(kUpdaterMinimumInterval, kit::UserDefaults::standard().doubleForKey(kUpdaterCheckIntervalKey));
}
void Updater::setUpdateCheckInterval(double seconds) {
    // Stored as whole seconds: 3600.7 is kept as 3600.
    kit::UserDefaults::standard().set(kUpdaterCheckIntervalKey, static_cast<std::int64_t>(seconds));
}
std::optional<kit::Date> Updater::lastUpdateCheckDate() const {
    return kit::UserDefaults::standard().dateForKey(kUpdaterLastCheckKey);
}

std::filesystem::path Updater::downloadsFolder() const { return kit::UserDefaults::standard().home() / "Downloads"; }

kit::PrivatePlace Updater::privateFolder() const { return kit::ownFolderPlace(kit::OwnFolder::caches, "Updates"); }

// --- The cycle -------------------------------------------------------------------------------

void Updater::start() {
    auto& defaults = kit::UserDefaults::standard();
    // Observers are registered on the first start and again only when the defaults' configuration
    // number changes; the old ones are removed first so none is doubled.
    if (!started_ || observedConfiguration_ != defaults.configurationNumber()) {
        stopObserving();
        started_ = true;
        startTime_ = kit::now();
        observedConfiguration_ = defaults.configurationNumber();
        for (const char* key : {kUpdaterAutomaticChecksKey, kUpdaterCheckIntervalKey})
            observers_.push_back(defaults.addObserver(key, this, [this](const kit::DefaultsChange&) { resetUpdateCycle(); }));
    }
    resetUpdateCycle();
}

void Updater::stopObserving() {
    auto& defaults = kit::UserDefaults::standard();
    // Observer ids from another configuration are only forgotten, not removed from the current
    // one.
    if (observedConfiguration_ == defaults.configurationNumber())
        for (auto id : observers_) defaults.removeObserver(id);
    observers_.clear();
}

std::optional<double> Updater::nextCheckTime() const {
    // None when automatic checks are off, start() was not called, or the timer has already fired
    // or been invalidated.
    if (!timer_ || !timer_->isValid()) return std::nullopt;
    return timer_->fireDate();
}

void Updater::resetUpdateCycle() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    // The old timer is always dropped first, so turning automatic checks off leaves no timer
    // behind.
    if (!started_ || !automaticallyChecksForUpdates()) return;
    const double interval = updateCheckInterval();
    // Seconds since the cycle last began, on the clock of the run loop: the
    // last check that reached the feed, or the start when there was none;
    // a check begun since (one that failed too) begins it again.
    double since = kit::now() - startTime_;
    if (auto last = lastUpdateCheckDate())
        since = kit::clock()->currentDate().secondsSinceReferenceDate - last->secondsSinceReferenceDate;
    // lastAttemptTime_ is on the run loop's clock while the stored date is on the wall clock; only
    // the smaller of the two elapsed times is used.
    if (lastAttemptTime_) since = std::min(since, kit::now() - *lastAttemptTime_);
    // A stored date from the future waits one interval; one that is not a
    // number counts as none.
    const double delay = std::isnan(since) ? interval : std::clamp(interval - since, 0.0, interval);
    timer_ = kit::RunLoop::main().scheduleTimer(delay, [this] { checkForUpdatesInBackground(); });
}

// --- Checks ----------------------------------------------------------------------------------

std::string Updater::requestURL() {
    auto url = feedURL();
    if (!url) return {};
    std::vector<std::pair<std::string, std::string>> query;
    // The delegate sees whether the system profile may be sent and returns the query items to add.
    if (auto d = delegate())
        for (const auto& p : d->feedParameters(*this, sendsSystemProfile())) query.emplace_back(p.key, p.value);
    return query.empty() ? *url : platform::appendQueryItems(*url, query);
}

void Updater::checkForUpdates() { check(true); }
void Updater::checkForUpdatesInBackground() { check(false); }

// Shared by the download thread (receive, end) and the main thread (downloadReceived,
// waitForDownload, holdUntilEnd); every field is read or written under mutex, and changed wakes
// waiters.
struct Updater::DownloadProgress {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::uint64_t received = 0;
    bool ended = false;
    // Once the transfer is cancelled its end no longer waits on the network:
    // a unit of activity is held for it until it has ended, so that the
    // virtual clock and a script wait for the partial file's removal.
    bool held = false;

    // At most one unit is taken, and none once the transfer has ended, so end() releases exactly
    // what was acquired.
    void holdUntilEnd() {
        std::lock_guard lock(mutex);
        if (ended || held) return;
        held = true;
        kit::activity::acquire();
    }
    void receive(std::uint64_t bytes) {
        {
            std::lock_guard lock(mutex);
            received = bytes;
        }
        changed.notify_all();
    }
    void end() {
        bool release = false;
        {
            std::lock_guard lock(mutex);
            ended = true;
            release = held;
        }
        changed.notify_all();
        // Released after the lock is dropped.
        if (release) kit::activity::release();
    }
};

void Updater::cancel() {
    // The hold is taken before the cancellation is signalled, so the transfer cannot end in
    // between and leave the unit unreleased.
    if (download_) download_->holdUntilEnd();
    if (cancel_) cancel_->cancel();
}

std::uint64_t Updater::downloadReceived() const {
    auto download = download_;
    if (!download) return 0;
    std::lock_guard lock(download->mutex);
    return download->received;
}

// True as soon as the transfer has ended, received has changed, or received reaches a nonzero
// bytes (already 1200 of 1000 returns at once); false on timeout; no download at all returns true.
bool Updater::waitForDownload(std::uint64_t bytes, double seconds) const {
    auto download = download_;
    if (!download) return true;
    std::unique_lock lock(download->mutex);
    const std::uint64_t before = download->received;
    return download->changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        return download->ended || download->received != before || (bytes > 0 && download->received >= bytes);
    });
}

// One thread each for the whole run, shared by every updater: they live as
// long as the process, as the network library's state of the thread does.
kit::network::NetworkQueue& Updater::feedQueue() {
    static auto* queue = new kit::network::NetworkQueue("TK Updater Feed");
    return *queue;
}

kit::dispatch::SerialQueue& Updater::downloadQueue() {
    static auto* queue = new kit::dispatch::SerialQueue("TK Updater Download");
    return *queue;
}

// Always logged; the alert appears only when show is set and the UI has showError; the fixed
// failed result lets callers write finish(fail(...)).
Updater::Outcome Updater::fail(const std::string& message, bool show) {
    TKLOG_AT(LogCategory::updater, LogType::error, kUpdaterFunction, "Update check failed: " + message);
    if (show && ui_.showError) ui_.showError(message);
    return Outcome::failed;
}

// Clearing checking_ lets the next check start; the timer is re-armed from lastAttemptTime_.
void Updater::finish(Outcome outcome) {
    lastOutcome_ = outcome;
    checking_ = false;
    cancel_.reset();
    resetUpdateCycle();
}

void Updater::check(bool userInitiated) {
    // checking_ stays set through the offer alert and the whole download, until finish().
    if (checking_) {  // an alert or a transfer of a check is under way
        TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction, "An update check is already under way");
        return;
    }
    checking_ = true;
    userInitiated_ = userInitiated;
    // Recorded before anything can fail, so a failed attempt also restarts the interval in
    // resetUpdateCycle().
    lastAttemptTime_ = kit::now();

    const std::string url = requestURL();
    if (url.empty()) return finish(fail(kit::localized("No update feed is configured.", "Updater - no feed"), userInitiated));
    TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction,
             std::string(userInitiated ? "Checking" : "Checking in the background") + " for updates: " + platform::hostOfURL(url));
    platform::HttpsRequest request = fetchOptions_;
    request.url = url;
    // The same bound parseUpdateFeed enforces, so a larger body is cut off in transfer.
    request.maxBytes = kMaxFeedBytes;
    // A feed of at most 8 MiB: a minute in all, redirects included.
    request.timeoutSeconds = 60;
    cancel_ = std::make_shared<platform::HttpsCancellation>();
    request.cancellation = cancel_;
    std::weak_ptr<int> alive = alive_;
    // The fetch waits on the network: it holds up no command and not the
    // virtual clock; its answer comes back through the main run loop.
    feedQueue().async([this, alive, request = std::move(request)] {
        // Held in a shared_ptr to const so the main-thread closure copies a pointer, not the body.
        auto fetched = std::make_shared<const platform::HttpsResponse>(platform::httpsGet(request));
        kit::dispatch::mainAsync([this, alive, fetched] {
            // this is only used after alive.lock() succeeds.
            if (alive.lock()) feedFetched(*fetched);
        });
    });
}

void Updater::feedFetched(const platform::HttpsResponse& fetched) {
    const bool userInitiated = userInitiated_;
    if (fetched.cancelled) {
        TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction, "Update check cancelled");
        return finish(Outcome::cancelled);
    }
    if (!fetched.ok) return finish(fail(fetched.error, userInitiated));
    // Stored only when the feed was reached, before parsing: a malformed feed still counts as a
    // check, a network failure does not.
    kit::UserDefaults::standard().set(kUpdaterLastCheckKey, kit::clock()->currentDate());

    const FeedParseResult feed = parseUpdateFeed(fetched.body);
    if (!feed.ok()) return finish(fail(feed.error, userInitiated));
    const std::string running = updaterRunningVersion();
    const auto runningVersion = SemanticVersionNumber::fromString(running);
    if (!runningVersion)
        return finish(fail("The running version \"" + running + "\" cannot be compared.", userInitiated));
    const bool betas = kit::UserDefaults::standard().boolForKey("includeBetaUpdates");
    const auto item = chooseUpdate(feed.items, *runningVersion, betas, updaterSystemVersion());
    if (!item) {
        TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction, "No update above " + running);
        if (userInitiated && ui_.showUpToDate) ui_.showUpToDate(running);
        return finish(Outcome::upToDate);
    }
    TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction, "Found update " + item->displayVersion());
    if (auto d = delegate()) d->didFindValidUpdate(*this, *item);
    // Without an offerUpdate callback the update counts as declined.
    if (!ui_.offerUpdate || !ui_.offerUpdate(*item, running)) return finish(Outcome::declined);
    install(*item);
}

void Updater::install(const FeedItem& item) {
    // chooseUpdate returns only items with an enclosure, so the dereference holds for items from
    // feedFetched.
    const FeedEnclosure& enclosure = *item.enclosure;
    const std::string publicKey = updaterInfoString(kUpdaterInfoPublicKeyKey);
    // The key, size, bound and signature are checked before any transfer; these failures are shown
    // even after a background check.
    if (publicKey.empty()) return finish(fail("This copy of Tuckaway has no key to check updates with.", true));
    if (enclosure.length <= 0) return finish(fail("The update feed gives no size for the download.", true));
    const auto length = static_cast<std::uint64_t>(enclosure.length);
    if (length > kUpdateMaxArchiveBytes)
        return finish(fail(fmt::format(fmt::runtime(kit::localized(
                                           "The update is {} bytes, more than the {} bytes (512 MiB) an update may "
                                           "have. It was not downloaded.",
                                           "Updater - update too large")),
                                       length, kUpdateMaxArchiveBytes),
                           true));
    if (enclosure.edSignature.empty()) return finish(fail("The update is not signed.", true));

    UpdateDownload download;
    download.request = fetchOptions_;
    download.request.url = enclosure.url;
    download.length = length;
    download.signature = enclosure.edSignature;
    download.publicKey = publicKey;
    download.privateFolder = privateFolder();
    download.downloadsFolder = downloadsFolder();
    download.archiveName = updaterArchiveName(item);
    cancel_ = std::make_shared<platform::HttpsCancellation>();
    download.cancellation = cancel_;

    TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction,
             fmt::format("Downloading update {} ({} bytes)", item.displayVersion(), length));
    // Copied into a shared_ptr so the closures on both threads share one item that outlives this
    // call.
    auto shared = std::make_shared<const FeedItem>(item);
    auto state = std::make_shared<DownloadProgress>();
    download_ = state;
    std::weak_ptr<int> alive = alive_;
    // Routed through alive, so a Cancel click after the updater is gone does nothing.
    const std::function<void()> cancelAction = [this, alive] {
        if (alive.lock()) cancelDownload();
    };
    if (ui_.showProgress) ui_.showProgress(*shared, 0, length, cancelAction);
    downloadQueue().async([this, alive, shared, state, cancelAction, download = std::move(download)] {
        auto progress = [this, alive, shared, cancelAction, total = download.length](std::uint64_t received) {
            kit::dispatch::mainAsync([this, alive, shared, cancelAction, received, total] {
                // Nothing more is shown once the person has cancelled.
                if (!alive.lock() || !download_ || (cancel_ && cancel_->isCancelled())) return;
                if (ui_.showProgress) ui_.showProgress(*shared, received, total, cancelAction);
            });
        };
        // The transfer waits on the network: it holds up neither the virtual
        // clock nor a script (they wait for it with waitForDownload()).
        kit::activity::release();
        // The release here and the acquire after the transfer are paired, so the queue's work ends
        // with the same activity count it began with.
        auto result = std::make_shared<const UpdateDownloadResult>(
            runUpdateDownload(download, progress, [state](std::uint64_t received) { state->receive(received); }));
        kit::activity::acquire();
        // The result is posted before end(), so a waiter woken by end() finds downloadEnded()
        // already queued on the main run loop.
        kit::dispatch::mainAsync([this, alive, shared, result] {
            if (alive.lock()) downloadEnded(*shared, *result);
        });
        state->end();
    });
}

// Only while a download is under way; the transfer's result still arrives later through
// downloadEnded().
void Updater::cancelDownload() {
    if (!download_) return;
    TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction, "Update download cancelled by the user");
    cancel();
    // The window goes at once; the transfer's end follows from its thread.
    if (ui_.hideProgress) ui_.hideProgress();
}

void Updater::downloadEnded(const FeedItem& item, const UpdateDownloadResult& result) {
    // Reset first so progress messages still queued are dropped by the check in the progress
    // closure.
    download_.reset();
    // The progress window goes before the outcome is shown.
    if (ui_.hideProgress) ui_.hideProgress();
    Outcome outcome = Outcome::failed;
    switch (result.status) {
        case UpdateDownloadResult::Status::kept:
            TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction,
                     "Verified update " + item.displayVersion() + " saved as " + result.archive.filename().string());
            if (ui_.showDownloaded) ui_.showDownloaded(item, result.archive);
            outcome = Outcome::downloaded;
            break;
        case UpdateDownloadResult::Status::cancelled:
            TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction, "Update download cancelled");
            outcome = Outcome::cancelled;
            break;
        case UpdateDownloadResult::Status::failed:
            // A failed download is always shown, even when the check ran in the background.
            outcome = fail(result.error, true);
            break;
    }
    finish(outcome);
}

}  // namespace tuckaway
