#pragma once
// The window-list window's content: the window server's window list, one row
// per window-information dictionary, filtered by five check boxes:
// "onscreenOnly" (option 1), "excludeDesktop" (option 16), "excludeTuckaway"
// (leave out our own windows), "layerZeroOrLess" (only windows of layer 0 or
// below) and "clearSort" (each filtering also removes the column sort). Any
// of them sends "loadFilteredData:", which reads the list on the next pass of
// the main queue and makes it the array controller's content. The list is
// read only then: there is no timer and no observation of window changes.
//
// Rows are the dictionaries of platform::WindowInfo ("kCGWindowNumber",
// "kCGWindowOwnerPID", "kCGWindowOwnerName", "kCGWindowName" when the window
// has one, "kCGWindowLayer", "kCGWindowIsOnscreen", ...) plus "boundsText"
// ("x, y, width × height"); the column identifiers name those keys. A window
// stays the same row object while it is listed, so the array controller
// keeps it selected across filtering and re-sorting.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "model/CGWindowList.h"
#include "support/SupportWindows.h"
#include "ui/ArrayController.h"
#include "ui/TableView.h"

namespace tuckaway {

// The window-list query of a state of the check boxes.
struct WindowListFilter {
    std::uint32_t option = 0;
    // The predicate's format as the window server's query language writes
    // it ("(kCGWindowOwnerPID != 123)"), "TRUEPREDICATE" for the
    // always-true one.
    std::string format = "TRUEPREDICATE";
    WindowPredicate predicate;

    static WindowListFilter make(bool onscreenOnly, bool excludeDesktop, bool excludeOwnWindows,
                                 bool layerZeroOrLess, pid_t ownPid);
};

class WindowListViewController : public SupportViewController, public kit::TableDataSource {
public:
    WindowListViewController();

    void viewDidLoad() override;
    // The action of the check boxes.
    void loadFilteredData();

    // The list taken when the controller was made (every window).
    const kit::Array& dataDict() const { return dataDict_; }
    // The query of the last filtering.
    const WindowListFilter& lastFilter() const { return filter_; }
    const std::shared_ptr<kit::ArrayController>& arrayController() const { return arrayController_; }
    std::shared_ptr<kit::TableView> tableView() const { return tableView_.lock(); }
    // The rows of a list (the same objects for windows already shown).
    kit::ObjectList rowsFor(const std::vector<platform::WindowInfo>& windows);

    std::size_t numberOfRows(const kit::TableView& table) const override;
    kit::Value objectValue(const kit::TableView& table, const kit::TableColumn& column,
                           std::size_t row) const override;

private:
    bool isOn(const char* checkbox) const;

    kit::Array dataDict_;
    WindowListFilter filter_;
    std::shared_ptr<kit::ArrayController> arrayController_;
    std::weak_ptr<kit::TableView> tableView_;
    std::vector<kit::SortDescriptor> defaultSortDescriptors_;
    std::map<std::int64_t, std::shared_ptr<kit::DictionaryObject>> rows_;
    // Rows whose name cell was made since the content was set.
    mutable std::set<const kit::KeyValueCoding*> namedRows_;
    kit::ObservationToken arrangedToken_;
};

}  // namespace tuckaway
