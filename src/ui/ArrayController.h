#pragma once
// An array controller: a list of observable objects (the content), the same
// objects sorted for display (the arranged objects), and a selection among
// them, all observable, so that tables, pop-ups and controls bind to it.
//
// Keys (for bindings and key paths):
//   "content", "arrangedObjects", "selectedObjects"  to-many (ObjectList);
//       "arrangedObjects.KEY" answers an Array of every arranged object's KEY
//   "selection"         to-one: a proxy of the selected objects. Reading
//       "selection.KEY" answers the selected object's value; with nothing
//       selected Null with the marker noSelection; with several selected the
//       common value, or Null with the marker multipleValues when they differ.
//       Writing "selection.KEY" writes every selected object, then stores the
//       content once (see content binding)
//   "selectionIndexes"  Array of integers (indexes of arranged objects), writable
//   "selectionIndex"    the first selected index, Null without selection; writable
//   "sortDescriptors"   Array of sort descriptor dictionaries, writable
//   "canRemove"         whether something is selected; "canAdd" always true
//
// Content binding: bindContent(object, keyPath, transformerName) takes the
// content from another observable object (e.g. "values.actionRules" of the
// user-defaults controller) through a value transformer by name that turns
// the stored value into a list of objects (a registered object-list type,
// kit/KeyValueCoding.h). The content follows every outside change of the
// bound value (new objects; the selection kept by index, clamped). Every
// change the controller makes — add, insert, remove, setContent, an edit
// through "selection.KEY" or setValuesOfArrangedObjects — stores the whole
// content back, reverse-transformed, with one write, and keeps the objects
// (a store of our own is not read back).
//
// Arranged objects are the content sorted by the sort descriptors (stable;
// content order without descriptors); they are arranged again on every
// content change, on a change of the descriptors and on rearrangeObjects().
// With automaticallyRearrangesObjects on, a change that a content object
// announces for a key its sort descriptors name arranges them again as well
// (off by default: such a change leaves the order as it was).
//
// Selection across a content change: objects still in the content stay
// selected (by identity); when none of the selected objects is left, the
// selection keeps its indexes, clamped to the new count (none for an empty
// list). Options: selectsInsertedObjects (default true) selects what add
// and insert bring; avoidsEmptySelection (default false) selects the first
// object whenever the selection would become empty in a non-empty list.
//
// Editing: the views bound to the controller (through Binding) are its
// editors. commitEditing() ends the editing of every field among them that
// is being edited (Window::endEditing: the field commits what was typed and
// gives up the focus), as leaving the window does; false when one refuses (a
// field whose text cannot be committed keeps the focus, red and editing).
// Whoever changes the list on a person's behalf (a button that
// adds, removes or resets) commits first and does nothing when that is
// refused, so that what is typed is never left editing an object that has
// gone or is no longer selected.
//
// Main thread only.

#include <any>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "kit/KeyValueCoding.h"
#include "kit/ValueTransformer.h"
#include "ui/SortDescriptor.h"

namespace kit {

class View;

class ArrayController : public KeyValueCoding {
public:
    struct Passkey {};
    static std::shared_ptr<ArrayController> create();
    explicit ArrayController(Passkey);
    ~ArrayController() override;

    // Content.
    const ObjectList& content() const { return content_; }
    // Replaces the content (stored when bound).
    void setContent(ObjectList objects);
    void addObject(const std::shared_ptr<KeyValueCoding>& object);
    void addObjects(const ObjectList& objects);
    // At an index of the arranged objects (clamped); the content gets the
    // object before the arranged object at that index (or at its end).
    void insertObject(const std::shared_ptr<KeyValueCoding>& object, std::size_t atArrangedObjectIndex);
    void removeObject(const std::shared_ptr<KeyValueCoding>& object);
    // Indexes of arranged objects (out-of-range ones ignored).
    void removeObjectsAtArrangedObjectIndexes(const std::vector<std::size_t>& indexes);
    void removeSelectedObjects() { removeObjectsAtArrangedObjectIndexes(selectionIndexes_); }

    void bindContent(std::shared_ptr<KeyValueCoding> object, std::string keyPath, std::string transformerName = {});
    void unbindContent();
    bool isContentBound() const { return contentObject_.lock() != nullptr; }
    // Stores the content into the bound value now (nothing when unbound).
    void commitContent();

    // Arranged objects and sorting.
    const ObjectList& arrangedObjects() const { return arranged_; }
    const std::vector<SortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(std::vector<SortDescriptor> descriptors);
    void rearrangeObjects();
    bool automaticallyRearrangesObjects() const { return autoRearranges_; }
    void setAutomaticallyRearrangesObjects(bool on);

    // Selection (indexes of arranged objects, ascending).
    const std::vector<std::size_t>& selectionIndexes() const { return selectionIndexes_; }
    // False (nothing changes) when an index is out of range.
    bool setSelectionIndexes(std::vector<std::size_t> indexes);
    std::optional<std::size_t> selectionIndex() const;
    bool setSelectionIndex(std::size_t index) { return setSelectionIndexes({index}); }
    ObjectList selectedObjects() const;
    // Selects those of the objects that are arranged; false when none is.
    bool setSelectedObjects(const ObjectList& objects);
    void clearSelection() { setSelectionIndexes({}); }
    std::shared_ptr<KeyValueCoding> selection() const;

    bool selectsInsertedObjects = true;
    bool avoidsEmptySelection = false;

    // Edits of arranged objects (row, key, value) followed by one store.
    struct Edit {
        std::size_t row;
        std::string key;
        Value value;
    };
    void setValuesOfArrangedObjects(const std::vector<Edit>& edits);

    // Editors (see above). Binding registers every view it binds to the
    // controller; a view is held weakly and listed once.
    void registerEditor(const std::shared_ptr<View>& view);
    bool commitEditing();

    // Key-value coding (keys above).
    Value valueForKey(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const Value& value) override;
    std::shared_ptr<KeyValueCoding> objectForKey(std::string_view key) const override;
    std::optional<ObjectList> objectsForKey(std::string_view key) const override;

    class SelectionProxy;

private:
    friend class SelectionProxy;
    // Replaces the content, keeps the selection as said above, announces.
    void replaceContent(ObjectList objects, bool store, const ObjectList& select = {});
    void arrange();
    void announceContent();
    void applySelection(std::vector<std::size_t> indexes);
    void reloadContent();
    // Observes the sort keys of every content object while rearranging
    // automatically (and nothing otherwise).
    void watchSortKeys();
    bool writeSelectionValue(std::string_view keyPath, const Value& value);

    ObjectList content_;
    ObjectList arranged_;
    std::vector<std::size_t> selectionIndexes_;
    std::vector<SortDescriptor> sortDescriptors_;
    std::shared_ptr<SelectionProxy> selection_;

    std::weak_ptr<KeyValueCoding> contentObject_;
    std::string contentKeyPath_;
    std::string transformerName_;
    std::optional<std::type_index> contentListType_;
    ObservationToken contentToken_;
    bool storing_ = false;
    bool autoRearranges_ = false;
    std::vector<ObservationToken> sortKeyTokens_;
    std::vector<std::weak_ptr<View>> editors_;
};

}  // namespace kit
