/*
 * Exposes a UserDefaults store through key-value coding, where the controller answers only the
 * "values" relationship. Its Values proxy reads and writes settings directly in the store. While a
 * key is observed, the proxy keeps one store observer for it, which turns store changes into
 * didChangeValueForKey on the main thread. shared() caches one controller for the standard
 * defaults and replaces it when their configuration number changes.
 */
#include "ui/UserDefaultsController.h"

#include "kit/Dispatch.h"
#include "kit/Thread.h"

namespace kit {

class UserDefaultsController::Values : public KeyValueCoding {
public:
    explicit Values(UserDefaults& defaults) : defaults_(defaults) {}
    ~Values() override {
        // alive_ is dropped first so that callbacks already queued on the main thread, which hold
        // only weak pointers, find it expired and never touch the destroyed proxy.
        alive_.reset();
        for (auto& [key, id] : watchers_) defaults_.removeObserver(id);
    }

    // An unset key reads as a default-constructed Value.
    Value valueForKey(std::string_view key) const override { return defaults_.object(key).value_or(Value()); }
    bool setValueForKey(std::string_view key, const Value& value) override {
        // The settings observer announces the change (only a real one).
        defaults_.set(key, value);
        return true;
    }

protected:
    void observationStarted(std::string_view key) override {
        std::string name(key);
        // Only one store observer is kept per key; a repeated start adds nothing.
        if (watchers_.count(name)) return;
        // The settings store calls its observers on the writing thread; a
        // change written on another thread is announced on the main thread.
        std::weak_ptr<bool> alive = alive_;
        watchers_[name] = defaults_.addObserver(name, this, [this, name, alive](const DefaultsChange&) {
            if (isMainThread()) {
                // On the main thread the change is announced at once, with no queueing.
                if (alive.lock()) didChangeValueForKey(name);
                return;
            }
            // Off the main thread the announcement is queued, and alive is checked when it runs
            // because the proxy may have been destroyed in the meantime.
            dispatch::mainAsync([this, name, alive] {
                if (alive.lock()) didChangeValueForKey(name);
            });
        });
    }
    void observationEnded(std::string_view key) override {
        auto it = watchers_.find(key);
        if (it == watchers_.end()) return;
        defaults_.removeObserver(it->second);
        watchers_.erase(it);
    }

private:
    UserDefaults& defaults_;
    // std::less<> lets observationEnded find an entry by string_view without building a string.
    std::map<std::string, UserDefaults::ObserverId, std::less<>> watchers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // read on the main thread only
};

UserDefaultsController::UserDefaultsController(Passkey, UserDefaults& defaults)
    : defaults_(defaults), values_(std::make_shared<Values>(defaults)) {}

UserDefaultsController::~UserDefaultsController() = default;

std::shared_ptr<UserDefaultsController> UserDefaultsController::create(UserDefaults& defaults) {
    return std::make_shared<UserDefaultsController>(Passkey{}, defaults);
}

std::shared_ptr<UserDefaultsController> UserDefaultsController::shared() {
    static std::shared_ptr<UserDefaultsController> instance;
    static std::uint64_t configuration = 0;
    auto& standard = UserDefaults::standard();
    // The instance is replaced when the configuration number changes, because the old one's store
    // observers were dropped by the reconfiguration.
    if (!instance || configuration != standard.configurationNumber()) {
        instance = create(standard);
        configuration = standard.configurationNumber();
    }
    return instance;
}

// The controller has no plain values of its own, so every key reads as an empty Value; only
// objectForKey("values") leads anywhere.
Value UserDefaultsController::valueForKey(std::string_view) const { return Value(); }

std::shared_ptr<KeyValueCoding> UserDefaultsController::objectForKey(std::string_view key) const {
    if (key == "values") return values_;
    return nullptr;
}

void UserDefaultsController::revertToInitialValues(const std::vector<std::string>& keys) {
    // When keys are given, only those keys are removed and the app domain is not consulted.
    if (!keys.empty()) {
        for (auto& k : keys) defaults_.removeObject(k);
        return;
    }
    auto app = defaults_.persistentDomain(defaults_.bundleIdentifier());
    // Without a persistent domain for the bundle identifier there is nothing to revert.
    if (!app) return;
    for (auto& [k, v] : *app) defaults_.removeObject(k);
}

}  // namespace kit
