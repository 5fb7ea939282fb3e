#pragma once
// Key-value coding and observation: model objects that answer and take their
// properties by name, and tell observers when a property changed.
//
// An object implements valueForKey/setValueForKey for its attributes (plain
// kit::Value), objectForKey for a to-one relationship (another observable
// object) and objectsForKey for a to-many relationship (a list of them). Key
// paths join keys with full stops: "selection.command", "values.soundVolume",
// "arrangedObjects.actionTitle". A key path runs through
//   - a to-one relationship into the related object,
//   - a to-many relationship into every element (the answer is an Array of
//     the elements' values, in order),
//   - a dictionary value into its entry.
//
// Observation: observe(keyPath, callback) answers a token; the callback runs
// after every change announced for the key path (didChangeValueForKey on any
// object along the path, or a new related object) until the token is
// destroyed or reset. A token outlives its object safely: once the object is
// gone it does nothing. Objects announce changes themselves with
// didChangeValueForKey(key) after the change (willChangeValueForKey is there
// for symmetry and does nothing by default).
//
// A key of a controller's selection may stand for no object or for several
// objects with different values: markerForKeyPath tells such cases apart
// from a plain Null.
//
// Objects are held by std::shared_ptr; observers never keep an object alive.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>
#include <any>

#include "kit/Value.h"

namespace kit {

class KeyValueCoding;
using ObjectList = std::vector<std::shared_ptr<KeyValueCoding>>;

// What a key path of a selection stands for besides a value.
enum class SelectionMarker {
    none,            // a value (possibly Null)
    noSelection,     // the selection is empty
    multipleValues,  // the selected objects disagree
};

class ObservationToken {
public:
    ObservationToken() = default;
    ObservationToken(ObservationToken&&) noexcept = default;
    ObservationToken& operator=(ObservationToken&&) noexcept = default;
    ObservationToken(const ObservationToken&) = delete;
    ObservationToken& operator=(const ObservationToken&) = delete;
    ~ObservationToken() = default;

    // Stops the observation at once (also from inside its own callback).
    void reset() { state_.reset(); }
    explicit operator bool() const { return state_ != nullptr; }

    struct State;

private:
    friend class KeyValueCoding;
    explicit ObservationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class KeyValueCoding {
public:
    KeyValueCoding();
    virtual ~KeyValueCoding();
    KeyValueCoding(const KeyValueCoding&) = delete;
    KeyValueCoding& operator=(const KeyValueCoding&) = delete;

    // Attributes. Unknown keys read as Null; setValueForKey answers false when
    // the key cannot be written or the value does not fit (nothing changes).
    virtual Value valueForKey(std::string_view key) const = 0;
    virtual bool setValueForKey(std::string_view key, const Value& value);
    // Relationships: null / absent when the key names none.
    virtual std::shared_ptr<KeyValueCoding> objectForKey(std::string_view key) const;
    virtual std::optional<ObjectList> objectsForKey(std::string_view key) const;
    // Whether the key's value, for this object, stands for a marker.
    virtual SelectionMarker markerForKey(std::string_view key) const;

    Value valueForKeyPath(std::string_view keyPath) const;
    // Writes through the path: into the last object, or into a dictionary
    // value (the whole dictionary is written back to its key). Through a
    // to-many relationship every element is written. False when nothing was
    // written.
    bool setValueForKeyPath(std::string_view keyPath, const Value& value);
    SelectionMarker markerForKeyPath(std::string_view keyPath) const;
    // The objects a key path ends at when its last key is a to-many
    // relationship; absent otherwise.
    std::optional<ObjectList> objectsForKeyPath(std::string_view keyPath) const;
    std::shared_ptr<KeyValueCoding> objectForKeyPath(std::string_view keyPath) const;

    // The token must be kept; observation ends when it is destroyed.
    [[nodiscard]] ObservationToken observe(std::string keyPath, std::function<void()> callback);

    // Change announcements. didChangeValueForKey calls every observer of the
    // key and of key paths starting with it (observers removed by an earlier
    // callback are not called).
    void willChangeValueForKey(std::string_view key);
    void didChangeValueForKey(std::string_view key);

    // Number of live observers of a key (for tests and for objects that
    // watch something else only while observed).
    std::size_t observerCount(std::string_view key) const;

    struct Table;

protected:
    // Called when the first observer of a key arrives and after the last one
    // went (not when the object itself is being destroyed).
    virtual void observationStarted(std::string_view /*key*/) {}
    virtual void observationEnded(std::string_view /*key*/) {}

private:
    friend struct ObservationToken::State;
    std::uint64_t addKeyObserver(const std::string& key, std::function<void()> callback);
    void removeKeyObserver(const std::string& key, std::uint64_t id);

    std::shared_ptr<Table> table_;
};

// An observable dictionary: every key reads and writes its entry (a Null
// value removes it); for rows of diagnostic tables and other plain records.
class DictionaryObject : public KeyValueCoding {
public:
    explicit DictionaryObject(Dictionary values = {}) : values_(std::move(values)) {}
    static std::shared_ptr<DictionaryObject> create(Dictionary values = {}) {
        return std::make_shared<DictionaryObject>(std::move(values));
    }
    // One object per dictionary of the array (other elements skipped).
    static ObjectList objectsFromArray(const Array& array);

    const Dictionary& dictionary() const { return values_; }
    Value valueForKey(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const Value& value) override;

private:
    Dictionary values_;
};

// Splits "a.b.c" into "a" and "b.c" (the rest is empty for a single key).
std::pair<std::string_view, std::string_view> splitKeyPath(std::string_view keyPath);

// Object lists cross value transformers as std::any. A transformer answers a
// vector of shared pointers of its own element type; registering that type
// lets the toolkit take such a list as an ObjectList and hand an ObjectList
// back in the same type.
void registerObjectListConversion(std::type_index listType,
                                  std::function<std::optional<ObjectList>(const std::any&)> toObjects,
                                  std::function<std::any(const ObjectList&)> fromObjects);
template <class T>
void registerObjectListType() {
    registerObjectListConversion(
        typeid(std::vector<std::shared_ptr<T>>),
        [](const std::any& a) -> std::optional<ObjectList> {
            auto* list = std::any_cast<std::vector<std::shared_ptr<T>>>(&a);
            if (!list) return std::nullopt;
            ObjectList out;
            out.reserve(list->size());
            for (auto& o : *list)
                if (o) out.push_back(o);
            return out;
        },
        [](const ObjectList& objects) -> std::any {
            std::vector<std::shared_ptr<T>> out;
            out.reserve(objects.size());
            for (auto& o : objects)
                if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(t));
            return out;
        });
}
// An ObjectList from a value in any registered list type (or an ObjectList);
// absent for anything else.
std::optional<ObjectList> objectListFromAny(const std::any& value);
// The list in the given registered type (an ObjectList for any other type).
std::any objectListToAny(const ObjectList& objects, std::optional<std::type_index> listType);

}  // namespace kit
