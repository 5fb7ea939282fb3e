/*
 * Tests the process-wide, name-keyed registry of ValueTransformer and the base class's reverse
 * direction. Two small subclasses are used: one multiplies and divides ints by a fixed factor, the
 * other only turns ints into strings.
 */
#include "kit/ValueTransformer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kit::ValueTransformer;

// Forward multiplies by factor_ and reverse uses integer division. Both throw std::bad_any_cast
// when the any holds no int.
class Doubling : public ValueTransformer {
public:
    explicit Doubling(int factor) : factor_(factor) {}
    std::any transformedValue(const std::any& v) const override { return std::any_cast<int>(v) * factor_; }
    std::any reverseTransformedValue(const std::any& v) const override { return std::any_cast<int>(v) / factor_; }

private:
    int factor_;
};

// Only the forward direction is overridden, so reverseTransformedValue comes from the base class,
// which the second test expects to return an empty std::any.
class OneWay : public ValueTransformer {
public:
    std::any transformedValue(const std::any& v) const override { return std::to_string(std::any_cast<int>(v)); }
    bool allowsReverseTransformation() const override { return false; }
};

TEST(ValueTransformerTest, RegistryByNameReplacesAndRemoves) {
    EXPECT_EQ(ValueTransformer::valueTransformer("TestDoubling"), nullptr);
    ValueTransformer::setValueTransformer(std::make_shared<Doubling>(2), "TestDoubling");
    auto t = ValueTransformer::valueTransformer("TestDoubling");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::any_cast<int>(t->transformedValue(21)), 42);
    EXPECT_EQ(std::any_cast<int>(t->reverseTransformedValue(42)), 21);

    // Registering under a taken name replaces the entry. t still owns the factor-2 object through
    // its shared_ptr, so it keeps doubling.
    ValueTransformer::setValueTransformer(std::make_shared<Doubling>(3), "TestDoubling");
    EXPECT_EQ(std::any_cast<int>(ValueTransformer::valueTransformer("TestDoubling")->transformedValue(2)), 6);
    EXPECT_EQ(std::any_cast<int>(t->transformedValue(2)), 4);  // a transformer taken earlier lives on

    ValueTransformer::setValueTransformer(nullptr, "TestDoubling");
    EXPECT_EQ(ValueTransformer::valueTransformer("TestDoubling"), nullptr);
}

TEST(ValueTransformerTest, ReverseDefaultsToNothing) {
    OneWay t;
    EXPECT_EQ(std::any_cast<std::string>(t.transformedValue(7)), "7");
    EXPECT_FALSE(t.allowsReverseTransformation());
    EXPECT_FALSE(t.reverseTransformedValue(std::string("7")).has_value());
}

}  // namespace
