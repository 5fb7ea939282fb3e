// The cost of the bindings on the rule list: one check-box click on the
// selected rule through "selection.command", which writes the rule and stores
// the whole list of 50 rules at once; and the reload of the 50 rules after an
// outside change of the stored list. Both must stay far below a frame
// (16 ms). Argument 1: the settings go to their file (written atomically and
// flushed to the disk, so the wall time is mostly the disk's); 0: settings in
// memory only, the cost of the bindings and the encoding alone.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "kit/Diagnostics.h"
#include "kit/UserDefaults.h"
#include "model/ActionRuleItem.h"
#include "prefs/MinimizeDefaults.h"
#include "ui/ArrayController.h"
#include "ui/Binding.h"
#include "ui/UserDefaultsController.h"

namespace {

class CheckBox : public kit::View {
public:
    kit::Value bindingValue(std::string_view) const override { return state; }
    void setBindingValue(std::string_view binding, const kit::Value& value) override {
        if (binding == "value") state = value.toInteger().value_or(0) != 0 ? 1 : 0;
    }
    void click() {
        state = state.toInteger().value_or(0) != 0 ? 0 : 1;
        userChangedBinding("value");
    }
    kit::Value state = 0;
};

kit::Array fiftyRules() {
    kit::Array rules;
    for (int i = 0; i < 50; ++i) {
        auto position = *tuckaway::ActionRuleItem::targetedActionAtPosition(i % 12);
        rules.emplace_back(tuckaway::ActionRuleItem::defaultActionRule(position));
    }
    return rules;
}

struct Fixture {
    explicit Fixture(bool onDisk) {
        kit::setDiagnosticHandler([](std::string) {});
        std::string tmpl = (std::filesystem::temp_directory_path() / "tk-bindingsbench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        home = tmpl;
        kit::UserDefaults::configureStandard(home, onDisk ? "com.tuckaway.Tuckaway" : "");
        tuckaway::registerMinimizeDefaults();
        kit::UserDefaults::standard().set("actionRules", fiftyRules());
        rules = kit::ArrayController::create();
        rules->bindContent(kit::UserDefaultsController::shared(), "values.actionRules", "ActionRuleTransformer");
        rules->setSelectionIndex(25);
        box = std::make_shared<CheckBox>();
        kit::Binding::bind(*box, "value", rules, "selection.command");
    }
    ~Fixture() {
        box.reset();
        rules.reset();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    std::filesystem::path home;
    std::shared_ptr<kit::ArrayController> rules;
    std::shared_ptr<CheckBox> box;
};

void BM_StoredRulesWriteAfterOneCheckBoxClick(benchmark::State& state) {
    Fixture f(state.range(0) != 0);
    for (auto _ : state) f.box->click();
    if (f.rules->content().size() != 50) state.SkipWithError("the list lost rules");
}
BENCHMARK(BM_StoredRulesWriteAfterOneCheckBoxClick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RuleListReloadAfterAnOutsideChange(benchmark::State& state) {
    Fixture f(state.range(0) != 0);
    kit::Array a = fiftyRules(), b = fiftyRules();
    b[0].asDictionary()->insert_or_assign("showProgress", true);  // false in the factory rule
    bool flip = false;
    for (auto _ : state) {
        kit::UserDefaults::standard().set("actionRules", (flip = !flip) ? b : a);
    }
    if (f.rules->selectionIndexes().size() != 1) state.SkipWithError("the selection was lost");
    if (f.rules->arrangedObjects()[0]->valueForKey("showProgress") == kit::Value(false) && flip)
        state.SkipWithError("the list did not follow the outside change");
}
BENCHMARK(BM_RuleListReloadAfterAnOutsideChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
