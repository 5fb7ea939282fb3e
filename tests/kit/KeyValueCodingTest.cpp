/*
 * Tests key-value coding through a small Node subclass that keeps its attributes in a map, one
 * to-one relation "child" and one to-many list "items". The tests read and write dotted key paths
 * across objects, lists and nested dictionaries. They observe paths and check that an observer
 * moves to a replaced related object, that the start and end hooks run once per key, and that
 * tokens stay usable when callbacks reset them or destroy the observed object. Further cases
 * convert typed object vectors through std::any, check dictionary-backed objects, and check the
 * named built-in value transformers.
 */
#include "kit/KeyValueCoding.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/TempFolder.h"
#include "kit/ValueTransformer.h"

namespace {

using kit::Dictionary;
using kit::KeyValueCoding;
using kit::ObjectList;
using kit::Value;

// A plain observable object: attributes in a dictionary, one to-one
// relationship "child" and one to-many relationship "items".
class Node : public KeyValueCoding {
public:
    // An absent key gives a null Value, so paths such as "sound.missing" and "nothing.at.all" end
    // in null rather than failing.
    Value valueForKey(std::string_view key) const override {
        auto it = values.find(key);
        return it == values.end() ? Value() : it->second;
    }
    bool setValueForKey(std::string_view key, const Value& value) override {
        // Refusing "readOnly" lets the tests check that a path write reports failure. An accepted
        // write is stored first, then counted, then announced, so an observer that reads the key
        // sees the new value.
        if (key == "readOnly") return false;
        values.insert_or_assign(std::string(key), value);
        ++writes;
        didChangeValueForKey(key);
        return true;
    }
    // Only "child" is a to-one relation; any other key gives nullptr.
    std::shared_ptr<KeyValueCoding> objectForKey(std::string_view key) const override {
        return key == "child" ? child : nullptr;
    }
    // nullopt means "not a to-many key", which is different from an "items" list that happens to
    // be empty.
    std::optional<ObjectList> objectsForKey(std::string_view key) const override {
        if (key == "items") return items;
        return std::nullopt;
    }
    // The change is announced after the assignment, so path observers can move to the new object.
    // The tests also assign child directly during setup, and that announces nothing.
    void setChild(std::shared_ptr<Node> c) {
        child = std::move(c);
        didChangeValueForKey("child");
    }

    // These record the arguments of observationStarted and observationEnded in call order, so the
    // tests can assert how many times each hook ran.
    std::vector<std::string> started, ended;
    // std::less<> allows find() with a string_view key without building a std::string.
    std::map<std::string, Value, std::less<>> values;
    std::shared_ptr<Node> child;
    ObjectList items;
    int writes = 0;

protected:
    void observationStarted(std::string_view key) override { started.emplace_back(key); }
    void observationEnded(std::string_view key) override { ended.emplace_back(key); }
};

// Values are copied straight into the map rather than through setValueForKey, so a new node starts
// with writes at 0 and no announcements.
std::shared_ptr<Node> node(Dictionary values = {}) {
    auto n = std::make_shared<Node>();
    for (auto& [k, v] : values) n->values.insert_or_assign(k, v);
    return n;
}

TEST(KeyValueCodingTest, KeyPathsRunThroughObjectsListsAndDictionaries) {
    auto root = node({{"name", "root"}, {"sound", Dictionary{{"name", "Pop"}, {"domainKey", 2}}}});
    root->child = node({{"name", "child"}});
    root->items = {node({{"n", 1}}), node({{"n", 2}}), node({})};

    struct Case {
        const char* path;
        Value expected;
    };
    // "items.n" maps over the list, giving one entry per item: [1, 2, null], where null comes from
    // the item that has no n.
    const std::vector<Case> cases{
        {"name", "root"},
        {"child.name", "child"},
        {"sound.name", "Pop"},
        {"sound.domainKey", 2},
        {"sound.missing", Value()},
        {"name.deeper", Value()},  // a text has no entries
        {"items.n", kit::Array{1, 2, Value()}},
        {"nothing.at.all", Value()},
    };
    for (auto& c : cases) EXPECT_EQ(root->valueForKeyPath(c.path), c.expected) << c.path;
}

TEST(KeyValueCodingTest, WritingAKeyPathWritesTheLastObjectOrTheWholeDictionary) {
    auto root = node({{"sound", Dictionary{{"name", "Pop"}, {"suffix", "aiff"}}}});
    root->child = node();
    root->items = {node(), node()};

    EXPECT_TRUE(root->setValueForKeyPath("child.name", "c"));
    EXPECT_EQ(root->child->valueForKey("name"), Value("c"));

    // Writing into a dictionary-valued attribute rebuilds the dictionary with one entry changed
    // and stores it back, so "suffix" survives.
    EXPECT_TRUE(root->setValueForKeyPath("sound.name", "Submarine"));
    EXPECT_EQ(root->valueForKey("sound"), Value(Dictionary{{"name", "Submarine"}, {"suffix", "aiff"}}));
    EXPECT_EQ(root->writes, 1);  // one write of the whole dictionary

    // Neither "fresh" nor "inner" exists beforehand; reading the path back shows that the write
    // created them.
    EXPECT_TRUE(root->setValueForKeyPath("fresh.inner.x", 1));
    EXPECT_EQ(root->valueForKeyPath("fresh.inner.x"), Value(1));

    // A path through the to-many list writes "flag" on each item in it.
    EXPECT_TRUE(root->setValueForKeyPath("items.flag", true));
    for (auto& item : root->items) EXPECT_EQ(item->valueForKey("flag"), Value(true));

    // This writes the map directly, without an announcement. A text in the middle of a path cannot
    // hold entries, so the write below fails.
    root->values["text"] = "not a dictionary";
    EXPECT_FALSE(root->setValueForKeyPath("text.x", 1));
    EXPECT_FALSE(root->setValueForKeyPath("readOnly", 1));
}

TEST(KeyValueCodingTest, ObservingAKeyPathFollowsEveryObjectAlongIt) {
    auto root = node();
    auto first = node({{"name", "first"}});
    root->child = first;
    int calls = 0;
    // The observation lasts as long as the token; resetting the token ends it.
    auto token = root->observe("child.name", [&] { ++calls; });

    first->setValueForKey("name", "renamed");
    EXPECT_EQ(calls, 1);

    auto second = node({{"name", "second"}});
    root->setChild(second);  // a new related object is a change of the path
    EXPECT_EQ(calls, 2);
    first->setValueForKey("name", "ignored now");
    EXPECT_EQ(calls, 2);
    second->setValueForKey("name", "seen");
    EXPECT_EQ(calls, 3);
    // A change to a key that is not on the path does not call the observer.
    second->setValueForKey("other", 1);
    EXPECT_EQ(calls, 3);

    token.reset();
    second->setValueForKey("name", "after reset");
    EXPECT_EQ(calls, 3);
    // Once the token is reset, both objects along the path report no observers left.
    EXPECT_EQ(second->observerCount("name"), 0u);
    EXPECT_EQ(root->observerCount("child"), 0u);
}

TEST(KeyValueCodingTest, ObservationStartsAndEndsOncePerKey) {
    auto n = node();
    {
        auto a = n->observe("x", [] {});
        auto b = n->observe("x", [] {});
        // The second observer of the same key does not start the key again. When a and b go out of
        // scope, "x" ends only once.
        EXPECT_EQ(n->started, std::vector<std::string>{"x"});
        EXPECT_EQ(n->observerCount("x"), 2u);
    }
    EXPECT_EQ(n->ended, std::vector<std::string>{"x"});
}

TEST(KeyValueCodingTest, TokensAndCallbacksSurviveWhatCallbacksDo) {
    auto n = node();
    // A callback that ends its own observation and another one's.
    kit::ObservationToken first, second;
    int firstCalls = 0, secondCalls = 0;
    // This callback resets its own token and the second one while the notification is still being
    // delivered.
    first = n->observe("x", [&] {
        ++firstCalls;
        first.reset();
        second.reset();
    });
    second = n->observe("x", [&] { ++secondCalls; });
    n->setValueForKey("x", 1);
    n->setValueForKey("x", 2);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);  // removed by an earlier callback: not called

    // A token that outlives its object does nothing when it goes.
    auto doomed = node();
    // The object is destroyed before its token, so resetting the token happens with no object
    // left.
    auto token = doomed->observe("x", [] {});
    doomed.reset();
    token.reset();

    // An object destroyed by its own observer's callback: later observers
    // are not called and nothing touches the object any more.
    auto victim = node();
    Node* raw = victim.get();
    int after = 0;
    // Resetting victim drops the last owner, so the node is destroyed in the middle of its own
    // notification. The raw pointer is kept so that the write can still be made.
    auto t1 = raw->observe("x", [&] { victim.reset(); });
    auto t2 = raw->observe("x", [&] { ++after; });
    raw->setValueForKey("x", 1);
    EXPECT_FALSE(victim);
    EXPECT_EQ(after, 0);
}

TEST(KeyValueCodingTest, ObjectListsCrossTransformersInTheirOwnType) {
    // After Node is registered, objectListFromAny accepts a std::vector<std::shared_ptr<Node>>.
    // Once the null entry is skipped, index 1 is the node with n = 2.
    kit::registerObjectListType<Node>();
    std::vector<std::shared_ptr<Node>> typed{node({{"n", 1}}), nullptr, node({{"n", 2}})};
    auto objects = kit::objectListFromAny(std::any(typed));
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), 2u);  // null entries are skipped
    EXPECT_EQ((*objects)[1]->valueForKey("n"), Value(2));

    // Converting back with a type index gives a typed vector that holds the same pointers. With
    // nullopt it gives a plain ObjectList.
    std::any back = kit::objectListToAny(*objects, std::type_index(typeid(std::vector<std::shared_ptr<Node>>)));
    auto* list = std::any_cast<std::vector<std::shared_ptr<Node>>>(&back);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->front(), typed.front());

    // Neither a non-list value nor an empty any converts to an object list.
    EXPECT_FALSE(kit::objectListFromAny(std::any(42)));
    EXPECT_FALSE(kit::objectListFromAny(std::any()));
    EXPECT_TRUE(std::any_cast<ObjectList>(&(back = kit::objectListToAny(*objects, std::nullopt))));
}

TEST(KeyValueCodingTest, DictionaryObjectsAnnounceRealChangesOnly) {
    // Only dictionary entries become rows. "not a row" is dropped, while the empty Dictionary
    // still becomes a row, which gives 2.
    auto rows = kit::DictionaryObject::objectsFromArray(kit::Array{Dictionary{{"pid", 100}}, "not a row", Dictionary{}});
    ASSERT_EQ(rows.size(), 2u);
    auto& row = *rows[0];
    int calls = 0;
    auto token = row.observe("pid", [&] { ++calls; });
    EXPECT_TRUE(row.setValueForKey("pid", 100));  // the same value: no announcement
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(row.setValueForKey("pid", 200));
    EXPECT_TRUE(row.setValueForKey("pid", Value()));  // Null removes the entry
    EXPECT_EQ(calls, 2);
    // After the Null write removed "pid", the row's dictionary has no entries left.
    EXPECT_TRUE(static_cast<kit::DictionaryObject&>(row).dictionary().empty());
}

TEST(KeyValueCodingTest, BuiltInTransformers) {
    struct Case {
        const char* name;
        Value in;
        Value out;
    };
    // NSNegateBoolean turns null and non-boolean text into true. NSIsNil is true only for null, so
    // neither 0 nor "" counts as nil.
    const std::vector<Case> cases{
        {"NSNegateBoolean", true, false}, {"NSNegateBoolean", 0, true},      {"NSNegateBoolean", Value(), true},
        {"NSNegateBoolean", "text", true}, {"NSIsNil", Value(), true},       {"NSIsNil", 0, false},
        {"NSIsNotNil", Value(), false},    {"NSIsNotNil", "", true},
    };
    for (auto& c : cases) {
        auto t = kit::ValueTransformer::valueTransformer(c.name);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(kit::valueFromAny(t->transformedValue(std::any(c.in))), c.out) << c.name << " " << c.in.description();
    }
    auto negate = kit::ValueTransformer::valueTransformer("NSNegateBoolean");
    EXPECT_TRUE(negate->allowsReverseTransformation());
    // The reverse of negating false gives true. NSIsNil offers no reverse.
    EXPECT_EQ(kit::valueFromAny(negate->reverseTransformedValue(std::any(Value(false)))), Value(true));
    EXPECT_FALSE(kit::ValueTransformer::valueTransformer("NSIsNil")->allowsReverseTransformation());
}

}  // namespace
