#pragma once
// The login item of this application, read and set through the script
// object: named by the main bundle's "CFBundleDisplayName", pointing at the
// main bundle's path. The name and path travel as typed arguments; the state
// is never kept in the user defaults. Without a script object or a display
// name nothing is sent and the item reads as absent.
//
// Threads: main thread (the script messages are synchronous).

namespace tuckaway {

// True exactly when the script object answers the text "true".
bool openAtLogin();
// Adds the login item (on) or removes it (off).
void setOpenAtLogin(bool on);

}  // namespace tuckaway
