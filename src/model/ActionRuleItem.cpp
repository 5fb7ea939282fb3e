/*
 * Implements the action rule: the packed targeted-action number and its action and target parts,
 * the eleven-key dictionary form, setters that announce each write, hot-key registration,
 * key-value access, and the lookups and factory defaults of the stored "actionRules" list. Every
 * setter ends in didChange, which calls this rule's own observers and then tells key-value
 * observers about the key and the keys derived from it. The shortcut setters keep the monitor's
 * registration in step with keyShortcut_, actionEnabled_ and shortcutEnabled_. When a rule gives a
 * combination up, handOverShortcut walks the list last passed to setLiveRules to find another rule
 * that should take it.
 */
#include "model/ActionRuleItem.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "model/ApplicationDelegate.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ShortcutProcessor.h"

namespace tuckaway {

namespace {

// The twelve TargetedAction values in declaration order, so an index into this array is a
// position: 513 (2 x 256 + 1) sits at index 2 x 3 + 1 = 7.
constexpr std::array<std::int64_t, 12> kTargetedActionValues = {0, 1, 2, 256, 257, 258, 512, 513, 514, 768, 769, 770};

// Null when there is no platform object or it has no monitor; each shortcut setter checks for this
// before doing anything.
std::shared_ptr<platform::HotKeyMonitor> hotKeyMonitor() {
    auto p = platformPtr();
    return p ? p->hotKeys : nullptr;
}

std::string describe(const std::optional<platform::Shortcut>& s) {
    return s ? s->description() : std::string("nil");
}

// Function-local static list of the pane's rules; weak pointers, so being listed keeps no rule
// alive.
std::vector<std::weak_ptr<ActionRuleItem>>& liveActionRules() {
    static std::vector<std::weak_ptr<ActionRuleItem>> rules;
    return rules;
}

}  // namespace

// ---------------------------------------------------------------- enumerations

std::optional<ActionRuleItem::Action> ActionRuleItem::actionFromRawValue(std::int64_t raw) {
    // 4 (anyAction) is accepted here even though no TargetedAction uses it.
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<Action>(raw);
}

std::optional<ActionRuleItem::Target> ActionRuleItem::targetFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<Target>(raw);
}

std::optional<ActionRuleItem::TargetedAction> ActionRuleItem::targetedActionFromRawValue(std::int64_t raw) {
    // Linear search over the twelve values, so 3 or 1024 give no case even though they can be
    // decoded.
    for (auto v : kTargetedActionValues)
        if (v == raw) return static_cast<TargetedAction>(raw);
    return std::nullopt;
}

int ActionRuleItem::position(TargetedAction targetedAction) {
    auto raw = static_cast<std::int64_t>(targetedAction);
    // Example: 769 is 3 x 256 + 1, so its position is 3 x 3 + 1 = 10. Positions are 0 to 11 only
    // for the twelve declared values.
    return static_cast<int>((raw >> 8) * 3 + (raw & 0xFF));
}

std::optional<ActionRuleItem::TargetedAction> ActionRuleItem::targetedActionAtPosition(int position) {
    if (position < 0 || position >= int(kTargetedActionValues.size())) return std::nullopt;
    return static_cast<TargetedAction>(kTargetedActionValues[std::size_t(position)]);
}

ActionRuleItem::Action ActionRuleItem::decodedAction(std::int64_t targetedAction) {
    // Everything above the target byte is the action: a stored value of
    // 1280 or more (or below 0) names no action and counts as the first.
    const std::int64_t action = targetedAction >> 8;
    // Example: 1025 decodes to action 4 (anyAction), which exists as an Action but forms no
    // targeted action; a negative value shifts to a negative action and falls back.
    return action >= 0 && action < 5 ? static_cast<Action>(action) : Action::reduceToTitlebar;
}

ActionRuleItem::Target ActionRuleItem::decodedTarget(std::int64_t targetedAction) {
    // Casting to unsigned keeps the low byte even for negative input: -1 gives 255, which falls
    // back to targetOneWindow.
    auto byte = static_cast<std::uint64_t>(targetedAction) & 0xFF;
    return byte < 3 ? static_cast<Target>(byte) : Target::targetOneWindow;
}

std::int64_t ActionRuleItem::normalizedTargetedAction(std::int64_t targetedAction) {
    auto combined = static_cast<std::int64_t>(decodedAction(targetedAction)) * 256 +
                    static_cast<std::int64_t>(decodedTarget(targetedAction));
    // The check is needed because anyAction decodes: 1025 recombines to 4 x 256 + 1 = 1025, not
    // one of the twelve, so 0 results; 259 has target byte 3, which falls back, giving 256.
    return targetedActionFromRawValue(combined) ? combined : 0;
}

// ---------------------------------------------------------------- life

ActionRuleItem::ActionRuleItem(Passkey) {}
ActionRuleItem::~ActionRuleItem() = default;

// Passkey is private, so outside code cannot call the public constructor and must come through
// create(), which makes every rule shared-owned and lets weak_from_this() work.
std::shared_ptr<ActionRuleItem> ActionRuleItem::create() { return std::make_shared<ActionRuleItem>(Passkey{}); }

std::shared_ptr<ActionRuleItem> ActionRuleItem::create(const kit::Dictionary& d) {
    auto rule = create();
    // Both helpers treat a key of the wrong type the same as a missing key, so the field keeps its
    // initial value.
    auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
        auto it = d.find(key);
        if (it == d.end() || !it->second.asInteger()) return std::nullopt;
        return *it->second.asInteger();
    };
    auto boolean = [&](std::string_view key) -> std::optional<bool> {
        auto it = d.find(key);
        if (it == d.end() || !it->second.asBool()) return std::nullopt;
        return *it->second.asBool();
    };
    // Through the writer, which re-applies shortcutEnabled: with no shortcut
    // object yet, that registers and unregisters nothing.
    if (auto v = boolean("actionEnabled")) rule->setActionEnabled(*v);
    // Stored raw, without going through the setter and without normalising, so an out-of-range
    // number is kept and only decoded when read.
    if (auto v = integer("targetedAction")) rule->m_targetedAction_ = *v;
    if (auto v = integer("modifiers")) rule->m_modifiers_ = *v;
    if (auto* v = kit::dictionaryIn(d, "minimizeSoundInfo")) rule->minimizeSoundInfo_ = *v;
    if (auto v = boolean("minimizeSoundEnabled")) rule->minimizeSoundEnabled_ = *v;
    if (auto* v = kit::dictionaryIn(d, "restoreSoundInfo")) rule->restoreSoundInfo_ = *v;
    if (auto v = boolean("restoreSoundEnabled")) rule->restoreSoundEnabled_ = *v;
    if (auto v = boolean("hideAnimations")) rule->hideAnimations_ = *v;
    if (auto v = boolean("showProgress")) rule->showProgress_ = *v;
    if (auto* v = kit::dictionaryIn(d, "globalShortcut")) rule->globalShortcut_ = *v;
    // The live shortcut is rebuilt from whatever globalShortcut_ holds now, which is either the
    // stored dictionary or the initial empty one.
    rule->keyShortcut_ = platform::Shortcut::fromDictionary(rule->globalShortcut_);
    // A rule without a usable shortcut starts switched off. The explicit "shortcutEnabled" on the
    // next line still overrides this, so a stored true is kept even when there is no shortcut.
    if (!rule->keyShortcut_) rule->shortcutEnabled_ = false;
    if (auto v = boolean("shortcutEnabled")) rule->shortcutEnabled_ = *v;
    return rule;
}

kit::Dictionary ActionRuleItem::toDictionary() const {
    // keyShortcut_ is not written: "globalShortcut" carries the shortcut, and create(const
    // kit::Dictionary&) rebuilds keyShortcut_ from it.
    return kit::Dictionary{
        {"actionEnabled", actionEnabled_},
        {"targetedAction", m_targetedAction_},
        {"modifiers", m_modifiers_},
        {"minimizeSoundInfo", minimizeSoundInfo_},
        {"minimizeSoundEnabled", minimizeSoundEnabled_},
        {"restoreSoundInfo", restoreSoundInfo_},
        {"restoreSoundEnabled", restoreSoundEnabled_},
        {"hideAnimations", hideAnimations_},
        {"showProgress", showProgress_},
        {"shortcutEnabled", shortcutEnabled_},
        {"globalShortcut", globalShortcut_},
    };
}

// ---------------------------------------------------------------- plain values

void ActionRuleItem::setM_targetedAction(std::int64_t value) {
    // Each plain setter stores the value first, so observers called from didChange read the new
    // value.
    m_targetedAction_ = value;
    didChange("m_targetedAction");
}

void ActionRuleItem::setM_modifiers(std::int64_t value) {
    m_modifiers_ = value;
    didChange("m_modifiers");
}

void ActionRuleItem::setHideAnimations(bool value) {
    hideAnimations_ = value;
    didChange("hideAnimations");
}

void ActionRuleItem::setShowProgress(bool value) {
    showProgress_ = value;
    didChange("showProgress");
}

void ActionRuleItem::setMinimizeSoundEnabled(bool value) {
    minimizeSoundEnabled_ = value;
    didChange("minimizeSoundEnabled");
}

void ActionRuleItem::setRestoreSoundEnabled(bool value) {
    restoreSoundEnabled_ = value;
    didChange("restoreSoundEnabled");
}

void ActionRuleItem::setMinimizeSoundInfo(kit::Dictionary value) {
    minimizeSoundInfo_ = std::move(value);
    didChange("minimizeSoundInfo");
}

void ActionRuleItem::setRestoreSoundInfo(kit::Dictionary value) {
    restoreSoundInfo_ = std::move(value);
    didChange("restoreSoundInfo");
}

void ActionRuleItem::setGlobalShortcut(kit::Dictionary value) {
    globalShortcut_ = std::move(value);
    didChange("globalShortcut");
}

void ActionRuleItem::setModifierBit(std::int64_t mask, bool value, std::string_view viewKey) {
    auto word = m_modifiers();
    // Example: with word 0x100001, setting mask 0x20000 gives 0x120001; clearing it again removes
    // only that bit and leaves the others.
    word = value ? (word | mask) : (word & ~mask);
    setM_modifiers(word);
    // setM_modifiers has already announced "m_modifiers" and its derived keys, the five bit views
    // among them. This call adds the view's own name for the rule's callbacks, and key-value
    // observers hear that view a second time.
    didChange(viewKey);
}

static std::string soundText(bool enabled, const kit::Dictionary& info) {
    // When the sound is off, "Off" is shown even if a name is stored. An enabled sound whose info
    // has no string "name" shows empty text.
    if (!enabled) return kit::localized("Off", "Sound table view text when sound is disabled");
    if (auto* name = kit::stringIn(info, "name")) return *name;
    return "";
}

std::string ActionRuleItem::minimizeSoundText() const { return soundText(minimizeSoundEnabled_, minimizeSoundInfo_); }
std::string ActionRuleItem::restoreSoundText() const { return soundText(restoreSoundEnabled_, restoreSoundInfo_); }

std::string ActionRuleItem::keyShortcutText() const {
    // Both conditions apply, so a stored shortcut that is switched off also shows "-".
    if (!shortcutEnabled_ || !keyShortcut_) return "-";
    return keyShortcut_->modifierFlagsString() + keyShortcut_->keyCodeString();
}

std::string ActionRuleItem::targetTitle() const {
    static constexpr std::array<const char*, 3> titles = {"One Window", "One App", "All Apps"};
    // decodedTarget falls back for bytes of 3 or more, so target() is 0 to 2 and the index stays
    // inside titles.
    return kit::localized(titles[std::size_t(target())], "Minimize target title, fetched from array");
}

std::string ActionRuleItem::actionTitle() const {
    static constexpr std::array<const char*, 4> titles = {"Reduce to Title Bar", "Reduce to Thumbnail",
                                                          "Make Transparent", "Minimize to Dock"};
    auto index = std::size_t(action());
    // anyAction decodes to index 4, past the four titles, so it is shown with the first title.
    if (index >= titles.size()) index = 0;
    return kit::localized(titles[index], "Minimize action title, fetched from array");
}

// ---------------------------------------------------------------- shortcut registration

std::optional<platform::Shortcut> ActionRuleItem::keyShortcut() const {
    // Every read writes a log line, including the reads made while registering or handing over.
    TKLOG(LogCategory::application, LogType::info, describe(keyShortcut_));
    return keyShortcut_;
}

std::function<void()> ActionRuleItem::shortcutAction() {
    // Each caller that registers first checks that weak_from_this() has not expired, so lock()
    // yields this rule here.
    std::weak_ptr<ActionRuleItem> weak = weak_from_this();
    auto self = weak.lock();
    // While registered, the action holds the rule.
    return [self] {
        // The processor is looked up when the shortcut is pressed, not when it is registered, so
        // the press does nothing if none exists at that moment.
        if (auto processor = shortcutProcessor()) processor->processShortcut(self);
    };
}

void ActionRuleItem::setLiveRules(std::vector<std::weak_ptr<ActionRuleItem>> rules) {
    // Replaces the whole list; rules left out of the new list can no longer receive a hand-over.
    liveActionRules() = std::move(rules);
}

bool ActionRuleItem::wantsShortcutRegistered() const {
    // The same conditions the setters test before registering, so handOverShortcut only picks a
    // rule that would have registered by itself.
    return shortcutEnabled_ && actionEnabled_ && keyShortcut_ && !weak_from_this().expired();
}

void ActionRuleItem::handOverShortcut(const platform::Shortcut& shortcut) const {
    auto monitor = hotKeyMonitor();
    // Nothing to do if the monitor already has the combination, for instance because another rule
    // has taken it.
    if (!monitor || monitor->isShortcutRegistered(shortcut)) return;
    // A copy: registering runs no code of the rules, but the list may be
    // handed in again by whoever is told of the change.
    const auto rules = liveActionRules();
    // The loop runs over the copy, so handing in a new list during the loop leaves it unaffected.
    for (const auto& weak : rules) {
        auto rule = weak.lock();
        // Skips this rule, expired entries, rules with a different combination and rules that
        // would not register; the first remaining rule in list order gets the key.
        if (!rule || rule.get() == this || rule->keyShortcut_ != shortcut || !rule->wantsShortcutRegistered()) continue;
        TKLOG(LogCategory::application, LogType::info, "Registering " + shortcut.description());
        monitor->registerShortcut(shortcut, rule->shortcutAction());
        // Stops at one rule, since the monitor holds a single action per combination.
        return;
    }
}

void ActionRuleItem::setShortcutEnabled(bool value) {
    auto monitor = hotKeyMonitor();
    if (!monitor) return;
    bool gaveUp = false;
    // The check is by combination, so the registration removed here may be one that another rule
    // with the same combination made.
    if (keyShortcut_ && monitor->isShortcutRegistered(*keyShortcut_)) {
        TKLOG(LogCategory::application, LogType::info, "UN-Registering " + keyShortcut_->description());
        monitor->unregisterShortcut(*keyShortcut_);
        gaveUp = true;
    }
    // Registering again at once clears gaveUp, so no hand-over follows. This is also why
    // setActionEnabled can pass the unchanged value to redo registration.
    if (value && actionEnabled_ && keyShortcut_ && !weak_from_this().expired()) {
        TKLOG(LogCategory::application, LogType::info, "Registering " + keyShortcut_->description());
        monitor->registerShortcut(*keyShortcut_, shortcutAction());
        gaveUp = false;
    }
    shortcutEnabled_ = value;
    // gaveUp can only be true after the branch that tested keyShortcut_, so the dereference has a
    // value.
    if (gaveUp) handOverShortcut(*keyShortcut_);
    didChange("shortcutEnabled");
}

void ActionRuleItem::setActionEnabled(bool value) {
    actionEnabled_ = value;
    didChange("actionEnabled");
    // Reuses setShortcutEnabled to unregister and re-register under the new actionEnabled_ and to
    // announce "shortcutEnabled". Without a monitor that step changes nothing, though
    // actionEnabled_ is already stored and announced.
    setShortcutEnabled(shortcutEnabled_);
}

void ActionRuleItem::setKeyShortcut(std::optional<platform::Shortcut> value) {
    TKLOG(LogCategory::application, LogType::info, describe(value));
    auto monitor = hotKeyMonitor();
    if (!monitor) {
        TKLOG(LogCategory::application, LogType::error, "The shortcut monitor is unavailable");
        return;
    }
    std::optional<platform::Shortcut> givenUp;
    if (keyShortcut_ && monitor->isShortcutRegistered(*keyShortcut_)) {
        TKLOG(LogCategory::application, LogType::info, "UN-Registering " + keyShortcut_->description());
        monitor->unregisterShortcut(*keyShortcut_);
        // Unless this rule takes the same combination again below.
        if (!(value && *value == *keyShortcut_ && shortcutEnabled_ && actionEnabled_)) givenUp = keyShortcut_;
    }
    // The hand-over runs before the new shortcut is stored. When the same combination is kept and
    // the rule stays on, givenUp is empty and this rule registers it again below.
    if (givenUp) handOverShortcut(*givenUp);
    if (!value) {
        TKLOG(LogCategory::application, LogType::info, "Shortcut was DELETED so newValue is nil. DO NOT SET");
        keyShortcut_.reset();
        // globalShortcut_ is cleared together with keyShortcut_, so toDictionary no longer writes
        // the old combination.
        globalShortcut_ = kit::Dictionary{};
        didChange("globalShortcut");
        didChange("keyShortcut");
        refreshActionsTable();
        return;
    }
    // The stored form is written before the live one, and both are set before any observer is
    // called.
    globalShortcut_ = value->dictionary();
    keyShortcut_ = value;
    didChange("globalShortcut");
    didChange("keyShortcut");
    // This can register a combination another rule already holds; the rule that registers last
    // then has the key.
    if (shortcutEnabled_ && actionEnabled_ && !weak_from_this().expired()) {
        TKLOG(LogCategory::application, LogType::info, "Registering " + value->description());
        monitor->registerShortcut(*value, shortcutAction());
    }
    refreshActionsTable();
}

void ActionRuleItem::refreshActionsTable() const {
    if (auto delegate = appDelegate()) delegate->markActionsTableNeedsDisplay();
}

// ---------------------------------------------------------------- key-value access and observation

kit::Value ActionRuleItem::valueForKey(std::string_view key) const {
    if (key == "m_targetedAction") return m_targetedAction_;
    if (key == "m_modifiers") return m_modifiers_;
    if (key == "hideAnimations") return hideAnimations_;
    if (key == "showProgress") return showProgress_;
    if (key == "minimizeSoundEnabled") return minimizeSoundEnabled_;
    if (key == "restoreSoundEnabled") return restoreSoundEnabled_;
    if (key == "minimizeSoundInfo") return minimizeSoundInfo_;
    if (key == "restoreSoundInfo") return restoreSoundInfo_;
    if (key == "minimizeSoundText") return minimizeSoundText();
    if (key == "restoreSoundText") return restoreSoundText();
    if (key == "globalShortcut") return globalShortcut_;
    if (key == "keyShortcutText") return keyShortcutText();
    // A shortcut is read as its dictionary form, or as Null when there is none, which are the two
    // forms setValueForKey accepts for this key.
    if (key == "keyShortcut") return keyShortcut_ ? kit::Value(keyShortcut_->dictionary()) : kit::Value();
    if (key == "shortcutEnabled") return shortcutEnabled_;
    if (key == "actionEnabled") return actionEnabled_;
    if (key == "doubleClickEnabled") return doubleClickEnabled();
    if (key == "command") return command();
    if (key == "option") return option();
    if (key == "control") return control();
    if (key == "shift") return shift();
    if (key == "targetTitle") return targetTitle();
    if (key == "actionTitle") return actionTitle();
    return kit::Value();
}

bool ActionRuleItem::setValueForKey(std::string_view key, const kit::Value& value) {
    if (key == "m_targetedAction" || key == "m_modifiers") {
        // A value with no integer reading returns false and leaves the field unchanged.
        auto v = value.toInteger();
        if (!v) return false;
        key == "m_targetedAction" ? setM_targetedAction(*v) : setM_modifiers(*v);
        return true;
    }
    if (key == "minimizeSoundInfo" || key == "restoreSoundInfo" || key == "globalShortcut") {
        // Only a value that is a dictionary is accepted; nothing is converted for these keys.
        auto* d = value.asDictionary();
        if (!d) return false;
        if (key == "minimizeSoundInfo") setMinimizeSoundInfo(*d);
        else if (key == "restoreSoundInfo") setRestoreSoundInfo(*d);
        else setGlobalShortcut(*d);
        return true;
    }
    if (key == "keyShortcut") {
        // Null deletes the shortcut. Any other value must be a dictionary that parses into a
        // shortcut, otherwise false is returned and nothing changes.
        if (value.isNull()) {
            setKeyShortcut(std::nullopt);
            return true;
        }
        auto* d = value.asDictionary();
        auto s = d ? platform::Shortcut::fromDictionary(*d) : std::nullopt;
        if (!s) return false;
        setKeyShortcut(s);
        return true;
    }
    // Function-local static map from key to setter. "shortcutEnabled" and "actionEnabled" go
    // through their registering setters, and the five bit views go through setModifierBit.
    static const std::map<std::string_view, void (ActionRuleItem::*)(bool)> booleans = {
        {"hideAnimations", &ActionRuleItem::setHideAnimations},
        {"showProgress", &ActionRuleItem::setShowProgress},
        {"minimizeSoundEnabled", &ActionRuleItem::setMinimizeSoundEnabled},
        {"restoreSoundEnabled", &ActionRuleItem::setRestoreSoundEnabled},
        {"shortcutEnabled", &ActionRuleItem::setShortcutEnabled},
        {"actionEnabled", &ActionRuleItem::setActionEnabled},
        {"doubleClickEnabled", &ActionRuleItem::setDoubleClickEnabled},
        {"command", &ActionRuleItem::setCommand},
        {"option", &ActionRuleItem::setOption},
        {"control", &ActionRuleItem::setControl},
        {"shift", &ActionRuleItem::setShift},
    };
    auto it = booleans.find(key);
    if (it == booleans.end()) return false;
    auto b = value.toBool();
    if (!b) return false;
    (this->*(it->second))(*b);
    return true;
}

ActionRuleItem::ObserverId ActionRuleItem::addObserver(
    std::function<void(ActionRuleItem& rule, std::string_view key)> callback) {
    // Ids start at 1 and only increase, so a removed id is not handed out again.
    auto id = nextObserverId_++;
    observers_.emplace(id, std::move(callback));
    return id;
}

void ActionRuleItem::removeObserver(ObserverId id) { observers_.erase(id); }

void ActionRuleItem::didChange(std::string_view key) {
    if (!observers_.empty()) {
        // Ids are copied and each one is looked up again, so a callback may add or remove
        // observers, itself included, during the pass. Observers added during the pass are not
        // called in it.
        std::vector<ObserverId> ids;
        for (auto& [id, _] : observers_) ids.push_back(id);
        for (auto id : ids) {
            auto it = observers_.find(id);
            if (it == observers_.end()) continue;
            // The callback is copied so that it stays alive even if it removes itself while
            // running.
            auto callback = it->second;
            callback(*this, key);
        }
    }
    // Key-value observers hear the key and the values derived from it.
    static const std::map<std::string_view, std::vector<std::string_view>> derived = {
        {"m_targetedAction", {"actionTitle", "targetTitle"}},
        {"m_modifiers", {"doubleClickEnabled", "command", "option", "control", "shift"}},
        {"minimizeSoundInfo", {"minimizeSoundText"}},
        {"minimizeSoundEnabled", {"minimizeSoundText"}},
        {"restoreSoundInfo", {"restoreSoundText"}},
        {"restoreSoundEnabled", {"restoreSoundText"}},
        {"globalShortcut", {"keyShortcutText"}},
        {"keyShortcut", {"keyShortcutText"}},
        {"shortcutEnabled", {"keyShortcutText"}},
    };
    // Runs after the callbacks: first the key itself, then each derived key, so "m_targetedAction"
    // also announces "actionTitle" and "targetTitle".
    didChangeValueForKey(key);
    if (auto it = derived.find(key); it != derived.end())
        for (auto d : it->second) didChangeValueForKey(d);
}

// ---------------------------------------------------------------- equality

bool ActionRuleItem::isEqual(const std::any& other) const {
    // Three pointer forms are recognised. A null pointer or any other payload compares unequal.
    if (auto* p = std::any_cast<std::shared_ptr<ActionRuleItem>>(&other)) return *p && **p == *this;
    if (auto* p = std::any_cast<std::shared_ptr<const ActionRuleItem>>(&other)) return *p && **p == *this;
    if (auto* p = std::any_cast<const ActionRuleItem*>(&other)) return *p && **p == *this;
    return false;
}

std::size_t ActionRuleItem::hash() const {
    // Hashes the normalised value so that it agrees with operator==: 259 and 256 compare equal and
    // hash alike.
    return std::hash<std::int64_t>{}(normalizedTargetedAction(m_targetedAction_));
}

// ---------------------------------------------------------------- the stored list

std::shared_ptr<ActionRuleItem> ActionRuleItem::actionRuleItem(std::uint64_t forModifierFlags) {
    // 0x1E0000 is ModifierWord::modifierKeys and the double-click bit is added, so only rules with
    // double-click on can match. Example: flags with command and shift give 0x120001.
    const auto wanted = static_cast<std::int64_t>(forModifierFlags & 0x1E0000) | ModifierWord::doubleClick;
    auto stored = kit::UserDefaults::standard().object("actionRules");
    // Missing defaults, or defaults that are not an array, give no rule.
    if (!stored || !stored->asArray()) return nullptr;
    for (auto& element : *stored->asArray()) {
        auto* d = element.asDictionary();
        if (!d) continue;
        auto enabled = d->find("actionEnabled");
        // A missing, non-boolean or false "actionEnabled" skips the entry.
        if (enabled == d->end() || !enabled->second.asBool() || !*enabled->second.asBool()) continue;
        auto modifiers = d->find("modifiers");
        // Entries with a missing, non-integer or negative modifier word are skipped.
        if (modifiers == d->end() || !modifiers->second.asInteger() || *modifiers->second.asInteger() < 0) continue;
        // Bits outside the mask are ignored, and the first match in stored order wins.
        if ((*modifiers->second.asInteger() & 0x1E0001) == wanted) return create(*d);
    }
    return nullptr;
}

std::shared_ptr<ActionRuleItem> ActionRuleItem::actionRuleItem(TargetedAction forTargetedAction) {
    const auto wanted = static_cast<std::int64_t>(forTargetedAction);
    auto stored = kit::UserDefaults::standard().object("actionRules");
    if (!stored || !stored->asArray()) return nullptr;
    for (auto& element : *stored->asArray()) {
        auto* d = element.asDictionary();
        if (!d) continue;
        auto value = d->find("targetedAction");
        if (value == d->end() || !value->second.asInteger()) continue;
        // Compared raw, not normalised, so a stored 259 does not match reduceToThumbnailOne (256).
        if (*value->second.asInteger() == wanted) return create(*d);
    }
    return nullptr;
}

namespace {

struct SoundEntry {
    const char* name;  // nullptr: no sound
    const char* suffix;
    std::int64_t domainKey;
};

struct FactoryRule {
    bool actionEnabled;
    std::int64_t modifiers;
    SoundEntry minimizeSound;
    bool minimizeSoundEnabled;
    SoundEntry restoreSound;
    bool restoreSoundEnabled;
    bool hideAnimations;
    bool showProgress;
    bool shortcutEnabled;
    std::int64_t keyCode;
    std::int64_t modifierFlags;
};

constexpr SoundEntry kNoSound{nullptr, "", 0};

// By position (action x 3 + target).
constexpr std::array<FactoryRule, 12> kFactoryRules = {{
    {true, 0x1, {"TK Roll Up", "wav", 0}, true, {"TK Roll Down", "wav", 0}, true, true, false, true, 46, 0x100000},
    {true, 0x180001, kNoSound, false, kNoSound, false, true, true, true, 46, 0x180000},
    {true, 0x1A0001, kNoSound, false, kNoSound, false, true, true, true, 46, 0x1A0000},
    {true, 0x100001, {"TK Pop", "aiff", 0}, true, {"TK Pop2", "aiff", 0}, true, true, false, true, 11, 0x40000},
    {true, 0, kNoSound, false, kNoSound, false, false, true, true, 11, 0xC0000},
    {true, 0, kNoSound, false, kNoSound, false, false, true, true, 11, 0xE0000},
    {true, 0x20001, {"TK Magical Fade Out", "aiff", 0}, true, {"TK Magical Fade In", "aiff", 0}, true, true, false,
     true, 17, 0x40000},
    {false, 0, kNoSound, false, kNoSound, false, false, false, true, 17, 0xC0000},
    {false, 0, kNoSound, false, kNoSound, false, false, false, false, 17, 0xE0000},
    {true, 0x80001, {"Submarine", "aiff", 2}, true, kNoSound, false, false, false, true, 2, 0x40000},
    {true, 0, kNoSound, false, kNoSound, false, false, false, false, 2, 0xC0000},
    {true, 0, kNoSound, false, kNoSound, false, false, false, false, 2, 0xE0000},
}};

kit::Dictionary soundInfo(const SoundEntry& s) {
    // A missing name becomes the localised "None", so each factory sound dictionary has a "name"
    // even when the sound is off.
    std::string name = s.name ? s.name : kit::localized("None", "Sound popups item 0 text (None)");
    return kit::Dictionary{{"name", name}, {"suffix", std::string(s.suffix)}, {"domainKey", s.domainKey}};
}

}  // namespace

kit::Dictionary ActionRuleItem::defaultActionRule(TargetedAction forIndex) {
    // A value that is none of the twelve counts as reduceToTitlebarOne, as
    // everywhere a targeted action is decoded.
    if (!targetedActionFromRawValue(static_cast<std::int64_t>(forIndex))) forIndex = TargetedAction::reduceToTitlebarOne;
    // After the check above the value is one of the twelve, so position() is 0 to 11 and the index
    // stays inside kFactoryRules.
    const auto& r = kFactoryRules[std::size_t(position(forIndex))];
    return kit::Dictionary{
        {"actionEnabled", r.actionEnabled},
        {"targetedAction", static_cast<std::int64_t>(forIndex)},
        {"modifiers", r.modifiers},
        {"minimizeSoundInfo", soundInfo(r.minimizeSound)},
        {"minimizeSoundEnabled", r.minimizeSoundEnabled},
        {"restoreSoundInfo", soundInfo(r.restoreSound)},
        {"restoreSoundEnabled", r.restoreSoundEnabled},
        {"hideAnimations", r.hideAnimations},
        {"showProgress", r.showProgress},
        {"shortcutEnabled", r.shortcutEnabled},
        {"globalShortcut", kit::Dictionary{{"keyCode", r.keyCode}, {"modifierFlags", r.modifierFlags}}},
    };
}

kit::Array ActionRuleItem::defaultActionRules() {
    kit::Array out;
    // Positions 0, 1, 2, 6, 3, 4 and 9 are the three title-bar rules, makeTransparentOne,
    // reduceToThumbnailOne, reduceToThumbnailApp and minimizeToDockOne, in that list order.
    for (int position : {0, 1, 2, 6, 3, 4, 9})
        out.emplace_back(create(defaultActionRule(*targetedActionAtPosition(position)))->toDictionary());
    return out;
}

}  // namespace tuckaway
