// A settings file's bytes through the readers of the stored rules: every
// dictionary under "actionRules" and "appRules" is read as a rule (bad keys
// keep their defaults), the transformer turns the stored array into rules and
// back, and what a rule writes reads back as the same rule.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "kit/PropertyList.h"
#include "model/ActionRuleItem.h"
#include "model/ActionRuleTransformer.h"
#include "model/AppRuleItem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto settings = kit::parseSettingsDictionary(std::span<const std::uint8_t>(data, size), &error);
    if (!settings) return 0;

    if (auto* actionRules = kit::arrayIn(*settings, "actionRules")) {
        tuckaway::ActionRuleTransformer transformer;
        auto rules = transformer.transformedValue(*actionRules);
        auto* list = std::any_cast<tuckaway::ActionRuleTransformer::RuleList>(&rules);
        if (!list) std::abort();
        for (auto& rule : *list) {
            auto written = rule->toDictionary();
            if (written.size() != 11) std::abort();
            if (tuckaway::ActionRuleItem::create(written)->toDictionary() != written) std::abort();
            // Titles and texts never fail, whatever the stored numbers.
            (void)rule->targetTitle();
            (void)rule->actionTitle();
            (void)rule->keyShortcutText();
            (void)rule->minimizeSoundText();
        }
        auto back = transformer.reverseTransformedValue(rules);
        auto* array = std::any_cast<kit::Array>(&back);
        if (!array || array->size() != list->size()) std::abort();
    }
    if (auto* appRules = kit::arrayIn(*settings, "appRules")) {
        for (auto& entry : *appRules) {
            auto* d = entry.asDictionary();
            if (!d) continue;
            auto rule = tuckaway::AppRuleItem::create(*d);
            auto written = rule->toDictionary();
            if (written.size() != 6) std::abort();
            if (tuckaway::AppRuleItem::create(written)->toDictionary() != written) std::abort();
        }
    }
    return 0;
}
