#pragma once
// A tiny control for binding tests: it shows bound values by binding name,
// and when "the user" changes one it calls userChangedBinding before running
// its action, as the real controls do.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Value.h"
#include "ui/View.h"

namespace uitest {

using kit::Value;

// The tiny control: shows bound values, and when "the user" changes one it
// calls userChangedBinding before running its action, as controls do.
class TestControl : public kit::View {
public:
    Value bindingValue(std::string_view binding) const override {
        auto it = shown.find(binding);
        return it == shown.end() ? Value() : it->second;
    }
    void setBindingValue(std::string_view binding, const Value& value) override {
        shown.insert_or_assign(std::string(binding), value);
        journal.push_back(std::string(binding) + "=" + value.description());
    }
    void userSets(const std::string& binding, const Value& value) {
        shown.insert_or_assign(binding, value);
        userChangedBinding(binding);
        if (action) action();
    }
    bool enabled() const { return bindingValue("enabled").toBool().value_or(true); }

    std::map<std::string, Value, std::less<>> shown;
    std::vector<std::string> journal;
    std::function<void()> action;
};

}  // namespace uitest
