#pragma once
// The kit's view classes by name, each made from a frame and a property
// dictionary (Control::configure; docs/ui.md lists the keys of each): the
// list that the interface-resource loader's class registry takes in.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/Geometry.h"
#include "kit/Value.h"
#include "ui/View.h"

namespace kit {

using ViewFactory = std::function<std::shared_ptr<View>(const Rect& frame, const Dictionary& properties)>;

// "View", "Button", "PopUpButton", "Slider", "Stepper", "TextField", "Label",
// "Box", "TabView", "TableView", "ScrollView", "ShortcutRecorder".
const std::vector<std::pair<std::string, ViewFactory>>& standardViewClasses();

// The factory of a class name; null for an unknown name.
ViewFactory standardViewFactory(std::string_view className);

}  // namespace kit
