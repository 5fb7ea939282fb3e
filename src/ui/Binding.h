#pragma once
// Bindings: a view's binding (by name, see View.h) tied to a key path of an
// observable object (kit/KeyValueCoding.h), such as "values.soundVolume" of
// the user-defaults controller or "selection.command" of an array
// controller.
//
// - Showing: the view is given the bound value at once and again after every
//   change announced for the key path (setBindingValue; no action runs, the
//   view is not rebuilt).
// - Writing: when the user changes the view, the control calls
//   userChangedBinding before its action; the binding reads bindingValue and
//   writes it to the key path there and then, so the action already sees the
//   new value. The view is not sent its own value back, unless the object
//   stored something else (then the view shows what was stored). A text
//   (after the reverse transformation) that replaces a stored number is
//   written as a number of the stored kind, or not at all when it is none.
// - Options: a value transformer by name or as an object (forward when
//   showing, reverse when writing; a transformer without reverse
//   transformation makes the binding read-only); placeholders for Null, for
//   an empty selection and for differing values of several selected objects
//   (each default Null).
// - "enabled", "enabled2", "enabled3" ... are combined: the view is sent
//   "enabled" = true only when every one of them reads true (Null, a marker
//   or a non-number read false). A binding with conditionallySetsEnabled (the
//   default) whose key path has no selection disables the view too.
// - Content of objects: with contentKeys set, a key path that ends at a list
//   of objects (an array controller's "arrangedObjects") is shown as an Array
//   with one Dictionary per object holding those keys; the rows follow
//   changes of those keys of every object. When the user edits rows, the
//   changed entries are written to the objects (through the controller, so
//   that its content is stored once).
//
// Unbinding, or destroying the view or the object, leaves nothing behind:
// the view owns its bindings, and a binding holds its object weakly.
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/KeyValueCoding.h"
#include "kit/Value.h"
#include "kit/ValueTransformer.h"
#include "ui/View.h"

namespace kit {

struct BindingOptions {
    std::string valueTransformerName;
    std::shared_ptr<ValueTransformer> valueTransformer;  // used when no name is given
    std::optional<Value> nullPlaceholder;
    std::optional<Value> noSelectionPlaceholder;
    std::optional<Value> multipleValuesPlaceholder;
    bool conditionallySetsEnabled = true;
    std::vector<std::string> contentKeys;

    // The options as interface resources give them: a dictionary with the
    // keys "valueTransformerName" (text), "nullPlaceholder",
    // "noSelectionPlaceholder", "multipleValuesPlaceholder" (any value),
    // "conditionallySetsEnabled" (boolean) and "contentKeys" (Array of texts).
    // Entries of another type and unknown keys are reported in `problems`
    // (one line each) and otherwise ignored.
    static BindingOptions fromDictionary(const Dictionary& options, std::vector<std::string>* problems = nullptr);
};

struct BindingInfo {
    std::weak_ptr<KeyValueCoding> object;
    std::string keyPath;
    BindingOptions options;
};

class Binding {
public:
    // Replaces an earlier binding of that name. An unknown transformer name
    // binds without transformer and reports a diagnostic.
    static void bind(View& view, std::string_view binding, const std::shared_ptr<KeyValueCoding>& object,
                     std::string keyPath, BindingOptions options = {});
    static void unbind(View& view, std::string_view binding);
    static void unbindAll(View& view);
    static std::optional<BindingInfo> info(const View& view, std::string_view binding);
    static std::vector<std::string> boundNames(const View& view);
    // Shows every bound value again.
    static void refresh(View& view);

    // Whether a binding name is one of the combined enabled bindings.
    static bool isEnabledBinding(std::string_view binding);
};

}  // namespace kit
