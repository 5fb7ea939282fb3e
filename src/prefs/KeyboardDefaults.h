#pragma once
// The keyboard shortcuts of our menus as the settings hold them: their
// defaults registered and applied to the menu items, and the items kept in
// step with every later change of a stored shortcut (recorded, cleared,
// written from outside, or restored by a reset of the settings).
//
// Main thread only.

namespace tuckaway {

// Registers the eleven shortcut defaults and gives each item its stored
// shortcut (the universal Quit among them, through the item tagged 1303).
// A key without a menu item logs "No menu item for keyPath: " and the key;
// its default is registered all the same. A cleared shortcut (an empty
// dictionary) leaves its item without a key equivalent; any other value
// that is not a shortcut leaves the item as it is.
void registerKeyboardDefaults();

// Observes the eleven shortcut keys on the standard defaults from now on
// (a second call replaces the first observations). A change applies the new
// shortcut to its item at once; an empty or malformed dictionary takes the
// item's key equivalent away (and the universal Quit with the item tagged
// 1303); a value that is not a dictionary changes nothing.
void observeKeyboardShortcuts();
// Ends those observations.
void stopObservingKeyboardShortcuts();

}  // namespace tuckaway
