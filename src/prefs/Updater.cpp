#include "prefs/Updater.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cctype>

#include <unistd.h>

#include <fmt/format.h>

#include "kit/Bundle.h"
#include "kit/Clock.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "platform/System.h"
#include "prefs/HtmlText.h"
#include "ui/Alert.h"

namespace tuckaway {

namespace {

constexpr const char* kUpdaterFunction = "Updater";

const kit::Value* updaterInfo(const char* key) { return kit::Bundle::main().objectForInfoDictionaryKey(key); }

std::string updaterInfoString(const char* key) {
    const kit::Value* v = updaterInfo(key);
    return v && v->asString() ? *v->asString() : std::string();
}

std::string updaterRunningVersion() { return updaterInfoString("CFBundleShortVersionString"); }

SemanticVersionNumber updaterSystemVersion() {
    if (!hasPlatform() || !platform().system) return {999, 0, 0};
    const auto v = platform().system->operatingSystemVersion();
    return {v.majorVersion, v.minorVersion, v.patchVersion};
}

std::optional<std::string> updaterDecodeBase64(const std::string& text) {
    if (sodium_init() < 0) return std::nullopt;
    std::string out(text.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          " \t\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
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

// A name in `folder` that is not taken: "a.zip", "a-2.zip", "a-3.zip", ...
std::filesystem::path updaterFreePath(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::path candidate = folder / name;
    const std::filesystem::path stem = std::filesystem::path(name).stem();
    const std::filesystem::path extension = std::filesystem::path(name).extension();
    for (int n = 2; std::filesystem::exists(candidate) && n < 1000; ++n)
        candidate = folder / (stem.string() + "-" + std::to_string(n) + extension.string());
    return candidate;
}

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
    return ui;
}

// --- Settings --------------------------------------------------------------------------------

void registerUpdaterDefaults() {
    const kit::Value* automatic = updaterInfo(kUpdaterInfoAutomaticKey);
    const kit::Value* profiling = updaterInfo(kUpdaterInfoProfilingKey);
    const kit::Value* interval = updaterInfo(kUpdaterInfoIntervalKey);
    kit::UserDefaults::standard().registerDefaults(kit::Dictionary{
        {kUpdaterAutomaticChecksKey, automatic && automatic->asBool() ? *automatic->asBool() : false},
        {kUpdaterSendProfileKey, profiling && profiling->asBool() ? *profiling->asBool() : false},
        {kUpdaterCheckIntervalKey, interval && interval->asInteger() ? *interval->asInteger() : std::int64_t{86400}},
    });
}

bool verifyEd25519Signature(const std::string& data, const std::string& signatureBase64,
                            const std::string& publicKeyBase64) {
    if (sodium_init() < 0) return false;
    const auto signature = updaterDecodeBase64(signatureBase64);
    const auto key = updaterDecodeBase64(publicKeyBase64);
    if (!signature || !key || signature->size() != crypto_sign_BYTES || key->size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                       reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                       reinterpret_cast<const unsigned char*>(key->data())) == 0;
}

Updater::Updater() : ui_(UpdaterUserInterface::alerts()) {}

Updater::~Updater() {
    if (timer_) timer_->invalidate();
    stopObserving();
}

Updater& Updater::shared() {
    static Updater* updater = new Updater();  // lives for the whole run
    return *updater;
}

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
    return std::max(kUpdaterMinimumInterval, kit::UserDefaults::standard().doubleForKey(kUpdaterCheckIntervalKey));
}
void Updater::setUpdateCheckInterval(double seconds) {
    kit::UserDefaults::standard().set(kUpdaterCheckIntervalKey, static_cast<std::int64_t>(seconds));
}
std::optional<kit::Date> Updater::lastUpdateCheckDate() const {
    return kit::UserDefaults::standard().dateForKey(kUpdaterLastCheckKey);
}

std::filesystem::path Updater::downloadsFolder() const { return kit::UserDefaults::standard().home() / "Downloads"; }

// --- The cycle -------------------------------------------------------------------------------

void Updater::start() {
    auto& defaults = kit::UserDefaults::standard();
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
    if (observedConfiguration_ == defaults.configurationNumber())
        for (auto id : observers_) defaults.removeObserver(id);
    observers_.clear();
}

std::optional<double> Updater::nextCheckTime() const {
    if (!timer_ || !timer_->isValid()) return std::nullopt;
    return timer_->fireDate();
}

void Updater::resetUpdateCycle() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (!started_ || !automaticallyChecksForUpdates()) return;
    const double interval = updateCheckInterval();
    // Seconds since the cycle last began, on the clock of the run loop: the
    // last check that reached the feed, or the start when there was none;
    // a check begun since (one that failed too) begins it again.
    double since = kit::now() - startTime_;
    if (auto last = lastUpdateCheckDate())
        since = kit::clock()->currentDate().secondsSinceReferenceDate - last->secondsSinceReferenceDate;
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
    if (auto d = delegate())
        for (const auto& p : d->feedParameters(*this, sendsSystemProfile())) query.emplace_back(p.key, p.value);
    return query.empty() ? *url : platform::appendQueryItems(*url, query);
}

Updater::Outcome Updater::checkForUpdates() { return check(true); }
Updater::Outcome Updater::checkForUpdatesInBackground() { return check(false); }

Updater::Outcome Updater::fail(const std::string& message, bool show) {
    TKLOG_AT(LogCategory::updater, LogType::error, kUpdaterFunction, "Update check failed: " + message);
    if (show && ui_.showError) ui_.showError(message);
    return Outcome::failed;
}

Updater::Outcome Updater::check(bool userInitiated) {
    if (checking_) return Outcome::none;  // an alert of a check is open
    checking_ = true;
    lastAttemptTime_ = kit::now();
    struct Done {
        Updater& u;
        ~Done() {
            u.checking_ = false;
            u.resetUpdateCycle();
        }
    } done{*this};

    const std::string url = requestURL();
    if (url.empty()) return fail(kit::localized("No update feed is configured.", "Updater - no feed"), userInitiated);
    TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction,
             std::string(userInitiated ? "Checking" : "Checking in the background") + " for updates: " + platform::hostOfURL(url));
    platform::HttpsRequest request = fetchOptions_;
    request.url = url;
    request.maxBytes = kMaxFeedBytes;
    const platform::HttpsResponse fetched = platform::httpsGet(request);
    if (!fetched.ok) return fail(fetched.error, userInitiated);
    kit::UserDefaults::standard().set(kUpdaterLastCheckKey, kit::clock()->currentDate());

    const FeedParseResult feed = parseUpdateFeed(fetched.body);
    if (!feed.ok()) return fail(feed.error, userInitiated);
    const std::string running = updaterRunningVersion();
    const auto runningVersion = SemanticVersionNumber::fromString(running);
    if (!runningVersion) return fail("The running version \"" + running + "\" cannot be compared.", userInitiated);
    const bool betas = kit::UserDefaults::standard().boolForKey("includeBetaUpdates");
    const auto item = chooseUpdate(feed.items, *runningVersion, betas, updaterSystemVersion());
    if (!item) {
        TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction, "No update above " + running);
        if (userInitiated && ui_.showUpToDate) ui_.showUpToDate(running);
        return Outcome::upToDate;
    }
    TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction, "Found update " + item->displayVersion());
    if (auto d = delegate()) d->didFindValidUpdate(*this, *item);
    if (!ui_.offerUpdate || !ui_.offerUpdate(*item, running)) return Outcome::declined;
    return install(*item, true);
}

Updater::Outcome Updater::install(const FeedItem& item, bool show) {
    const FeedEnclosure& enclosure = *item.enclosure;
    const std::string publicKey = updaterInfoString(kUpdaterInfoPublicKeyKey);
    if (publicKey.empty()) return fail("This copy of Tuckaway has no key to check updates with.", show);
    if (enclosure.length <= 0) return fail("The update feed gives no size for the download.", show);
    if (enclosure.edSignature.empty()) return fail("The update is not signed.", show);

    // A private temporary file, removed on every path but success.
    std::string pattern = (std::filesystem::temp_directory_path() / "tuckaway-update-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail("The download could not be written.", show);
    ::close(fd);
    const std::filesystem::path temporary = pattern;
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove(path, ec);
        }
    } cleanup{temporary};

    platform::HttpsRequest request = fetchOptions_;
    request.url = enclosure.url;
    request.maxBytes = static_cast<std::uint64_t>(enclosure.length);
    const platform::HttpsResponse fetched = platform::httpsGetToFile(request, temporary);
    if (!fetched.ok) return fail(fetched.error, show);

    std::ifstream in(temporary, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (static_cast<std::int64_t>(data.size()) != enclosure.length)
        return fail(fmt::format("The download is incomplete ({} of {} bytes).", data.size(), enclosure.length), show);
    if (!verifyEd25519Signature(data, enclosure.edSignature, publicKey))
        return fail("The update is improperly signed and was not kept.", show);

    std::error_code ec;
    const std::filesystem::path folder = downloadsFolder();
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path target = updaterFreePath(folder, updaterArchiveName(item));
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        // Another file system: copy, then the temporary copy goes.
        ec.clear();
        std::filesystem::copy_file(temporary, target, ec);
        if (ec) {
            std::filesystem::remove(target, ec);
            return fail("The archive could not be saved in Downloads.", show);
        }
    } else {
        cleanup.path.clear();
    }
    TKLOG_AT(LogCategory::updater, LogType::info, kUpdaterFunction,
             "Verified update " + item.displayVersion() + " saved as " + target.filename().string());
    if (show && ui_.showDownloaded) ui_.showDownloaded(item, target);
    return Outcome::downloaded;
}

}  // namespace tuckaway
