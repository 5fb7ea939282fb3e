/*
 * Checks two-way bindings between test controls and model objects: Item objects over a dictionary,
 * the user defaults reached through a UserDefaultsController under "values.", and ArrayController
 * content, selection and sort order. The fixture registers the item list type and three named
 * transformers, and gives each test its own temporary defaults, so stored keys and observers from
 * one test cannot reach the next. A control's shown map holds what its bindings last pushed to it,
 * and userSets plays a person's edit, which is written to the bound object and then runs the
 * control's action. countWrites puts a counter on a defaults key, so a test can prove how many
 * stores a single edit made.
 */
#include "ui/Binding.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/KeyValueCoding.h"
#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "kit/ValueTransformer.h"
#include "ui/ArrayController.h"
#include "ui/BoundTestControl.h"
#include "ui/UserDefaultsController.h"

namespace {

using kit::Array;
using kit::ArrayController;
using kit::Binding;
using kit::BindingOptions;
using kit::Dictionary;
using kit::ObjectList;
using kit::Value;

// A model object with a name, a number and a flag.
class Item : public kit::KeyValueCoding {
public:
    explicit Item(Dictionary v = {}) : values(std::move(v)) {}
    // A missing key reads as an empty Value, which bindings treat as null, so the null placeholder
    // shows for it.
    Value valueForKey(std::string_view key) const override {
        auto it = values.find(key);
        return it == values.end() ? Value() : it->second;
    }
    // "locked" refuses every write and returns false, so a test can watch a binding fall back to
    // the stored value. Other writes store first and notify afterwards, so observers read the new
    // value.
    bool setValueForKey(std::string_view key, const Value& value) override {
        if (key == "locked") return false;
        values.insert_or_assign(std::string(key), value);
        didChangeValueForKey(key);
        return true;
    }
    // Public so the transformer can copy it back out into the stored Array.
    Dictionary values;
};

using ItemList = std::vector<std::shared_ptr<Item>>;

std::shared_ptr<Item> item(Dictionary v) { return std::make_shared<Item>(std::move(v)); }

// Stored form: an Array of dictionaries; objects: ItemList.
class ItemTransformer : public kit::ValueTransformer {
public:
    // Builds fresh Items from the stored Array and skips elements that are not dictionaries; a
    // value that is not an Array gives an empty list.
    std::any transformedValue(const std::any& value) const override {
        ItemList out;
        const Value stored = kit::valueFromAny(value);
        if (auto* a = stored.asArray())
            for (auto& e : *a)
                if (auto* d = e.asDictionary()) out.push_back(item(*d));
        return out;
    }
    // Anything that is not an ItemList gives an empty Array.
    std::any reverseTransformedValue(const std::any& value) const override {
        Array out;
        if (auto* list = std::any_cast<ItemList>(&value))
            for (auto& i : *list) out.emplace_back(i->values);
        return out;
    }
};

// Milliseconds stored, seconds shown.
class SecondsTransformer : public kit::ValueTransformer {
public:
    std::any transformedValue(const std::any& value) const override {
        auto ms = kit::valueFromAny(value).toDouble();
        // 1500 stored shows as 1.5; a value with no number shows as an empty Value.
        return ms ? Value(*ms / 1000.0) : Value();
    }
    std::any reverseTransformedValue(const std::any& value) const override {
        auto s = kit::valueFromAny(value).toDouble();
        // Adding 0.5 before the cast rounds to the nearest millisecond, so a shown 2.5 stores 2500
        // even if the product lands just under it.
        return s ? Value(static_cast<long long>(*s * 1000.0 + 0.5)) : Value();
    }
};

class UpperCase : public kit::ValueTransformer {
public:
    std::any transformedValue(const std::any& value) const override {
        auto v = kit::valueFromAny(value);
        // A value that is not a text shows as an empty text.
        std::string s = v.asString() ? *v.asString() : "";
        // The cast to unsigned char keeps toupper defined for bytes above 127.
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return Value(s);
    }
    // With no reverse transformation a binding through it is read-only: the typed "xyz" in the
    // transformer test leaves "abc" stored.
    bool allowsReverseTransformation() const override { return false; }
};

using uitest::TestControl;

class BindingTest : public ::testing::Test {
protected:
    // These names are the ones the tests later pass as valueTransformerName, so they must be
    // registered before any bind.
    BindingTest() {
        kit::registerObjectListType<Item>();
        kit::ValueTransformer::setValueTransformer(std::make_shared<ItemTransformer>(), "TestItemTransformer");
        kit::ValueTransformer::setValueTransformer(std::make_shared<SecondsTransformer>(), "TestSeconds");
        kit::ValueTransformer::setValueTransformer(std::make_shared<UpperCase>(), "TestUpperCase");
    }

    // A fresh control for each call, so the bindings of one case cannot touch another.
    std::shared_ptr<TestControl> control() { return std::make_shared<TestControl>(); }

    // Counts stores of a key.
    int countWrites(const std::string& key) {
        // Shared with the observer closure, so the count stays alive however long the defaults
        // keep the observer; each call adds one observer.
        auto counter = std::make_shared<int>(0);
        counters_.push_back(counter);
        defaults.addObserver(key, nullptr, [counter](const kit::DefaultsChange&) { ++*counter; });
        return static_cast<int>(counters_.size() - 1);
    }
    int writes(int counter) const { return *counters_[std::size_t(counter)]; }

    // An array controller over "items" in the defaults, through the item transformer.
    std::shared_ptr<ArrayController> itemsController(const Array& stored) {
        // Stored before the controller binds, so its first read already finds the objects.
        defaults.set("items", stored);
        auto c = ArrayController::create();
        // Content comes through "values.items" and the item transformer, so a change to the list
        // is stored back as one Array under "items".
        c->bindContent(values, "values.items", "TestItemTransformer");
        return c;
    }

    // Reads arrangedObjects, so the names come in sorted order, not content order.
    static Array names(const ArrayController& c) {
        Array out;
        for (auto& o : c.arrangedObjects()) out.push_back(o->valueForKey("name"));
        return out;
    }

    // Declaration order matters: the folder exists before the defaults kept in it, and the
    // defaults before the controller that wraps them; destruction runs in reverse.
    kittest::TempFolder home;
    kit::UserDefaults defaults{home.path(), "com.example.bindings"};
    std::shared_ptr<kit::UserDefaultsController> values = kit::UserDefaultsController::create(defaults);
    std::vector<std::shared_ptr<int>> counters_;
};

// Checks the order of a user edit: the bound value is stored before the action runs, and the
// control is not sent back the value it produced itself.
TEST_F(BindingTest, TheBoundObjectIsWrittenBeforeTheActionAndNotEchoedBack) {
    defaults.registerDefaults({{"flag", false}});
    auto box = control();
    Binding::bind(*box, "value", values, "values.flag");
    EXPECT_EQ(box->shown["value"], Value(false));

    Value seenByAction;
    // The action reads the defaults directly, so it sees 1 only if the store came before it.
    box->action = [&] { seenByAction = defaults.object("flag").value_or(Value()); };
    // Emptied here so only what the edit sends back is counted.
    box->journal.clear();
    box->userSets("value", 1);
    EXPECT_EQ(seenByAction, Value(1));
    EXPECT_EQ(defaults.object("flag"), Value(1));
    EXPECT_TRUE(box->journal.empty());  // its own value is not sent back

    // An object that refuses the value: the view shows what is stored.
    auto locked = item({{"locked", "kept"}});
    auto field = control();
    Binding::bind(*field, "value", locked, "locked");
    // The item refuses "locked", so the field is reset to the stored "kept" rather than keeping
    // "typed".
    field->userSets("value", "typed");
    EXPECT_EQ(field->shown["value"], Value("kept"));
}

// Two views on one key; every kind of change must reach both of them.
TEST_F(BindingTest, ChangesMadeElsewhereShowInTheBoundView) {
    defaults.registerDefaults({{"volume", 0.5}});
    auto slider = control();
    auto other = control();
    Binding::bind(*slider, "value", values, "values.volume");
    Binding::bind(*other, "value", values, "values.volume");

    struct Case {
        const char* what;
        std::function<void()> change;
        Value shown;
    };
    // Each case starts from the state the one before left. Removing the key falls back to the
    // registered 0.5; the new registration replaces it with 0.25, and that 0.25 is also what the
    // final revert shows.
    const std::vector<Case> cases{
        {"a direct write", [&] { defaults.set("volume", 0.8); }, 0.8},
        {"another bound view", [&] { other->userSets("value", 0.3); }, 0.3},
        {"removing the key shows the registered default", [&] { defaults.removeObject("volume"); }, 0.5},
        {"a new registration", [&] { defaults.registerDefaults({{"volume", 0.25}}); }, 0.25},
        {"replacing the domain", [&] { defaults.setPersistentDomain({{"volume", 1.0}}, "com.example.bindings"); }, 1.0},
        {"a write through the controller", [&] { values->setValueForKeyPath("values.volume", 0.1); }, 0.1},
        {"a reset to the initial values", [&] { values->revertToInitialValues({}); }, 0.25},
    };
    for (auto& c : cases) {
        c.change();
        EXPECT_EQ(slider->shown["value"], c.shown) << c.what;
        EXPECT_EQ(other->shown["value"], c.shown) << c.what;
    }
}

TEST_F(BindingTest, TransformersRoundTripAndPlaceholdersStandInForNull) {
    defaults.registerDefaults({{"tooltipDelay", 1500}, {"hideIcon", true}});
    auto stepper = control();
    // The stored 1500 ms shows as 1.5 s, and a typed 2.5 stores 2500.
    Binding::bind(*stepper, "value", values, "values.tooltipDelay", {.valueTransformerName = "TestSeconds"});
    EXPECT_EQ(stepper->shown["value"], Value(1.5));
    stepper->userSets("value", 2.5);
    EXPECT_EQ(defaults.object("tooltipDelay"), Value(2500));

    auto box = control();
    // A negating transformer: stored true shows as false, and a ticked box stores false.
    Binding::bind(*box, "value", values, "values.hideIcon", {.valueTransformerName = "NSNegateBoolean"});
    EXPECT_EQ(box->shown["value"], Value(false));
    box->userSets("value", true);
    EXPECT_EQ(defaults.object("hideIcon"), Value(false));

    // One-way transformer: the binding is read-only.
    defaults.set("title", "abc");
    auto label = control();
    Binding::bind(*label, "value", values, "values.title", {.valueTransformerName = "TestUpperCase"});
    EXPECT_EQ(label->shown["value"], Value("ABC"));
    // The edit is dropped: the store keeps "abc" and the label goes on showing "ABC".
    label->userSets("value", "xyz");
    EXPECT_EQ(defaults.object("title"), Value("abc"));
    EXPECT_EQ(label->shown["value"], Value("ABC"));

    auto field = control();
    // The placeholder stands in only while the key has no value; once it is set, the real value
    // replaces it.
    Binding::bind(*field, "value", values, "values.unset", {.nullPlaceholder = Value("none")});
    EXPECT_EQ(field->shown["value"], Value("none"));
    defaults.set("unset", "set");
    EXPECT_EQ(field->shown["value"], Value("set"));
}

TEST_F(BindingTest, SelectionWithNoneOneAndSeveralObjects) {
    auto c = ArrayController::create();
    c->setContent({item({{"name", "a"}, {"flag", true}}), item({{"name", "b"}, {"flag", true}}),
                   item({{"name", "c"}, {"flag", false}})});
    // Only the field gets these placeholders; the box, without any, shows an empty Value where the
    // field shows one.
    BindingOptions placeholders{.noSelectionPlaceholder = Value("<none>"), .multipleValuesPlaceholder = Value("<many>")};
    auto field = control();
    auto box = control();
    Binding::bind(*field, "value", c, "selection.name", placeholders);
    Binding::bind(*box, "value", c, "selection.flag");

    struct Case {
        std::vector<std::size_t> selection;
        Value name;
        Value flag;
        bool enabled;
    };
    // With {0, 1} both flags are true, so the box shows true while the names differ and the field
    // shows "<many>". With all three the flags disagree and the box, having no placeholder, shows
    // an empty Value. The field is disabled only with no selection.
    const std::vector<Case> cases{
        {{}, "<none>", Value(), false},       // no selection: placeholder, disabled
        {{1}, "b", true, true},               // one object: its values
        {{0, 1}, "<many>", true, true},       // several: the common value, else the marker's placeholder
        {{0, 1, 2}, "<many>", Value(), true},
        {{2}, "c", false, true},
    };
    for (auto& cs : cases) {
        ASSERT_TRUE(c->setSelectionIndexes(cs.selection));
        EXPECT_EQ(field->shown["value"], cs.name) << cs.selection.size();
        EXPECT_EQ(box->shown["value"], cs.flag) << cs.selection.size();
        EXPECT_EQ(field->enabled(), cs.enabled) << cs.selection.size();
    }
    // After the last case one object is selected, so the key carries no marker.
    EXPECT_EQ(c->selection()->markerForKey("name"), kit::SelectionMarker::none);
    c->setSelectionIndexes({0, 2});
    EXPECT_EQ(c->selection()->markerForKey("flag"), kit::SelectionMarker::multipleValues);

    // Writing the selection writes every selected object.
    box->userSets("value", true);
    for (auto& o : c->content()) EXPECT_EQ(o->valueForKey("flag"), Value(true));
    EXPECT_EQ(box->shown["value"], Value(true));
    // Index 3 is past the three objects, so the selection is refused.
    EXPECT_FALSE(c->setSelectionIndexes({3}));  // out of range: refused
}

// Shown enabled is true only when both bindings are true; 1 counts as true and an empty Value as
// false.
TEST_F(BindingTest, EnabledBindingsAreCombined) {
    auto c = ArrayController::create();
    auto rule = item({{"shortcutEnabled", true}, {"actionEnabled", true}});
    c->setContent({rule});
    c->setSelectionIndex(0);
    auto recorder = control();
    Binding::bind(*recorder, "enabled", c, "selection.shortcutEnabled");
    Binding::bind(*recorder, "enabled2", c, "selection.actionEnabled");

    struct Case {
        Value shortcut, action;
        bool enabled;
    };
    const std::vector<Case> cases{{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false},
                                  {1, Value(), false}, {1, 1, true}};
    for (auto& cs : cases) {
        rule->setValueForKey("shortcutEnabled", cs.shortcut);
        rule->setValueForKey("actionEnabled", cs.action);
        EXPECT_EQ(recorder->shown["enabled"], Value(cs.enabled))
            << cs.shortcut.description() << " " << cs.action.description();
    }
    c->clearSelection();
    // With no selection both keys have no value, so the control is disabled; reselecting row 0
    // enables it again.
    EXPECT_EQ(recorder->shown["enabled"], Value(false));
    c->setSelectionIndex(0);
    EXPECT_EQ(recorder->shown["enabled"], Value(true));
    // With enabled2 gone only shortcutEnabled counts, so a false actionEnabled no longer disables.
    Binding::unbind(*recorder, "enabled2");
    rule->setValueForKey("actionEnabled", false);
    EXPECT_EQ(recorder->shown["enabled"], Value(true));
}

TEST_F(BindingTest, AnEditThroughTheSelectionStoresTheWholeListOnce) {
    auto c = itemsController(Array{Dictionary{{"name", "a"}, {"n", 1}}, Dictionary{{"name", "b"}, {"n", 2}},
                                   Dictionary{{"name", "c"}, {"n", 3}}});
    ASSERT_EQ(c->content().size(), 3u);
    // Counted from here, so loading the content is not among the writes.
    auto stores = countWrites("items");
    auto box = control();
    Binding::bind(*box, "value", c, "selection.n");
    // Keeps the object pointers; the check below proves the controller did not rebuild objects
    // from its own store.
    auto kept = c->content();

    c->setSelectionIndexes({0, 2});
    box->userSets("value", 9);
    EXPECT_EQ(writes(stores), 1);
    EXPECT_EQ(defaults.object("items"), Value(Array{Dictionary{{"name", "a"}, {"n", 9}},
                                                    Dictionary{{"name", "b"}, {"n", 2}},
                                                    Dictionary{{"name", "c"}, {"n", 9}}}));
    EXPECT_EQ(c->content(), kept);  // our own store is not read back as new objects
    EXPECT_EQ(box->shown["value"], Value(9));

    // Adding, inserting and removing store the list once each.
    c->addObject(item({{"name", "d"}}));
    EXPECT_EQ(writes(stores), 2);
    EXPECT_EQ(c->selectedObjects().front()->valueForKey("name"), Value("d"));  // the added object is selected
    c->insertObject(item({{"name", "front"}}), 0);
    EXPECT_EQ(writes(stores), 3);
    EXPECT_EQ(names(*c), (Array{"front", "a", "b", "c", "d"}));
    // Arranged rows 1 and 2 are "a" and "b", leaving "front", "c", "d": three stored.
    c->removeObjectsAtArrangedObjectIndexes({1, 2});
    EXPECT_EQ(writes(stores), 4);
    EXPECT_EQ(defaults.object("items")->asArray()->size(), 3u);
}

TEST_F(BindingTest, SortingAndTheSelectionAcrossContentChanges) {
    // "É" composed and decomposed sort alike; case matters only for "compare".
    auto c = itemsController(Array{Dictionary{{"name", "b"}, {"n", 2}}, Dictionary{{"name", "E\u0301"}, {"n", 5}},
                                   Dictionary{{"name", "a"}, {"n", 3}}, Dictionary{{"name", "B"}, {"n", 1}}});
    auto table = control();
    Binding::bind(*table, "selectionIndexes", c, "selectionIndexes");
    auto titles = control();
    Binding::bind(*titles, "value", c, "arrangedObjects.name");

    // No descriptors yet, so index 2 is content position 2.
    c->setSelectionIndex(2);  // "a" in content order
    auto a = c->selectedObjects().front();

    struct Case {
        std::vector<kit::SortDescriptor> sort;
        Array order;
    };
    const std::vector<Case> cases{
        {{}, {"b", "E\u0301", "a", "B"}},
        {{{.key = "name"}}, {"B", "a", "b", "E\u0301"}},
        {{{.key = "name", .ascending = false}}, {"E\u0301", "b", "a", "B"}},
        {{{.key = "name", .selector = "caseInsensitiveCompare"}}, {"a", "b", "B", "E\u0301"}},  // stable for ties
        {{{.key = "n"}}, {"B", "b", "a", "E\u0301"}},
        {{{.key = "name", .comparator = [](const Value& x, const Value& y) {
              return static_cast<int>(x.asString()->size()) - static_cast<int>(y.asString()->size());
          }}},
         {"b", "a", "B", "E\u0301"}},
    };
    for (auto& cs : cases) {
        c->setSortDescriptors(cs.sort);
        EXPECT_EQ(names(*c), cs.order);
        EXPECT_EQ(titles->shown["value"], Value(cs.order));
        ASSERT_EQ(c->selectedObjects().size(), 1u);
        EXPECT_EQ(c->selectedObjects().front(), a);  // the selection follows the object
        // The table shows the arranged index of the selected object, which changes with every
        // sort.
        EXPECT_EQ(table->shown["selectionIndexes"], Value(Array{static_cast<long long>(*c->selectionIndex())}));
    }

    // The user clicks a column header of a table bound to the descriptors.
    Binding::bind(*table, "sortDescriptors", c, "sortDescriptors");
    // Descriptors arrive as dictionaries; n descending gives 5, 3, 2, 1, which is É, a, b, B.
    table->userSets("sortDescriptors", Array{Dictionary{{"key", "n"}, {"ascending", false}}});
    EXPECT_EQ(names(*c), (Array{"E\u0301", "a", "b", "B"}));
    EXPECT_EQ(c->selectedObjects().front(), a);
    c->setSortDescriptors({{.key = "name"}});
    // Read back, a descriptor carries every field, with ascending true and selector "compare"
    // filled in.
    EXPECT_EQ(table->shown["sortDescriptors"],
              Value(Array{Dictionary{{"key", "name"}, {"ascending", true}, {"selector", "compare"}}}));

    // The user picks a row in the table.
    table->userSets("selectionIndexes", Array{3});
    EXPECT_EQ(c->selectedObjects().front()->valueForKey("name"), Value("E\u0301"));

    // An outside change brings new objects: the selection keeps its index, clamped.
    defaults.set("items", Array{Dictionary{{"name", "x"}}, Dictionary{{"name", "y"}}});
    EXPECT_EQ(names(*c), (Array{"x", "y"}));
    EXPECT_EQ(c->selectionIndexes(), std::vector<std::size_t>{1});
    EXPECT_EQ(table->shown["selectionIndexes"], Value(Array{1}));
    defaults.removeObject("items");
    EXPECT_TRUE(c->content().empty());
    EXPECT_TRUE(c->selectionIndexes().empty());

    // Removing the selected row selects the one that moves into its place.
    c->setContent({item({{"name", "p"}}), item({{"name", "q"}}), item({{"name", "r"}})});
    c->setSelectionIndex(1);
    // Removing "q" at index 1 selects "r", which moves into index 1.
    c->removeSelectedObjects();
    EXPECT_EQ(names(*c), (Array{"p", "r"}));
    EXPECT_EQ(c->selectedObjects().front()->valueForKey("name"), Value("r"));
    // A content change that keeps the selected object keeps it selected.
    auto r = c->selectedObjects().front();
    // "r" now sits at index 2; the selection follows the object, not the index.
    c->setContent({item({{"name", "o"}}), c->content()[0], r});
    EXPECT_EQ(c->selectedObjects(), ObjectList{r});
}

// A change of a sort key in an arranged object moves it only while the
// controller rearranges automatically; new content and new descriptors are
// followed too, and the selection stays with its object.
TEST_F(BindingTest, AutomaticRearrangingFollowsChangesOfTheSortKeys) {
    auto c = ArrayController::create();
    auto p = item({{"name", "p"}, {"n", 1}}), q = item({{"name", "q"}, {"n", 2}}), r = item({{"name", "r"}, {"n", 3}});
    c->setContent({p, q, r});
    c->setSortDescriptors({{.key = "n"}});
    c->setSelectedObjects({p});

    // Rearranging is off, so the new value leaves the order as it was.
    p->setValueForKey("n", 9);
    EXPECT_EQ(names(*c), (Array{"p", "q", "r"}));  // left as it was
    c->setAutomaticallyRearrangesObjects(true);
    EXPECT_EQ(names(*c), (Array{"q", "r", "p"}));  // arranged when switched on
    // With n 3, 9, 10 the order becomes r, p, q.
    q->setValueForKey("n", 10);
    EXPECT_EQ(names(*c), (Array{"r", "p", "q"}));
    q->setValueForKey("name", "z");  // no sort key
    EXPECT_EQ(names(*c), (Array{"r", "p", "z"}));
    EXPECT_EQ(c->selectedObjects(), ObjectList{p});

    auto s = item({{"name", "s"}, {"n", 0}});
    // "s" arrives with n 0 and first in order; raising it to 20 moves it last, so new content is
    // followed too.
    c->setContent({p, q, r, s});
    s->setValueForKey("n", 20);
    EXPECT_EQ(names(*c), (Array{"r", "p", "z", "s"}));
    c->setSortDescriptors({{.key = "name"}});
    // Sorting by name, p's new name "zz" sorts after q's "z".
    p->setValueForKey("name", "zz");
    EXPECT_EQ(names(*c), (Array{"r", "s", "z", "zz"}));

    c->setAutomaticallyRearrangesObjects(false);
    // Switched off again, the rename to "zzz" leaves "r" where it was.
    r->setValueForKey("name", "zzz");
    EXPECT_EQ(names(*c), (Array{"zzz", "s", "z", "zz"}));
}

TEST_F(BindingTest, TableContentShowsRowsAndWritesEditedCells) {
    auto c = itemsController(Array{Dictionary{{"name", "a"}, {"on", true}}, Dictionary{{"name", "b"}, {"on", false}}});
    auto table = control();
    // contentKeys choose the columns; each row dictionary holds only these keys.
    Binding::bind(*table, "content", c, "arrangedObjects", {.contentKeys = {"name", "on"}});
    EXPECT_EQ(table->shown["content"],
              Value(Array{Dictionary{{"name", "a"}, {"on", true}}, Dictionary{{"name", "b"}, {"on", false}}}));
    auto stores = countWrites("items");

    // The user ticks the check box of row 1.
    Array rows = *table->shown["content"].asArray();
    rows[1].asDictionary()->insert_or_assign("on", true);
    table->userSets("content", rows);
    EXPECT_EQ(writes(stores), 1);
    EXPECT_EQ(c->arrangedObjects()[1]->valueForKey("on"), Value(true));

    // A change of an object through the selection shows in its row.
    auto field = control();
    Binding::bind(*field, "value", c, "selection.name");
    c->setSelectionIndex(0);
    field->userSets("value", "renamed");
    // An edit through the selection shows in row 0 and stores the list once more.
    EXPECT_EQ(*table->shown["content"].asArray()->front().find("name"), Value("renamed"));
    EXPECT_EQ(writes(stores), 2);
}

TEST_F(BindingTest, TextOverAStoredNumberIsStoredAsANumberOrNotAtAll) {
    defaults.registerDefaults({{"width", 400}, {"opacity", 0.7}, {"arrange", true}});
    struct Case {
        const char* key;
        const char* typed;
        Value stored;  // after the edit
    };
    // Each case keeps the stored value of the one before, so a refused text leaves it: "5e2", ""
    // and "12px" keep 315, and "nan" and "x" keep 1.0. Over a boolean "0" stores false, and "2"
    // and "yes" store true.
    const std::vector<Case> cases{
        {"width", "500", 500},      {"width", " 315 ", 315},   {"width", "5e2", 315},  {"width", "", 315},
        {"width", "12px", 315},     {"width", "-3", -3},       {"opacity", "0.25", 0.25},
        {"opacity", "1", 1.0},      {"opacity", "nan", 1.0},   {"opacity", "x", 1.0},
        {"arrange", "0", false},    {"arrange", "2", true},    {"arrange", "yes", true},
    };
    for (auto& c : cases) {
        auto field = control();
        Binding::bind(*field, "value", values, std::string("values.") + c.key);
        field->userSets("value", c.typed);
        EXPECT_EQ(defaults.object(c.key), c.stored) << c.key << " " << c.typed;
        EXPECT_EQ(field->shown["value"], c.stored) << c.key << " " << c.typed;  // the view shows the stored number
    }
    // Over a text or nothing, a text stays a text.
    auto field = control();
    // "name" holds nothing, so "42" is stored as a text, not a number.
    Binding::bind(*field, "value", values, "values.name");
    field->userSets("value", "42");
    EXPECT_EQ(defaults.object("name"), Value("42"));
}

TEST_F(BindingTest, OptionsFromAResourceDictionary) {
    std::vector<std::string> problems;
    auto options = BindingOptions::fromDictionary(
        Dictionary{{"valueTransformerName", "NSNegateBoolean"},
                   {"nullPlaceholder", "none"},
                   {"noSelectionPlaceholder", 0},
                   {"multipleValuesPlaceholder", "many"},
                   {"conditionallySetsEnabled", false},
                   {"contentKeys", Array{"name", "pid"}}},
        &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(options.valueTransformerName, "NSNegateBoolean");
    EXPECT_EQ(options.nullPlaceholder, Value("none"));
    EXPECT_EQ(options.noSelectionPlaceholder, Value(0));
    EXPECT_EQ(options.multipleValuesPlaceholder, Value("many"));
    EXPECT_FALSE(options.conditionallySetsEnabled);
    EXPECT_EQ(options.contentKeys, (std::vector<std::string>{"name", "pid"}));

    struct Case {
        Dictionary in;
        std::string problem;
    };
    // Each bad dictionary gives exactly one problem and leaves the defaults:
    // conditionallySetsEnabled true and no transformer name. A 1 is refused where a boolean is
    // needed.
    const std::vector<Case> cases{
        {{{"valueTransformerName", 3}}, "binding option \"valueTransformerName\" must be a text"},
        {{{"conditionallySetsEnabled", 1}}, "binding option \"conditionallySetsEnabled\" must be a boolean"},
        {{{"contentKeys", Array{"name", 2}}}, "binding option \"contentKeys\" must be an array of texts"},
        {{{"contentKeys", "name"}}, "binding option \"contentKeys\" must be an array of texts"},
        {{{"placeholder", 1}}, "unknown binding option \"placeholder\""},
    };
    for (auto& c : cases) {
        problems.clear();
        auto o = BindingOptions::fromDictionary(c.in, &problems);
        EXPECT_EQ(problems, std::vector<std::string>{c.problem});
        EXPECT_TRUE(o.conditionallySetsEnabled);
        EXPECT_TRUE(o.valueTransformerName.empty());
    }
}

TEST_F(BindingTest, RowsOfPlainRecordsSortAndShowInATable) {
    auto c = ArrayController::create();
    c->setContent(kit::DictionaryObject::objectsFromArray(
        Array{Dictionary{{"name", "Finder"}, {"pid", 100}}, Dictionary{{"name", "Dock"}, {"pid", 90}},
              Dictionary{{"name", "TextEdit"}, {"pid", 200}}}));
    auto table = control();
    Binding::bind(*table, "content", c, "arrangedObjects", {.contentKeys = {"name", "pid"}});
    // Descending pid is 200, 100, 90.
    c->setSortDescriptors({{.key = "pid", .ascending = false}});
    EXPECT_EQ(c->valueForKeyPath("arrangedObjects.name"), Value(Array{"TextEdit", "Finder", "Dock"}));
    EXPECT_EQ(table->shown["content"].asArray()->front(), Value(Dictionary{{"name", "TextEdit"}, {"pid", 200}}));
    c->setSortDescriptors({});  // no descriptors: content order
    EXPECT_EQ(table->shown["content"].asArray()->front(), Value(Dictionary{{"name", "Finder"}, {"pid", 100}}));
}

TEST_F(BindingTest, UnbindingAndDestroyedPartiesLeaveNothingBehind) {
    auto c = ArrayController::create();
    auto first = item({{"name", "a"}});
    c->setContent({first});
    c->setSelectionIndex(0);

    auto field = control();
    Binding::bind(*field, "value", c, "selection.name");
    Binding::bind(*field, "enabled", c, "canRemove");
    // Listed with "enabled" before "value", not in the order they were bound.
    EXPECT_EQ(Binding::boundNames(*field), (std::vector<std::string>{"enabled", "value"}));
    ASSERT_TRUE(Binding::info(*field, "value"));
    EXPECT_EQ(Binding::info(*field, "value")->keyPath, "selection.name");
    // The "selection.name" path observes "name" on the selected object once.
    EXPECT_EQ(first->observerCount("name"), 1u);

    Binding::unbind(*field, "value");
    EXPECT_EQ(first->observerCount("name"), 0u);
    // Unbinding also drops the observer on the controller's "selection".
    EXPECT_EQ(c->observerCount("selection"), 0u);
    first->setValueForKey("name", "b");
    // The unbound field keeps showing "a".
    EXPECT_EQ(field->shown["value"], Value("a"));

    // A destroyed view.
    auto gone = control();
    Binding::bind(*gone, "value", c, "selection.name");
    EXPECT_EQ(first->observerCount("name"), 1u);
    // Destroying the view removes its observer with no unbind call.
    gone.reset();
    EXPECT_EQ(first->observerCount("name"), 0u);
    // This change must reach no one, since the view is gone.
    first->setValueForKey("name", "c");

    // A destroyed object: the view keeps what it showed and writes go nowhere.
    auto box = control();
    Binding::bind(*box, "value", values, "values.flag");
    EXPECT_EQ(values->values()->observerCount("flag"), 1u);
    auto lone = item({{"x", 1}});
    Binding::bind(*box, "enabled", lone, "x");
    lone.reset();
    // The box's other binding lost its object, but the defaults are still there, so this write
    // stores.
    box->userSets("value", 1);  // the defaults are still there
    EXPECT_EQ(defaults.object("flag"), Value(1));
    c.reset();
    // c is gone, and an enabled binding is never written anyway, so this edit changes nothing.
    field->userSets("enabled", false);  // enabled bindings are never written
    Binding::unbindAll(*field);
    EXPECT_TRUE(Binding::boundNames(*field).empty());
    box.reset();
    // Destroying the box removes its observer on "flag".
    EXPECT_EQ(values->values()->observerCount("flag"), 0u);

    // A controller destroyed before the defaults it follows.
    auto controller = itemsController(Array{Dictionary{{"name", "a"}}});
    controller.reset();
    // The controller was destroyed first, so this change must reach nothing that has gone.
    defaults.set("items", Array{});
}

}  // namespace
