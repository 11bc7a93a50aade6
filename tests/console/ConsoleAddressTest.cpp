/*
 * Checks how console addresses and number texts are read and written, and how a list sent in
 * several messages is joined again. The ConsoleAddress cases compare single inputs with their
 * results. The assembler cases feed one Assembler message after message, and there the order
 * matters, since a part is judged by what came before it. A list's address ends in the index of
 * the part's first element and the total count, and the int parameters stand for the elements.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "console/ConsoleAddress.h"
#include "console/ConsoleListAssembler.h"

TEST(ConsoleAddress, NumbersFieldsFromOneWithTheEmptyFirstField) {
    ConsoleAddress user("/eos/out/user");
    // The text before the leading slash counts as field 1, so the fields are "", "eos", "out" and
    // "user". A trailing slash adds an empty field in the same way.
    EXPECT_EQ(user.FieldCount(), 4u);
    EXPECT_EQ(user.Field(1), "");
    EXPECT_EQ(user.Field(2), "eos");
    EXPECT_EQ(user.Field(4), "user");
    // A number past the end, or 0, gives an empty text, the same as a field that is there but
    // empty; only FieldCount tells them apart.
    EXPECT_EQ(user.Field(5), "");
    EXPECT_EQ(user.Field(0), "");
    EXPECT_EQ(ConsoleAddress("/eos/out/user/").FieldCount(), 5u);
    EXPECT_EQ(ConsoleAddress("/eos//out").Field(3), "");
    EXPECT_TRUE(ConsoleAddress("/EOS/Out").FieldIs(2, "eos"));
    EXPECT_TRUE(ConsoleAddress("/EOS/Out").FieldIs(3, "OUT"));
    // The whole field must match, not just its beginning.
    EXPECT_FALSE(ConsoleAddress("/eoss").FieldIs(2, "eos"));
}

TEST(ConsoleAddress, ReadsTheLeadingNumberStrictly) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    // Reading stops at the first character that does not fit: "1e5" gives 1 and "0x10" gives 0. A
    // digit must come before the point, and leading blanks are not skipped. Text without a number
    // gives 0, while a number too large gives nothing.
    const Case cases[] = {
        {"1", 1.0},    {"12.5", 12.5},
        {"01", 1.0},   {"1.0", 1.0},
        {"2.9", 2.9},  {"5.", 5.0},
        {"5abc", 5.0}, {"x", 0.0},
        {"", 0.0},     {"-3", -3.0},
        {"-", 0.0},    {".5", 0.0},
        {" 5", 0.0},   {"1e5", 1.0},
        {"inf", 0.0},  {"nan", 0.0},
        {"0x10", 0.0}, {std::string(400, '9'), std::nullopt},  // too large: dropped, never cast
    };
    for (const auto& c : cases) {
        // Cut short so that the 400 digits do not flood a failure message.
        SCOPED_TRACE(c.text.substr(0, 12));
        EXPECT_EQ(LeadingNumber(c.text), c.value);
    }
}

TEST(ConsoleAddress, TruncatesOnlyWhatFitsAnInteger) {
    EXPECT_EQ(TruncatedInt32(2.9), 2);
    EXPECT_EQ(TruncatedInt32(-2.9), -2);
    // The limit applies after the fraction is cut: 2147483647.5 becomes the largest 32-bit value,
    // and 2147483648 is the first that no longer fits.
    EXPECT_EQ(TruncatedInt32(2147483647.5), 2147483647);
    EXPECT_EQ(TruncatedInt32(2147483648.0), std::nullopt);
    EXPECT_EQ(TruncatedInt32(-2147483649.0), std::nullopt);
    // Casting NaN or an infinity to an integer is undefined in C++, so these must give nothing.
    EXPECT_EQ(TruncatedInt32(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(TruncatedInt32(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(ConsoleAddress, WritesNumbersWithoutLocale) {
    EXPECT_EQ(PlainNumberText(5), "5");
    EXPECT_EQ(PlainNumberText(5.5), "5.5");
    EXPECT_EQ(PlainNumberText(0), "0");
    // Written out in full, where a general format such as printf's %g would give 1e+08.
    EXPECT_EQ(PlainNumberText(100000000), "100000000");
    // Cue numbers are rounded to three decimals, with no trailing zeros. -0.0001 rounds to zero
    // and must lose its sign too.
    EXPECT_EQ(CueNumberText(1.23456), "1.235");
    EXPECT_EQ(CueNumberText(3.25), "3.25");
    EXPECT_EQ(CueNumberText(5), "5");
    EXPECT_EQ(CueNumberText(0.5), "0.5");
    EXPECT_EQ(CueNumberText(-0.0001), "0");
    EXPECT_EQ(CueNumberText(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(CueNumberText(1e300), std::nullopt);
    EXPECT_TRUE(IsPlainDecimal("10"));
    EXPECT_TRUE(IsPlainDecimal("10.25"));
    EXPECT_FALSE(IsPlainDecimal("10."));
    EXPECT_FALSE(IsPlainDecimal("-1"));
    EXPECT_FALSE(IsPlainDecimal("1/fire"));
    EXPECT_FALSE(IsPlainDecimal(""));
}

namespace {

using Assembler = ConsoleListAssembler<int>;

// Gives no byte size, for the cases where the size of a list plays no part.
std::optional<Assembler::Message> Feed(Assembler& assembler, const char* address,
                                       std::vector<int> parameters) {
    return assembler.Take(ConsoleAddress(address), std::move(parameters));
}

}  // namespace

TEST(ConsoleListAssembler, PassesWholeMessagesThrough) {
    Assembler assembler;
    auto plain = Feed(assembler, "/eos/out/get/cue/1/5/0/list", {1, 2, 3});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->parameters.size(), 3u);
    // Starts at 0 and brings all 3 of 3 elements, so it is handed on at once and nothing stays
    // pending.
    auto whole = Feed(assembler, "/eos/out/get/cue/1/5/0/list/0/3", {1, 2, 3});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->address, "/eos/out/get/cue/1/5/0/list/0/3");
    auto other = Feed(assembler, "/eos/out/active/cue/1/5", {7});
    ASSERT_TRUE(other);
    EXPECT_EQ(assembler.PendingCount(), 0u);
}

TEST(ConsoleListAssembler, GathersASplitListInOrder) {
    Assembler assembler;
    // Two elements from index 0 mean that the next part must start at 2, and the one after at 4;
    // with 4 + 1 = 5 the list is complete. Letter case does not make it another list, and the
    // result carries the head's address.
    EXPECT_FALSE(Feed(assembler, "/eos/out/get/cue/1/5/0/list/0/5", {0, 1}));
    EXPECT_FALSE(Feed(assembler, "/EOS/OUT/GET/CUE/1/5/0/LIST/2/5", {2, 3}));
    auto whole = Feed(assembler, "/eos/out/get/cue/1/5/0/list/4/5", {4});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->address, "/eos/out/get/cue/1/5/0/list/0/5");
    EXPECT_EQ(whole->parameters, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(assembler.PendingCount(), 0u);
}

TEST(ConsoleListAssembler, DropsWhatDoesNotFollowOn) {
    Assembler assembler;
    // A continuation without its head.
    EXPECT_FALSE(Feed(assembler, "/eos/out/get/cue/1/5/0/list/2/4", {2, 3}));
    // A continuation of another list (another count) or with a gap.
    EXPECT_FALSE(Feed(assembler, "/eos/out/get/cue/1/6/0/list/0/4", {0, 1}));
    EXPECT_FALSE(Feed(assembler, "/eos/out/get/cue/1/6/0/list/2/5", {2, 3}));
    EXPECT_FALSE(Feed(assembler, "/eos/out/get/cue/1/6/0/list/3/4", {3}));
    EXPECT_EQ(assembler.PendingCount(), 0u);
    // This would have followed the head, but that list has been given up, so it is refused as
    // well.
    EXPECT_FALSE(Feed(assembler, "/eos/out/get/cue/1/6/0/list/2/4", {2, 3}));
    // More elements than the count, and an absurd count.
    EXPECT_FALSE(Feed(assembler, "/eos/out/get/cue/1/7/0/list/0/2", {0, 1, 2}));
    EXPECT_FALSE(Feed(assembler, "/eos/out/get/cue/1/7/0/list/0/99999", {0}));
    EXPECT_EQ(assembler.PendingCount(), 0u);
    // Six matches the messages refused: 2/4 twice, 2/5, 3/4, 0/2 and 0/99999. The head 0/4 was
    // taken and adds nothing, though its list never came whole.
    EXPECT_EQ(assembler.DroppedCount(), 6u);
}

TEST(ConsoleListAssembler, BoundsTheBytesOfAList) {
    Assembler assembler;
    // Two such parts pass the limit whether it is even or odd: for 1000, 501 + 501 = 1002. The
    // third part is then refused although it would complete the count.
    const std::size_t half = Assembler::kMaxListBytes / 2 + 1;
    EXPECT_FALSE(assembler.Take(ConsoleAddress("/eos/out/get/cue/1/5/0/list/0/3"), {0}, half));
    EXPECT_FALSE(assembler.Take(ConsoleAddress("/eos/out/get/cue/1/5/0/list/1/3"), {1}, half));
    EXPECT_FALSE(assembler.Take(ConsoleAddress("/eos/out/get/cue/1/5/0/list/2/3"), {2}, 1));
    EXPECT_EQ(assembler.PendingCount(), 0u);
    // The limit holds for a list that comes whole in one message too.
    EXPECT_FALSE(assembler.Take(ConsoleAddress("/eos/out/get/cue/1/5/0/list/0/1"), {0},
                                Assembler::kMaxListBytes + 1));
}

TEST(ConsoleListAssembler, KeepsABoundedNumberOfListsOpen) {
    Assembler assembler;
    for (int cue = 1; cue <= 40; ++cue) {
        std::string address = "/eos/out/get/cue/1/" + std::to_string(cue) + "/0/list/0/3";
        EXPECT_FALSE(assembler.Take(ConsoleAddress(address), {0}));
    }
    EXPECT_EQ(assembler.PendingCount(), Assembler::kMaxPendingLists);
    // The newest lists are still open.
    EXPECT_TRUE(Feed(assembler, "/eos/out/get/cue/1/40/0/list/1/3", {1, 2}));
    // The first list made room for later ones, so its remaining elements find no head.
    EXPECT_FALSE(Feed(assembler, "/eos/out/get/cue/1/1/0/list/1/3", {1, 2}));
}
