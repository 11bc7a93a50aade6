/*
 * Checks a byte buffer of fixed size: the big-endian layout its setters leave and its getters read
 * back, the bounds checks on reads and writes, and strings that hold zero bytes.
 */
#include <gtest/gtest.h>

#include "platform/ByteBlock.h"
#include "platform/Errors.h"
#include "tests/common/TestSupport.h"

using testsupport::ToHex;

TEST(ByteBlock, WritesAndReadsBigEndian) {
    platform::ByteBlock block(8);
    block.SetInt32(0, -5);
    block.SetUInt16(4, 0x1234);
    // -5 is 0xFFFFFFFB in two's complement, stored highest byte first; the last two bytes were not
    // set and read as zero.
    EXPECT_EQ(ToHex(block.Bytes()), "ff ff ff fb 12 34 00 00");
    EXPECT_EQ(block.Int32(0), -5);
    EXPECT_EQ(block.UInt32(0), 0xFFFFFFFBu);
    block.SetDouble(0, 8.0);
    // 8.0 is 2 to the power 3, so the biased exponent is 3 + 1023 = 0x402 and the fraction is
    // zero.
    EXPECT_EQ(ToHex(block.Bytes()), "40 20 00 00 00 00 00 00");
    EXPECT_EQ(block.Double(0), 8.0);
    block.SetFloat(4, 8.0f);
    EXPECT_EQ(block.Float(4), 8.0f);
    block.SetInt64(0, -1);
    EXPECT_EQ(block.UInt64(0), ~0ull);
}

TEST(ByteBlock, EveryReadPastTheEndThrows) {
    platform::ByteBlock block(6);
    EXPECT_THROW(block.Int32(3), platform::OutOfBoundsException);
    EXPECT_THROW(block.Int64(0), platform::OutOfBoundsException);
    EXPECT_THROW(block.Byte(6), platform::OutOfBoundsException);
    EXPECT_THROW(block.SetUInt32(4, 1), platform::OutOfBoundsException);
    EXPECT_THROW(block.StringValue(2, 5), platform::OutOfBoundsException);
    // Mid may start exactly at the end, as offset 6 does below, but not beyond it, even for zero
    // bytes.
    EXPECT_THROW(block.Mid(7, 0), platform::OutOfBoundsException);
    // An offset near the top of size_t must not wrap around the check.
    EXPECT_THROW(block.Int32(static_cast<std::size_t>(-2)), platform::OutOfBoundsException);
    EXPECT_NO_THROW(block.Int16(4));
    EXPECT_NO_THROW(block.Mid(6, 0));
}

TEST(ByteBlock, ConvertsToAndFromByteStrings) {
    // The explicit length keeps the zero byte; without it the string would end after "ab".
    auto block = platform::ByteBlock::FromString(std::string("ab\0c", 4));
    EXPECT_EQ(block.Size(), 4u);
    EXPECT_EQ(block.ToString(), std::string("ab\0c", 4));
    EXPECT_EQ(block.Mid(1, 2).ToString(), std::string("b\0", 2));
    EXPECT_EQ(block.StringValue(0, 2), "ab");
}
