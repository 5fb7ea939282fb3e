#pragma once
// The record of one real window that has been tucked: what is known of it at
// the moment of tucking (its element and buttons, process and owner, title,
// document path, frame, window number, the sizes its collapsed window may
// take) and the bookkeeping of its collapsed window (the action that tucked
// it, its grid cell, the collapsed window's number).
//
// Made by the registry of tucked windows, which then makes the record's
// collapsed window from it. Main thread only.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Geometry.h"
#include "platform/Identifiers.h"
#include "platform/UIElement.h"

namespace tuckaway {

class AxWindowData {
    struct Passkey {};

public:
    // Style-mask bits of the collapsed window.
    static constexpr std::uint64_t styleTitled = 1, styleClosable = 2, styleMiniaturizable = 4, styleResizable = 8;

    // The record of a real window, tucked by `action` (an ActionRuleItem
    // action value, 0 to 4); `wid` is the window number the caller knows, 0
    // for none. Throws AxWindowDataError (axProcessIdFailure,
    // axWindowDataCreationFailure) or AppInfoError (appInfoCreationFailure,
    // axMinimizeButtonExistsFailure); nothing is registered then.
    static std::shared_ptr<AxWindowData> create(const platform::UIElement& windowElement,
                                                platform::WindowNumber wid, std::int64_t action);

    explicit AxWindowData(Passkey);
    ~AxWindowData();
    AxWindowData(const AxWindowData&) = delete;
    AxWindowData& operator=(const AxWindowData&) = delete;

    const std::optional<platform::UIElement>& uiWindowElement() const { return uiWindowElement_; }
    const std::optional<platform::UIElement>& axCloseElement() const { return axCloseElement_; }
    const std::optional<platform::UIElement>& axMinimizeElement() const { return axMinimizeElement_; }
    const std::optional<platform::UIElement>& axZoomElement() const { return axZoomElement_; }
    const std::optional<platform::UIElement>& axFullscreenElement() const { return axFullscreenElement_; }
    pid_t axPID() const { return axPID_; }
    const std::string& axOwner() const { return axOwner_; }
    const std::string& axTitle() const { return axTitle_; }
    void setAxTitle(std::string title) { axTitle_ = std::move(title); }
    const std::string& axDocPath() const { return axDocPath_; }
    void setAxDocPath(std::string path) { axDocPath_ = std::move(path); }
    // Bottom-left coordinates.
    const kit::Rect& axFrameRect() const { return axFrameRect_; }
    void setAxFrameRect(kit::Rect frame) { axFrameRect_ = frame; }
    std::int64_t axWindowID() const { return axWindowID_; }
    const kit::Size& axMinSize() const { return axMinSize_; }
    const kit::Size& axMaxSize() const { return axMaxSize_; }
    std::int64_t tkAction() const { return tkAction_; }
    void setTkAction(std::int64_t action) { tkAction_ = action; }
    std::int64_t cellIndex() const { return cellIndex_; }
    void setCellIndex(std::int64_t index) { cellIndex_ = index; }
    const std::string& spaceIdentifier() const { return spaceIdentifier_; }
    void setSpaceIdentifier(std::string id) { spaceIdentifier_ = std::move(id); }
    std::int64_t maxHeight() const { return maxHeight_; }
    std::int64_t collapsedWindowNumber() const { return collapsedWindowNumber_; }
    void setCollapsedWindowNumber(std::int64_t number) { collapsedWindowNumber_ = number; }

    // The collapsed window's style mask (bits above).
    std::uint64_t collapsedWindowStyleMask() const;
    // The real window's title-bar strip now, bottom-left coordinates.
    kit::Rect titleBarOnlyFrame() const;
    // The real window's frame now, top-left coordinates; zero when unreadable.
    kit::Rect topLeftFrameOfUIElement() const;

    // The folder the Finder window shows, from the script object ("" without one).
    std::string finderWindowPosixPath() const;
    // "" with "showProxyPath" off; the Finder path for Finder; else the
    // window's document path.
    std::string documentPath() const;
    // The path of the window's AXDocument when it is a local file URL, else "".
    std::string documentAttributePath() const;

    // "AXWindowData:: `owner`(`pid`):`title`:`window id`:`doc path`" (with
    // grave accents around each value).
    std::string description() const;

    // The path of a document URL: only a file URL whose host is empty or
    // "localhost" gives one (percent escapes decoded); anything else, a bad
    // escape, a NUL or invalid UTF-8 gives "".
    static std::string documentURLPath(std::string_view url);

private:
    void readButtonElements(bool isBooksWindow);

    std::optional<platform::UIElement> uiWindowElement_;
    std::optional<platform::UIElement> axCloseElement_;
    std::optional<platform::UIElement> axMinimizeElement_;
    std::optional<platform::UIElement> axZoomElement_;
    std::optional<platform::UIElement> axFullscreenElement_;
    pid_t axPID_ = 0;
    std::string axOwner_;
    std::string axTitle_ = "Empty Title";
    std::string axDocPath_;
    kit::Rect axFrameRect_;
    std::int64_t axWindowID_ = 0;
    kit::Size axMinSize_;
    kit::Size axMaxSize_;
    std::int64_t tkAction_ = 0;
    std::int64_t cellIndex_ = 0;
    std::string spaceIdentifier_ = "unused?";
    std::int64_t maxHeight_ = 999;
    std::int64_t collapsedWindowNumber_ = 0;
};

}  // namespace tuckaway
