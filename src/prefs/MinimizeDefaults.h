#pragma once
// Registration of the defaults of the actions, title-bar, Finder-window and
// thumbnail settings, and of the "ActionRuleTransformer" value transformer.

namespace tuckaway {

// Registers the transformer under its name (replacing an earlier one), then
// four groups of defaults: "actionRules"; title bar and transparency; options
// for new Finder windows; thumbnails. A value the user has stored keeps
// precedence; calling it again is harmless. Main thread.
void registerMinimizeDefaults();

}  // namespace tuckaway
