// Settings that the preference panes edit within a range are read within
// it, whatever the settings file holds; the table of ranges agrees with the
// panes' controls.

#include "model/RangedSettings.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kit/UserDefaults.h"
#include "model/LogFixture.h"

namespace {

using kit::Dictionary;
using kit::Value;

class RangedSettingsTest : public testsupport::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // The registered defaults of these keys, as the panes register them.
        kit::UserDefaults::standard().registerDefaults({
            {"thumbnailSize", 6.0},
            {"thumbnailOpacity", 1.0},
            {"thumbnailRows", 1},
            {"thumbnailWindowSpacingHoriz", 40},
            {"tooltipDelay", 1500},
            {"soundVolume", 0.5},
            {"finderWindowWidth", 400},
            {"eventHandlingDefault", 1},
        });
    }
};

TEST_F(RangedSettingsTest, AStoredValueIsReadWithinItsRangeAndAWrongTypeAsTheDefault) {
    struct Case {
        const char* key;
        Value stored;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // The size slider runs from 2 to 10; the default is 6.
        {"thumbnailSize", 0, 2},
        {"thumbnailSize", -3.5, 2},
        {"thumbnailSize", 12.5, 10},
        {"thumbnailSize", 4.5, 4.5},
        {"thumbnailSize", "", 6},
        {"thumbnailSize", Dictionary{}, 6},
        {"thumbnailSize", "8", 6},
        {"thumbnailSize", true, 6},
        {"thumbnailSize", nan, 6},
        {"thumbnailSize", std::numeric_limits<double>::infinity(), 10},
        // Opacities never reach 0: the sliders start at 0.1.
        {"thumbnailOpacity", 0, 0.1},
        {"thumbnailOpacity", -1, 0.1},
        {"thumbnailOpacity", "x", 1},
        // Rows are the pop-up's tags 1 to 5, whole numbers.
        {"thumbnailRows", 0, 1},
        {"thumbnailRows", 99, 5},
        {"thumbnailRows", 2.9, 2},
        // Window spacing: the margins sheet's 10 to 100.
        {"thumbnailWindowSpacingHoriz", 0, 10},
        {"thumbnailWindowSpacingHoriz", 1000, 100},
        // The tooltip stepper: 0 to 10000 milliseconds.
        {"tooltipDelay", std::numeric_limits<std::int64_t>::max(), 10000},
        {"tooltipDelay", std::numeric_limits<std::int64_t>::min(), 0},
        // Volume 0 to 1.
        {"soundVolume", 2, 1},
        {"soundVolume", -0.5, 0},
        {"soundVolume", kit::Array{}, 0.5},
        // The Finder sheet stores widths from 280 to 5000.
        {"finderWindowWidth", 100, 280},
        {"finderWindowWidth", 100000, 5000},
        {"finderWindowWidth", "", 400},
        // The two defaults of the application rules: 1 is the second item,
        // any other number the first; no number, the registered default.
        {"eventHandlingDefault", 7, 0},
        {"eventHandlingDefault", -3, 0},
        {"eventHandlingDefault", 1, 1},
        {"eventHandlingDefault", 1.5, 1},
        {"eventHandlingDefault", "0", 1},
        {"windowLayeringDefault", 5, 0},
        {"windowLayeringDefault", 2, 0},
        {"windowLayeringDefault", 1, 1},
    };
    auto& defaults = kit::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.description());
        defaults.set(c.key, c.stored);
        EXPECT_EQ(tuckaway::rangedDouble(c.key), c.expected);
        EXPECT_EQ(tuckaway::rangedInteger(c.key), static_cast<std::int64_t>(c.expected));
    }
    // Nothing stored: the registered default.
    defaults.removeObject("thumbnailSize");
    EXPECT_EQ(tuckaway::rangedDouble("thumbnailSize"), 6);
    // Neither stored nor registered: the range's nearest end to 0.
    defaults.set("thumbnailWindowSpacingVert", "x");
    EXPECT_EQ(tuckaway::rangedInteger("thumbnailWindowSpacingVert"), 10);
}

// Every slider, stepper and pop-up of the preference panes that is bound to
// a setting has that setting in the table, with the control's range: a
// slider's or stepper's minimum and maximum, a pop-up's item indexes or the
// smallest and largest of its items' tags.
TEST_F(RangedSettingsTest, TheTableAgreesWithThePanesControls) {
    struct Bound {
        std::string file, key;
        double minimum, maximum;
    };
    std::vector<Bound> bound;
    auto walk = [&](auto&& self, const nlohmann::json& j, const std::string& file) -> void {
        if (j.is_array()) {
            for (const auto& x : j) self(self, x, file);
            return;
        }
        if (!j.is_object()) return;
        const std::string cls = j.value("class", "");
        if (j.contains("bindings") && (cls == "Slider" || cls == "Stepper" || cls == "PopUpButton")) {
            const auto& props = j.value("properties", nlohmann::json::object());
            for (const auto& b : j["bindings"]) {
                const std::string path = b.value("keyPath", ""), kind = b.value("binding", "");
                if (path.rfind("values.", 0) != 0) continue;
                Bound entry{file, path.substr(7), 0, 0};
                if (kind == "value") {
                    entry.minimum = props.at("minValue").get<double>();
                    entry.maximum = props.at("maxValue").get<double>();
                } else if (kind == "selectedIndex") {
                    entry.maximum = double(props.at("items").size()) - 1;
                } else if (kind == "selectedTag") {
                    std::set<double> tags;
                    for (const auto& item : props.at("items")) tags.insert(item.at("tag").get<double>());
                    entry.minimum = *tags.begin();
                    entry.maximum = *tags.rbegin();
                } else {
                    continue;
                }
                bound.push_back(entry);
            }
        }
        for (const auto& [k, v] : j.items()) self(self, v, file);
    };
    for (const char* file : {"PrefsActions.json", "PrefsTitleBar.json", "PrefsThumbnails.json", "PrefsAdvanced.json"}) {
        std::ifstream in(std::filesystem::path(TK_RESOURCES_DIR) / file);
        ASSERT_TRUE(in) << file;
        walk(walk, nlohmann::json::parse(in), file);
    }
    ASSERT_GE(bound.size(), 15u);
    for (const auto& b : bound) {
        SCOPED_TRACE(b.file + ": " + b.key);
        const auto* range = tuckaway::rangedSetting(b.key);
        ASSERT_NE(range, nullptr);
        EXPECT_DOUBLE_EQ(range->minimum, b.minimum);
        EXPECT_DOUBLE_EQ(range->maximum, b.maximum);
    }
}

}  // namespace
