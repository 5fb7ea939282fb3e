/*
 * Drives the simulated desktop's accessibility layer through `UIElement` and `AXObserver` and
 * checks hit testing, attribute reads and writes, actions, injected faults, trust checks and
 * notification delivery. Each test either builds its own one-window desktop with `startEditor` or
 * uses the fixture's default desktop and looks windows up by pid and title. Desktop state is read
 * or changed only while `desktop_->lock()` is held. `ObserverTest` adds a factory whose callback
 * records each delivered notification in `seen_`. Notifications reach `seen_` only once the
 * virtual clock is advanced with `time_.wait`.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/DesktopFixture.h"

namespace simtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using platform::AXError;
using platform::UIElement;

// Adds a single-window desktop for geometry tests and a helper that turns a hit test into a role
// string.
class AccessibilityTest : public DesktopFixture {
protected:
    // One window of Editor (pid 500), number 1, at (100, 100, 400, 300)
    // top-left, a 40-point toolbar and content nested three groups deep.
    void startEditor(int contentDepth = 3) {
        // The desktop is filled in completely and only then handed to `start`, so the window
        // exists from the first query on.
        auto d = bareDesktop();
        auto w = makeWindow(1, 500, "Doc", {100, 100, 400, 300});
        w.toolbarHeight = 40;
        w.contentDepth = contentDepth;
        w.document = "file:///Users/a/My%20File.txt";
        d.windows.push_back(w);
        start(d);
    }
    // Returns "error <name>" when the hit test fails, "none" when it finds nothing, and otherwise
    // the role. Buttons with a non-empty subrole become "role/subrole", so cases can name a
    // specific window button, e.g. "AXButton/AXCloseButton".
    std::string roleAt(const UIElement& app, float x, float y) {
        auto e = app.elementAtPosition(x, y);
        if (e.failed()) return "error " + platform::axErrorName(e.error());
        if (!e) return "none";
        auto role = e->role().valueOr("?");
        // Only buttons get the subrole suffix; a window's "AXStandardWindow" subrole stays out,
        // which keeps the expected "AXWindow" case plain.
        if (auto sub = e->subrole(); sub && !sub->empty() && role == platform::kAXButtonRole) role += "/" + *sub;
        return role;
    }
};

TEST_F(AccessibilityTest, ElementAtPositionGivesTheDeepestElement) {
    startEditor();
    auto app = appElement(500);
    // OS 12.6: title bar 27 points; buttons at y 107.5 .. 119.5.
    struct Case {
        // Screen coordinates with the origin at the top left: the window starts at y 100, its
        // 27-point title bar ends at 127, and the 40-point toolbar covers 127 to 167.
        float x, y;
        const char* role;
    } cases[] = {
        {113, 110, "AXButton/AXCloseButton"},
        {133, 110, "AXButton/AXMinimizeButton"},
        {153, 110, "AXButton/AXZoomButton"},
        {300, 113, "AXStaticText"},       // the centred title
        {200, 103, "AXWindow"},           // title bar beside the title
        {300, 140, "AXToolbar"},          // 127 .. 167
        {101, 170, "AXScrollArea"},       // the content's edge, outside the first group
        {106, 172, "AXGroup"},            // inside the first group only
        {300, 300, "AXGroup"},            // deep inside
        {99, 150, "none"},                // left of the window
        {500, 150, "none"},               // the maximum edge is outside
    };
    // Streams the coordinates so a failing case can be identified in the output.
    for (auto& c : cases) EXPECT_EQ(roleAt(app, c.x, c.y), c.role) << c.x << ", " << c.y;

    auto deep = app.elementAtPosition(300, 300);
    ASSERT_TRUE(deep.hasValue());
    // Its chain of parents leads through the nested groups to the window.
    int groups = 0;
    // Walks up the parent chain while the role is AXGroup. A missing parent becomes an empty
    // `UIElement`, whose role falls back to "" and ends the loop.
    UIElement e = *deep;
    while (e.role().valueOr("") == platform::kAXGroupRole) {
        ++groups;
        e = e.elementAttribute(platform::kAXParentAttribute).valueOr(UIElement());
    }
    // Three, because `startEditor` defaults `contentDepth` to 3; the element after the last group
    // must be the scroll area.
    EXPECT_EQ(groups, 3);
    EXPECT_EQ(e.role().valueOr(""), platform::kAXScrollAreaRole);
    EXPECT_EQ(deep->elementAttribute(platform::kAXTopLevelUIElementAttribute).valueOr(UIElement()),
              windowElement(1));
}

TEST_F(AccessibilityTest, ElementAtPositionRespectsTheStackAndTheApplication) {
    // TextEdit's "Notes.txt" lies over Finder's "Documents" in the default desktop.
    auto notes = windowNamed(kTextEditPid, "Notes.txt");
    auto documents = windowNamed(kFinderPid, "Documents");
    // The two frames are read under the desktop lock; the overlap's midpoint is a point both
    // windows cover.
    kit::Rect overlap;
    {
        auto l = desktop_->lock();
        overlap = desktop_->window(notes)->frame.intersection(desktop_->window(documents)->frame);
    }
    ASSERT_FALSE(overlap.isEmpty());
    float x = float(overlap.midX()), y = float(overlap.midY());
    // The system-wide element hit-tests across all applications, so the topmost window at that
    // point, Notes.txt, must answer.
    auto top = UIElement::systemWide(platform_->accessibility).elementAtPosition(x, y);
    ASSERT_TRUE(top.hasValue());
    EXPECT_EQ(top->elementAttribute(platform::kAXWindowAttribute).valueOr(UIElement()), windowElement(notes));
    auto finder = appElement(kFinderPid).elementAtPosition(x, y);
    ASSERT_TRUE(finder.hasValue());
    EXPECT_EQ(finder->elementAttribute(platform::kAXWindowAttribute).valueOr(UIElement()), windowElement(documents))
        << "an application element answers for its own windows";
}

// Elements obtained before the window closes must keep comparing equal while it lives and must
// fail with `invalidUIElement` after it has gone.
TEST_F(AccessibilityTest, ElementsAreStableValuesAndFailOnceGone) {
    auto notes = windowNamed(kTextEditPid, "Notes.txt");
    auto app = appElement(kTextEditPid);
    // The window list is captured here so that its first element can be tested again after the
    // close.
    auto windows = app.elementsAttribute(platform::kAXWindowsAttribute);
    ASSERT_TRUE(windows.hasValue());
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ((*windows)[0], windowElement(notes));
    auto focused = app.elementAttribute(platform::kAXFocusedWindowAttribute);
    EXPECT_EQ(*focused, windowElement(notes));
    auto button = windowElement(notes).elementAttribute(platform::kAXCloseButtonAttribute);
    ASSERT_TRUE(button.hasValue());
    // Two separate reads of the close button compare equal, so elements compare by the object they
    // refer to.
    EXPECT_EQ(*button, *windowElement(notes).elementAttribute(platform::kAXCloseButtonAttribute));

    // Pressing the close button closes Notes.txt, which leaves TextEdit one window.
    ASSERT_EQ(button->performAction(platform::kAXPressAction), AXError::success);
    EXPECT_EQ(windowElement(notes).isNull(), true) << "no element for a window that has gone";
    EXPECT_EQ((*windows)[0].title().error(), AXError::invalidUIElement);
    EXPECT_EQ(button->role().error(), AXError::invalidUIElement);
    EXPECT_EQ(app.elementsAttribute(platform::kAXWindowsAttribute)->size(), 1u);
}

TEST_F(AccessibilityTest, WindowAttributesAndMultipleReads) {
    startEditor();
    auto w = windowElement(1);
    EXPECT_EQ(w.role().valueOr(""), "AXWindow");
    EXPECT_EQ(w.subrole().valueOr(""), "AXStandardWindow");
    EXPECT_EQ(w.title().valueOr(""), "Doc");
    EXPECT_EQ(w.stringAttribute(platform::kAXDocumentAttribute).valueOr(""), "file:///Users/a/My%20File.txt");
    EXPECT_EQ(*w.pointAttribute(platform::kAXPositionAttribute), (kit::Point{100, 100}));
    EXPECT_EQ(*w.sizeAttribute(platform::kAXSizeAttribute), (kit::Size{400, 300}));
    EXPECT_EQ(*w.boolAttribute(platform::kAXMinimizedAttribute), false);
    auto minimize = *w.elementAttribute(platform::kAXMinimizeButtonAttribute);
    EXPECT_EQ(minimize.subrole().valueOr(""), "AXMinimizeButton");
    EXPECT_EQ(*minimize.boolAttribute(platform::kAXEnabledAttribute), true);
    // The minimize button sits 28 points right of the window's x of 100 and at the title-bar y of
    // 107.5, and measures 12 by 12.
    EXPECT_EQ(*minimize.rectAttribute(platform::kAXFrameAttribute), kit::Rect(128, 107.5, 12, 12));

    // A multiple read leaves out what has no value.
    {
        auto l = desktop_->lock();
        // Resets the title to no value at all, which the following reads must tell apart from an
        // empty string.
        desktop_->window(1)->title.reset();
    }
    // Four names are requested; the unknown one and the valueless title are omitted, so only two
    // keys come back.
    auto m = w.attributes({"AXTitle", "AXPosition", "AXNoSuchThing", "AXMinimized"});
    ASSERT_TRUE(m.hasValue());
    EXPECT_EQ(m->size(), 2u);
    EXPECT_TRUE(m->count("AXPosition"));
    EXPECT_TRUE(m->count("AXMinimized"));
    EXPECT_FALSE(w.title().failed());
    EXPECT_FALSE(w.title().hasValue()) << "no title is not an empty title";
    auto names = w.attributeNames();
    ASSERT_TRUE(names.hasValue());
    EXPECT_THAT(*names, ::testing::Contains("AXTitle"));
}

TEST_F(AccessibilityTest, InjectedAndDescribedFaults) {
    startEditor();
    auto w = windowElement(1);
    auto minimize = *w.elementAttribute(platform::kAXMinimizeButtonAttribute);
    // The fault applies to this one element and attribute only; setting `success` for the same
    // pair later clears it.
    desktop_->injectAXError(minimize.ref().id, "AXEnabled", AXError::cannotComplete);
    EXPECT_EQ(minimize.boolAttribute("AXEnabled").error(), AXError::cannotComplete);
    EXPECT_EQ(minimize.role().valueOr(""), "AXButton") << "other attributes still read";
    {
        auto l = desktop_->lock();
        // Faults are set at three levels: a window attribute, an attribute of a named window part,
        // and an application attribute.
        desktop_->window(1)->faults.failingAttributes["AXSubrole"] = AXError::failure;
        desktop_->window(1)->faults.failingPartAttributes["closeButton"]["AXRole"] = AXError::illegalArgument;
        desktop_->app(500)->failingAttributes["AXWindows"] = AXError::cannotComplete;
    }
    EXPECT_EQ(w.subrole().error(), AXError::failure);
    // In a multiple read, one failing attribute fails the whole request rather than being omitted.
    EXPECT_EQ(w.attributes({"AXMinimizeButton", "AXSubrole"}).error(), AXError::failure)
        << "a failing attribute fails the whole request";
    EXPECT_EQ(w.elementAttribute("AXCloseButton")->role().error(), AXError::illegalArgument);
    EXPECT_EQ(appElement(500).attribute("AXWindows").error(), AXError::cannotComplete);
    desktop_->injectAXError(minimize.ref().id, "AXEnabled", AXError::success);  // removes it
    EXPECT_TRUE(minimize.boolAttribute("AXEnabled").valueOr(false));
}

TEST_F(AccessibilityTest, WritesMoveResizeAndMinimise) {
    startEditor();
    auto w = windowElement(1);
    EXPECT_TRUE(*w.isAttributeSettable(platform::kAXPositionAttribute));
    EXPECT_FALSE(*w.isAttributeSettable(platform::kAXTitleAttribute));
    // Position and size writes land in the desktop's frame; the 10 by 10 size is raised to the 100
    // by 60 minimum.
    EXPECT_EQ(w.setAttribute(platform::kAXPositionAttribute, kit::Point{20, 30}), AXError::success);
    EXPECT_EQ(w.setAttribute(platform::kAXSizeAttribute, kit::Size{10, 10}), AXError::success);
    {
        auto l = desktop_->lock();
        EXPECT_EQ(desktop_->window(1)->frame, kit::Rect(20, 30, 100, 60)) << "clamped to the minimum size";
    }
    // An integer is refused for the boolean minimized attribute with `illegalArgument`, even
    // though it is 1.
    EXPECT_EQ(w.setAttribute(platform::kAXMinimizedAttribute, 1), AXError::illegalArgument) << "booleans only";
    EXPECT_EQ(w.setAttribute(platform::kAXTitleAttribute, "x"), AXError::attributeUnsupported);
    {
        auto l = desktop_->lock();
        // With this fault the minimized attribute refuses writes, yet the minimize button still
        // minimizes the window, so two paths to the same state are checked separately.
        desktop_->window(1)->faults.refusesMinimizedAttribute = true;
    }
    EXPECT_EQ(w.setAttribute(platform::kAXMinimizedAttribute, true), AXError::cannotComplete);
    EXPECT_FALSE(*w.boolAttribute(platform::kAXMinimizedAttribute));
    // The button still works.
    EXPECT_EQ(w.elementAttribute(platform::kAXMinimizeButtonAttribute)->performAction(platform::kAXPressAction),
              AXError::success);
    EXPECT_TRUE(*w.boolAttribute(platform::kAXMinimizedAttribute));
}

// The Books window's minimize button reports itself disabled, but pressing it still minimizes the
// window.
TEST_F(AccessibilityTest, BooksButtonsReportDisabledYetWork) {
    auto moby = windowNamed(kBooksPid, "Moby-Dick");
    auto minimize = *windowElement(moby).elementAttribute(platform::kAXMinimizeButtonAttribute);
    EXPECT_EQ(*minimize.boolAttribute(platform::kAXEnabledAttribute), false);
    ASSERT_EQ(minimize.performAction(platform::kAXPressAction), AXError::success);
    EXPECT_TRUE(*windowElement(moby).boolAttribute(platform::kAXMinimizedAttribute));
}

TEST_F(AccessibilityTest, WindowMenuItemsNameTheWindowsAndPressingOneFocusesIt) {
    auto app = appElement(kBooksPid);
    auto bar = *app.elementAttribute(platform::kAXMenuBarAttribute);
    auto items = *bar.elementsAttribute(platform::kAXChildrenAttribute);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].role().valueOr(""), "AXMenuBarItem");
    EXPECT_EQ(items[0].title().valueOr(""), "Window");
    auto menus = *items[0].elementsAttribute(platform::kAXChildrenAttribute);
    ASSERT_EQ(menus.size(), 1u);
    auto entries = *menus[0].elementsAttribute(platform::kAXChildrenAttribute);
    std::vector<std::string> titles;
    for (auto& e : entries) titles.push_back(e.title().valueOr("<none>"));
    // The Window menu lists its commands, an untitled separator, and then one entry per window, so
    // `entries[4]` is the Library window's item.
    EXPECT_THAT(titles, ElementsAre("Minimize", "Zoom", "", "Moby-Dick", "Library"));

    auto library = windowNamed(kBooksPid, "Library");
    ASSERT_EQ(entries[4].performAction(platform::kAXPressAction), AXError::success);
    EXPECT_EQ(*app.elementAttribute(platform::kAXFocusedWindowAttribute), windowElement(library));
    // The same item element stays valid while its window lives, wherever it moves in the menu.
    auto item = entries[4];
    // Retitling the other window changes the menu, but the Library item must keep its element and
    // its title.
    desktop_->retitleWindow(windowNamed(kBooksPid, "Moby-Dick"), std::string("Moby-Dick, chapter 2"));
    EXPECT_EQ(item.title().valueOr(""), "Library");
    // Minimize applies to the focused window, which pressing the Library item made Library.
    ASSERT_EQ(entries[0].performAction(platform::kAXPressAction), AXError::success);  // Minimize
    EXPECT_TRUE(*windowElement(library).boolAttribute(platform::kAXMinimizedAttribute));
}

// The Dock has no focused element until the switcher is shown; hiding it again invalidates the
// list element.
TEST_F(AccessibilityTest, DockSwitcherListNamesTheSelectedApplication) {
    auto dock = appElement(kDockPid);
    EXPECT_FALSE(dock.elementAttribute(platform::kAXFocusedUIElementAttribute).hasValue());
    ASSERT_TRUE(desktop_->showSwitcher("Books"));
    auto list = dock.elementAttribute(platform::kAXFocusedUIElementAttribute);
    ASSERT_TRUE(list.hasValue());
    auto m = list->attributes({"AXRole", "AXSubrole", "AXSelectedChildren"});
    ASSERT_TRUE(m.hasValue());
    EXPECT_EQ(*m->at("AXRole").asString(), "AXList");
    EXPECT_EQ(*m->at("AXSubrole").asString(), "AXProcessSwitcherList");
    auto selected = m->at("AXSelectedChildren").elements();
    ASSERT_EQ(selected.size(), 1u);
    // The selected child arrives as a raw element reference and is wrapped in a `UIElement` so it
    // can be queried.
    UIElement button(platform_->accessibility, selected[0]);
    EXPECT_EQ(button.role().valueOr(""), "AXButton");
    EXPECT_EQ(button.title().valueOr(""), "Books");
    desktop_->hideSwitcher();
    EXPECT_EQ(list->role().error(), AXError::invalidUIElement);
}

TEST_F(AccessibilityTest, UntrustedProcessIsPromptedAndRefused) {
    // With trust off, both trust queries return false and only one prompt is recorded between
    // them. Element creation, observer creation and attribute reads then fail with `apiDisabled`.
    desktop_->setAccessibilityTrusted(false);
    EXPECT_FALSE(platform_->accessibility->isProcessTrusted(false));
    EXPECT_FALSE(platform_->accessibility->isProcessTrusted(true));
    {
        auto l = desktop_->lock();
        EXPECT_EQ(desktop_->recorded().trustPrompts, 1);
    }
    EXPECT_FALSE(platform_->accessibility->applicationElement(kTextEditPid).has_value());
    EXPECT_EQ(platform_->accessibility->createObserver(kTextEditPid, nullptr).error(), AXError::apiDisabled);
    EXPECT_EQ(windowElement(windowNamed(kTextEditPid, "Notes.txt")).title().error(), AXError::apiDisabled);
}

// Element creation fails both for an application flagged `accessibilityFails` and for a pid with
// no application.
TEST_F(AccessibilityTest, ApplicationWhoseElementCannotBeMade) {
    {
        auto l = desktop_->lock();
        desktop_->app(kStickiesPid)->accessibilityFails = true;
    }
    EXPECT_FALSE(platform_->accessibility->applicationElement(kStickiesPid).has_value());
    EXPECT_FALSE(platform_->accessibility->applicationElement(4242).has_value());
    EXPECT_TRUE(platform_->accessibility->createObserver(kStickiesPid, nullptr).failed());
}

class ObserverTest : public AccessibilityTest {
protected:
    // Creates an observer for `pid` whose callback appends each (element, notification) pair to
    // `seen_`. A creation failure is recorded as a test failure.
    std::shared_ptr<platform::AXObserver> observer(pid_t pid) {
        auto o = platform_->accessibility->createObserver(
            pid, [this](platform::AXObserver&, const platform::AXElement& e, const std::string& name) {
                seen_.emplace_back(e, name);
            });
        EXPECT_TRUE(o.hasValue());
        return *o;
    }
    std::vector<std::pair<platform::AXElement, std::string>> seen_;
};

// Covers the registration rules: duplicates, elements of another application, removing an
// unregistered name, closed windows, and use after `invalidate`.
TEST_F(ObserverTest, RegistrationRules) {
    auto o = observer(kTextEditPid);
    auto notes = windowElement(windowNamed(kTextEditPid, "Notes.txt"));
    auto documents = windowElement(windowNamed(kFinderPid, "Documents"));
    EXPECT_EQ(o->pid(), kTextEditPid);
    EXPECT_EQ(o->addNotification(notes.ref(), platform::kAXTitleChangedNotification), AXError::success);
    EXPECT_EQ(o->addNotification(notes.ref(), platform::kAXTitleChangedNotification),
              AXError::notificationAlreadyRegistered);
    EXPECT_EQ(o->addNotification(documents.ref(), platform::kAXTitleChangedNotification), AXError::illegalArgument);
    EXPECT_EQ(o->removeNotification(notes.ref(), platform::kAXWindowDeminiaturizedNotification),
              AXError::notificationNotRegistered);
    EXPECT_EQ(o->removeNotification(notes.ref(), platform::kAXTitleChangedNotification), AXError::success);
    auto closed = windowNamed(kTextEditPid, "Letter.rtf");
    auto letter = windowElement(closed);
    desktop_->closeWindow(closed);
    EXPECT_EQ(o->addNotification(letter.ref(), platform::kAXTitleChangedNotification), AXError::invalidUIElement);
    o->invalidate();
    EXPECT_FALSE(o->isValid());
    EXPECT_EQ(o->addNotification(notes.ref(), platform::kAXTitleChangedNotification),
              AXError::invalidUIElementObserver);
}

// Only registered pairs are delivered, and delivery waits for the clock: `seen_` stays empty until
// `time_.wait`, then holds exactly the Notes title change and the window creation, in that order.
TEST_F(ObserverTest, ApplicationRegistrationHearsNewWindowsAndWindowRegistrationsTheirOwn) {
    auto o = observer(kTextEditPid);
    auto app = appElement(kTextEditPid);
    auto notes = windowNamed(kTextEditPid, "Notes.txt");
    auto letter = windowNamed(kTextEditPid, "Letter.rtf");
    ASSERT_EQ(o->addNotification(app.ref(), platform::kAXWindowCreatedNotification), AXError::success);
    ASSERT_EQ(o->addNotification(windowElement(notes).ref(), platform::kAXTitleChangedNotification),
              AXError::success);
    desktop_->retitleWindow(letter, std::string("not registered"));
    desktop_->retitleWindow(notes, std::string("Notes 2.txt"));
    // An application-level `WindowCreated` registration reports the new window's element, not the
    // application element.
    auto created = desktop_->openWindow(kTextEditPid, std::string("New"), {});
    desktop_->retitleWindow(windowNamed(kFinderPid, "Documents"), std::string("another application"));
    EXPECT_THAT(seen_, IsEmpty());
    time_.wait(0.5);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].first, windowElement(notes).ref());
    EXPECT_EQ(seen_[0].second, platform::kAXTitleChangedNotification);
    EXPECT_EQ(seen_[1].first, windowElement(created).ref()) << "the element is the new window";
    EXPECT_EQ(seen_[1].second, platform::kAXWindowCreatedNotification);
}

TEST_F(ObserverTest, InvalidatedObserverGetsNothingAlreadyScheduled) {
    auto o = observer(kTextEditPid);
    auto notes = windowNamed(kTextEditPid, "Notes.txt");
    ASSERT_EQ(o->addNotification(windowElement(notes).ref(), platform::kAXTitleChangedNotification),
              AXError::success);
    desktop_->retitleWindow(notes, std::string("x"));
    // Invalidating the observer after a change has been scheduled but before the clock runs drops
    // that delivery.
    o->invalidate();
    time_.wait(0.5);
    EXPECT_THAT(seen_, IsEmpty());
}

TEST_F(ObserverTest, SilentApplicationNeverPostsThatNotification) {
    {
        auto l = desktop_->lock();
        // The application is marked silent for `WindowCreated` before the observer exists, so
        // registration succeeds yet nothing is ever posted.
        desktop_->app(kTextEditPid)->silentNotifications.insert(platform::kAXWindowCreatedNotification);
    }
    auto o = observer(kTextEditPid);
    ASSERT_EQ(o->addNotification(appElement(kTextEditPid).ref(), platform::kAXWindowCreatedNotification),
              AXError::success);
    desktop_->openWindow(kTextEditPid, std::string("New"), {});
    time_.wait(0.5);
    EXPECT_THAT(seen_, IsEmpty());
}

}  // namespace
}  // namespace simtest
