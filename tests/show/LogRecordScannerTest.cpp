/*
 * Holds ScanLogRecord to the behaviour of nlohmann::json. ExpectAgreement gives one text to both,
 * demands the same verdict on whether it is valid, and then compares field by field after
 * ByLibrary has put the library's result in the scanner's terms. Fixed texts cover known edges,
 * and random damage to realistic records covers the rest, with constant seeds so that a failing
 * round can be repeated. Zero bytes and very deep nesting are tested apart, with expectations of
 * their own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "platform/Json.h"
#include "show/LogRecordScanner.h"

namespace {

// What the JSON library makes of the text, in the scanner's terms, in `fields` (their texts are
// views into them, so they are not copied); false when it rejects the text.
bool ByLibrary(std::string_view text, LogRecordFields& fields) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    fields.isObject = document.is_object();
    // Valid text that is no object is accepted, with all fields left at their defaults.
    if (!fields.isObject) return true;
    // A key that is absent leaves the value untouched. For a repeated key the library keeps the
    // last value, so the scanner has to do so as well.
    const auto take = [&](const char* key, LogRecordValue& value) {
        auto found = document.find(key);
        if (found == document.end()) return;
        if (found->is_string()) {
            value.kind = LogRecordValue::Kind::Text;
            value.unescaped = found->get<std::string>();
            // Set after the string has its final storage, since the view points into it.
            value.text = value.unescaped;
        } else if (found->is_number()) {
            value.kind = LogRecordValue::Kind::Number;
            value.number = found->get<double>();
            // Integer here means that it fits a signed 64-bit value. 9223372036854775807 does;
            // 9223372036854775808 is held as unsigned and fails the comparison;
            // -9223372036854775809 is already a double in the library. The double in number is
            // filled in for integers too.
            value.isInteger =
                found->is_number_integer() &&
                (found->is_number_unsigned()
                     ? found->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)
                     : true);
            if (value.isInteger) value.integer = found->get<std::int64_t>();
        } else {
            // True, false, null, arrays and objects all end up here, which keeps them distinct
            // from an absent key.
            value.kind = LogRecordValue::Kind::Other;
        }
    };
    take("EventType", fields.EventType);
    take("List", fields.List);
    take("Number", fields.Number);
    take("Progress", fields.Progress);
    take("TimeStamp", fields.TimeStamp);
    take("Command", fields.Command);
    take("UserID", fields.UserID);
    take("CueData", fields.CueData);
    return true;
}

void ExpectSameValue(const LogRecordValue& a, const LogRecordValue& b, const std::string& text) {
    // A different kind ends this comparison, as the members below mean something only for their
    // own kind.
    ASSERT_EQ(a.kind, b.kind) << text;
    if (a.kind == LogRecordValue::Kind::Text) {
        EXPECT_EQ(a.text, b.text) << text;
    }
    if (a.kind == LogRecordValue::Kind::Number) {
        EXPECT_EQ(a.isInteger, b.isInteger) << text;
        if (a.isInteger) {
            EXPECT_EQ(a.integer, b.integer) << text;
        }
        // No tolerance: both readers must round the digits to the same double.
        EXPECT_EQ(a.number, b.number) << text;
    }
}

// fields: kept from an earlier scan, as the log reader keeps them from line to line.
void ExpectAgreement(const std::string& text, LogRecordFields& fields) {
    const bool accepted = ScanLogRecord(text, fields);
    // The library's side starts empty each time, so a value that the scanner failed to clear from
    // an earlier text shows up as a difference, even when the new text is no object.
    const auto library = std::make_unique<LogRecordFields>();
    ASSERT_EQ(accepted, ByLibrary(text, *library)) << "[" << text << "]";
    // What a refused text leaves in the fields is not compared, so nothing may be concluded about
    // it from these tests.
    if (!accepted) return;
    ASSERT_EQ(fields.isObject, library->isObject) << text;
    ExpectSameValue(fields.EventType, library->EventType, text);
    ExpectSameValue(fields.List, library->List, text);
    ExpectSameValue(fields.Number, library->Number, text);
    ExpectSameValue(fields.Progress, library->Progress, text);
    ExpectSameValue(fields.TimeStamp, library->TimeStamp, text);
    ExpectSameValue(fields.Command, library->Command, text);
    ExpectSameValue(fields.UserID, library->UserID, text);
    ExpectSameValue(fields.CueData, library->CueData, text);
    // An object is kept as written: read again, it is the library's own.
    if (fields.CueData.kind == LogRecordValue::Kind::Other && !fields.CueData.text.empty()) {
        EXPECT_EQ(nlohmann::json::parse(fields.CueData.text),
                  nlohmann::json::parse(text)["CueData"])
            << text;
    }
}

// For texts that should be judged alone, with no fields carried over from an earlier one.
void ExpectAgreement(const std::string& text) {
    LogRecordFields fields;
    ExpectAgreement(text, fields);
}

// Serve both as they stand and as raw material for random damage. Besides ordinary records they
// hold repeated keys, integers on both sides of the 64-bit limits and escapes. An overflow spoils
// the whole text even under a key nobody asks for, as with "x":1e400, while -1E-400 merely shrinks
// to zero and is accepted.
const char* const kSeeds[] = {
    R"({"EventType":"Cue","List":1,"Number":12.5,"Progress":0.0,"CueData":{"CueList":1,"Number":12.5,"Part":0,"Label":"Sun \"rise\"","Note":"","Scene":"Act 1","SceneEnd":false,"DelayUp":0,"TimeUp":3000},"TimeStamp":1781512800.25})",
    R"({"EventType":"CommandLine","UserID":2,"Command":"LIVE: Cue 5 : Chan 1 At Full #","Context":"Cue 5","State":"Live","TimeStamp":1781512800.1234})",
    R"({"EventType":"FileCreated","TimeStamp":1781512800})",
    R"({"EventType":"TimeCode","Hours":1,"Minutes":2,"Seconds":3,"Frames":4,"FrameRate":29.97,"Start":true,"Stop":false,"TimeStamp":1.5e9})",
    R"( { "Command" : "a\u00e9\ud83d\ude00\n\t\\\/" , "UserID" : -0 , "List" : [1, {"x": null}] } )",
    R"({"List":9223372036854775807,"UserID":9223372036854775808,"Number":-9223372036854775809})",
    R"({"Number":1e300,"Progress":-1E-400,"TimeStamp":0.000001e+5,"List":-12,"x":1e400})",
    R"({"Number":1e400})",
    R"({ "CueData" : { "Label" : "a" , "TimeUp" : [1, {"x":2}] } , "CueData" : {"Label":"b"} })",
    R"({"CueData":{"Label":"a"},"CueData":null,"List":1})",
    R"({"EventType":"Cue","CueData":[{"Label":"x"}],"Number":1})",
    R"({"EventType":"Cue","EventType":"CommandLine","Command":"x","Command":5})",
    "{\"Command\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xad\"}",
    R"([true,false,null,"x",1,-2.5e-3,{},[]])",
};

}  // namespace

TEST(LogRecordScanner, AgreesWithTheJsonLibraryOnChosenTexts) {
    for (const char* seed : kSeeds) ExpectAgreement(seed);
    // Bad number forms, lone or cut surrogate escapes, overlong or out-of-range UTF-8, stray
    // commas and text after the end. Some are valid on purpose: a raw 7f byte is allowed in a
    // string where a tab is not, and the library skips a byte order mark at the start but not at
    // the end.
    const char* texts[] = {
        "",
        " ",
        "{",
        "}",
        "{}",
        "[]",
        "01",
        "-",
        "-01",
        "1.",
        ".5",
        "1e",
        "1e+",
        "+1",
        "0x10",
        "tru",
        "nul",
        "\"",
        "\"\\u12\"",
        "\"\\uD800\"",
        "\"\\uDC00\"",
        "\"\\uD800\\u0041\"",
        "\"\\x\"",
        "\"a\tb\"",
        "\"\x7f\"",
        "\"\xc0\x80\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xe0\x9f\xbf\"",
        "\"\xf0\x8f\xbf\xbf\"",
        "\"\xc3\"",
        "{\"a\":1,}",
        "[1,]",
        "{\"a\" 1}",
        "{\"a\":1 \"b\":2}",
        "{1:2}",
        "\xEF\xBB\xBF{}",
        "{}\xEF\xBB\xBF",
        "{} {}",
        "\"\\u0000\"",
        "[\n\r\t 1 ]",
        "[\v1]",
        "[\f1]",
        "1 ",
        "  \"EventType\"  ",
        "{\"EventType\":\"Cue\"} x",
    };
    for (const char* text : texts) ExpectAgreement(text);
}

TEST(LogRecordScanner, AgreesWithTheJsonLibraryOnDamagedRecords) {
    std::mt19937 random(1217);
    // No zero byte: the library takes one for the end of the text (see below).
    const std::string specials = "{}[]\",:\\ 0123456789-+.eEtrufalsn\x80\xbf\xc3\xe2\xf0\xff\x01";
    // Each round takes one seed and makes one to three random edits, so many texts stay almost
    // valid, which is where two readers are likeliest to differ.
    for (int round = 0; round < 40000; ++round) {
        std::string text = kSeeds[random() % std::size(kSeeds)];
        const int edits = 1 + static_cast<int>(random() % 3);
        // A cut at position 0 empties the text, and the modulo below would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
                case 0:
                    text[at] = specials[random() % specials.size()];
                    break;
                case 1:
                    // May ask for more than is left; erase stops at the end of the string.
                    text.erase(at, 1 + random() % 3);
                    break;
                case 2:
                    text.insert(at, 1, specials[random() % specials.size()]);
                    break;
                case 3:
                    // Cuts the record off, like a line whose writing was interrupted.
                    text.resize(at);
                    break;
            }
        }
        ExpectAgreement(text);
        // A fatal assertion returns only from the helper it stands in. Without this check the loop
        // would go on through all the remaining rounds.
        if (HasFatalFailure()) return;
    }
}

// The scanner remembers the last record's keys; a record whose keys differ from them only a
// little (a letter, a blank, an escape, a cut) must be read as if nothing were remembered.
TEST(LogRecordScanner, AgreesWithTheJsonLibraryLineAfterLineOnRecordsWithAlteredKeys) {
    const std::string intact =
        R"({"EventType":"CommandLine","UserID":2,"Command":"LIVE: Cue 5 : Chan 1 At Full #",)"
        R"("Context":"Cue 5","State":"Live","TimeStamp":1781512800.1234})";
    const std::string altered[] = {
        R"({"EventTyp":"Cue","UserID":2,"Command":"x","TimeStamp":1})",
        R"({"EventType" :"Cue","UserID" : 2,"Command":"x","TimeStamp":1})",
        R"({"EventType":"Cue","User"ID":2,"Command":"x","TimeStamp":1})",
        R"({"EventType":"Cue","UserIDs":2,"Command":"x","TimeStamp":1})",
        R"({"EventType":"Cue","UserID":2,"Command":"x","TimeStamp":1,"List":3,"Number":4})",
        R"({"EventType":"Cue","UserID":2,"Command":"x","Command":"y","Command":5})",
        R"({"eventType":"Cue","userID":2,"command":"x","timeStamp":1})",
        R"({"EventType":"Cue","UserID":2,"Command":"x","TimeStamp")",
        R"({"EventType":"Cue","UserID":2,"Command":"x","Tim)",
        R"({"EventType":"Cue","UserID":2,"Command":"x","TimeStamp":})",
        R"({"EventType":"Cue","UserID":2,"Command":"x","TimeStamp"})",
        R"({"EventType":)",
        R"({"E")",
        R"({"EventType":"Cue","UserID":2,"Command":"x","TimeStamp":1,"CueData":{"EventType":1}})",
    };
    // One set of fields for the whole test, so each line is read with whatever the line before it
    // left behind.
    LogRecordFields fields;
    for (const std::string& text : altered) {
        // The intact record comes first so that its keys are the ones remembered. The altered text
        // is then read twice: once against those keys and once right after itself.
        ExpectAgreement(intact, fields);
        ExpectAgreement(text, fields);
        ExpectAgreement(text, fields);
        if (HasFatalFailure()) return;
    }
    std::mt19937 random(4);
    // Mostly the characters that form, end or resemble a key, so that edits often hit the
    // comparison with remembered keys.
    const std::string specials = "\"{}:, \\ETUCu0";
    for (int round = 0; round < 20000; ++round) {
        std::string text = intact;
        const std::size_t at = random() % text.size();
        if (random() % 2)
            text[at] = specials[random() % specials.size()];
        else
            text.erase(at, 1);
        // Repeated in every round; otherwise an altered text would be measured against the
        // previous altered one.
        ExpectAgreement(intact, fields);
        ExpectAgreement(text, fields);
        if (HasFatalFailure()) return;
    }
}

TEST(LogRecordScanner, RefusesZeroBytesThatTheLibraryTakesForTheEnd) {
    LogRecordFields fields;
    // The length is given because a string made from the bare literal would stop at the zero byte.
    // The object takes 19 bytes, the zero byte one and the tail four, 24 in all.
    EXPECT_FALSE(ScanLogRecord(std::string("{\"EventType\":\"Cue\"}\0junk", 24), fields));
    EXPECT_FALSE(ScanLogRecord(std::string("\"a\0b\"", 5), fields));
}

TEST(LogRecordScanner, RejectsNestingBeyondItsLimit) {
    LogRecordFields fields;
    const int depth = kMaxLogRecordDepth;
    // Exactly at the limit is still accepted; one more level, though just as well formed, is
    // refused.
    EXPECT_TRUE(ScanLogRecord(std::string(depth, '[') + std::string(depth, ']'), fields));
    EXPECT_FALSE(ScanLogRecord(std::string(depth + 1, '[') + std::string(depth + 1, ']'), fields));
    // 1 << 20 is 1048576 open brackets. The answer must be a plain refusal, not an exhausted
    // stack.
    EXPECT_FALSE(ScanLogRecord(std::string(1 << 20, '['), fields));
}

TEST(LogRecordScanner, ReadsNumbersAsTheJsonLibraryDoesOnEitherSideOfItsShortCuts) {
    // Short cuts: integers of up to 18 digits, and up to 2^53 scaled by at most 10^22.
    const char* numbers[] = {
        "0",
        "-0",
        "-0.0",
        "0.1",
        "0.30000000000000004",
        "123456789012345678",
        "-123456789012345678",
        "1234567890123456789",
        "9223372036854775807",
        "-9223372036854775808",
        "9007199254740992.5",
        "9007199254740993.0",
        "900719925474099.3",
        "1e22",
        "1e23",
        "1.5e-22",
        "1.5e-23",
        "123456789e-30",
        "1781550000.1234",
        "1781550000.123456789",
        "1781550000.0000001",
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "4.9e-324",
        "2.2250738585072011e-308",
        "0.000001e+5",
        "00",
        "1.e5",
        "1e0000000000000000000001",
        "1e-0000000000000000000400",
    };
    for (const char* number : numbers) {
        // A bare number tests only whether it is accepted; the value itself is compared in the
        // record on the next line, where it has a field.
        ExpectAgreement(number);
        ExpectAgreement(std::string(R"({"TimeStamp":)") + number + "}");
    }
    std::mt19937_64 random(50);
    for (int round = 0; round < 20000; ++round) {
        std::string number = random() % 2 ? "-" : "";
        // The remainder keeps this to 18 digits, and the shift by up to 59 bits spreads the
        // lengths down to a single digit instead of leaving nearly all of them long.
        number += std::to_string(random() % 1000000000000000000ULL >> (random() % 60));
        // The fraction can have up to 20 digits, so together with the whole part it often goes
        // past 2^53.
        if (random() % 2) number += "." + std::to_string(random() >> (random() % 64));
        // Exponents run from -30 to 29 and so fall on both sides of the limit of 22.
        if (random() % 3 == 0) number += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
        ExpectAgreement(std::string(R"({"Number":)") + number + "}");
        if (HasFatalFailure()) return;
    }
}
