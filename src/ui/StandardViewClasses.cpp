/*
 * Pairs each standard class name with a factory that builds the view from a frame and a property
 * dictionary. Most factories construct the class and pass the properties to configure, while
 * "View", "TextField" and "ScrollView" build their views with steps of their own.
 * standardViewFactory looks a name up in that list.
 */
#include "ui/StandardViewClasses.h"

#include "ui/Box.h"
#include "ui/Button.h"
#include "ui/PopUpButton.h"
#include "ui/ScrollView.h"
#include "ui/ShortcutRecorder.h"
#include "ui/Slider.h"
#include "ui/Stepper.h"
#include "ui/TabView.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace kit {

namespace {

template <class C>
ViewFactory control() {
    // Each call builds a new instance of C with the frame and configures it from the properties.
    return [](const Rect& frame, const Dictionary& p) -> std::shared_ptr<View> {
        auto c = std::make_shared<C>(frame);
        c->configure(p);
        return c;
    };
}

}  // namespace

const std::vector<std::pair<std::string, ViewFactory>>& standardViewClasses() {
    // The list is built once, on the first call, and shared by every later call.
    static const std::vector<std::pair<std::string, ViewFactory>> classes = {
        {"View",
         [](const Rect& frame, const Dictionary& p) -> std::shared_ptr<View> {
             auto v = std::make_shared<View>(frame);
             // A plain view takes only an identifier from the properties.
             if (auto s = stringIn(p, "identifier")) v->setIdentifier(*s);
             return v;
         }},
        {"Button", control<Button>()},
        {"PopUpButton", control<PopUpButton>()},
        {"Slider", control<Slider>()},
        {"Stepper", control<Stepper>()},
        {"TextField",
         [](const Rect& frame, const Dictionary& p) -> std::shared_ptr<View> {
             // An editable, bezeled field unless the properties say otherwise.
             auto f = TextField::editableField(frame);
             f->configure(p);
             return f;
         }},
        {"Label", control<TextField>()},
        {"Box", control<Box>()},
        {"TabView", control<TabView>()},
        {"TableView", control<TableView>()},
        {"ScrollView",
         [](const Rect& frame, const Dictionary& p) -> std::shared_ptr<View> {
             auto s = ScrollView::make(frame);
             if (auto id = stringIn(p, "identifier")) s->setIdentifier(*id);
             // Properties other than these four are not read here. The scroller style is always
             // legacy, and the vertical scroller, autohiding and bezel border default to on.
             s->setScrollerStyle(ScrollerStyle::legacy);
             s->setHasVerticalScroller(boolIn(p, "hasVerticalScroller").value_or(true));
             s->setAutohidesScrollers(boolIn(p, "autohidesScrollers").value_or(true));
             if (boolIn(p, "bordered").value_or(true)) s->setBorderType(BorderType::bezelBorder);
             return s;
         }},
        {"ShortcutRecorder", control<ShortcutRecorder>()},
    };
    return classes;
}

ViewFactory standardViewFactory(std::string_view className) {
    // The search is linear, and the first matching name wins.
    for (const auto& [name, factory] : standardViewClasses())
        if (name == className) return factory;
    return nullptr;
}

}  // namespace kit
