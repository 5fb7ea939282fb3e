#pragma once
// A text view as the document of a scroll view, for a long read-only text
// (a page, a report): the view is as wide as the scroll view less its
// vertical scroller and grows to hold the whole text it is given, so the
// scroll view scrolls it.
//
// Main thread only.

#include <memory>
#include <string>

#include "ui/ScrollView.h"
#include "ui/TextView.h"

namespace kit {

// Makes a text view with the identifier and container inset, and sets it as
// the scroll view's document.
std::shared_ptr<TextView> makeScrolledTextView(ScrollView& scroll, const std::string& identifier, Size inset);

// Shows `text` in the view, grown to hold all of it (never shorter than the
// scroll view's visible height), scrolled to its top. `scroll` may be null.
void showScrolledText(TextView& view, ScrollView* scroll, std::string text);

}  // namespace kit
