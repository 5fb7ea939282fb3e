#pragma once
// The one list of real windows that are tucked at the moment: one
// AxWindowData record per collapsed window, in registration order.
// Registering a window makes its collapsed window; an element that is
// registered already is turned away. The record leaves the list when its
// collapsed window closes. Every change posts "axDataArrayDidChange"
// (object: the registry) on the default centre, synchronously, after the
// list has changed.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Identifiers.h"
#include "platform/UIElement.h"

namespace tuckaway {

class AxWindowData;
class CollapsedWindow;

class AxWindowDataController {
public:
    using WindowDataList = std::vector<std::shared_ptr<AxWindowData>>;

    // Sort columns; the raw value of each case is its name.
    enum class ColumnOrder {
        unsorted,
        collapsedWindowNumber,
        axWindowID,
        axTitle,
        axOwner,
        axPID,
        axFrameRectOrigin,
        axFrameRectSize,
        axDocPath,
        tkAction,
        cellIndex,
        spaceIdentifier,
        axMinSize,
        axMaxSize,
        maxHeight,
    };
    // The case whose name is exactly the text; absent otherwise.
    static std::optional<ColumnOrder> columnOrder(std::string_view rawValue);
    static std::string_view rawValue(ColumnOrder column);

    static constexpr const char* didChangeNotification = "axDataArrayDidChange";

    static AxWindowDataController& shared();

    const WindowDataList& windowDataArray() const { return windowDataArray_; }

    // The collapsed window of a real window, made with its record and
    // registered; null when the element is registered already or the record
    // cannot be made. The window is not ordered in.
    std::shared_ptr<CollapsedWindow> establishWindow(const platform::UIElement& forAxWindowElement,
                                                     platform::WindowNumber winid, std::int64_t action);

    // Removes the record of that element (nothing for one not registered).
    void removeAXWindowDataArrayItem(const platform::UIElement& element);

    // Whether this very record is in the list (it leaves when its collapsed
    // window closes).
    bool holds(const AxWindowData& record) const;

    // A stably sorted copy (equal keys keep registration order in both
    // directions); the list itself for `unsorted`.
    WindowDataList sortedWindowDataArray(ColumnOrder column, bool ascending) const;

private:
    AxWindowDataController();

    WindowDataList windowDataArray_;
    // The records by their window element, so that registering a window and
    // the second look of a restore take the same time however many windows
    // are tucked.
    std::unordered_map<platform::AXElement, const AxWindowData*> byElement_;
};

}  // namespace tuckaway
