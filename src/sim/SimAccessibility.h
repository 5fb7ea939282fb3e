#pragma once
// The accessibility interface of the simulated desktop: element trees built
// from the desktop's applications, windows, window parts, menus and the
// Dock's switcher, with stable ids per element (Desktop::elementId).
//
// Trees:
// - application: AXWindows, AXFocusedWindow, AXMainWindow,
//   AXFocusedUIElement, AXMenuBar, AXTitle, AXChildren, AXFrontmost, AXHidden.
// - window: AXTitle, AXPosition, AXSize, AXFrame, AXMinimized, AXMain,
//   AXFocused, AXDocument, the four button attributes, AXChildren (buttons,
//   title text, toolbar, content), AXParent, AXWindow, AXTopLevelUIElement.
// - parts: the buttons (AXButton, subroles AXCloseButton ..., AXEnabled), the
//   title (AXStaticText with AXValue), the toolbar (AXToolbar), the content
//   (the window's content role) holding its nested AXGroups.
// - menus: AXMenuBar -> AXMenuBarItem -> AXMenu -> AXMenuItem.
// - the Dock while its switcher shows: AXFocusedUIElement is an AXList with
//   subrole AXProcessSwitcherList; AXSelectedChildren holds the AXButton of
//   the selected application.
//
// Errors, in this order: apiDisabled while not trusted; invalidUIElement for
// an element that has gone; then the faults (errors injected per element and
// attribute, the application's and the window's failing attributes).
//
// Writes and actions change the desktop on the main thread: called from
// another thread, they wait for the main run loop (kit::dispatch::mainSync).

#include <memory>

#include "platform/Accessibility.h"
#include "sim/Desktop.h"

namespace sim {

class SimAccessibility final : public platform::Accessibility {
public:
    explicit SimAccessibility(std::shared_ptr<Desktop> desktop);

    bool isProcessTrusted(bool prompt) override;
    std::optional<platform::AXElement> applicationElement(pid_t pid) override;
    platform::AXElement systemWideElement() override;
    platform::AXResult<platform::AXValue> attributeValue(const platform::AXElement& element,
                                                         std::string_view attribute) override;
    platform::AXResult<platform::AXAttributeMap> attributeValues(const platform::AXElement& element,
                                                                 const std::vector<std::string>& attributes) override;
    platform::AXResult<std::vector<std::string>> attributeNames(const platform::AXElement& element) override;
    platform::AXResult<bool> isAttributeSettable(const platform::AXElement& element,
                                                 std::string_view attribute) override;
    platform::AXError setAttributeValue(const platform::AXElement& element, std::string_view attribute,
                                        const platform::AXValue& value) override;
    platform::AXResult<std::vector<std::string>> actionNames(const platform::AXElement& element) override;
    platform::AXError performAction(const platform::AXElement& element, std::string_view action) override;
    platform::AXResult<platform::AXElement> elementAtPosition(const platform::AXElement& application, float x,
                                                              float y) override;
    platform::AXResult<pid_t> pid(const platform::AXElement& element) override;
    platform::AXResult<std::shared_ptr<platform::AXObserver>> createObserver(
        pid_t pid, platform::AXObserverCallback callback) override;

    // The element of a window (for tests and the driver).
    platform::AXElement windowElement(platform::WindowNumber window);
    platform::AXElement element(const ElementKey& key);

private:
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace sim
