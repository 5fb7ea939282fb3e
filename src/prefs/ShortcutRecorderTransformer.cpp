/*
 * Both directions reduce a value to the shortcut shortcutIn finds and return that shortcut's
 * dictionary. They differ only when there is no shortcut: an empty any goes to the recorder, and
 * an empty Dictionary comes back.
 */
#include "prefs/ShortcutRecorderTransformer.h"

namespace tuckaway {

std::optional<platform::Shortcut> ShortcutRecorderTransformer::shortcutIn(const std::any& value) {
    const kit::Dictionary* dictionary = std::any_cast<kit::Dictionary>(&value);
    // A Value is accepted when it holds a dictionary; an empty any yields no shortcut.
    if (!dictionary)
        if (const auto* v = std::any_cast<kit::Value>(&value)) dictionary = v->asDictionary();
    if (!dictionary || dictionary->empty()) return std::nullopt;
    return platform::Shortcut::fromDictionary(*dictionary);
}

std::any ShortcutRecorderTransformer::transformedValue(const std::any& value) const {
    if (auto shortcut = shortcutIn(value)) return shortcut->dictionary();
    return {};
}

std::any ShortcutRecorderTransformer::reverseTransformedValue(const std::any& value) const {
    if (auto shortcut = shortcutIn(value)) return shortcut->dictionary();
    return kit::Dictionary{};
}

}  // namespace tuckaway
