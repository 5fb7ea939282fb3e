#pragma once
// An action rule: what one trigger does (an action on a target), what
// triggers it (a title-bar double-click with a set of modifier keys, and a
// global keyboard shortcut) and how it runs (sounds, animations, progress).
// The rules are stored in the user default "actionRules" as an array of
// dictionaries, one per rule; an ActionRuleItem is one rule in memory.
//
// The lookups below make short-lived rules from the stored dictionaries;
// changes reach the defaults only when a list is written back with
// toDictionary(). The long-lived rules are those of the preference pane's
// list: they alone register shortcuts, so a shortcut acts on the rule as the
// pane last edited it.
// A rule's shortcut is registered at the shared hot-key monitor while the
// rule is enabled, its shortcut is switched on and it has a shortcut; the
// registered action holds the rule, and pressing the shortcut hands that very
// rule to the engine (ShortcutProcessor).
//
// One combination may be the shortcut of several rules of the list (a rule
// added with its factory shortcut, a recording, a settings file). The
// monitor holds one action per combination, so when a rule gives its
// combination up (its shortcut or the rule switched off, another shortcut
// recorded) the combination goes on to the first other rule of the list
// that holds it and is enabled with its shortcut switched on: a shortcut
// shown as on is never dead. While two such rules are on, the one that
// registered last has the key.
//
// Rules are made only through create() and are owned by shared pointers.
// Main thread.

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/KeyValueCoding.h"
#include "kit/Value.h"
#include "platform/Shortcut.h"

namespace tuckaway {

// Bits of a rule's modifier word: the platform's modifier-key bits plus one
// bit of its own for "triggered by a title-bar double-click". Other bits are
// stored unchanged and ignored by the lookups.
namespace ModifierWord {
inline constexpr std::int64_t doubleClick = 0x1;
inline constexpr std::int64_t shift = 0x20000;
inline constexpr std::int64_t control = 0x40000;
inline constexpr std::int64_t option = 0x80000;
inline constexpr std::int64_t command = 0x100000;
// The four modifier keys.
inline constexpr std::int64_t modifierKeys = shift | control | option | command;
}  // namespace ModifierWord

class ActionRuleItem : public kit::KeyValueCoding, public std::enable_shared_from_this<ActionRuleItem> {
    struct Passkey {};

public:
    enum class Action : std::int64_t {
        reduceToTitlebar = 0,
        reduceToThumbnail = 1,
        makeTransparent = 2,
        minimizeToDock = 3,
        anyAction = 4,
    };
    enum class Target : std::int64_t { targetOneWindow = 0, targetOneApp = 1, targetAllApps = 2 };
    // action x 256 + target.
    enum class TargetedAction : std::int64_t {
        reduceToTitlebarOne = 0,
        reduceToTitlebarApp = 1,
        reduceToTitlebarAll = 2,
        reduceToThumbnailOne = 256,
        reduceToThumbnailApp = 257,
        reduceToThumbnailAll = 258,
        makeTransparentOne = 512,
        makeTransparentApp = 513,
        makeTransparentAll = 514,
        minimizeToDockOne = 768,
        minimizeToDockApp = 769,
        minimizeToDockAll = 770,
    };

    // The case of a raw value; absent for any other value.
    static std::optional<Action> actionFromRawValue(std::int64_t raw);
    static std::optional<Target> targetFromRawValue(std::int64_t raw);
    static std::optional<TargetedAction> targetedActionFromRawValue(std::int64_t raw);
    // The position of a targeted action in declaration order (action x 3 +
    // target, 0 to 11) and the case at a position.
    static int position(TargetedAction targetedAction);
    static std::optional<TargetedAction> targetedActionAtPosition(int position);

    // How every reader splits a stored targeted action: the action is bits 8
    // to 15 when that byte is below 5, else reduceToTitlebar; the target is
    // bits 0 to 7 when that byte is below 3, else targetOneWindow.
    static Action decodedAction(std::int64_t targetedAction);
    static Target decodedTarget(std::int64_t targetedAction);
    // The decoded parts recombined; a combination that is not one of the
    // twelve targeted actions counts as reduceToTitlebarOne (0).
    static std::int64_t normalizedTargetedAction(std::int64_t targetedAction);

    // A rule with every field at its initial value.
    static std::shared_ptr<ActionRuleItem> create();
    // A rule read from one entry of "actionRules": missing or ill-typed keys
    // keep their initial values. Registers nothing.
    static std::shared_ptr<ActionRuleItem> create(const kit::Dictionary& withDictionary);

    explicit ActionRuleItem(Passkey);
    ~ActionRuleItem();
    ActionRuleItem(const ActionRuleItem&) = delete;
    ActionRuleItem& operator=(const ActionRuleItem&) = delete;

    // The dictionary form: the eleven keys "actionEnabled", "targetedAction",
    // "modifiers", "minimizeSoundInfo", "minimizeSoundEnabled",
    // "restoreSoundInfo", "restoreSoundEnabled", "hideAnimations",
    // "showProgress", "shortcutEnabled", "globalShortcut".
    kit::Dictionary toDictionary() const;

    std::int64_t m_targetedAction() const { return m_targetedAction_; }
    void setM_targetedAction(std::int64_t value);
    std::int64_t m_modifiers() const { return m_modifiers_; }
    void setM_modifiers(std::int64_t value);

    Action action() const { return decodedAction(m_targetedAction_); }
    Target target() const { return decodedTarget(m_targetedAction_); }

    bool hideAnimations() const { return hideAnimations_; }
    void setHideAnimations(bool value);
    bool showProgress() const { return showProgress_; }
    void setShowProgress(bool value);
    bool minimizeSoundEnabled() const { return minimizeSoundEnabled_; }
    void setMinimizeSoundEnabled(bool value);
    bool restoreSoundEnabled() const { return restoreSoundEnabled_; }
    void setRestoreSoundEnabled(bool value);
    const kit::Dictionary& minimizeSoundInfo() const { return minimizeSoundInfo_; }
    void setMinimizeSoundInfo(kit::Dictionary value);
    const kit::Dictionary& restoreSoundInfo() const { return restoreSoundInfo_; }
    void setRestoreSoundInfo(kit::Dictionary value);

    // The sound's "name" when the sound is enabled ("" when it has none),
    // else the localised "Off".
    std::string minimizeSoundText() const;
    std::string restoreSoundText() const;

    // The stored form of the shortcut; writing it has no side effects.
    const kit::Dictionary& globalShortcut() const { return globalShortcut_; }
    void setGlobalShortcut(kit::Dictionary value);

    // The shortcut as its modifiers and key text ("⌘M") while the shortcut is
    // switched on and exists, else "-".
    std::string keyShortcutText() const;

    // The live shortcut made from globalShortcut (reading it writes a log line).
    std::optional<platform::Shortcut> keyShortcut() const;
    // Unregisters the current shortcut, stores the new one (or, for none, an
    // empty "globalShortcut") and registers it when the rule and its shortcut
    // are enabled; refreshes the actions table. Without a hot-key monitor it
    // logs an error and changes nothing.
    void setKeyShortcut(std::optional<platform::Shortcut> value);

    bool shortcutEnabled() const { return shortcutEnabled_; }
    // Unregisters the shortcut, registers it again when the value is true,
    // the rule is enabled and it has a shortcut, then stores the value.
    // Without a hot-key monitor nothing changes.
    void setShortcutEnabled(bool value);

    bool actionEnabled() const { return actionEnabled_; }
    // Stores the value, then writes shortcutEnabled its own value, so that
    // the registration follows.
    void setActionEnabled(bool value);

    // Views of single bits of the modifier word; writing one changes only its
    // bit, through setM_modifiers.
    bool doubleClickEnabled() const { return (m_modifiers_ & ModifierWord::doubleClick) != 0; }
    void setDoubleClickEnabled(bool value) { setModifierBit(ModifierWord::doubleClick, value, "doubleClickEnabled"); }
    bool command() const { return (m_modifiers_ & ModifierWord::command) != 0; }
    void setCommand(bool value) { setModifierBit(ModifierWord::command, value, "command"); }
    bool option() const { return (m_modifiers_ & ModifierWord::option) != 0; }
    void setOption(bool value) { setModifierBit(ModifierWord::option, value, "option"); }
    bool control() const { return (m_modifiers_ & ModifierWord::control) != 0; }
    void setControl(bool value) { setModifierBit(ModifierWord::control, value, "control"); }
    bool shift() const { return (m_modifiers_ & ModifierWord::shift) != 0; }
    void setShift(bool value) { setModifierBit(ModifierWord::shift, value, "shift"); }

    // Localised titles of the decoded target and action.
    std::string targetTitle() const;
    std::string actionTitle() const;

    // Key-value access for bindings, by the names of the accessors above
    // ("m_modifiers", "command", "minimizeSoundText" ...). Booleans are
    // exchanged as numbers; writing takes the boolean (or integer) of the
    // value. Unknown keys read as Null and are not written (false).
    kit::Value valueForKey(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const kit::Value& value) override;

    // Observation of writes: called after every write through the accessors
    // above with the name of the value written ("m_modifiers" first when a
    // bit view is written, then the view's name). The same names are
    // announced to key-value observers (kit::KeyValueCoding::observe), after
    // these callbacks.
    using ObserverId = std::uint64_t;
    ObserverId addObserver(std::function<void(ActionRuleItem& rule, std::string_view key)> callback);
    void removeObserver(ObserverId id);

    // Equal when both decode to the same targeted action; nothing else counts.
    friend bool operator==(const ActionRuleItem& a, const ActionRuleItem& b) {
        return normalizedTargetedAction(a.m_targetedAction_) == normalizedTargetedAction(b.m_targetedAction_);
    }
    // The platform's object equality: false for anything but a rule.
    bool isEqual(const std::any& other) const;
    std::size_t hash() const;

    // --- The stored list of rules ("actionRules") ---

    // The first enabled rule whose modifier word, masked with 0x1E0001,
    // equals the flags' four modifier keys plus the double-click bit.
    static std::shared_ptr<ActionRuleItem> actionRuleItem(std::uint64_t forModifierFlags);
    // The first rule, enabled or not, with that targeted action.
    static std::shared_ptr<ActionRuleItem> actionRuleItem(TargetedAction forTargetedAction);
    // The factory dictionary of a targeted action (all eleven keys).
    static kit::Dictionary defaultActionRule(TargetedAction forIndex);
    // The seven default rules (positions 0, 1, 2, 6, 3, 4, 9), each passed
    // through create() and toDictionary().
    static kit::Array defaultActionRules();

    // The rules of the preference pane's list, in list order, handed in by
    // the pane whenever its list changes: the rules a given-up combination
    // can go on to.
    static void setLiveRules(std::vector<std::weak_ptr<ActionRuleItem>> rules);

private:
    // Whether the rule wants its shortcut registered now.
    bool wantsShortcutRegistered() const;
    // A combination this rule no longer holds at the monitor goes on to the
    // first other live rule that wants it.
    void handOverShortcut(const platform::Shortcut& shortcut) const;
    void setModifierBit(std::int64_t mask, bool value, std::string_view viewKey);
    void didChange(std::string_view key);
    void refreshActionsTable() const;
    std::function<void()> shortcutAction();

    std::int64_t m_targetedAction_ = 0;
    std::int64_t m_modifiers_ = 0;
    bool hideAnimations_ = true;
    bool showProgress_ = true;
    bool minimizeSoundEnabled_ = true;
    bool restoreSoundEnabled_ = true;
    kit::Dictionary minimizeSoundInfo_;
    kit::Dictionary restoreSoundInfo_;
    kit::Dictionary globalShortcut_;
    std::optional<platform::Shortcut> keyShortcut_;
    bool shortcutEnabled_ = false;
    bool actionEnabled_ = false;

    std::map<ObserverId, std::function<void(ActionRuleItem&, std::string_view)>> observers_;
    ObserverId nextObserverId_ = 1;
};

}  // namespace tuckaway

template <>
struct std::hash<tuckaway::ActionRuleItem> {
    std::size_t operator()(const tuckaway::ActionRuleItem& rule) const noexcept { return rule.hash(); }
};
