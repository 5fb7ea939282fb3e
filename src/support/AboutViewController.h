#pragma once
// The About box: the application's name, its version and build, its
// copyright text, its icon and the credits, all from the application bundle,
// filled once when the view loads.
//
// - The version label: the localised "Version", a space, the short version
//   ("CFBundleShortVersionString"), " (", the build ("CFBundleVersion"), ")";
//   a missing value leaves its place empty.
// - The copyright label: "NSHumanReadableCopyright" as the bundle's default
//   strings table gives it, else the information dictionary's own value,
//   else empty (never the key itself).
// - The credits: the bundle resource "Credits.rtf" read as rich text and
//   drawn in the text colour of the current appearance (light on dark),
//   whatever colours the document sets. A resource that is missing or is no
//   rich text is logged ("Unable to create attributed string: ...") and
//   leaves the credits view as the interface made it; the labels and the
//   icon are still filled.
//
// Outlets: "appNameLabel", "appVersionLabel", "appCopyrightLabel"
// (kit::TextField), "appIconImageView" (kit::ImageView),
// "appCreditsTextView" (kit::TextView). Main thread only.
#include <string>

#include "support/SupportWindows.h"

namespace tuckaway {

class AboutViewController : public SupportViewController {
public:
    void viewDidLoad() override;

    static std::string versionLabelText();
    static std::string copyrightText();
};

}  // namespace tuckaway
