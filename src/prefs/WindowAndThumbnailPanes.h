#pragma once
// Registers the controller classes of the Title Bar and Thumbnails panes with
// the interface resources: "PrefsTitleBarViewController" and
// "PrefsThumbnailsViewController" (the classes of the scenes "TitleBarPane"
// and "ThumbnailsPane"). Called once at start, before the preference window
// is made.

namespace tuckaway {

void registerWindowAndThumbnailPanes();

}  // namespace tuckaway
