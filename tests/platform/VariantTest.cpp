/*
 * Pins down what a Variant gives when read as another type: numbers beyond the target's range,
 * text under a foreign locale, and held objects asked for by type.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "platform/Variant.h"

using platform::Variant;

TEST(Variant, DoubleToIntegerIsAlwaysDefined) {
    // NaN gives 0, values out of range stop at the nearest limit, and fractions are cut toward
    // zero, so -2.9 gives -2, not -3.
    struct Case {
        double value;
        std::int64_t expected;
    } cases[] = {
        {NAN, 0},
        {INFINITY, std::numeric_limits<std::int64_t>::max()},
        {-INFINITY, std::numeric_limits<std::int64_t>::min()},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {-1e300, std::numeric_limits<std::int64_t>::min()},
        {2.9, 2},
        {-2.9, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Variant(c.value).ToInt64(), c.expected);
    }
}

TEST(Variant, IntegerNarrowingKeepsTheLowBits) {
    // 2^32 + 5 has 5 in its low 32 bits; 0xFFFFFFFF has all 32 set, which is -1 when signed.
    EXPECT_EQ(Variant((1LL << 32) + 5).ToInt32(), 5);
    EXPECT_EQ(Variant(0xFFFFFFFFLL).ToInt32(), -1);
}

TEST(Variant, TextConversionsUseTheCLocale) {
    // German writes a decimal comma, so a conversion that followed the locale would stop at the
    // point and read 3.25 as 3.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_DOUBLE_EQ(Variant("3.25").ToDouble(), 3.25);
    EXPECT_EQ(Variant(3.5).ToString(), "3.5");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(Variant("12abc").ToInt64(), 12);
    EXPECT_EQ(Variant("abc").ToInt64(), 0);
    EXPECT_EQ(Variant("1e3").ToInt64(), 1000);
    EXPECT_TRUE(Variant("TRUE").ToBoolean());
    EXPECT_FALSE(Variant("0").ToBoolean());
}

TEST(Variant, HoldsNothingOrAnObject) {
    Variant nothing;
    EXPECT_TRUE(nothing.IsNull());
    EXPECT_EQ(nothing.ToString(), "");
    auto object = Variant::Object(std::string("inside"));
    ASSERT_NE(object.ObjectAs<std::string>(), nullptr);
    EXPECT_EQ(*object.ObjectAs<std::string>(), "inside");
    EXPECT_EQ(object.ObjectAs<int>(), nullptr);
    // Red is the second highest byte, 0x02 here.
    EXPECT_EQ(Variant(platform::Colour(0x01020304)).ToColour().Red(), 2);
}
