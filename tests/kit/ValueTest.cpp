/*
 * Checks kit::Value conversions: booleans and numbers convert into one another, doubles truncate
 * toward zero and clamp at INT64_MAX, strings never convert, and values of different types never
 * compare equal.
 */
#include "kit/Value.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueTest, NumbersConvertButStringsDoNot) {
    EXPECT_EQ(kit::Value(true).toInteger(), 1);
    EXPECT_EQ(kit::Value(2.9).toInteger(), 2);
    EXPECT_EQ(kit::Value(3).toDouble(), 3.0);
    EXPECT_EQ(kit::Value(0.0).toBool(), false);
    EXPECT_EQ(kit::Value("1").toBool(), std::nullopt);
    EXPECT_EQ(kit::Value("1").toInteger(), std::nullopt);
    EXPECT_EQ(kit::Value(1e300).toInteger(), INT64_MAX);
}

TEST(ValueTest, TypesStayDistinct) {
    EXPECT_NE(kit::Value(1), kit::Value(true));
    EXPECT_NE(kit::Value(1), kit::Value(1.0));
    EXPECT_EQ(kit::Value(kit::Dictionary{{"a", 1}}).find("a")->asInteger()[0], 1);
}

}  // namespace
