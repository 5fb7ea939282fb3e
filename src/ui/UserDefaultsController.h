#pragma once
// The user-defaults controller: the settings store as an observable object,
// so that controls can be bound to a setting by the key path "values.KEY".
//
// "values" is a to-one relationship to a proxy whose keys are the settings'
// keys: reading answers the effective value (app domain, global domain,
// registration; Null when unset), writing stores into the app domain (Null
// removes the key, so a registered default shows again). While a key of the
// proxy is observed, the controller follows every change of the key's
// effective value, wherever it came from: another control, a direct write, a
// reset that removes the key, a registration that changes the default.
//
// A setting written on another thread is announced on the main thread, from
// the main run loop, a little later.
//
// UserDefaultsController::shared() works on UserDefaults::standard(); it is
// made again after the standard defaults were reconfigured (their observers
// are dropped then), so bindings made before a reconfiguration must be made
// again. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "kit/KeyValueCoding.h"
#include "kit/UserDefaults.h"

namespace kit {

class UserDefaultsController : public KeyValueCoding {
public:
    static std::shared_ptr<UserDefaultsController> shared();
    static std::shared_ptr<UserDefaultsController> create(UserDefaults& defaults);

    UserDefaults& defaults() const { return defaults_; }
    // The proxy of "values".
    std::shared_ptr<KeyValueCoding> values() const { return values_; }

    Value valueForKey(std::string_view key) const override;
    std::shared_ptr<KeyValueCoding> objectForKey(std::string_view key) const override;

    // Removes the app domain's value of every key (each shows its registered
    // default again); with keys given, only of those.
    void revertToInitialValues(const std::vector<std::string>& keys);

    class Values;

    struct Passkey {};
    UserDefaultsController(Passkey, UserDefaults& defaults);
    ~UserDefaultsController() override;

private:
    UserDefaults& defaults_;
    std::shared_ptr<KeyValueCoding> values_;
};

}  // namespace kit
