#pragma once
// The settings store: named domains of key/value pairs backed by
// property-list files under <home>/Library/Preferences.
//
// Reads go through the search list app domain -> global domain ->
// registration domain. Reads are safe and cheap from any thread: every change
// publishes an immutable snapshot, and each thread keeps the snapshot it last
// used until the generation number says there is a newer one.
//
// Writes go to the app domain (or a named persistent domain). Changes of the
// app and global domains are written to their files atomically once per pass
// of the main run loop, however many came in that pass (and by synchronize(),
// which a program calls before it ends; the destructor writes too). Other
// domains are written at once. A file is never written larger than
// kMaxPropertyListBytes, the most that is read: a change that would make it
// larger is refused with a clear error and the file stays as it was.
//
// A write of the app or global domain that fails (a full disk, a read-only
// home) begins an episode: one diagnostic line per file says why, every
// value stays in memory, and the writes wait for a retry on the process
// clock, kSettingsWriteRetryFirstSeconds after the failure and then twice as
// long after each failure, up to kSettingsWriteRetryMaxSeconds; changes made
// meanwhile wait for it too (and synchronize() still writes at once). The
// first write that succeeds ends the episode: changes are written once per
// pass again, and a later failure is a new episode with its own line.
//
// A file that cannot be read is moved aside to <file>.bad (<file>.bad.2 and
// so on when that exists), its domain starts empty and a diagnostic line says
// so; values a readable file holds that cannot be kept (see PropertyList.h)
// are reported the same way.
//
// Observers of a key are called synchronously on the thread that made a
// change, once for every change of the key's effective value (set, remove,
// register, replacing or removing a domain), with no lock held.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Value.h"

namespace kit {

class Timer;

inline constexpr double kSettingsWriteRetryFirstSeconds = 1;
inline constexpr double kSettingsWriteRetryMaxSeconds = 60;

struct DefaultsChange {
    std::string key;
    std::optional<Value> newValue;  // absent when the key became unset
    std::optional<Value> oldValue;  // absent when the key was unset
    void* context;
};

class UserDefaults {
public:
    // The name of the global domain.
    static constexpr std::string_view globalDomainName = "NSGlobalDomain";

    // The process-wide standard defaults: app domain = <home>/Library/Preferences/<bundleId>.plist,
    // global domain = <home>/Library/Preferences/.GlobalPreferences.plist ("NSGlobalDomain"),
    // other persistent domains = <home>/Library/Preferences/<name>.plist.
    // Until configureStandard is called, home is the user's data folder
    // ($XDG_DATA_HOME/tuckaway or ~/.local/share/tuckaway) and the bundle
    // identifier the main bundle's.
    static UserDefaults& standard();
    // (Re)configures the standard instance: home folder and bundle identifier.
    // Drops registered defaults and observers; loads the files. Call it while
    // no other thread uses the standard defaults (start-up, tests).
    static void configureStandard(std::filesystem::path home, std::string bundleId);

    UserDefaults(std::filesystem::path home, std::string bundleId);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Typed reads. Any number (boolean, integer, real) reads as bool, integer
    // or double; a string never reads as a number.
    std::optional<Value> object(std::string_view key) const;  // search list: app -> global -> registration
    std::optional<Value> registeredObject(std::string_view key) const;  // the registration domain alone
    bool boolForKey(std::string_view key) const;              // missing/non-number -> false
    std::int64_t integerForKey(std::string_view key) const;   // missing/non-number -> 0
    // Stores the integer read for key plus one, staying at the largest
    // integer once there (a count never wraps to a negative one); returns it.
    std::int64_t incrementIntegerForKey(std::string_view key);
    float floatForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;  // strings only
    std::optional<Array> arrayForKey(std::string_view key) const;
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const;
    std::optional<Data> dataForKey(std::string_view key) const;
    std::optional<Date> dateForKey(std::string_view key) const;

    // Stores a value in the app domain; a Null value removes the key. Text and
    // dates are stored as a file gives them back (conformToPropertyList).
    // Refused (false) when the domain's file would grow past
    // kMaxPropertyListBytes or the value is nested deeper than a file may be:
    // the reason goes to *error, or to the diagnostic handler when error is
    // null, and the stored settings stay as they were.
    bool set(std::string_view key, Value value, std::string* error = nullptr);
    void removeObject(std::string_view key);
    void registerDefaults(const Dictionary& defaults);  // later calls replace the same keys
    Dictionary dictionaryRepresentation() const;        // merged view of the search list
    // The app's own identifier, "NSGlobalDomain" or any other name (read from
    // its file at each call). Absent when no such domain exists.
    std::optional<Dictionary> persistentDomain(std::string_view name) const;
    // The app's own name resets the app domain. Refused like set().
    bool setPersistentDomain(const Dictionary& domain, std::string_view name, std::string* error = nullptr);
    void removePersistentDomain(std::string_view name);
    // Writes every domain with changes not yet in its file (including those
    // whose last write failed), whether or not a retry is awaited; false on
    // I/O failure (reported through the diagnostic handler once an episode).
    bool synchronize();
    // Keeps a copy of a persistent domain's file beside it, as
    // <file><suffix> (or <file><suffix>.2 and so on when that exists), after
    // writing the domain's pending changes. The copy's path; absent when the
    // domain has no file (error left empty) or the copy failed (the reason in
    // *error).
    std::optional<std::filesystem::path> keepCopyOfDomain(std::string_view name, std::string_view suffix, std::string* error);

    using ObserverId = std::uint64_t;
    ObserverId addObserver(std::string key, void* context, std::function<void(const DefaultsChange&)> callback);
    void removeObserver(ObserverId id);

    const std::filesystem::path& home() const;
    const std::string& bundleIdentifier() const;
    // Counts (re)configurations: it moves whenever configureStandard drops
    // the observers, so that holders of observers can tell theirs are gone.
    std::uint64_t configurationNumber() const { return configurations_.load(); }
    // The file of a persistent domain (the app's, "NSGlobalDomain" or another
    // name); empty for a name that cannot be a file name.
    std::filesystem::path pathForDomain(std::string_view name) const;

    struct Snapshot;
    struct Observer;

private:
    struct Pending;
    struct FlushToken;
    // Sizes of a domain's entries in its file's form (see settingsEntrySize).
    struct DomainSizes {
        std::map<std::string, std::size_t, std::less<>> entries;
        std::size_t bytes = 0;  // all entries together
        bool known = false;
    };

    const Snapshot& current() const;
    void reset(std::filesystem::path home, std::string bundleId);
    // Applies a change of the app, global or registration domain under the
    // write lock, publishes, persists and notifies.
    void change(const std::function<bool(Snapshot&)>& mutate, bool appChanged, bool globalChanged);
    void publish(std::shared_ptr<Snapshot> next);
    // Under writeMutex_: writes the app and global domains when they have
    // changes not yet in their files. False when a write failed; a file's
    // first failure of an episode adds its line to `diagnostics`.
    bool flushLocked(std::vector<std::string>& diagnostics);
    // Asks the main run loop to write the pending changes in its next pass.
    void scheduleFlush();
    // Under writeMutex_: after a failed write, sets the retry's timer (when
    // none is set), each one waiting twice as long as the one before.
    void retryLaterLocked();
    // Under writeMutex_: the writes succeeded; the episode, if any, ends.
    void endRetriesLocked();
    static const DomainSizes& sizesOf(DomainSizes& sizes, const Dictionary& domain);

    std::filesystem::path home_;
    std::string bundleId_;

    mutable std::mutex writeMutex_;  // serialises writers; readers never take it
    std::shared_ptr<const Snapshot> latest_;  // guarded by writeMutex_
    // Guarded by a mutex rather than std::atomic<std::shared_ptr>: g++ 12's
    // atomic shared pointer is reported racy by ThreadSanitizer. Readers take
    // the mutex only when the generation number has moved.
    mutable std::mutex publishedMutex_;
    std::shared_ptr<const Snapshot> published_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::uint64_t> configurations_{0};
    bool appDirty_ = false;     // the app domain has changes not yet in its file
    bool globalDirty_ = false;  // likewise for the global domain
    // A failure episode of each file (its line has been given), and the
    // retry awaited: its wait (0 outside an episode) and its timer. Guarded
    // by writeMutex_.
    bool appFailing_ = false;
    bool globalFailing_ = false;
    double retryDelay_ = 0;
    std::shared_ptr<Timer> retryTimer_;
    DomainSizes appSizes_;      // guarded by writeMutex_
    std::shared_ptr<FlushToken> flushToken_;

    mutable std::mutex observersMutex_;
    std::map<ObserverId, std::shared_ptr<Observer>> observers_;
    ObserverId nextObserverId_ = 1;
};

}  // namespace kit
