/*
 * A layered settings store: the app domain over the global domain over registered defaults, held
 * in immutable snapshots. Writers take writeMutex_, copy the latest snapshot's dictionary
 * pointers, replace only what changes, publish it under a fresh generation, and then notify
 * observers with no lock held. Readers keep a per-thread cached snapshot and refetch it only when
 * the generation moves. Changed domains are marked dirty and written to property-list files by a
 * flush posted to the main run loop. Failed writes are retried on a timer with growing delays. A
 * shared FlushToken lets posted work find the store, or see that it is gone.
 */
#include "kit/UserDefaults.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "kit/Bundle.h"
#include "kit/Diagnostics.h"
#include "kit/KeptCopy.h"
#include "kit/PropertyList.h"
#include "kit/RegularFile.h"
#include "kit/RunLoop.h"

namespace kit {

// Never changed once published. Successive snapshots share the dictionaries they did not change,
// so a write copies only the domain it touches.
struct UserDefaults::Snapshot {
    std::uint64_t generation = 0;
    std::shared_ptr<const Dictionary> app = std::make_shared<const Dictionary>();
    std::shared_ptr<const Dictionary> global = std::make_shared<const Dictionary>();
    std::shared_ptr<const Dictionary> registration = std::make_shared<const Dictionary>();
    bool appExists = false;     // the app domain has a file or has been written
    bool globalExists = false;  // likewise for the global domain

    // The search list, app over global over registration: looked up in each
    // domain in turn, so a change costs what it changes, not the whole list.
    const Value* find(std::string_view key) const {
        // App first, so an app value hides the same key in global and in registration.
        for (const auto* domain : {app.get(), global.get(), registration.get()}) {
            auto it = domain->find(key);
            if (it != domain->end()) return &it->second;
        }
        return nullptr;
    }

    // The search list flattened.
    Dictionary merged() const {
        // Later inserts overwrite, so the app value wins. Example: registration {a:1}, global
        // {a:2} and an empty app domain give {a:2}.
        Dictionary out = *registration;
        for (const auto& [k, v] : *global) out.insert_or_assign(k, v);
        for (const auto& [k, v] : *app) out.insert_or_assign(k, v);
        return out;
    }
};

// alive is cleared on removal or reset, so a callback already collected by change() is skipped.
// The shared_ptr keeps the observer readable until then.
struct UserDefaults::Observer {
    std::string key;
    void* context = nullptr;
    std::function<void(const DefaultsChange&)> callback;
    std::atomic<bool> alive{true};
};

// Ties a flush posted to the main run loop to its store, which may be gone by
// the time the loop runs it.
struct UserDefaults::FlushToken {
    std::mutex mutex;
    UserDefaults* owner = nullptr;  // guarded by mutex; null once the store is destroyed
    bool scheduled = false;         // guarded by mutex
};

namespace {

// Generations are unique across all instances, so a thread's cached snapshot
// can never be mistaken for another instance's.
std::atomic<std::uint64_t> nextGeneration{1};

// One cache per thread, shared by every instance. Holding the shared_ptr keeps the snapshot alive,
// so a reference returned by current() stays valid until this thread fetches a different
// generation.
struct ReadCache {
    std::uint64_t generation = 0;
    std::shared_ptr<const UserDefaults::Snapshot> snapshot;
};
thread_local ReadCache readCache;

// Read without the lock on the fast path. The mutex only serializes creation.
std::atomic<UserDefaults*> standardInstance{nullptr};
std::mutex standardMutex;

// Two absent values count as the same; absent against present counts as different.
bool sameValue(const Value* a, const Value* b) {
    if (!a || !b) return a == b;
    return *a == *b;
}

// Null values are not stored, at any level.
void stripNulls(Value& v) {
    if (auto* a = v.asArray()) {
        std::erase_if(*a, [](const Value& x) { return x.isNull(); });
        for (auto& x : *a) stripNulls(x);
    } else if (auto* d = v.asDictionary()) {
        std::erase_if(*d, [](const auto& kv) { return kv.second.isNull(); });
        for (auto& [k, x] : *d) stripNulls(x);
    }
}

Dictionary stripped(const Dictionary& d) {
    Value v(d);
    stripNulls(v);
    conformToPropertyList(v);
    return std::move(*v.asDictionary());
}

// Refusing '/', NUL and a leading '.' (which covers "." and "..") keeps the name a single visible
// file inside the preferences folder.
bool isValidDomainFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (char c : name) {
        if (c == '/' || c == '\0') return false;
    }
    return true;
}

// An empty variable counts as unset. The order is XDG_DATA_HOME, then HOME, then the temporary
// directory.
std::filesystem::path defaultHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::filesystem::path(data) / "tuckaway";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share/tuckaway";
    return std::filesystem::temp_directory_path() / "tuckaway";
}

struct LoadedDomain {
    Dictionary dict;
    // True only when a file was loaded, even an empty one.
    bool exists = false;
};

// Copies the file's bytes to the first free kept-copy name, flushed to disk.
// Only a regular settings file is copied (a pipe or a device under the name
// is never waited on).
std::optional<std::filesystem::path> copyAside(const std::filesystem::path& path, std::string_view suffix, std::string* error) {
    // Read with the settings size cap, so the copy never exceeds what a settings file may hold.
    const RegularFile source = readRegularFile(path, kMaxPropertyListBytes);
    if (!source) {
        // A file too large was moved aside when it was loaded.
        *error = source.status == RegularFile::Status::tooLarge ? "the file is larger than any settings file" : source.error;
        return std::nullopt;
    }
    // Names are tried from 1 upward. The first one that does not exist yet is used.
    for (int number = 1; number <= kMaxKeptCopies; ++number) {
        std::filesystem::path target = keptCopyPath(path, suffix, number);
        // Never over an existing file.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Taken by another copy: try the next number.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            *error = std::strerror(errno);
            return std::nullopt;
        }
        bool written = true;
        // Loops over partial writes and retries on EINTR. A zero-byte write counts as failure, so
        // the loop cannot spin.
        for (std::size_t done = 0; written && done < source.bytes.size();) {
            const ssize_t n = ::write(fd, source.bytes.data() + done, source.bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) written = false;
            else done += static_cast<std::size_t>(n);
        }
        if (written && ::fsync(fd) != 0) written = false;
        // errno is saved before close(), which may overwrite it.
        const int e = errno;
        ::close(fd);
        if (!written) {
            std::error_code ignored;
            // A partial copy is removed, so its number stays free.
            std::filesystem::remove(target, ignored);
            *error = std::strerror(e);
            return std::nullopt;
        }
        return target;
    }
    *error = fmt::format("{} copies are kept already", kMaxKeptCopies);
    return std::nullopt;
}

// Loads a domain file. A file that cannot be read is moved aside to
// <file>.bad (or the next free numbered name); the domain then starts empty.
// Values the file holds but no reader could keep are reported.
LoadedDomain loadDomain(const std::filesystem::path& path, std::vector<std::string>& diagnostics) {
    LoadedDomain out;
    // An empty path marks a domain kept in memory only: it starts empty and does not exist.
    if (path.empty()) return out;
    LoadResult r = loadSettingsFile(path);
    switch (r.status) {
    case LoadResult::Status::loaded:
        out.dict = std::move(*r.value->asDictionary());
        out.exists = true;
        for (auto& note : r.notes) diagnostics.push_back(fmt::format("UserDefaults: settings file {}: {}", path.string(), note));
        return out;
    // No file: the domain is empty and does not exist. Nothing is moved aside.
    case LoadResult::Status::missing: return out;
    case LoadResult::Status::unreadable:
    // Both failures fall through to moving the file aside.
    case LoadResult::Status::unparsable: break;
    }
    std::string why;
    if (auto bad = moveAside(AT_FDCWD, path, ".bad", &why)) {
        diagnostics.push_back(fmt::format("UserDefaults: cannot read settings file {}: {}; moved it to {}; the domain starts empty",
                                          path.string(), r.error, bad->string()));
    } else {
        diagnostics.push_back(fmt::format("UserDefaults: cannot read settings file {}: {}; could not move it aside ({}); the domain starts empty",
                                          path.string(), r.error, why));
    }
    return out;
}

// Writes a domain to its file, or removes the file of a domain that no
// longer exists. Nothing on success, else the diagnostic line.
std::optional<std::string> persistDomain(const std::filesystem::path& path, bool exists, const Dictionary& dict) {
    // Nothing to do, and no diagnostic, for a memory-only domain.
    if (path.empty()) return std::nullopt;  // kept in memory only
    std::string error;
    if (exists) {
        if (writePropertyListFileAtomically(path, Value(dict), &error)) return std::nullopt;
        return fmt::format("UserDefaults: cannot write settings file {}: {}", path.string(), error);
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // filesystem::remove sets no error for a file that is not there, so removing a missing file
    // succeeds.
    if (!ec) return std::nullopt;
    return fmt::format("UserDefaults: cannot remove settings file {}: {}", path.string(), ec.message());
}

// Callers collect lines under their locks and call this after releasing them, so reporting never
// runs under writeMutex_.
void emit(std::vector<std::string>& diagnostics) {
    for (auto& line : diagnostics) reportDiagnostic(std::move(line));
    diagnostics.clear();
}

}  // namespace

// ---------------------------------------------------------------------------

UserDefaults& UserDefaults::standard() {
    if (auto* p = standardInstance.load(std::memory_order_acquire)) return *p;
    std::lock_guard lock(standardMutex);
    // Checked again under the lock, so two threads racing here create only one store.
    if (auto* p = standardInstance.load(std::memory_order_acquire)) return *p;
    // A fixed identifier stands in when the main bundle has none.
    std::string bundleId = Bundle::main().bundleIdentifier().value_or("com.tuckaway.Tuckaway");
    // Never destroyed: other objects may still read settings while the process exits.
    auto* p = new UserDefaults(defaultHome(), std::move(bundleId));
    standardInstance.store(p, std::memory_order_release);
    return *p;
}

void UserDefaults::configureStandard(std::filesystem::path home, std::string bundleId) {
    std::unique_lock lock(standardMutex);
    if (auto* p = standardInstance.load(std::memory_order_acquire)) {
        // reset() takes writeMutex_ and does file I/O, so standardMutex is released first.
        lock.unlock();
        p->reset(std::move(home), std::move(bundleId));
        return;
    }
    // Called before standard(), this makes the configured store the standard one.
    standardInstance.store(new UserDefaults(std::move(home), std::move(bundleId)), std::memory_order_release);
}

UserDefaults::UserDefaults(std::filesystem::path home, std::string bundleId) : flushToken_(std::make_shared<FlushToken>()) {
    {
        std::lock_guard lock(flushToken_->mutex);
        // Set before reset(), so any posted flush or retry timer can reach the store from the
        // start.
        flushToken_->owner = this;
    }
    reset(std::move(home), std::move(bundleId));
}

UserDefaults::~UserDefaults() {
    {
        // A flush the main loop has not run yet finds no store any more.
        std::lock_guard lock(flushToken_->mutex);
        // A flush or timer callback holds this same mutex while it runs synchronize(), so the
        // destructor waits for one in progress to finish. One that runs later finds a null owner.
        flushToken_->owner = nullptr;
    }
    // A write that fails here schedules a retry whose token has no owner, so nothing more is
    // written.
    synchronize();
}

void UserDefaults::reset(std::filesystem::path home, std::string bundleId) {
    std::vector<std::string> diagnostics;
    {
        std::lock_guard lock(writeMutex_);
        // Changes of the configuration that ends go to its own files.
        if (latest_) flushLocked(diagnostics);
        home_ = std::move(home);
        bundleId_ = std::move(bundleId);
        // Whatever that flush could not write is not carried into the new configuration.
        appDirty_ = globalDirty_ = false;
        endRetriesLocked();
        // The app dictionary is replaced, so the cached entry sizes are dropped.
        appSizes_ = {};

        // The new snapshot's registration starts empty, so registered defaults do not survive a
        // reset.
        auto next = std::make_shared<Snapshot>();
        std::filesystem::path appPath = pathForDomain(bundleId_);
        // An identifier that fails pathForDomain gives an empty path, which loadDomain treats as
        // memory-only.
        if (appPath.empty()) {
            diagnostics.push_back(fmt::format("UserDefaults: \"{}\" cannot name a settings file; its settings are kept in memory only", bundleId_));
        }
        LoadedDomain app = loadDomain(appPath, diagnostics);
        LoadedDomain global = loadDomain(pathForDomain(globalDomainName), diagnostics);
        next->app = std::make_shared<const Dictionary>(std::move(app.dict));
        next->appExists = app.exists;
        next->global = std::make_shared<const Dictionary>(std::move(global.dict));
        next->globalExists = global.exists;
        publish(std::move(next));
        {
            std::lock_guard observersLock(observersMutex_);
            // Observers belong to the old configuration. Marking them dead also stops callbacks
            // from a change still in flight.
            for (auto& [id, o] : observers_) o->alive.store(false);
            observers_.clear();
        }
        configurations_.fetch_add(1);
    }
    emit(diagnostics);
}

void UserDefaults::publish(std::shared_ptr<Snapshot> next) {
    // Callers hold writeMutex_, the only lock that guards latest_.
    const std::uint64_t generation = nextGeneration.fetch_add(1);
    next->generation = generation;
    latest_ = next;
    {
        std::lock_guard lock(publishedMutex_);
        published_ = std::move(next);
    }
    // Stored last with release ordering. A reader that sees the new generation will find
    // published_ already replaced.
    generation_.store(generation, std::memory_order_release);
}

const UserDefaults::Snapshot& UserDefaults::current() const {
    ReadCache& cache = readCache;
    if (cache.generation != generation_.load(std::memory_order_acquire)) {
        {
            std::lock_guard lock(publishedMutex_);
            cache.snapshot = published_;
        }
        // The generation is taken from the fetched snapshot, not from generation_, because a
        // writer may publish between the two. Example: a reader loads 5, a writer publishes 6, the
        // reader fetches snapshot 6 and records 6.
        cache.generation = cache.snapshot->generation;
    }
    return *cache.snapshot;
}

// ---------------------------------------------------------------------------
// Reads

std::optional<Value> UserDefaults::object(std::string_view key) const {
    // The value is copied out of the snapshot.
    if (const Value* v = current().find(key)) return *v;
    return std::nullopt;
}

std::optional<Value> UserDefaults::registeredObject(std::string_view key) const {
    const Dictionary& registration = *current().registration;
    if (auto it = registration.find(key); it != registration.end()) return it->second;
    return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    const Value* v = current().find(key);
    // A missing value, or one toBool cannot convert, gives false. The other scalar getters behave
    // the same way with 0.
    return v ? v->toBool().value_or(false) : false;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    const Value* v = current().find(key);
    return v ? v->toInteger().value_or(0) : 0;
}

std::int64_t UserDefaults::incrementIntegerForKey(std::string_view key) {
    std::int64_t count = integerForKey(key);
    // Saturates: at the int64 maximum the stored value stays there.
    if (count < std::numeric_limits<std::int64_t>::max()) ++count;
    set(key, Value(count));
    return count;
}

// Narrowed from the double reading.
float UserDefaults::floatForKey(std::string_view key) const { return static_cast<float>(doubleForKey(key)); }

double UserDefaults::doubleForKey(std::string_view key) const {
    const Value* v = current().find(key);
    return v ? v->toDouble().value_or(0.0) : 0.0;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    const Value* v = current().find(key);
    // A value of another type gives nullopt, as in the getters below.
    if (auto* s = v ? v->asString() : nullptr) return *s;
    return std::nullopt;
}

std::optional<Array> UserDefaults::arrayForKey(std::string_view key) const {
    const Value* v = current().find(key);
    if (auto* a = v ? v->asArray() : nullptr) return *a;
    return std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    const Value* v = current().find(key);
    if (auto* d = v ? v->asDictionary() : nullptr) return *d;
    return std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
    const Value* v = current().find(key);
    if (auto* d = v ? v->asData() : nullptr) return *d;
    return std::nullopt;
}

std::optional<Date> UserDefaults::dateForKey(std::string_view key) const {
    const Value* v = current().find(key);
    if (auto* d = v ? v->asDate() : nullptr) return *d;
    return std::nullopt;
}

Dictionary UserDefaults::dictionaryRepresentation() const { return current().merged(); }

// The app and global domains are answered from the snapshot. A domain that does not exist gives
// nullopt, even if it is empty.
std::optional<Dictionary> UserDefaults::persistentDomain(std::string_view name) const {
    if (!bundleId_.empty() && name == bundleId_) {
        const Snapshot& s = current();
        if (s.appExists) return *s.app;
        return std::nullopt;
    }
    if (name == globalDomainName) {
        const Snapshot& s = current();
        if (s.globalExists) return *s.global;
        return std::nullopt;
    }
    std::filesystem::path path = pathForDomain(name);
    if (path.empty()) return std::nullopt;
    // Another program's domain: read as it is now, and never moved aside.
    LoadResult r = loadSettingsFile(path);
    if (r.loaded()) return std::move(*r.value->asDictionary());
    if (r.status != LoadResult::Status::missing) {
        reportDiagnostic(fmt::format("UserDefaults: cannot read settings file {}: {}", path.string(), r.error));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Writes

struct UserDefaults::Pending {
    // Holding the observer keeps its callback callable after removal, where alive decides.
    std::shared_ptr<Observer> observer;
    DefaultsChange change;
};

// mutate edits a copy of the pointers and returns whether anything changed. The flags say which
// files the change dirties.
void UserDefaults::change(const std::function<bool(Snapshot&)>& mutate, bool appChanged, bool globalChanged) {
    std::vector<Pending> pending;
    {
        std::lock_guard lock(writeMutex_);
        auto next = std::make_shared<Snapshot>();
        next->app = latest_->app;
        next->global = latest_->global;
        next->registration = latest_->registration;
        next->appExists = latest_->appExists;
        next->globalExists = latest_->globalExists;
        // No change: nothing is published, marked dirty or reported.
        if (!mutate(*next)) return;
        std::shared_ptr<const Snapshot> previous = latest_;
        publish(next);

        // Dirty flags accumulate until a successful flush clears them.
        appDirty_ = appDirty_ || appChanged;
        globalDirty_ = globalDirty_ || globalChanged;
        // Within a failure episode the changes wait for the retry.
        if (retryDelay_ > 0) {
            if (appChanged || globalChanged) retryLaterLocked();
            appChanged = globalChanged = false;
        }

        // Observer diffs are taken under writeMutex_ so they match this previous/next pair.
        // Example: an observer on "a" with app a=1 before and a=2 after gets old 1, new 2.
        std::lock_guard observersLock(observersMutex_);
        for (const auto& [id, o] : observers_) {
            const Value* before = previous->find(o->key);
            const Value* after = next->find(o->key);
            if (sameValue(before, after)) continue;
            DefaultsChange c{o->key, std::nullopt, std::nullopt, o->context};
            if (after) c.newValue = *after;
            if (before) c.oldValue = *before;
            pending.push_back({o, std::move(c)});
        }
    }
    if (appChanged || globalChanged) scheduleFlush();
    // Callbacks run with no lock held, so a callback may change settings itself.
    for (auto& p : pending) {
        // An observer removed by an earlier callback is not called any more.
        if (p.observer->alive.load()) p.observer->callback(p.change);
    }
}

namespace {

std::string tooLargeReason(std::string_view what, std::size_t size) {
    return fmt::format("{}: the settings file would be {} bytes, larger than the limit of {} bytes; the stored settings stay as they were",
                       what, size, kMaxPropertyListBytes);
}

std::string tooDeepReason(std::string_view what) {
    // The depth reported is one less than the limit constant.
    return fmt::format("{}: the value is nested deeper than {} levels; the stored settings stay as they were", what,
                       kMaxPropertyListDepth - 1);
}

// Always false. With no error out-parameter the reason goes to diagnostics.
bool refuse(std::string reason, std::string* error) {
    if (error) *error = std::move(reason);
    else reportDiagnostic("UserDefaults: " + reason);
    return false;
}

}  // namespace

const UserDefaults::DomainSizes& UserDefaults::sizesOf(DomainSizes& sizes, const Dictionary& domain) {
    // Computed once per domain, then kept up to date by set() and removeObject(). Assigning {}
    // clears known and forces a recount.
    if (sizes.known) return sizes;
    sizes = {};
    for (const auto& [k, v] : domain) {
        // An entry whose size cannot be taken counts as 0.
        const std::size_t entry = settingsEntrySize(k, v).value_or(0);
        sizes.entries.emplace(k, entry);
        sizes.bytes += entry;
    }
    sizes.known = true;
    return sizes;
}

bool UserDefaults::set(std::string_view key, Value value, std::string* error) {
    // Storing null is the same as removing the key.
    if (value.isNull()) {
        removeObject(key);
        return true;
    }
    stripNulls(value);
    conformToPropertyList(value);
    const std::string what = fmt::format("cannot store \"{}\"", key);
    const std::optional<std::size_t> entry = settingsEntrySize(key, value);
    // No size means the value is nested too deep, so it is refused before any lock is taken.
    if (!entry) return refuse(tooDeepReason(what), error);
    std::optional<std::size_t> refusedSize;
    change(
        [&](Snapshot& s) {
            auto it = s.app->find(key);
            // Storing an equal value publishes nothing and dirties nothing.
            if (it != s.app->end() && it->second == value) return false;
            const DomainSizes& sizes = sizesOf(appSizes_, *s.app);
            const auto old = sizes.entries.find(key);
            const std::size_t oldEntry = old == sizes.entries.end() ? 0 : old->second;
            // The entry count includes the key when it is new.
            const std::size_t count = s.app->size() + (it == s.app->end() ? 1 : 0);
            const std::size_t before = settingsFileSize(sizes.bytes, s.app->size());
            const std::size_t after = settingsFileSize(sizes.bytes - oldEntry + *entry, count);
            // A domain read from a more compact file may be past the limit
            // already: what does not make it larger is taken.
            if (after > kMaxPropertyListBytes && after > before) {
                refusedSize = after;
                return false;
            }
            // This runs under writeMutex_, so the size cache changes together with the snapshot.
            appSizes_.bytes = sizes.bytes - oldEntry + *entry;
            appSizes_.entries.insert_or_assign(std::string(key), *entry);
            auto app = std::make_shared<Dictionary>(*s.app);
            app->insert_or_assign(std::string(key), std::move(value));
            s.app = std::move(app);
            s.appExists = true;
            return true;
        },
        true, false);
    // refusedSize is set inside the callback, which returns false, so nothing was published.
    if (refusedSize) return refuse(tooLargeReason(what, *refusedSize), error);
    return true;
}

void UserDefaults::removeObject(std::string_view key) {
    // Only the app domain is edited. The same key in global or registration stays visible to
    // reads.
    change(
        [&](Snapshot& s) {
            auto it = s.app->find(key);
            if (it == s.app->end()) return false;
            // Sizes are adjusted only while they are known. Otherwise they will be counted afresh.
            if (appSizes_.known) {
                if (auto entry = appSizes_.entries.find(key); entry != appSizes_.entries.end()) {
                    appSizes_.bytes -= entry->second;
                    appSizes_.entries.erase(entry);
                }
            }
            auto app = std::make_shared<Dictionary>(*s.app);
            app->erase(app->find(key));
            s.app = std::move(app);
            // appExists stays true, so an emptied app domain is written as an empty file rather
            // than removed.
            return true;
        },
        true, false);
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    // Registrations never mark a domain dirty and are never written to a file, but observers still
    // hear of them.
    Dictionary clean = stripped(defaults);
    change(
        [&](Snapshot& s) {
            auto registration = std::make_shared<Dictionary>(*s.registration);
            bool changed = false;
            // The original dictionary is scanned, because stripped() removed the null values that
            // mark withdrawals.
            for (const auto& [k, v] : defaults) {
                if (!v.isNull()) continue;
                // A Null value withdraws an earlier registration.
                if (auto it = registration->find(k); it != registration->end()) {
                    registration->erase(it);
                    changed = true;
                }
            }
            for (auto& [k, v] : clean) {
                auto it = registration->find(k);
                if (it != registration->end() && it->second == v) continue;
                registration->insert_or_assign(k, std::move(v));
                changed = true;
            }
            // An unchanged registration keeps sharing the old dictionary.
            if (changed) s.registration = std::move(registration);
            return changed;
        },
        false, false);
}

bool UserDefaults::setPersistentDomain(const Dictionary& domain, std::string_view name, std::string* error) {
    const bool isApp = !bundleId_.empty() && name == bundleId_;
    const bool isGlobal = name == globalDomainName;
    const std::string what = fmt::format("cannot store the domain \"{}\"", name);
    // Nulls are stripped before the size is taken, so the size is that of what would be written.
    auto dict = std::make_shared<const Dictionary>(stripped(domain));
    // The whole domain is written anew: its size is that of its file.
    std::size_t bytes = 0;
    for (const auto& [k, v] : *dict) {
        auto entry = settingsEntrySize(k, v);
        if (!entry) return refuse(tooDeepReason(what), error);
        bytes += *entry;
    }
    const std::size_t size = settingsFileSize(bytes, dict->size());
    if (size > kMaxPropertyListBytes) return refuse(tooLargeReason(what, size), error);
    if (isApp || isGlobal) {
        // The app or global domain is replaced in memory and written by the next flush.
        change(
            [&](Snapshot& s) {
                if (isApp) {
                    s.app = dict;
                    s.appExists = true;
                    // The sizes are recounted lazily from the new dictionary.
                    appSizes_ = {};
                } else {
                    s.global = dict;
                    s.globalExists = true;
                }
                return true;
            },
            isApp, isGlobal);
        return true;
    }
    std::filesystem::path path = pathForDomain(name);
    if (path.empty()) return refuse(fmt::format("\"{}\" cannot name a settings file; the domain is not written", name), error);
    std::optional<std::string> failed;
    {
        // Any other domain is written at once, under writeMutex_ so it never overlaps a flush.
        std::lock_guard lock(writeMutex_);
        failed = persistDomain(path, true, *dict);
    }
    if (failed) reportDiagnostic(std::move(*failed));
    return !failed;
}

void UserDefaults::removePersistentDomain(std::string_view name) {
    const bool isApp = !bundleId_.empty() && name == bundleId_;
    const bool isGlobal = name == globalDomainName;
    if (isApp || isGlobal) {
        change(
            [&](Snapshot& s) {
                if (isApp) {
                    // A domain that is already absent and empty changes nothing and notifies no
                    // one.
                    if (!s.appExists && s.app->empty()) return false;
                    s.app = std::make_shared<const Dictionary>();
                    // appExists false makes the next flush remove the file.
                    s.appExists = false;
                    appSizes_ = {};
                } else {
                    if (!s.globalExists && s.global->empty()) return false;
                    s.global = std::make_shared<const Dictionary>();
                    s.globalExists = false;
                }
                return true;
            },
            isApp, isGlobal);
        return;
    }
    std::filesystem::path path = pathForDomain(name);
    if (path.empty()) return;
    std::optional<std::string> failed;
    {
        std::lock_guard lock(writeMutex_);
        failed = persistDomain(path, false, {});
    }
    if (failed) reportDiagnostic(std::move(*failed));
}

bool UserDefaults::flushLocked(std::vector<std::string>& diagnostics) {
    // Writes a dirty domain from latest_. On failure it stays dirty, and failing keeps later
    // failures of the same file silent.
    const auto write = [&](bool& dirty, bool& failing, std::string_view name, bool exists, const Dictionary& dict) {
        if (!dirty) return;
        // A memory-only domain has an empty path, and persistDomain reports that as written.
        std::optional<std::string> failed = persistDomain(pathForDomain(name), exists, dict);
        dirty = failed.has_value();
        // One line an episode: the file's later failures say nothing new.
        if (failed && !failing)
            diagnostics.push_back(*failed + "; the settings are kept in memory and written once the file can be written");
        failing = dirty;
    };
    write(appDirty_, appFailing_, bundleId_, latest_->appExists, *latest_->app);
    write(globalDirty_, globalFailing_, globalDomainName, latest_->globalExists, *latest_->global);
    // True only when both domains are clean.
    return !appDirty_ && !globalDirty_;
}

bool UserDefaults::synchronize() {
    std::vector<std::string> diagnostics;
    bool ok = true;
    {
        std::lock_guard lock(writeMutex_);
        ok = flushLocked(diagnostics);
        // Success ends the failure episode. Failure arms or keeps a retry timer.
        if (ok) endRetriesLocked();
        else retryLaterLocked();
    }
    emit(diagnostics);
    return ok;
}

void UserDefaults::retryLaterLocked() {
    // A retry already pending is kept, so its delay does not grow again.
    if (retryTimer_ && retryTimer_->isValid()) return;
    // The first retry waits kSettingsWriteRetryFirstSeconds. Each later one doubles the last
    // delay, up to kSettingsWriteRetryMaxSeconds.
    retryDelay_ = retryDelay_ > 0 ? std::min(retryDelay_ * 2, kSettingsWriteRetryMaxSeconds) : kSettingsWriteRetryFirstSeconds;
    // The timer finds the store through the flush token, which outlives it.
    retryTimer_ = RunLoop::main().scheduleTimer(retryDelay_, [token = flushToken_] {
        std::lock_guard lock(token->mutex);
        if (token->owner) token->owner->synchronize();
    });
}

void UserDefaults::endRetriesLocked() {
    // Clearing the failing flags lets the next failure be reported again.
    appFailing_ = globalFailing_ = false;
    retryDelay_ = 0;
    if (retryTimer_) retryTimer_->invalidate();
    retryTimer_.reset();
}

void UserDefaults::scheduleFlush() {
    {
        std::lock_guard lock(flushToken_->mutex);
        // Coalesces requests: at most one flush per store waits on the main run loop.
        if (flushToken_->scheduled) return;
        flushToken_->scheduled = true;
    }
    // The request clears the mark when it runs, and also when the loop drops
    // it unrun (RunLoop::reset), so that the next change asks again.
    struct Request {
        std::shared_ptr<FlushToken> token;
        bool ran = false;
        ~Request() {
            if (ran) return;
            std::lock_guard lock(token->mutex);
            token->scheduled = false;
        }
    };
    auto request = std::make_shared<Request>();
    request->token = flushToken_;
    RunLoop::main().perform([request] {
        // Marked before taking the lock, so the destructor of Request does not clear the mark a
        // second time.
        request->ran = true;
        std::lock_guard lock(request->token->mutex);
        request->token->scheduled = false;
        if (request->token->owner) request->token->owner->synchronize();
    });
}

std::optional<std::filesystem::path> UserDefaults::keepCopyOfDomain(std::string_view name, std::string_view suffix, std::string* error) {
    std::string why;
    if (error) error->clear();
    // Flushed first, so the copy holds the latest changes.
    synchronize();
    const std::filesystem::path path = pathForDomain(name);
    std::error_code ec;
    // With no file there is nothing to copy: nullopt, with the error left empty.
    if (path.empty() || !std::filesystem::exists(path, ec)) return std::nullopt;
    std::optional<std::filesystem::path> copy;
    {
        // Held so that no flush rewrites the file while it is copied.
        std::lock_guard lock(writeMutex_);
        copy = copyAside(path, suffix, &why);
    }
    if (!copy && error) *error = fmt::format("cannot copy settings file {}: {}", path.string(), why);
    return copy;
}

// ---------------------------------------------------------------------------
// Observers and accessors

UserDefaults::ObserverId UserDefaults::addObserver(std::string key, void* context, std::function<void(const DefaultsChange&)> callback) {
    auto o = std::make_shared<Observer>();
    o->key = std::move(key);
    o->context = context;
    o->callback = std::move(callback);
    std::lock_guard lock(observersMutex_);
    // Ids only grow, so a removed id is never given out again.
    ObserverId id = nextObserverId_++;
    observers_.emplace(id, std::move(o));
    return id;
}

void UserDefaults::removeObserver(ObserverId id) {
    std::lock_guard lock(observersMutex_);
    auto it = observers_.find(id);
    if (it == observers_.end()) return;
    // Cleared so that a callback change() has already collected for this observer is skipped.
    it->second->alive.store(false);
    observers_.erase(it);
}

const std::filesystem::path& UserDefaults::home() const { return home_; }

const std::string& UserDefaults::bundleIdentifier() const { return bundleId_; }

std::filesystem::path UserDefaults::pathForDomain(std::string_view name) const {
    // Example: the domain "a.b" maps to home/Library/Preferences/a.b.plist. The global domain has
    // a fixed file name.
    std::filesystem::path folder = home_ / "Library" / "Preferences";
    if (name == globalDomainName) return folder / ".GlobalPreferences.plist";
    // An empty path means the name cannot name a file, and callers treat the domain as memory-only
    // or refuse it.
    if (!isValidDomainFileName(name)) return {};
    return folder / (std::string(name) + ".plist");
}

}  // namespace kit
