#pragma once
// The update facility: checks the update feed, offers the newest release
// and keeps its verified archive in the user's Downloads folder. The program
// never replaces itself; installing a release stays with the person.
//
// A check: the feed address (the delegate's, else the bundle's
// "TKUpdateFeedURL") with the delegate's feed parameters appended as query
// items is fetched over verified HTTPS; the feed is parsed (UpdateFeed.h)
// and the newest item above the running version ("CFBundleShortVersionString")
// chosen, betas only with "includeBetaUpdates", passing over items that need
// a newer system. A found update is offered ("Install" or "Later"); Install
// downloads the enclosure (UpdateDownload.h: at most kUpdateMaxArchiveBytes,
// to a private file, its length checked against the feed and its Ed25519
// signature against the bundle's "TKUpdatePublicEDKey", base64 of the 32-byte
// public key) and keeps it in ~/Downloads, showing its progress meanwhile.
// An announced length over the limit is refused before anything is fetched.
// Any failure leaves no file behind, is logged (category updater) and shown.
//
// Settings, in the user defaults (registered from the bundle's information
// by registerUpdaterDefaults()):
//   "TKEnableAutomaticChecks"  bool    ("TKUpdateAutomaticUpdatesAllowed")
//   "TKSendProfileInfo"        bool    ("TKUpdateSystemProfilingEnabled")
//   "TKScheduledCheckInterval" integer seconds ("TKUpdateScheduledCheckInterval")
//   "TKLastCheckTime"          date of the last check that reached the feed
// Automatic checks run on the main run loop's clock: the next one is due an
// interval (at least an hour) after the last check begun, whether it reached
// the feed or not (so a feed that cannot be reached is tried once an
// interval, never again at once), or after the last check that reached the
// feed, or after the start when there was neither; a person's check resets
// the cycle.
//
// Main thread only. The network is used only on the updater's own threads:
// a check returns at once and its steps follow on the main run loop as the
// answers arrive; one check (with its download) runs at a time. The feed's
// fetch runs on a network queue (kit/NetworkQueue.h): it holds up neither
// the virtual clock nor a command, so a feed server that never answers
// holds up nothing; whoever needs its answer waits for all network work
// (kit::network::waitUntilIdle(), a script's `wait uploads`). The download
// of an archive runs on a thread of its own and holds up neither either (it
// runs in the background while the program is used, and can be cancelled
// meanwhile): waitForDownload() waits for it in real time.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Dispatch.h"
#include "kit/NetworkQueue.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "kit/Value.h"
#include "platform/HttpsClient.h"
#include "prefs/UpdateDownload.h"
#include "prefs/UpdateFeed.h"

namespace tuckaway {

inline constexpr const char* kUpdaterAutomaticChecksKey = "TKEnableAutomaticChecks";
inline constexpr const char* kUpdaterSendProfileKey = "TKSendProfileInfo";
inline constexpr const char* kUpdaterCheckIntervalKey = "TKScheduledCheckInterval";
inline constexpr const char* kUpdaterLastCheckKey = "TKLastCheckTime";
// Entries of the bundle's information.
inline constexpr const char* kUpdaterInfoFeedURLKey = "TKUpdateFeedURL";
inline constexpr const char* kUpdaterInfoAutomaticKey = "TKUpdateAutomaticUpdatesAllowed";
inline constexpr const char* kUpdaterInfoProfilingKey = "TKUpdateSystemProfilingEnabled";
inline constexpr const char* kUpdaterInfoIntervalKey = "TKUpdateScheduledCheckInterval";
inline constexpr const char* kUpdaterInfoPublicKeyKey = "TKUpdatePublicEDKey";
inline constexpr const char* kUpdaterInfoPrivacyURLKey = "TKPrivacyPolicyURL";
// The feed address when the bundle's information has none.
inline constexpr const char* kUpdaterBuiltInFeedURL = "https://www.tuckaway.example/tk/index.php?route=appcast";
// The privacy-policy page when the bundle's information names none.
inline constexpr const char* kBuiltInPrivacyPolicyURL = "https://www.tuckaway.example/privacy.php";
inline constexpr double kUpdaterMinimumInterval = 3600;

// One query item of a feed request: sent as key=value; the display pair is
// what a person is shown.
struct FeedParameter {
    std::string key;
    std::string value;
    std::string displayKey;
    std::string displayValue;
    friend bool operator==(const FeedParameter&, const FeedParameter&) = default;
};

class Updater;

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // The feed address; none for the bundle's.
    virtual std::optional<std::string> feedURLString(Updater&) { return std::nullopt; }
    virtual std::vector<FeedParameter> feedParameters(Updater&, bool /*sendingSystemProfile*/) { return {}; }
    virtual void didFindValidUpdate(Updater&, const FeedItem&) {}
};

// What the facility shows a person. The default shows alerts (kit::Alert,
// answered through the answer queue in scripted runs).
struct UpdaterUserInterface {
    // Offers the update; true to install.
    std::function<bool(const FeedItem& item, const std::string& runningVersion)> offerUpdate;
    std::function<void(const std::string& runningVersion)> showUpToDate;
    std::function<void(const std::string& message)> showError;
    std::function<void(const FeedItem& item, const std::filesystem::path& archive)> showDownloaded;
    // Shows how much of the item's archive has arrived: first 0, then each
    // hundredth of the total reached. Stays until hideProgress, which comes
    // before the download's outcome is shown (showDownloaded or showError),
    // or at once when the person cancels. `cancel` ends the download (the
    // progress window's Cancel button); nothing more is shown afterwards.
    std::function<void(const FeedItem& item, std::uint64_t received, std::uint64_t total,
                       const std::function<void()>& cancel)>
        showProgress;
    std::function<void()> hideProgress;
    static UpdaterUserInterface alerts();
};

class Updater {
public:
    enum class Outcome { none, upToDate, declined, downloaded, failed, cancelled };

    Updater();
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // The program's updater.
    static Updater& shared();

    void setDelegate(std::weak_ptr<UpdaterDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<UpdaterDelegate> delegate() const { return delegate_.lock(); }
    void setUserInterface(UpdaterUserInterface ui) { ui_ = std::move(ui); }
    // Authorities to trust instead of the system's (a test server's).
    void setCertificateAuthorities(std::filesystem::path file) { fetchOptions_.caFile = std::move(file); }
    const platform::HttpsRequest& fetchOptions() const { return fetchOptions_; }

    // The delegate's feed address, else the bundle's; none without either.
    std::optional<std::string> feedURL();
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool sendsSystemProfile() const;
    void setSendsSystemProfile(bool on);
    double updateCheckInterval() const;  // seconds, at least kUpdaterMinimumInterval
    void setUpdateCheckInterval(double seconds);
    std::optional<kit::Date> lastUpdateCheckDate() const;

    // Starts the automatic cycle and follows changes of its settings.
    void start();
    // Schedules the next automatic check from the current settings.
    void resetUpdateCycle();
    // When the next automatic check is due (clock seconds); none when off.
    std::optional<double> nextCheckTime() const;

    // A person's check: every outcome is shown. Returns at once; does
    // nothing while a check is under way.
    void checkForUpdates();
    // A scheduled check: only a found update (and what follows) is shown.
    void checkForUpdatesInBackground();
    // A check (or its download) is under way.
    bool isChecking() const { return checking_; }
    // How the last check ended (none before the first has ended).
    Outcome lastOutcome() const { return lastOutcome_; }
    // Aborts the transfer under way, if any; the check ends as cancelled, and
    // a download's partial file is removed.
    void cancel();
    // An archive is being downloaded (its end not yet handled).
    bool isDownloading() const { return download_ != nullptr; }
    // The bytes of the archive received so far (0 when none is downloading).
    std::uint64_t downloadReceived() const;
    // Waits, in real time and for at most `seconds`, until the download under
    // way receives more, has received at least `bytes` (when not 0), or has
    // handed its end to the main run loop (which handles it in its next
    // pass). False when the time ran out. Callers run the main loop between
    // waits (the progress it is handed may end the download). For tests and
    // the program's `wait update`.
    bool waitForDownload(std::uint64_t bytes, double seconds) const;

    // The request address of a check: the feed address with the parameters.
    std::string requestURL();
    // Where verified archives go: the Downloads folder of the user's home.
    std::filesystem::path downloadsFolder() const;
    // Our folder for downloads under way: "Updates" in our caches folder
    // (Library/Caches/<bundle identifier> of the home, kit/OwnFolder.h).
    kit::PrivatePlace privateFolder() const;

private:
    void check(bool userInitiated);
    void feedFetched(const platform::HttpsResponse& fetched);
    void install(const FeedItem& item);
    void downloadEnded(const FeedItem& item, const UpdateDownloadResult& result);
    // The person's Cancel: ends the transfer and closes the progress window.
    void cancelDownload();
    Outcome fail(const std::string& message, bool show);
    void finish(Outcome outcome);
    // The feed's fetches.
    static kit::network::NetworkQueue& feedQueue();
    // The downloads.
    static kit::dispatch::SerialQueue& downloadQueue();
    void stopObserving();

    std::weak_ptr<UpdaterDelegate> delegate_;
    UpdaterUserInterface ui_;
    platform::HttpsRequest fetchOptions_;
    std::shared_ptr<kit::Timer> timer_;
    double startTime_ = 0;
    // Clock seconds at which the last check (scheduled or a person's) began.
    std::optional<double> lastAttemptTime_;
    bool started_ = false;
    bool checking_ = false;
    bool userInitiated_ = false;  // of the check under way
    Outcome lastOutcome_ = Outcome::none;
    // Ends the transfer under way.
    std::shared_ptr<platform::HttpsCancellation> cancel_;
    // The download under way, shared with the network thread.
    struct DownloadProgress;
    std::shared_ptr<DownloadProgress> download_;
    // Answers from the network queue are taken only while this lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<kit::UserDefaults::ObserverId> observers_;
    std::uint64_t observedConfiguration_ = 0;
};

// Registers the updater's settings from the bundle's information.
void registerUpdaterDefaults();

}  // namespace tuckaway
