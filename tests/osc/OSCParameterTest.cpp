/*
 * Checks how OSCParameter turns values into OSC wire bytes and back. A parameter pairs a type tag
 * with a raw payload: constructors and setters write both, getters interpret the payload, and
 * changing the tag reshapes the bytes already there. Booleans, nil and impulse have no payload, so
 * their meaning rests on the tag. Payloads are compared as hex text, which shows byte order,
 * terminators and padding exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "osc/OSCParameter.h"
#include "platform/Errors.h"
#include "tests/common/TestSupport.h"

using ObrelOSC::OSCMIDI;
using ObrelOSC::OSCParameter;
using ObrelOSC::OSCParameterType;
using ObrelOSC::OSCTimeTag;
using platform::Variant;
using testsupport::FromHex;
using testsupport::ToHex;
using Type = ObrelOSC::OSCParameterType;

namespace {

// A parameter without a payload gives an empty string, which is what the tables expect for T, F, N
// and I.
std::string Payload(const OSCParameter& p) { return ToHex(p.RawDataBytes()); }

// Takes a view with a length, so bytes from FromHex may contain zeros.
platform::ByteBlock Block(std::string_view bytes) { return platform::ByteBlock::FromString(bytes); }

}  // namespace

TEST(OSCParameter, ConstructorWritesTheWireForm) {
    struct Case {
        const char* name;
        OSCParameter parameter;
        const char* tag;
        const char* bytes;
    };
    // Must stand before the table, since the time tag there is built from calendar fields while
    // the table is initialised. A fixed zone keeps its bytes the same on every machine.
    testsupport::ScopedTimeZone zone("UTC");
    // Out-of-range doubles saturate and NaN gives 0, but a too-wide integer keeps its low 32 bits,
    // so 2^32 + 5 becomes 5. Strings need a terminator, so "abcd" grows to eight bytes; blobs
    // carry a size instead, so four bytes get no padding. The time tag counts seconds from 1900:
    // 1904-01-01 is 1460 days or 126144000 seconds, 07 84 ce 00, and half a second is 80 00 00 00
    // in the fraction.
    const Case cases[] = {
        {"int32 one", {Type::Int32, 1}, "i", "00 00 00 01"},
        {"int32 keeps the low bits", {Type::Int32, (1LL << 32) + 5}, "i", "00 00 00 05"},
        {"int32 from a huge double saturates", {Type::Int32, 1e20}, "i", "7f ff ff ff"},
        {"int32 from minus infinity saturates",
         {Type::Int32, -std::numeric_limits<double>::infinity()},
         "i",
         "80 00 00 00"},
        {"int32 from NaN is zero", {Type::Int32, std::nan("")}, "i", "00 00 00 00"},
        {"int32 from text", {Type::Int32, "42"}, "i", "00 00 00 2a"},
        {"int64 minus one", {Type::Int64, -1}, "h", "ff ff ff ff ff ff ff ff"},
        {"int64 from NaN is zero", {Type::Int64, std::nan("")}, "h", "00 00 00 00 00 00 00 00"},
        {"int64 from a huge double saturates",
         {Type::Int64, 1e300},
         "h",
         "7f ff ff ff ff ff ff ff"},
        {"float eight", {Type::Float, 8.0}, "f", "41 00 00 00"},
        {"float beyond its range is infinite", {Type::Float, 1e300}, "f", "7f 80 00 00"},
        {"double eight", {Type::Double, 8.0}, "d", "40 20 00 00 00 00 00 00"},
        {"string abc", {Type::String, "abc"}, "s", "61 62 63 00"},
        {"string of four letters", {Type::String, "abcd"}, "s", "61 62 63 64 00 00 00 00"},
        {"empty string", {Type::String, ""}, "s", "00 00 00 00"},
        {"absent string", {Type::String, Variant()}, "s", "00 00 00 00"},
        {"string ending in zero", {Type::String, std::string("abc\0", 4)}, "s", "61 62 63 00"},
        {"symbol", {Type::Symbol, "ab"}, "S", "61 62 00 00"},
        {"blob of three bytes",
         {Type::Blob, Variant::Object(Block("abc"))},
         "b",
         "00 00 00 03 61 62 63 00"},
        {"blob of no bytes", {Type::Blob, Variant::Object(Block(""))}, "b", "00 00 00 00"},
        {"blob of four bytes",
         {Type::Blob, Variant::Object(Block("abcd"))},
         "b",
         "00 00 00 04 61 62 63 64"},
        {"character A", {Type::Character, "A"}, "c", "41 00 00 00"},
        {"character AB", {Type::Character, "AB"}, "c", "41 00 00 00"},
        {"four-byte character fills the payload",
         {Type::Character, "\xF0\x9F\x8E\xAD"},
         "c",
         "f0 9f 8e ad"},
        {"colour", {Type::Color, platform::Colour::FromRGB(1, 2, 3, 4)}, "r", "01 02 03 04"},
        {"midi", {Type::MIDI, Variant::Object(OSCMIDI(1, 144, 60, 127))}, "m", "01 90 3c 7f"},
        {"midi from a non-MIDI value", {Type::MIDI, 5}, "m", "00 00 00 00"},
        {"time tag",
         {Type::TimeTag, Variant::Object(OSCTimeTag(1904, 1, 1, 0, 0, 0.5))},
         "t",
         "07 84 ce 00 80 00 00 00"},
        {"boolean true", {Type::Boolean, true}, "T", ""},
        {"boolean false", {Type::Boolean, false}, "F", ""},
        {"nil", {Type::Nil, 5}, "N", ""},
        {"impulse", {Type::Impulse, Variant()}, "I", ""},
        {"type 0 is nil", {static_cast<Type>(0), 5}, "N", ""},
        {"type 16 is nil", {static_cast<Type>(16), 5}, "N", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.parameter.TypeTag(), c.tag);
        EXPECT_EQ(Payload(c.parameter), c.bytes);
    }
}

TEST(OSCParameter, TypesAndPayloadsOfSpecialArguments) {
    OSCParameter yes(Type::Boolean, true);
    EXPECT_EQ(yes.Type(), Type::Boolean);
    EXPECT_FALSE(yes.RawData().has_value());
    // T and F are two tags of one type, so changing the value changes the tag while Type stays
    // Boolean.
    yes.SetBooleanValue(false);
    EXPECT_EQ(yes.TypeTag(), "F");
    EXPECT_EQ(yes.Type(), Type::Boolean);

    OSCParameter nil;
    EXPECT_EQ(nil.Type(), Type::Nil);
    EXPECT_FALSE(nil.HasRawData());
    EXPECT_EQ(OSCParameter(static_cast<Type>(16), 1).Type(), Type::Nil);

    // A custom parameter built from a block has a single zero byte as its tag until another is
    // set. Its bytes are padded to four without a size or a terminator; a value that is not a
    // block throws.
    OSCParameter custom(Type::Custom, Variant::Object(Block("xyz")));
    EXPECT_EQ(custom.TypeTag(), std::string(1, '\0'));
    EXPECT_EQ(Payload(custom), "78 79 7a 00");
    EXPECT_THROW(OSCParameter(Type::Custom, 5), platform::TypeMismatchException);
}

TEST(OSCParameter, GettersReadThePayloadWhateverTheType) {
    // Without a payload the getters fall back to zero, empty or no value. TimeTagValue is the
    // exception and throws, so callers must check before asking for it.
    OSCParameter empty;
    EXPECT_EQ(empty.Int32Value(), 0);
    EXPECT_EQ(empty.DoubleValue(), 0);
    EXPECT_EQ(empty.NumberValue(), 0);
    EXPECT_EQ(empty.StringValue(), "");
    EXPECT_EQ(empty.ColorValue(), platform::Colour());
    EXPECT_FALSE(empty.MIDIValue().has_value());
    EXPECT_THROW(empty.TimeTagValue(), platform::NilObjectException);

    // An eight-byte getter on a four-byte payload gives 0, not a number made from the half that
    // exists.
    OSCParameter four(Type::Int32, 7);
    EXPECT_EQ(four.Int64Value(), 0);
    EXPECT_EQ(four.uInt64Value(), 0u);
    EXPECT_EQ(four.DoubleValue(), 0);  // never reads past the payload

    OSCParameter minusFive(Type::Int32, 0);
    minusFive.SetInt32Value(-5);
    EXPECT_EQ(Payload(minusFive), "ff ff ff fb");
    // NumberValue goes by the type, unlike the plain getters. A string "5" therefore counts as 0,
    // although constructing an Int32 from the text "42" does parse it.
    EXPECT_EQ(minusFive.NumberValue(), -5.0);
    EXPECT_EQ(OSCParameter(Type::String, "5").NumberValue(), 0);

    // The unsigned setter stores the same bits under the int32 tag, so the largest value reads
    // back as -1 through the signed getter.
    OSCParameter unsignedMax;
    unsignedMax.SetuInt32Value(0xFFFFFFFFu);
    EXPECT_EQ(unsignedMax.TypeTag(), "i");
    EXPECT_EQ(Payload(unsignedMax), "ff ff ff ff");
    EXPECT_EQ(unsignedMax.Int32Value(), -1);

    OSCParameter text;
    text.SetRawData(Block(FromHex("61 00 62 00")));
    EXPECT_EQ(text.StringValue(), "a");

    OSCParameter character(Type::Character, "AB");
    EXPECT_EQ(character.CharacterValue(), "A");

    OSCParameter blob(Type::Blob, Variant::Object(Block("abc")));
    EXPECT_EQ(blob.BlobValue(), "abc");
    // The size claims nine bytes but two are present; the getter returns those two.
    OSCParameter overlong;
    overlong.SetRawData(Block(FromHex("00 00 00 09 61 62")));
    EXPECT_EQ(overlong.BlobValue(), "ab");

    OSCParameter colour;
    colour.SetRawData(Block(FromHex("01 02 03 04")));
    EXPECT_EQ(colour.ColorValue(), platform::Colour::FromRGB(1, 2, 3, 4));

    for (Type type : {Type::TimeTag, Type::Character, Type::Color, Type::MIDI, Type::String})
        EXPECT_FALSE(OSCParameter(type, Variant()).IsNumeric());
    for (Type type : {Type::Int32, Type::Float, Type::Int64, Type::Double})
        EXPECT_TRUE(OSCParameter(type, 1).IsNumeric());

    OSCParameter midi;
    // Clearing the MIDI value turns the parameter into Nil. The time tag setter treats a missing
    // value differently and throws.
    midi.SetMIDIValue(std::nullopt);
    EXPECT_EQ(midi.Type(), Type::Nil);
    EXPECT_FALSE(midi.HasRawData());
}

// The type changes before the exception is thrown and the payload does not. Whoever catches it
// holds a time tag with the old four bytes of the int32, not the parameter as it was.
TEST(OSCParameter, TimeTagWithoutValueSetsTheTypeThenThrows) {
    OSCParameter p(Type::Int32, 3);
    EXPECT_THROW(p.SetTimeTagValue(std::nullopt), platform::NilObjectException);
    EXPECT_EQ(p.Type(), Type::TimeTag);
    EXPECT_EQ(Payload(p), "00 00 00 03");
}

// Retyping works on bits, not values. A payload that is too short is filled with zeros at the end
// and one that is too long is cut there.
TEST(OSCParameter, RetypingReshapesThePayload) {
    struct Case {
        const char* name;
        OSCParameter start;
        const char* tag;
        Type type;
        const char* newTag;
        const char* bytes;
    };
    // Distinct bytes show which half survives. Payloads are big-endian, so cutting to int32 leaves
    // 01 02 03 04, the high half, and not the low half a numeric conversion would keep.
    OSCParameter int64(Type::Int64, 0x0102030405060708LL);
    OSCParameter withNul;
    withNul.SetRawData(Block(std::string("ab\0", 3)));
    // Int32 1 becomes a float with the bits 00 00 00 01, not 1.0. Turning it into a blob puts the
    // size 4 in front, but a blob retyped as a blob is not wrapped a second time. A boolean has no
    // payload to reshape, so it becomes int32 0 even when true. Unknown tags keep just their first
    // character and leave the bytes alone.
    const Case cases[] = {
        {"int32 to time tag", {Type::Int32, 1}, "t", Type::TimeTag, "t", "00 00 00 01 00 00 00 00"},
        {"int64 to int32 keeps the high bytes", int64, "i", Type::Int32, "i", "01 02 03 04"},
        {"int32 to float keeps the bits", {Type::Int32, 1}, "f", Type::Float, "f", "00 00 00 01"},
        {"to custom x", {Type::Int32, 1}, "x", Type::Custom, "x", "00 00 00 01"},
        {"xyz gives x", {Type::Int32, 1}, "xyz", Type::Custom, "x", "00 00 00 01"},
        {"empty text gives an empty tag", {Type::Int32, 1}, "", Type::Custom, "", "00 00 00 01"},
        {"boolean to int32 is zero", {Type::Boolean, true}, "i", Type::Int32, "i", "00 00 00 00"},
        {"anything to T drops the payload", {Type::Int32, 1}, "T", Type::Boolean, "T", ""},
        {"anything to N drops the payload", {Type::Int32, 1}, "N", Type::Nil, "N", ""},
        {"int32 to string",
         {Type::Int32, 0x41424344},
         "s",
         Type::String,
         "s",
         "41 42 43 44 00 00 00 00"},
        {"ending zero stays single", withNul, "S", Type::Symbol, "S", "61 62 00 00"},
        {"int32 to blob", {Type::Int32, 1}, "b", Type::Blob, "b", "00 00 00 04 00 00 00 01"},
        {"blob stays a blob",
         {Type::Blob, Variant::Object(Block("a"))},
         "b",
         Type::Blob,
         "b",
         "00 00 00 01 61 00 00 00"},
        {"character from the first byte",
         {Type::Int32, 0x41424344},
         "c",
         Type::Character,
         "c",
         "41 00 00 00"},
        {"character from a zero byte", {Type::Int32, 1}, "c", Type::Character, "c", "00 00 00 00"},
        {"lower s and upper S differ", {Type::String, "a"}, "S", Type::Symbol, "S", "61 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, so each case retypes a copy.
        OSCParameter p = c.start;
        p.SetTypeTag(c.tag);
        EXPECT_EQ(p.Type(), c.type);
        EXPECT_EQ(p.TypeTag(), c.newTag);
        EXPECT_EQ(Payload(p), c.bytes);
    }
}

// As an int32 the former true has the payload 0, yet BooleanValue still says true: the flag is
// kept apart from the bytes. Setting F changes it.
TEST(OSCParameter, BooleanValueSurvivesRetyping) {
    OSCParameter p(Type::Boolean, true);
    p.SetTypeTag("i");
    EXPECT_TRUE(p.BooleanValue());
    p.SetTypeTag("F");
    EXPECT_FALSE(p.BooleanValue());
}

TEST(OSCParameter, CustomValuePadsTheBytesUnderTheFirstTagCharacter) {
    // An empty value is accepted here and leaves no payload, whereas a value of the wrong kind,
    // such as 5, throws.
    OSCParameter custom(Type::Custom, Variant());
    EXPECT_FALSE(custom.HasRawData());
    custom.CustomValue("xy", Block("12345"));
    EXPECT_EQ(custom.TypeTag(), "x");
    EXPECT_EQ(Payload(custom), "31 32 33 34 35 00 00 00");
    // An empty block removes the payload altogether rather than leaving one of zero length.
    custom.CustomValue("z", Block(""));
    EXPECT_FALSE(custom.HasRawData());

    OSCParameter int32(Type::Int32, 1);
    // On a parameter that is not custom the new tag is ignored but the bytes are still replaced,
    // leaving an eight-byte payload under the tag i.
    int32.CustomValue("xy", Block("12345"));
    EXPECT_EQ(int32.TypeTag(), "i");
    EXPECT_EQ(Payload(int32), "31 32 33 34 35 00 00 00");
}

TEST(OSCAlignment, PadsToFourBytes) {
    // The flag asks for a terminating zero. Text that already ends in one gets no second, so three
    // bytes grow to four; an empty text becomes four zeros with the flag and stays empty without
    // it.
    EXPECT_EQ(ToHex(ObrelOSC::Align32Bit(std::string("ab\0", 3), true)), "61 62 00 00");
    EXPECT_EQ(ToHex(ObrelOSC::Align32Bit("abcde", true)), "61 62 63 64 65 00 00 00");
    EXPECT_EQ(ToHex(ObrelOSC::Align32Bit("abcde", false)), "61 62 63 64 65 00 00 00");
    EXPECT_EQ(ToHex(ObrelOSC::Align32Bit("", true)), "00 00 00 00");
    EXPECT_EQ(ObrelOSC::Align32Bit("", false), "");
    // Gives the bytes missing to the next multiple of four once the second argument is added: 5 +
    // 1 is 6 and needs 2, while 3 + 1 needs none. Negative lengths follow the same rule, -3
    // needing 3 to reach 0.
    EXPECT_EQ(ObrelOSC::Pad32Bit(5, 1), 2);
    EXPECT_EQ(ObrelOSC::Pad32Bit(3, 1), 0);
    EXPECT_EQ(ObrelOSC::Pad32Bit(0, 0), 0);
    EXPECT_EQ(ObrelOSC::Pad32Bit(-3, 0), 3);
    EXPECT_EQ(ObrelOSC::Pad32Bit(-4, 0), 0);
    // Conform sets an exact length and does not round to four: three bytes become five by adding
    // zeros, or two by cutting the end.
    EXPECT_EQ(ToHex(ObrelOSC::Conform(Block("abc"), 5).Bytes()), "61 62 63 00 00");
    EXPECT_EQ(ToHex(ObrelOSC::Conform(Block("abc"), 2).Bytes()), "61 62");
}
