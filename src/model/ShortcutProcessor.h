#pragma once
// Where a rule's global shortcut goes when it is pressed: the tuck/restore
// engine's processShortcut(forActionRule:). The engine fills the process-wide
// slot when it is made; while the slot is empty a pressed shortcut does
// nothing.

#include <memory>

namespace tuckaway {

class ActionRuleItem;

class ShortcutProcessor {
public:
    virtual ~ShortcutProcessor() = default;
    // Main thread. Gets the very rule object that registered the shortcut.
    virtual void processShortcut(const std::shared_ptr<ActionRuleItem>& forActionRule) = 0;
};

void setShortcutProcessor(std::shared_ptr<ShortcutProcessor> processor);
std::shared_ptr<ShortcutProcessor> shortcutProcessor();

}  // namespace tuckaway
