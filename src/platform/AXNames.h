#pragma once
// Names of the accessibility attributes, roles, subroles, actions and
// notifications, with the platform's text values. Several texts serve twice
// (AXWindow is an attribute and a role, AXCloseButton an attribute and a
// subrole), hence the kind in each constant's name.

namespace platform {

// Attributes. Value types: Role, Subrole, RoleDescription, Title, Description,
// Identifier: text; Document: text (a URL string such as
// "file:///Users/a/My%20File.txt"); URL: URL; Enabled, Focused, Main,
// Minimized, Modal, FullScreen, Hidden, Frontmost: boolean; Position: point
// and Size: size, both of the element's frame in top-left coordinates; Frame:
// rectangle in top-left coordinates; Parent, Window, TopLevelUIElement,
// MainWindow, FocusedWindow, FocusedUIElement, FocusedApplication, the four
// title-bar buttons, DefaultButton, CancelButton, MenuBar: element; Windows,
// Children, SelectedChildren: array of elements. Writable where the
// application allows: Minimized, Main, Focused, Position, Size, Value,
// FullScreen (an application element also takes Frontmost and Hidden).
inline constexpr const char* kAXRoleAttribute = "AXRole";
inline constexpr const char* kAXSubroleAttribute = "AXSubrole";
inline constexpr const char* kAXRoleDescriptionAttribute = "AXRoleDescription";
inline constexpr const char* kAXTitleAttribute = "AXTitle";
inline constexpr const char* kAXDescriptionAttribute = "AXDescription";
inline constexpr const char* kAXValueAttribute = "AXValue";
inline constexpr const char* kAXIdentifierAttribute = "AXIdentifier";
inline constexpr const char* kAXEnabledAttribute = "AXEnabled";
inline constexpr const char* kAXFocusedAttribute = "AXFocused";
inline constexpr const char* kAXParentAttribute = "AXParent";
inline constexpr const char* kAXChildrenAttribute = "AXChildren";
inline constexpr const char* kAXSelectedChildrenAttribute = "AXSelectedChildren";
inline constexpr const char* kAXWindowAttribute = "AXWindow";
inline constexpr const char* kAXTopLevelUIElementAttribute = "AXTopLevelUIElement";
inline constexpr const char* kAXPositionAttribute = "AXPosition";
inline constexpr const char* kAXSizeAttribute = "AXSize";
inline constexpr const char* kAXFrameAttribute = "AXFrame";
inline constexpr const char* kAXWindowsAttribute = "AXWindows";
inline constexpr const char* kAXMainWindowAttribute = "AXMainWindow";
inline constexpr const char* kAXFocusedWindowAttribute = "AXFocusedWindow";
inline constexpr const char* kAXFocusedUIElementAttribute = "AXFocusedUIElement";
inline constexpr const char* kAXFocusedApplicationAttribute = "AXFocusedApplication";
inline constexpr const char* kAXMainAttribute = "AXMain";
inline constexpr const char* kAXMinimizedAttribute = "AXMinimized";
inline constexpr const char* kAXModalAttribute = "AXModal";
inline constexpr const char* kAXFullScreenAttribute = "AXFullScreen";
inline constexpr const char* kAXHiddenAttribute = "AXHidden";
inline constexpr const char* kAXFrontmostAttribute = "AXFrontmost";
inline constexpr const char* kAXCloseButtonAttribute = "AXCloseButton";
inline constexpr const char* kAXMinimizeButtonAttribute = "AXMinimizeButton";
inline constexpr const char* kAXZoomButtonAttribute = "AXZoomButton";
inline constexpr const char* kAXFullScreenButtonAttribute = "AXFullScreenButton";
inline constexpr const char* kAXDefaultButtonAttribute = "AXDefaultButton";
inline constexpr const char* kAXCancelButtonAttribute = "AXCancelButton";
inline constexpr const char* kAXDocumentAttribute = "AXDocument";
inline constexpr const char* kAXURLAttribute = "AXURL";
inline constexpr const char* kAXMenuBarAttribute = "AXMenuBar";

// Roles.
inline constexpr const char* kAXApplicationRole = "AXApplication";
inline constexpr const char* kAXSystemWideRole = "AXSystemWide";
inline constexpr const char* kAXWindowRole = "AXWindow";
inline constexpr const char* kAXSheetRole = "AXSheet";
inline constexpr const char* kAXDrawerRole = "AXDrawer";
inline constexpr const char* kAXButtonRole = "AXButton";
inline constexpr const char* kAXStaticTextRole = "AXStaticText";
inline constexpr const char* kAXTextFieldRole = "AXTextField";
inline constexpr const char* kAXTextAreaRole = "AXTextArea";
inline constexpr const char* kAXToolbarRole = "AXToolbar";
inline constexpr const char* kAXGroupRole = "AXGroup";
inline constexpr const char* kAXScrollAreaRole = "AXScrollArea";
inline constexpr const char* kAXSplitGroupRole = "AXSplitGroup";
inline constexpr const char* kAXTabGroupRole = "AXTabGroup";
inline constexpr const char* kAXImageRole = "AXImage";
inline constexpr const char* kAXListRole = "AXList";
inline constexpr const char* kAXMenuBarRole = "AXMenuBar";
inline constexpr const char* kAXMenuBarItemRole = "AXMenuBarItem";
inline constexpr const char* kAXMenuRole = "AXMenu";
inline constexpr const char* kAXMenuItemRole = "AXMenuItem";
inline constexpr const char* kAXUnknownRole = "AXUnknown";

// Subroles.
inline constexpr const char* kAXStandardWindowSubrole = "AXStandardWindow";
inline constexpr const char* kAXDialogSubrole = "AXDialog";
inline constexpr const char* kAXSystemDialogSubrole = "AXSystemDialog";
inline constexpr const char* kAXFloatingWindowSubrole = "AXFloatingWindow";
inline constexpr const char* kAXSystemFloatingWindowSubrole = "AXSystemFloatingWindow";
inline constexpr const char* kAXProcessSwitcherListSubrole = "AXProcessSwitcherList";
inline constexpr const char* kAXCloseButtonSubrole = "AXCloseButton";
inline constexpr const char* kAXMinimizeButtonSubrole = "AXMinimizeButton";
inline constexpr const char* kAXZoomButtonSubrole = "AXZoomButton";
inline constexpr const char* kAXFullScreenButtonSubrole = "AXFullScreenButton";
inline constexpr const char* kAXUnknownSubrole = "AXUnknown";

// Actions. Raising a minimised window brings it back from the Dock.
inline constexpr const char* kAXPressAction = "AXPress";
inline constexpr const char* kAXRaiseAction = "AXRaise";
inline constexpr const char* kAXShowMenuAction = "AXShowMenu";
inline constexpr const char* kAXCancelAction = "AXCancel";
inline constexpr const char* kAXConfirmAction = "AXConfirm";
inline constexpr const char* kAXPickAction = "AXPick";

// Notifications an observer can register for. On an application element:
// WindowCreated (the element passed to the callback is the new window),
// FocusedWindowChanged, MainWindowChanged, FocusedUIElementChanged, the four
// Application... ones. On a window element: TitleChanged, WindowMiniaturized,
// WindowDeminiaturized, WindowMoved, WindowResized, UIElementDestroyed.
inline constexpr const char* kAXWindowCreatedNotification = "AXWindowCreated";
inline constexpr const char* kAXTitleChangedNotification = "AXTitleChanged";
inline constexpr const char* kAXWindowMiniaturizedNotification = "AXWindowMiniaturized";
inline constexpr const char* kAXWindowDeminiaturizedNotification = "AXWindowDeminiaturized";
inline constexpr const char* kAXUIElementDestroyedNotification = "AXUIElementDestroyed";
inline constexpr const char* kAXFocusedWindowChangedNotification = "AXFocusedWindowChanged";
inline constexpr const char* kAXMainWindowChangedNotification = "AXMainWindowChanged";
inline constexpr const char* kAXFocusedUIElementChangedNotification = "AXFocusedUIElementChanged";
inline constexpr const char* kAXWindowMovedNotification = "AXWindowMoved";
inline constexpr const char* kAXWindowResizedNotification = "AXWindowResized";
inline constexpr const char* kAXApplicationActivatedNotification = "AXApplicationActivated";
inline constexpr const char* kAXApplicationDeactivatedNotification = "AXApplicationDeactivated";
inline constexpr const char* kAXApplicationHiddenNotification = "AXApplicationHidden";
inline constexpr const char* kAXApplicationShownNotification = "AXApplicationShown";

}  // namespace platform
