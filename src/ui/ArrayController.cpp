/*
 * Keeps an ordered list of key-value objects (the content), an arranged copy sorted by the sort
 * descriptors, and a selection held as sorted, unique indexes into the arranged list. Every
 * content change goes through replaceContent, which arranges again, carries the selection over by
 * object and then by clamped index, may write the content back to a bound object through a
 * reversible value transformer, and announces the changed keys. SelectionProxy shows the selected
 * objects as one object: reading a key gives their common value, writing sets it on each, and it
 * watches the selected objects again after every selection change. Bound content reloads when the
 * bound key path changes, except while the controller is storing it itself.
 */
#include "ui/ArrayController.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "ui/TextField.h"
#include "ui/Window.h"

namespace kit {

// The selection as one object: reads, writes and observation of its keys go
// to the selected objects.
class ArrayController::SelectionProxy : public KeyValueCoding {
public:
    // The owner is a raw pointer; the controller's destructor calls detach, so a proxy still held
    // elsewhere answers empty afterwards.
    explicit SelectionProxy(ArrayController* owner) : owner_(owner) {}
    void detach() {
        owner_ = nullptr;
        watches_.clear();
    }

    // Selected objects with name "a" and "a" give "a"; "a" and "b" give an empty Value, as does no
    // selection, and markerForKey tells those two cases apart.
    Value valueForKey(std::string_view key) const override {
        if (!owner_) return Value();
        auto objects = owner_->selectedObjects();
        if (objects.empty()) return Value();
        Value first = objects.front()->valueForKey(key);
        for (std::size_t i = 1; i < objects.size(); ++i)
            if (!(objects[i]->valueForKey(key) == first)) return Value();
        return first;
    }

    SelectionMarker markerForKey(std::string_view key) const override {
        if (!owner_) return SelectionMarker::noSelection;
        auto objects = owner_->selectedObjects();
        if (objects.empty()) return SelectionMarker::noSelection;
        Value first = objects.front()->valueForKey(key);
        for (std::size_t i = 1; i < objects.size(); ++i)
            if (!(objects[i]->valueForKey(key) == first)) return SelectionMarker::multipleValues;
        return SelectionMarker::none;
    }

    bool setValueForKey(std::string_view key, const Value& value) override {
        return owner_ && owner_->writeSelectionValue(key, value);
    }

    // Follows the selected objects for every observed key again.
    void selectionChanged() {
        // Each observed key drops its old tokens and observes the objects selected now.
        for (auto& [key, tokens] : watches_) watch(key, tokens);
    }

    // While the controller writes the selection, announcements of the
    // objects are collected and made once afterwards.
    void beginWrite() { writing_ = true; }
    void endWrite() {
        writing_ = false;
        // Each key is announced once however many objects changed it: three selected objects
        // changing "name" during one write give one announcement.
        auto keys = std::move(pending_);
        pending_.clear();
        for (auto& k : keys) didChangeValueForKey(k);
    }

protected:
    void observationStarted(std::string_view key) override {
        // The first observation of a key starts watching the selected objects, and
        // observationEnded drops those tokens.
        auto& tokens = watches_[std::string(key)];
        watch(std::string(key), tokens);
    }
    void observationEnded(std::string_view key) override {
        if (auto it = watches_.find(key); it != watches_.end()) watches_.erase(it);
    }

private:
    void watch(const std::string& key, std::vector<ObservationToken>& tokens) {
        tokens.clear();
        if (!owner_) return;
        for (auto& object : owner_->selectedObjects()) {
            tokens.push_back(object->observe(key, [this, key] {
                if (writing_) {
                    if (std::find(pending_.begin(), pending_.end(), key) == pending_.end()) pending_.push_back(key);
                } else {
                    didChangeValueForKey(key);
                }
            }));
        }
    }

    ArrayController* owner_;
    std::map<std::string, std::vector<ObservationToken>, std::less<>> watches_;
    bool writing_ = false;
    std::vector<std::string> pending_;
};

std::shared_ptr<ArrayController> ArrayController::create() { return std::make_shared<ArrayController>(Passkey{}); }

ArrayController::ArrayController(Passkey) : selection_(std::make_shared<SelectionProxy>(this)) {}

// The content observation goes first, so no reload reaches a controller being destroyed; the proxy
// is detached because others may still hold it through selection().
ArrayController::~ArrayController() {
    contentToken_.reset();
    selection_->detach();
}

// ---------------------------------------------------------------- content

void ArrayController::setContent(ObjectList objects) { replaceContent(std::move(objects), true); }

void ArrayController::addObject(const std::shared_ptr<KeyValueCoding>& object) { addObjects({object}); }

// Null entries are skipped; with selectsInsertedObjects the added objects become the selection.
void ArrayController::addObjects(const ObjectList& objects) {
    ObjectList next = content_;
    for (auto& o : objects)
        if (o) next.push_back(o);
    replaceContent(std::move(next), true, selectsInsertedObjects ? objects : ObjectList{});
}

// The index counts arranged rows: the object goes into the content just before the object shown at
// that row, or at the end when the index is past the last row; with sort descriptors its shown
// place follows the sort.
void ArrayController::insertObject(const std::shared_ptr<KeyValueCoding>& object, std::size_t atArrangedObjectIndex) {
    if (!object) return;
    ObjectList next = content_;
    auto position = next.end();
    if (atArrangedObjectIndex < arranged_.size()) {
        position = std::find(next.begin(), next.end(), arranged_[atArrangedObjectIndex]);
    }
    next.insert(position, object);
    replaceContent(std::move(next), true, selectsInsertedObjects ? ObjectList{object} : ObjectList{});
}

void ArrayController::removeObject(const std::shared_ptr<KeyValueCoding>& object) {
    ObjectList next = content_;
    auto it = std::find(next.begin(), next.end(), object);
    if (it == next.end()) return;
    next.erase(it);
    replaceContent(std::move(next), true);
}

void ArrayController::removeObjectsAtArrangedObjectIndexes(const std::vector<std::size_t>& indexes) {
    // Out-of-range indexes are ignored, and objects are matched by address, so an object held
    // twice in the content loses both places.
    std::set<KeyValueCoding*> doomed;
    for (auto i : indexes)
        if (i < arranged_.size()) doomed.insert(arranged_[i].get());
    if (doomed.empty()) return;
    ObjectList next;
    next.reserve(content_.size());
    for (auto& o : content_)
        if (!doomed.count(o.get())) next.push_back(o);
    replaceContent(std::move(next), true);
}

void ArrayController::replaceContent(ObjectList objects, bool store, const ObjectList& select) {
    const ObjectList previouslySelected = selectedObjects();
    const std::vector<std::size_t> previousIndexes = selectionIndexes_;
    content_ = std::move(objects);
    watchSortKeys();
    arrange();

    auto indexesOf = [&](const ObjectList& wanted) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < arranged_.size(); ++i)
            if (std::find(wanted.begin(), wanted.end(), arranged_[i]) != wanted.end()) out.push_back(i);
        return out;
    };
    // The selection is chosen in order: the objects asked for, the previously selected objects
    // still present, the old indexes clamped to the last row, then row 0 if avoidsEmptySelection
    // is set. With row 4 of five selected and its object removed, the old index 4 becomes 3.
    std::vector<std::size_t> next;
    if (!select.empty()) next = indexesOf(select);
    if (next.empty()) next = indexesOf(previouslySelected);
    if (next.empty() && !arranged_.empty()) {
        for (auto i : previousIndexes) next.push_back(std::min(i, arranged_.size() - 1));
    }
    if (next.empty() && avoidsEmptySelection && !arranged_.empty()) next.push_back(0);

    // Content read from the bound object comes in with store false, so a reload is never written
    // back.
    if (store) commitContent();
    announceContent();
    applySelection(std::move(next));
}

void ArrayController::announceContent() {
    didChangeValueForKey("content");
    didChangeValueForKey("arrangedObjects");
}

void ArrayController::bindContent(std::shared_ptr<KeyValueCoding> object, std::string keyPath, std::string transformerName) {
    unbindContent();
    if (!object) return;
    contentObject_ = object;
    contentKeyPath_ = std::move(keyPath);
    transformerName_ = std::move(transformerName);
    // Changes made while storing_ is set come from commitContent itself, so they cause no reload.
    contentToken_ = object->observe(contentKeyPath_, [this] {
        if (!storing_) reloadContent();
    });
    reloadContent();
}

void ArrayController::unbindContent() {
    contentToken_.reset();
    contentObject_.reset();
    contentKeyPath_.clear();
    transformerName_.clear();
    contentListType_.reset();
}

void ArrayController::reloadContent() {
    auto object = contentObject_.lock();
    if (!object) return;
    std::optional<ObjectList> list;
    auto transformer = transformerName_.empty() ? nullptr : ValueTransformer::valueTransformer(transformerName_);
    // With a transformer, the type it returns is remembered so commitContent can rebuild the same
    // kind of list; a value that converts to no list gives empty content.
    if (transformer) {
        std::any transformed = transformer->transformedValue(std::any(object->valueForKeyPath(contentKeyPath_)));
        if (transformed.has_value()) contentListType_ = std::type_index(transformed.type());
        list = objectListFromAny(transformed);
    } else {
        list = object->objectsForKeyPath(contentKeyPath_);
    }
    replaceContent(list.value_or(ObjectList{}), false);
}

void ArrayController::commitContent() {
    auto object = contentObject_.lock();
    if (!object) return;
    auto transformer = transformerName_.empty() ? nullptr : ValueTransformer::valueTransformer(transformerName_);
    // Content taken from another controller's list is that controller's to store.
    if (!transformer || !transformer->allowsReverseTransformation()) return;
    Value stored = valueFromAny(transformer->reverseTransformedValue(objectListToAny(content_, contentListType_)));
    storing_ = true;
    object->setValueForKeyPath(contentKeyPath_, stored);
    storing_ = false;
}

// ---------------------------------------------------------------- arranging

void ArrayController::arrange() {
    if (sortDescriptors_.empty()) {
        arranged_ = content_;
        return;
    }
    const std::size_t n = content_.size();
    // Every sort key is read once per object before sorting, so the comparator never reads through
    // the objects.
    std::vector<std::vector<Value>> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys[i].reserve(sortDescriptors_.size());
        for (auto& d : sortDescriptors_) keys[i].push_back(content_[i]->valueForKeyPath(d.key));
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Ties keep the content order (a stable sort by the position).
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < sortDescriptors_.size(); ++k) {
            int c = sortDescriptors_[k].compare(keys[a][k], keys[b][k]);
            if (c != 0) return c < 0;
        }
        return a < b;
    });
    arranged_.clear();
    arranged_.reserve(n);
    for (auto i : order) arranged_.push_back(content_[i]);
}

void ArrayController::setSortDescriptors(std::vector<SortDescriptor> descriptors) {
    sortDescriptors_ = std::move(descriptors);
    watchSortKeys();
    didChangeValueForKey("sortDescriptors");
    rearrangeObjects();
}

void ArrayController::setAutomaticallyRearrangesObjects(bool on) {
    if (autoRearranges_ == on) return;
    autoRearranges_ = on;
    watchSortKeys();
    if (on) rearrangeObjects();
}

void ArrayController::watchSortKeys() {
    // Only with automatic rearranging does every content object get one observation per sort key,
    // so three objects and two descriptors give six tokens; they are rebuilt whenever the content
    // or the descriptors change.
    sortKeyTokens_.clear();
    if (!autoRearranges_ || sortDescriptors_.empty()) return;
    sortKeyTokens_.reserve(content_.size() * sortDescriptors_.size());
    for (const auto& object : content_)
        for (const auto& d : sortDescriptors_)
            sortKeyTokens_.push_back(object->observe(d.key, [this] { rearrangeObjects(); }));
}

void ArrayController::rearrangeObjects() {
    // The selection follows the objects, not the rows, when they move.
    const ObjectList selected = selectedObjects();
    arrange();
    std::vector<std::size_t> next;
    for (std::size_t i = 0; i < arranged_.size(); ++i)
        if (std::find(selected.begin(), selected.end(), arranged_[i]) != selected.end()) next.push_back(i);
    didChangeValueForKey("arrangedObjects");
    applySelection(std::move(next));
}

// ---------------------------------------------------------------- selection

void ArrayController::applySelection(std::vector<std::size_t> indexes) {
    // The indexes are sorted and deduplicated, so [3, 1, 3] is stored as [1, 3]; every selection
    // key is announced even when nothing changed.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    selectionIndexes_ = std::move(indexes);
    selection_->selectionChanged();
    for (const char* key : {"selectionIndexes", "selectionIndex", "selectedObjects", "canRemove", "selection"})
        didChangeValueForKey(key);
}

bool ArrayController::setSelectionIndexes(std::vector<std::size_t> indexes) {
    // A single index out of range rejects the whole call and leaves the selection as it was.
    for (auto i : indexes)
        if (i >= arranged_.size()) return false;
    if (indexes.empty() && avoidsEmptySelection && !arranged_.empty()) indexes.push_back(0);
    applySelection(std::move(indexes));
    return true;
}

std::optional<std::size_t> ArrayController::selectionIndex() const {
    if (selectionIndexes_.empty()) return std::nullopt;
    return selectionIndexes_.front();
}

ObjectList ArrayController::selectedObjects() const {
    ObjectList out;
    out.reserve(selectionIndexes_.size());
    for (auto i : selectionIndexes_)
        if (i < arranged_.size()) out.push_back(arranged_[i]);
    return out;
}

bool ArrayController::setSelectedObjects(const ObjectList& objects) {
    std::vector<std::size_t> next;
    for (std::size_t i = 0; i < arranged_.size(); ++i)
        if (std::find(objects.begin(), objects.end(), arranged_[i]) != objects.end()) next.push_back(i);
    // Objects were given but none of them is arranged: the selection stays. An empty list clears
    // it, or selects row 0 under avoidsEmptySelection.
    if (next.empty() && !objects.empty()) return false;
    return setSelectionIndexes(std::move(next));
}

std::shared_ptr<KeyValueCoding> ArrayController::selection() const { return selection_; }

bool ArrayController::writeSelectionValue(std::string_view keyPath, const Value& value) {
    const ObjectList objects = selectedObjects();
    if (objects.empty()) return false;
    // Success means at least one object accepted the value; the store happens before the collected
    // announcements go out.
    bool written = false;
    selection_->beginWrite();
    for (auto& o : objects)
        if (o->setValueForKeyPath(keyPath, value)) written = true;
    if (written) commitContent();
    selection_->endWrite();
    return written;
}

void ArrayController::setValuesOfArrangedObjects(const std::vector<Edit>& edits) {
    bool written = false;
    for (auto& e : edits)
        if (e.row < arranged_.size() && arranged_[e.row]->setValueForKeyPath(e.key, e.value)) written = true;
    if (written) commitContent();
}

// ---------------------------------------------------------------- key-value coding

Value ArrayController::valueForKey(std::string_view key) const {
    if (key == "selectionIndexes") {
        Array a;
        for (auto i : selectionIndexes_) a.emplace_back(static_cast<long long>(i));
        return a;
    }
    if (key == "selectionIndex") {
        auto i = selectionIndex();
        return i ? Value(static_cast<long long>(*i)) : Value();
    }
    if (key == "sortDescriptors") return sortDescriptorsToValue(sortDescriptors_);
    if (key == "canRemove") return !selectionIndexes_.empty();
    if (key == "canAdd") return true;
    return Value();
}

bool ArrayController::setValueForKey(std::string_view key, const Value& value) {
    if (key == "selectionIndexes") {
        std::vector<std::size_t> indexes;
        // Null clears the selection; a non-array value, or an element that is not an integer or is
        // negative, rejects the value.
        if (!value.isNull()) {
            auto* a = value.asArray();
            if (!a) return false;
            for (auto& e : *a) {
                auto i = e.toInteger();
                if (!i || *i < 0) return false;
                indexes.push_back(static_cast<std::size_t>(*i));
            }
        }
        return setSelectionIndexes(std::move(indexes));
    }
    if (key == "selectionIndex") {
        if (value.isNull()) return setSelectionIndexes({});
        auto i = value.toInteger();
        if (!i || *i < 0) return false;
        return setSelectionIndex(static_cast<std::size_t>(*i));
    }
    if (key == "sortDescriptors") {
        if (!value.isNull() && !value.isArray()) return false;
        setSortDescriptors(sortDescriptorsFromValue(value));
        return true;
    }
    return false;
}

std::shared_ptr<KeyValueCoding> ArrayController::objectForKey(std::string_view key) const {
    return key == "selection" ? selection_ : nullptr;
}

std::optional<ObjectList> ArrayController::objectsForKey(std::string_view key) const {
    if (key == "content") return content_;
    if (key == "arrangedObjects") return arranged_;
    if (key == "selectedObjects") return selectedObjects();
    return std::nullopt;
}

void ArrayController::registerEditor(const std::shared_ptr<View>& view) {
    if (!view) return;
    // Editors that have gone are pruned first, and a view is listed only once.
    std::erase_if(editors_, [&](const std::weak_ptr<View>& e) { return e.expired(); });
    for (const auto& e : editors_)
        if (e.lock() == view) return;
    editors_.push_back(view);
}

bool ArrayController::commitEditing() {
    // Ending an edit writes through the bindings, which may bind or unbind
    // views: work on a copy.
    auto editors = editors_;
    for (const auto& weak : editors) {
        auto field = std::dynamic_pointer_cast<TextField>(weak.lock());
        auto window = field && field->isEditing() ? field->window() : nullptr;
        // Only a text field that is editing and is its window's first responder is ended; a
        // refusal stops the loop and returns false, leaving later editors as they are.
        if (!window || window->firstResponder() != field) continue;
        if (!window->endEditing()) return false;
    }
    return true;
}

}  // namespace kit
