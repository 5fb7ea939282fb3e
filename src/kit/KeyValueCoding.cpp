/*
 * Reads, writes and observes key paths over objects that answer single keys. Each object owns a
 * shared Table of observers; tokens hold it only weakly, and the object's destructor clears its
 * owner, so tokens that outlive the object do nothing. An observed path is a tree of State nodes:
 * each node observes one key on one object. On every change a node rebuilds the nodes for the rest
 * of the path on the related objects, then calls the shared callback. A mutex-guarded registry
 * converts typed lists of shared pointers to and from ObjectList.
 */
#include "kit/KeyValueCoding.h"

#include <mutex>
#include <utility>

namespace kit {

using Callback = std::function<void()>;

// The table is shared rather than embedded so that tokens, and a didChangeValueForKey already
// running, can outlive the object.
struct KeyValueCoding::Table {
    KeyValueCoding* owner = nullptr;  // cleared when the object goes
    // Observers of each key are ordered by id, so they run in the order they were added.
    // std::less<> lets a string_view be looked up without building a string. Callbacks are shared
    // pointers so that one being run stays alive if its entry is erased.
    std::map<std::string, std::map<std::uint64_t, std::shared_ptr<Callback>>, std::less<>> observers;
    // Ids start at 1 and are never reused within a table, so a stale id removes nothing.
    std::uint64_t nextId = 1;
};

// One level of an observed key path: an observer of `key` on one object, and
// the observations of the rest of the path on the object(s) it relates to.
struct ObservationToken::State : std::enable_shared_from_this<ObservationToken::State> {
    std::weak_ptr<KeyValueCoding::Table> table;
    std::string key;
    std::string rest;
    std::uint64_t id = 0;
    std::shared_ptr<Callback> callback;
    std::vector<std::shared_ptr<State>> children;

    // Children are destroyed first, removing the deeper observers. This node's own observer is
    // removed only while its object is alive.
    ~State() {
        children.clear();
        if (auto t = table.lock(); t && t->owner) t->owner->removeKeyObserver(key, id);
    }

    KeyValueCoding* object() const {
        auto t = table.lock();
        return t ? t->owner : nullptr;
    }

    void attach(KeyValueCoding& object) {
        table = object.table_;
        std::weak_ptr<State> weak = weak_from_this();
        // The closure holds the State only weakly: the object's table keeps the closure, and a
        // strong pointer would keep the State alive after its token is gone.
        id = object.addKeyObserver(key, [weak] {
            auto self = weak.lock();
            if (!self) return;
            // Children are rebuilt before the callback, so the callback already sees observers on
            // the new related objects. For example, with "selection.command", a new selection
            // makes the child observe "command" on it.
            self->rebuildChildren();
            auto cb = self->callback;  // the callback may end this observation
            (*cb)();
        });
        rebuildChildren();
    }

    void rebuildChildren() {
        // Dropping the old children removes their observers from the previously related objects.
        children.clear();
        if (rest.empty()) return;
        KeyValueCoding* o = object();
        if (!o) return;
        auto add = [&](const std::shared_ptr<KeyValueCoding>& related) {
            if (!related) return;
            // Each child takes the next key of the rest: the rest "b.c" gives a child with key "b"
            // and rest "c".
            auto [k, r] = splitKeyPath(rest);
            auto child = std::make_shared<State>();
            child->key = std::string(k);
            child->rest = std::string(r);
            child->callback = callback;
            child->attach(*related);
            children.push_back(std::move(child));
        };
        if (auto related = o->objectForKey(key)) {
            add(related);
        } else if (auto list = o->objectsForKey(key)) {
            children.reserve(list->size());
            for (auto& element : *list) add(element);
        }
        // A dictionary value: a change of the key covers the whole path.
    }
};

// The path is split at the first dot only: "a.b.c" gives "a" and "b.c", and "a." gives "a" with an
// empty rest, which is then read as a single key.
std::pair<std::string_view, std::string_view> splitKeyPath(std::string_view keyPath) {
    auto dot = keyPath.find('.');
    if (dot == std::string_view::npos) return {keyPath, {}};
    return {keyPath.substr(0, dot), keyPath.substr(dot + 1)};
}

KeyValueCoding::KeyValueCoding() : table_(std::make_shared<Table>()) { table_->owner = this; }

// Observers are not removed here, so observationEnded is not called during destruction.
KeyValueCoding::~KeyValueCoding() { table_->owner = nullptr; }

bool KeyValueCoding::setValueForKey(std::string_view, const Value&) { return false; }
std::shared_ptr<KeyValueCoding> KeyValueCoding::objectForKey(std::string_view) const { return nullptr; }
std::optional<ObjectList> KeyValueCoding::objectsForKey(std::string_view) const { return std::nullopt; }
SelectionMarker KeyValueCoding::markerForKey(std::string_view) const { return SelectionMarker::none; }

namespace {

// An empty path answers the value itself; the walk answers null as soon as a key is not found.
const Value* walkDictionary(const Value& v, std::string_view path) {
    const Value* current = &v;
    while (!path.empty()) {
        auto [k, r] = splitKeyPath(path);
        current = current->find(k);
        if (!current) return nullptr;
        path = r;
    }
    return current;
}

// Sets the entry at `path` of a dictionary value (made a dictionary when it
// is none), making the dictionaries on the way.
void setInDictionary(Value& v, std::string_view path, const Value& value) {
    // On recursion this also replaces a non-dictionary value on the way: setting "a.b" to 1 in {a:
    // 5} gives {a: {b: 1}}.
    if (!v.isDictionary()) v = Dictionary();
    auto [k, r] = splitKeyPath(path);
    Dictionary& d = *v.asDictionary();
    if (r.empty()) {
        // Null removes only the last entry; dictionaries made empty on the way stay.
        if (value.isNull()) {
            if (auto it = d.find(k); it != d.end()) d.erase(it);
        } else {
            d.insert_or_assign(std::string(k), value);
        }
        return;
    }
    auto it = d.find(k);
    if (it == d.end()) it = d.emplace(std::string(k), Dictionary()).first;
    setInDictionary(it->second, r, value);
}

}  // namespace

Value KeyValueCoding::valueForKeyPath(std::string_view keyPath) const {
    auto [key, rest] = splitKeyPath(keyPath);
    // Each key is tried as a to-one relationship first, then as a to-many relationship, then as a
    // dictionary value.
    if (rest.empty()) return valueForKey(key);
    if (auto related = objectForKey(key)) return related->valueForKeyPath(rest);
    if (auto list = objectsForKey(key)) {
        Array out;
        out.reserve(list->size());
        // A null element gives a Null entry, so the array keeps one entry per element.
        for (auto& element : *list) out.push_back(element ? element->valueForKeyPath(rest) : Value());
        return out;
    }
    Value v = valueForKey(key);
    const Value* found = walkDictionary(v, rest);
    return found ? *found : Value();
}

bool KeyValueCoding::setValueForKeyPath(std::string_view keyPath, const Value& value) {
    auto [key, rest] = splitKeyPath(keyPath);
    if (rest.empty()) return setValueForKey(key, value);
    if (auto related = objectForKey(key)) return related->setValueForKeyPath(rest, value);
    if (auto list = objectsForKey(key)) {
        // Every element is written even after one succeeds. The answer is true if any element took
        // the value, and false for an empty list.
        bool any = false;
        for (auto& element : *list)
            if (element && element->setValueForKeyPath(rest, value)) any = true;
        return any;
    }
    Value v = valueForKey(key);
    // Only a Null or dictionary value can take an entry; any other value refuses, and nothing
    // changes.
    if (!v.isNull() && !v.isDictionary()) return false;
    setInDictionary(v, rest, value);
    // The whole dictionary is written back through setValueForKey, so the announcement is made for
    // the key, not for the path.
    return setValueForKey(key, v);
}

SelectionMarker KeyValueCoding::markerForKeyPath(std::string_view keyPath) const {
    auto [key, rest] = splitKeyPath(keyPath);
    if (rest.empty()) return markerForKey(key);
    if (auto related = objectForKey(key)) return related->markerForKeyPath(rest);
    // A to-many relationship in a path gives no marker; for an attribute, the first key's marker
    // covers its dictionary entries.
    if (objectsForKey(key)) return SelectionMarker::none;
    return markerForKey(key);
}

std::optional<ObjectList> KeyValueCoding::objectsForKeyPath(std::string_view keyPath) const {
    auto [key, rest] = splitKeyPath(keyPath);
    if (rest.empty()) return objectsForKey(key);
    if (auto related = objectForKey(key)) return related->objectsForKeyPath(rest);
    return std::nullopt;
}

std::shared_ptr<KeyValueCoding> KeyValueCoding::objectForKeyPath(std::string_view keyPath) const {
    auto [key, rest] = splitKeyPath(keyPath);
    auto related = objectForKey(key);
    // A missing relationship ends the walk with null.
    if (rest.empty() || !related) return related;
    return related->objectForKeyPath(rest);
}

ObservationToken KeyValueCoding::observe(std::string keyPath, std::function<void()> callback) {
    auto [key, rest] = splitKeyPath(keyPath);
    auto state = std::make_shared<ObservationToken::State>();
    state->key = std::string(key);
    state->rest = std::string(rest);
    state->callback = std::make_shared<Callback>(std::move(callback));
    // attach registers the first key and builds the children at once, so the whole path is
    // observed when the token is returned.
    state->attach(*this);
    return ObservationToken(std::move(state));
}

void KeyValueCoding::willChangeValueForKey(std::string_view) {}

void KeyValueCoding::didChangeValueForKey(std::string_view key) {
    // The copy keeps the table alive if a callback destroys this object.
    auto table = table_;  // callbacks may destroy this object
    auto it = table->observers.find(key);
    if (it == table->observers.end()) return;
    std::vector<std::uint64_t> ids;
    ids.reserve(it->second.size());
    // The ids are copied first because callbacks may add or remove observers. Observers added
    // during this loop are not called.
    for (auto& [id, _] : it->second) ids.push_back(id);
    const std::string name(key);
    for (auto id : ids) {
        if (!table->owner) return;
        auto k = table->observers.find(name);
        // The key is looked up again each time, because removing its last observer erases its
        // entry.
        if (k == table->observers.end()) return;
        auto o = k->second.find(id);
        if (o == k->second.end()) continue;
        // The copied pointer keeps the callback alive if it removes itself.
        auto cb = o->second;
        (*cb)();
    }
}

std::size_t KeyValueCoding::observerCount(std::string_view key) const {
    auto it = table_->observers.find(key);
    return it == table_->observers.end() ? 0 : it->second.size();
}

std::uint64_t KeyValueCoding::addKeyObserver(const std::string& key, std::function<void()> callback) {
    auto id = table_->nextId++;
    auto& byId = table_->observers[key];
    // observationStarted is called only when a key goes from no observers to one, after the
    // insertion, so observerCount already reads 1.
    const bool first = byId.empty();
    byId.emplace(id, std::make_shared<Callback>(std::move(callback)));
    if (first) observationStarted(key);
    return id;
}

void KeyValueCoding::removeKeyObserver(const std::string& key, std::uint64_t id) {
    auto it = table_->observers.find(key);
    if (it == table_->observers.end()) return;
    // An unknown id does nothing, so a second removal of the same id is ignored.
    if (it->second.erase(id) == 0) return;
    if (it->second.empty()) {
        table_->observers.erase(it);
        // Called after the erase, so observerCount reads 0 inside it.
        observationEnded(key);
    }
}

// ---------------------------------------------------------------- dictionary objects

ObjectList DictionaryObject::objectsFromArray(const Array& array) {
    ObjectList out;
    out.reserve(array.size());
    for (auto& element : array)
        if (auto* d = element.asDictionary()) out.push_back(create(*d));
    return out;
}

Value DictionaryObject::valueForKey(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? Value() : it->second;
}

bool DictionaryObject::setValueForKey(std::string_view key, const Value& value) {
    auto it = values_.find(key);
    if (value.isNull()) {
        // Removing an absent key, or setting an equal value, answers true without an announcement.
        if (it == values_.end()) return true;
        values_.erase(it);
    } else if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else if (it->second == value) {
        return true;
    } else {
        it->second = value;
    }
    didChangeValueForKey(key);
    return true;
}

// ---------------------------------------------------------------- object lists

namespace {

struct Conversion {
    std::function<std::optional<ObjectList>(const std::any&)> toObjects;
    std::function<std::any(const ObjectList&)> fromObjects;
};

struct Conversions {
    std::mutex mutex;
    std::map<std::type_index, Conversion> byType;
};

Conversions& conversions() {
    static auto* c = new Conversions();  // never destroyed: used during exit
    return *c;
}

}  // namespace

void registerObjectListConversion(std::type_index listType,
                                  std::function<std::optional<ObjectList>(const std::any&)> toObjects,
                                  std::function<std::any(const ObjectList&)> fromObjects) {
    auto& c = conversions();
    std::lock_guard lock(c.mutex);
    // Registering a type again replaces its conversions.
    c.byType.insert_or_assign(listType, Conversion{std::move(toObjects), std::move(fromObjects)});
}

std::optional<ObjectList> objectListFromAny(const std::any& value) {
    // An ObjectList is answered directly, without the registry.
    if (auto* list = std::any_cast<ObjectList>(&value)) return *list;
    if (!value.has_value()) return std::nullopt;
    std::function<std::optional<ObjectList>(const std::any&)> convert;
    {
        auto& c = conversions();
        std::lock_guard lock(c.mutex);
        auto it = c.byType.find(std::type_index(value.type()));
        if (it == c.byType.end()) return std::nullopt;
        // The converter is copied out and called after the lock is released, so a converter may
        // itself use the registry without blocking on the mutex.
        convert = it->second.toObjects;
    }
    return convert(value);
}

std::any objectListToAny(const ObjectList& objects, std::optional<std::type_index> listType) {
    if (listType) {
        std::function<std::any(const ObjectList&)> convert;
        {
            auto& c = conversions();
            std::lock_guard lock(c.mutex);
            auto it = c.byType.find(*listType);
            if (it != c.byType.end()) convert = it->second.fromObjects;
        }
        if (convert) return convert(objects);
    }
    // With no type, or an unregistered one, the ObjectList itself is answered.
    return objects;
}

}  // namespace kit
