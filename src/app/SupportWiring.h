#pragma once
// Connects the support pieces at start-up: the feedback form's services
// (system information, the settings file and text, the crash-report state
// and attachments, the information sheet), the crash-report delegate's form
// (the feedback form in its crash-report mode) and the information sheet's
// texts. Called once, before crash reporting starts.
//
// Main thread only.
#include <memory>

namespace tuckaway {

class ShellWindows;

// `shellWindows` keeps the one information window; the form's "?" button
// hangs it as a sheet on the form. Null: the form shows no sheet.
void installSupportWiring(std::weak_ptr<ShellWindows> shellWindows);

}  // namespace tuckaway
