#pragma once
// The accessibility interface: other applications' element trees, read and
// changed through attributes and actions, and observed through notifications.
//
// Trees the application relies on (names in AXNames.h):
// - application element (role AXApplication): AXWindows, AXFocusedWindow,
//   AXMainWindow, AXFocusedUIElement, AXMenuBar, AXTitle (the application's
//   name), AXChildren.
// - window (role AXWindow; subrole AXStandardWindow, AXDialog,
//   AXFloatingWindow, AXSystemDialog ...): AXTitle, AXPosition, AXSize, AXFrame,
//   AXMinimized, AXMain, AXFocused, AXDocument, AXCloseButton, AXMinimizeButton,
//   AXZoomButton, AXFullScreenButton (each an AXButton with AXEnabled and
//   AXFrame), AXChildren (title text, toolbar, content), AXParent (the
//   application). Every descendant answers AXWindow and AXTopLevelUIElement
//   with its window.
// - menus: AXMenuBar -> AXMenuBarItem (AXTitle) -> AXChildren: one AXMenu ->
//   AXChildren: AXMenuItem (AXTitle; a separator has the empty title). A
//   Window menu lists the window titles after its last separator and has a
//   "Minimize" item; pressing a title's item focuses that window.
// - the Dock while its application switcher shows: its AXFocusedUIElement is
//   an AXList with subrole AXProcessSwitcherList whose AXSelectedChildren holds
//   one AXButton titled with the selected application's name.
//
// Effects: setting AXMinimized true (or pressing the minimise button) sends a
// window to the Dock; setting it false or performing AXRaise on a minimised
// window brings it back. Setting AXPosition/AXSize moves/resizes the window.
// A window that has gone answers AXError::invalidUIElement.
//
// Threads: every call may be made from any thread (the title-bar test may run
// on a tap's thread). Observer callbacks are delivered on the main run loop,
// later than the change that caused them (a main-loop timer on the process
// clock), never inside the call that caused them; in the order the changes
// happened.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AXElement.h"
#include "platform/AXError.h"
#include "platform/AXNames.h"
#include "platform/AXResult.h"
#include "platform/AXValue.h"
#include "platform/Identifiers.h"

namespace platform {

class AXObserver;

// Called on the main run loop with the observer, the element the notification
// is about (for AXWindowCreated: the new window) and the notification's name.
using AXObserverCallback =
    std::function<void(AXObserver& observer, const AXElement& element, const std::string& notification)>;

// Notifications of one application. Registrations are per element and name:
// registering the same pair twice fails with notificationAlreadyRegistered,
// removing a pair that is not registered fails with
// notificationNotRegistered, an element of another application or one that
// has gone fails with invalidUIElement (or illegalArgument).
class AXObserver {
public:
    virtual ~AXObserver() = default;
    virtual pid_t pid() const = 0;
    virtual AXError addNotification(const AXElement& element, std::string_view notification) = 0;
    virtual AXError removeNotification(const AXElement& element, std::string_view notification) = 0;
    // Stops the observer: no callback runs afterwards, also none already
    // scheduled; later add/remove calls fail with invalidUIElementObserver.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may use the interface. With prompt set and the
    // process not trusted, the system asks the user (the desktop records that
    // it asked). While untrusted, the calls below fail with apiDisabled.
    virtual bool isProcessTrusted(bool prompt) = 0;

    // The element of the application with that pid; absent when it cannot be
    // made (no such process, or a fault of the desktop).
    virtual std::optional<AXElement> applicationElement(pid_t pid) = 0;
    // The system-wide element (AXFocusedApplication, AXFocusedUIElement, and
    // the element at a position among all applications).
    virtual AXElement systemWideElement() = 0;

    // One attribute: its value, no value, or a failure.
    virtual AXResult<AXValue> attributeValue(const AXElement& element, std::string_view attribute) = 0;
    // Several attributes in one request: the attributes that have a value, by
    // name (those without are missing); or a failure of the whole request.
    virtual AXResult<AXAttributeMap> attributeValues(const AXElement& element,
                                                     const std::vector<std::string>& attributes) = 0;
    virtual AXResult<std::vector<std::string>> attributeNames(const AXElement& element) = 0;
    virtual AXResult<bool> isAttributeSettable(const AXElement& element, std::string_view attribute) = 0;
    virtual AXError setAttributeValue(const AXElement& element, std::string_view attribute, const AXValue& value) = 0;

    virtual AXResult<std::vector<std::string>> actionNames(const AXElement& element) = 0;
    virtual AXError performAction(const AXElement& element, std::string_view action) = 0;

    // The deepest element at a global top-left point, among the windows of the
    // application (or of all applications for the system-wide element): the
    // title text, a toolbar, a window button, the content ... or the window
    // itself. No value when nothing of the application is there.
    virtual AXResult<AXElement> elementAtPosition(const AXElement& application, float x, float y) = 0;

    // The pid of the element's application.
    virtual AXResult<pid_t> pid(const AXElement& element) = 0;

    // An observer for the application with that pid, calling `callback` on
    // the main run loop. Fails (cannotComplete, apiDisabled ...) when none can
    // be made.
    virtual AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t pid, AXObserverCallback callback) = 0;
};

}  // namespace platform
