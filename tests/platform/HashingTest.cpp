/*
 * Checks the digests and Base64 against known answers. The digest functions return raw bytes, so
 * Hex spells them out for comparison, while Base64 already returns text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Hashing.h"

namespace {

// The bytes are read as unsigned: a negative char would index before the table. 0xa9 becomes "a9".
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

}  // namespace

// The published test vectors: FIPS 180 for the digests, RFC 4648 for Base64.
TEST(Hashing, DigestsAreTheRawBytesOfThePublishedVectors) {
    EXPECT_EQ(Hex(platform::Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Hex(platform::Sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(platform::Sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Hashing, Base64PadsAndKeepsEveryByte) {
    struct Case {
        std::string in;
        const char* out;
    };
    // One byte left over pads with "==", two with "=". The bytes 00 ff 80 split into the six-bit
    // values 0, 15, 62 and 0, which gives "AP+A".
    const Case cases[] = {
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x80", 3), "AP+A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(platform::Base64(c.in), c.out);
    }
}
