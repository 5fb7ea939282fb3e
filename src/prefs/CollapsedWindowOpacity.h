#pragma once
// Applies the three opacity settings to the collapsed windows on screen at
// once: a thumbnail (tkAction 1) takes "thumbnailOpacity", a title bar
// (tkAction 0) "titlebarOpacity", every other collapsed window (transparent)
// "windowOpacity". Hidden collapsed windows keep the opacity they have.
//
// Main thread only.

namespace tuckaway {

void updateCollapsedWindowTransparency();

}  // namespace tuckaway
