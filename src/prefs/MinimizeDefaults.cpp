/*
 * Installs the ActionRuleTransformer under its name, then registers fallback values on the
 * standard defaults in four calls: the action rules from ActionRuleItem::defaultActionRules, the
 * title-bar and transparency settings, the Finder-window options and the thumbnail settings.
 */
#include "prefs/MinimizeDefaults.h"

#include <memory>

#include "kit/UserDefaults.h"
#include "kit/ValueTransformer.h"
#include "model/ActionRuleItem.h"
#include "model/ActionRuleTransformer.h"

namespace tuckaway {

void registerMinimizeDefaults() {
    kit::ValueTransformer::setValueTransformer(std::make_shared<ActionRuleTransformer>(), ActionRuleTransformer::name);

    auto& defaults = kit::UserDefaults::standard();
    defaults.registerDefaults({{"actionRules", ActionRuleItem::defaultActionRules()}});

    // Holds the "titlebarOpacity" and "windowOpacity" values that
    // updateCollapsedWindowTransparency reads: 1.0 for a title bar and 0.7 for a transparent
    // window.
    defaults.registerDefaults({
        {"enableTitlebarTransparency", false},
        {"titlebarOpacity", 1.0},
        {"windowOpacity", 0.7},
        {"showAppIconInTitleBar", true},
        {"showProxyPath", true},
        {"enableContextualMenus", true},
        {"disableWindowResizing", false},
    });

    // Each numeric Finder default lies inside the live range its field checks in NumberFieldCheck:
    // the width 400 is within 315 to 5000, the height 300 within 220 to 5000, the positions 60
    // within 0 to 5000 and the offsets 22 within 0 to 500.
    defaults.registerDefaults({
        {"finderForceView", false},
        {"finderAdjustWindowSize", false},
        {"finderAdjustWindowPosition", false},
        {"finderStackWindows", false},
        {"finderWindowCenter", false},
        {"finderViewOption", 4},
        {"finderToolbarOption", 2},
        {"finderSidebarOption", 2},
        {"finderStatusbarOption", 2},
        {"finderPathbarOption", 2},
        {"finderWindowWidth", 400},
        {"finderWindowHeight", 300},
        {"finderWindowPositionX", 60},
        {"finderWindowPositionY", 60},
        {"finderWindowOffsetHoriz", 22},
        {"finderWindowOffsetVert", 22},
    });

    // The margins of 80 fall within the margin fields' live range of 0 to 300, and the spacings of
    // 40 within 10 to 100.
    defaults.registerDefaults({
        {"thumbnailSize", 6.0},
        {"thumbnailOpacity", 1.0},
        {"thumbnailSingleClickRestore", false},
        {"thumbnailRestorePosition", false},
        {"thumbnailHoverShowsName", false},
        {"tooltipDelay", 1500},
        {"thumbnailShowIcon", true},
        {"thumbnailIconSize", 0},
        {"thumbnailIconPosition", 1},
        {"thumbnailArrange", true},
        {"thumbnailArrangeAlong", 3},
        {"thumbnailStartingAt", 0},
        {"thumbnailRows", 1},
        {"thumbnailScreenMarginTop", 80},
        {"thumbnailScreenMarginBottom", 80},
        {"thumbnailScreenMarginLeft", 80},
        {"thumbnailScreenMarginRight", 80},
        {"thumbnailWindowSpacingHoriz", 40},
        {"thumbnailWindowSpacingVert", 40},
    });
}

}  // namespace tuckaway
