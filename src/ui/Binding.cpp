/*
 * Ties each named binding of a view to a key path of an observable object. The view keeps one
 * BindingSet, reached through the Listener stored as its binding listener. Binding::bind adds an
 * Entry and observes its key path, so every announced change calls show. show reads the value, or
 * one row Dictionary per object when contentKeys is set, applies the transformer and placeholders,
 * gives the result to the view and recomputes the combined "enabled". When the user edits, the
 * listener calls userChanged, which writes back: changed cells as edits, or the
 * reverse-transformed value, with text turned into a number when the stored value is one.
 */
#include "ui/Binding.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "kit/Diagnostics.h"
#include "ui/ArrayController.h"

namespace kit {

namespace {

// Equal values, numbers by their numeric value (a check box answers 1 for a
// stored true).
bool sameShown(const Value& a, const Value& b) {
    // Both sides become doubles, so a check box's 1 equals a stored true and 2 equals 2.0; any
    // other pair compares by Value equality.
    if (a.isNumber() && b.isNumber()) return *a.toDouble() == *b.toDouble();
    return a == b;
}

// The number a text stands for when it replaces a stored number: the stored
// value's kind (boolean, integer, real) decides; leading and trailing spaces
// are ignored; anything else is no number.
std::optional<Value> numberFromText(const std::string& text, const Value& stored) {
    auto begin = text.find_first_not_of(" \t");
    // An empty or all-blank text is no number, so the caller shows the stored value again instead
    // of writing.
    if (begin == std::string::npos) return std::nullopt;
    auto end = text.find_last_not_of(" \t");
    // Example: "  42 " gives begin 2 and end 3, so t is "42".
    const std::string t = text.substr(begin, end - begin + 1);
    // errno is reset so that the ERANGE checks below see only this conversion.
    errno = 0;
    char* stop = nullptr;
    if (stored.isReal()) {
        double d = std::strtod(t.c_str(), &stop);
        // stop must reach the end, so "3abc" is refused; d != d refuses NaN, which strtod accepts
        // from "nan".
        if (stop != t.c_str() + t.size() || errno == ERANGE || d != d) return std::nullopt;
        return Value(d);
    }
    // Integers and booleans are read in base 10; "1.5" stops at '.' and is refused.
    long long n = std::strtoll(t.c_str(), &stop, 10);
    if (stop != t.c_str() + t.size() || errno == ERANGE) return std::nullopt;
    // Any non-zero integer stores true, so "2" over a stored boolean stores true.
    if (stored.isBool()) return Value(n != 0);
    return Value(n);
}

struct Entry {
    std::weak_ptr<KeyValueCoding> object;
    std::string keyPath;
    BindingOptions options;
    std::shared_ptr<ValueTransformer> transformer;
    ObservationToken token;
    // One observation per row and content key, renewed on every show of a content binding.
    std::vector<ObservationToken> rowTokens;
    // userChanged compares the view's value with this to find which cells the user edited.
    Value shown;  // what the view was last given (for content: the rows)
    // The marker last read; recomputeEnabled uses it for conditionallySetsEnabled.
    SelectionMarker marker = SelectionMarker::none;
    bool enabledValue = false;
};

// The bindings of one view; owned by the view through its binding listener.
struct BindingSet : std::enable_shared_from_this<BindingSet> {
    View* view = nullptr;
    std::map<std::string, Entry, std::less<>> entries;
    // Once "enabled" has been sent, it is sent again even when no enabled-like binding is left, so
    // the view ends enabled rather than stuck disabled.
    bool enabledManaged = false;
    // Name of the binding being written by userChanged; empty otherwise.
    std::string writing;

    void show(const std::string& name);
    void showRow(const std::string& name, std::size_t row, const std::weak_ptr<KeyValueCoding>& object);
    void userChanged(std::string_view name);
    void recomputeEnabled();
    void watchRows(const std::string& name, Entry& e, const ObjectList& objects);
};

struct Listener {
    std::shared_ptr<BindingSet> set;
    void operator()(View&, std::string_view binding) const {
        auto keep = set;  // unbinding from inside must not end this call
        keep->userChanged(binding);
    }
};

BindingSet* setOf(const View& view) {
    // The set is found through the listener's target type; a listener of another type gives no
    // set.
    auto* l = view.bindingListener().target<Listener>();
    return l ? l->set.get() : nullptr;
}

BindingSet& ensureSet(View& view) {
    if (auto* s = setOf(view)) return *s;
    auto set = std::make_shared<BindingSet>();
    set->view = &view;
    view.setBindingListener(Listener{set});
    return *setOf(view);
}

// The values of one row of a list binding, by content key.
Dictionary rowValues(KeyValueCoding& object, const std::vector<std::string>& keys) {
    Dictionary row;
    for (auto& key : keys) {
        Value cell = object.valueForKeyPath(key);
        // Null cells are left out, so the row lacks the key; userChanged treats a missing key as
        // no edit.
        if (!cell.isNull()) row.insert_or_assign(key, std::move(cell));
    }
    return row;
}

// A change in one row shows that row again; the list itself (its order, its
// rows) is followed by the binding's own observation.
void BindingSet::watchRows(const std::string& name, Entry& e, const ObjectList& objects) {
    // Observations of the previous objects are dropped before the current ones are observed.
    e.rowTokens.clear();
    std::weak_ptr<BindingSet> weak = weak_from_this();
    for (std::size_t row = 0; row < objects.size(); ++row) {
        std::weak_ptr<KeyValueCoding> object = objects[row];
        for (auto& key : e.options.contentKeys)
            e.rowTokens.push_back(objects[row]->observe(key, [weak, name, row, object] {
                if (auto s = weak.lock()) s->showRow(name, row, object);
            }));
    }
}

void BindingSet::showRow(const std::string& name, std::size_t row, const std::weak_ptr<KeyValueCoding>& object) {
    auto it = entries.find(name);
    if (it == entries.end()) return;
    Entry& e = it->second;
    auto rowObject = object.lock();
    Array* rows = e.shown.asArray();
    if (!rowObject || !rows || row >= rows->size()) return show(name);
    (*rows)[row] = rowValues(*rowObject, e.options.contentKeys);
    // shown is updated even during a write, so the later comparison sees the stored row, but the
    // view is left alone.
    if (writing == name) return;
    // A view that cannot replace one row is given the whole Array.
    if (!view->setBindingRowValue(name, row, (*rows)[row])) view->setBindingValue(name, e.shown);
}

void BindingSet::show(const std::string& name) {
    auto it = entries.find(name);
    if (it == entries.end()) return;
    Entry& e = it->second;
    auto object = e.object.lock();
    if (!object) return;

    Value v;
    if (!e.options.contentKeys.empty()) {
        // A key path that yields no list shows as an empty Array.
        auto objects = object->objectsForKeyPath(e.keyPath).value_or(ObjectList{});
        Array rows;
        rows.reserve(objects.size());
        for (auto& o : objects) rows.emplace_back(rowValues(*o, e.options.contentKeys));
        watchRows(name, e, objects);
        v = std::move(rows);
        // Content bindings never carry a marker.
        e.marker = SelectionMarker::none;
    } else {
        e.marker = object->markerForKeyPath(e.keyPath);
        if (e.marker == SelectionMarker::none) {
            v = object->valueForKeyPath(e.keyPath);
            if (e.transformer) v = valueFromAny(e.transformer->transformedValue(std::any(v)));
            // The placeholder replaces only a Null left after the transformation, and only without
            // a marker.
            if (v.isNull() && e.options.nullPlaceholder) v = *e.options.nullPlaceholder;
        } else if (e.marker == SelectionMarker::noSelection) {
            v = e.options.noSelectionPlaceholder.value_or(Value());
        } else {
            v = e.options.multipleValuesPlaceholder.value_or(Value());
        }
    }

    // Enabled bindings are never sent to the view directly; they only feed recomputeEnabled.
    if (Binding::isEnabledBinding(name)) {
        // Null, a marker or 0 reads false; 1 or true reads true.
        e.enabledValue = e.marker == SelectionMarker::none && v.toBool().value_or(false);
    } else {
        e.shown = v;
        if (writing != name) view->setBindingValue(name, v);
    }
    recomputeEnabled();
}

void BindingSet::recomputeEnabled() {
    bool hasEnabled = false;
    bool enabled = true;
    for (auto& [name, e] : entries) {
        if (Binding::isEnabledBinding(name)) {
            hasEnabled = true;
            enabled = enabled && e.enabledValue;
        } else if (e.options.conditionallySetsEnabled && e.marker == SelectionMarker::noSelection) {
            hasEnabled = true;
            enabled = false;
        }
    }
    // A view that never had an enabled-like binding is never sent "enabled".
    if (!hasEnabled && !enabledManaged) return;
    enabledManaged = true;
    view->setBindingValue("enabled", Value(enabled));
}

void BindingSet::userChanged(std::string_view name) {
    auto it = entries.find(name);
    // Enabled bindings are read-only.
    if (it == entries.end() || Binding::isEnabledBinding(name)) return;
    // Copied because the write below can run observers that erase this entry.
    const std::string key = it->first;
    auto object = it->second.object.lock();
    if (!object) return;
    Value v = view->bindingValue(name);

    if (!it->second.options.contentKeys.empty()) {
        const Entry& e = it->second;
        auto* rows = v.asArray();
        auto* before = e.shown.asArray();
        if (!rows || !before) return;
        std::vector<ArrayController::Edit> edits;
        // Only rows present both before and now are compared; added or removed rows make no edits.
        for (std::size_t r = 0; r < rows->size() && r < before->size(); ++r) {
            auto* now = (*rows)[r].asDictionary();
            auto* was = (*before)[r].asDictionary();
            if (!now || !was) continue;
            for (auto& k : e.options.contentKeys) {
                const Value* a = now->count(k) ? &now->find(k)->second : nullptr;
                const Value* b = was->count(k) ? &was->find(k)->second : nullptr;
                // Example: was {name:"a"}, now {name:"b", on:true} gives two edits; a key the view
                // dropped gives none.
                if (a && (!b || !(*a == *b))) edits.push_back({r, k, *a});
            }
        }
        if (edits.empty()) return;
        auto controller = std::dynamic_pointer_cast<ArrayController>(object);
        // Through the controller, so that its content is stored once for all edits.
        if (controller && e.keyPath == "arrangedObjects") {
            controller->setValuesOfArrangedObjects(edits);
        } else {
            // Other lists are written object by object; rows beyond the current list are skipped.
            auto objects = object->objectsForKeyPath(e.keyPath).value_or(ObjectList{});
            for (auto& edit : edits)
                if (edit.row < objects.size()) objects[edit.row]->setValueForKeyPath(edit.key, edit.value);
        }
        show(key);
        return;
    }

    if (auto& t = it->second.transformer) {
        // Without reverse transformation nothing is written, and show puts the stored value back.
        if (!t->allowsReverseTransformation()) {
            show(key);
            return;
        }
        v = valueFromAny(t->reverseTransformedValue(std::any(v)));
    }
    const std::string keyPath = it->second.keyPath;
    // Keeps the set alive if the write unbinds everything and the listener drops its pointer.
    auto self = shared_from_this();
    if (auto* text = v.asString()) {
        // A text field over a number stores a number, or nothing.
        Value stored = object->valueForKeyPath(keyPath);
        // Only a stored number converts; text over text or over Null is written as it is.
        if (stored.isNumber()) {
            auto number = numberFromText(*text, stored);
            if (!number) {
                show(key);
                return;
            }
            v = *number;
        }
    }
    // While set, the show that the write triggers updates shown but does not touch the view.
    writing = key;
    object->setValueForKeyPath(keyPath, v);
    // Read back without disturbing the view; it is sent the stored value
    // only when the object refused or changed what the view shows.
    if (entries.count(key)) show(key);
    writing.clear();
    auto again = entries.find(key);
    if (again == entries.end()) return;
    // Sent only when the stored value differs from what the view holds, so a check box over true
    // is not sent its own 1.
    if (!sameShown(again->second.shown, view->bindingValue(key))) view->setBindingValue(key, again->second.shown);
}

}  // namespace

BindingOptions BindingOptions::fromDictionary(const Dictionary& options, std::vector<std::string>* problems) {
    BindingOptions out;
    auto problem = [&](const std::string& key, const char* wanted) {
        // Messages are collected only when a problems vector is given.
        if (problems) problems->push_back(fmt::format("binding option \"{}\" must be {}", key, wanted));
    };
    for (auto& [key, value] : options) {
        if (key == "valueTransformerName") {
            if (auto* s = value.asString()) out.valueTransformerName = *s;
            else problem(key, "a text");
        } else if (key == "nullPlaceholder") {
            out.nullPlaceholder = value;
        } else if (key == "noSelectionPlaceholder") {
            out.noSelectionPlaceholder = value;
        } else if (key == "multipleValuesPlaceholder") {
            out.multipleValuesPlaceholder = value;
        } else if (key == "conditionallySetsEnabled") {
            if (auto* b = value.asBool()) out.conditionallySetsEnabled = *b;
            else problem(key, "a boolean");
        } else if (key == "contentKeys") {
            auto* a = value.asArray();
            // Any non-text entry reports the option, but its text entries are still kept.
            bool ok = a != nullptr;
            if (a)
                for (auto& k : *a) {
                    if (auto* s = k.asString()) out.contentKeys.push_back(*s);
                    else ok = false;
                }
            if (!ok) problem(key, "an array of texts");
        } else if (problems) {
            problems->push_back(fmt::format("unknown binding option \"{}\"", key));
        }
    }
    return out;
}

bool Binding::isEnabledBinding(std::string_view binding) {
    // Example: "enabled" and "enabled2" match; "enabledX" and "enable" do not.
    if (binding.substr(0, 7) != "enabled") return false;
    for (char c : binding.substr(7))
        if (c < '0' || c > '9') return false;
    return true;
}

void Binding::bind(View& view, std::string_view binding, const std::shared_ptr<KeyValueCoding>& object,
                   std::string keyPath, BindingOptions options) {
    // Dropping the earlier binding first means a null object leaves the name unbound.
    unbind(view, binding);
    if (!object) return;
    BindingSet& set = ensureSet(view);
    const std::string name(binding);
    Entry e;
    e.object = object;
    e.keyPath = std::move(keyPath);
    if (!options.valueTransformerName.empty()) {
        e.transformer = ValueTransformer::valueTransformer(options.valueTransformerName);
        if (!e.transformer)
            reportDiagnostic(fmt::format("Binding: no value transformer named \"{}\" for binding \"{}\"",
                                         options.valueTransformerName, name));
    } else {
        // A transformer object is used only when no name is given.
        e.transformer = options.valueTransformer;
    }
    e.options = std::move(options);
    std::weak_ptr<BindingSet> weak = set.weak_from_this();
    // The callback holds the set weakly, so the observation never keeps the set alive.
    e.token = object->observe(e.keyPath, [weak, name] {
        if (auto s = weak.lock()) s->show(name);
    });
    set.entries.insert_or_assign(name, std::move(e));
    // A view not owned by a shared_ptr is not registered as an editor.
    if (auto controller = std::dynamic_pointer_cast<ArrayController>(object))
        if (auto shared = view.weak_from_this().lock()) controller->registerEditor(shared);
    set.show(name);
}

void Binding::unbind(View& view, std::string_view binding) {
    auto* set = setOf(view);
    if (!set) return;
    auto it = set->entries.find(binding);
    if (it == set->entries.end()) return;
    // Decided before the entry is erased; only these bindings could have changed "enabled".
    const bool enabledLike = isEnabledBinding(binding) || it->second.marker == SelectionMarker::noSelection;
    set->entries.erase(it);
    if (enabledLike) set->recomputeEnabled();
}

void Binding::unbindAll(View& view) {
    if (!setOf(view)) return;
    // Dropping the listener drops the set and every entry with it.
    view.setBindingListener(nullptr);
}

std::optional<BindingInfo> Binding::info(const View& view, std::string_view binding) {
    auto* set = setOf(view);
    if (!set) return std::nullopt;
    auto it = set->entries.find(binding);
    if (it == set->entries.end()) return std::nullopt;
    return BindingInfo{it->second.object, it->second.keyPath, it->second.options};
}

std::vector<std::string> Binding::boundNames(const View& view) {
    std::vector<std::string> out;
    if (auto* set = setOf(view))
        for (auto& [name, _] : set->entries) out.push_back(name);
    return out;
}

void Binding::refresh(View& view) {
    auto* set = setOf(view);
    if (!set) return;
    std::vector<std::string> names;
    // Names are gathered first; show looks each up again and skips one that has gone meanwhile.
    for (auto& [name, _] : set->entries) names.push_back(name);
    for (auto& n : names) set->show(n);
}

}  // namespace kit
