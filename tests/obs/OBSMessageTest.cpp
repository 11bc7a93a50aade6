// Reading OBS's messages and writing the link's own, without a socket.
#include <gtest/gtest.h>

#include "obs/OBSMessage.h"

using namespace OBSProtocol;
using platform::Json;

namespace {

// An event whose data nests `depth` objects, inside the two levels of the envelope.
std::string Nested(int depth) {
    // The data starts as the number 1 and each pass wraps one more object round it, so a depth of
    // 2 gives {"a":{"a":1}}. With the outer object and "d" on top, a depth of 62 makes 64 levels
    // and 63 makes 65.
    std::string data = "1";
    for (int i = 0; i < depth; ++i) data = "{\"a\":" + data + "}";
    return "{\"op\": 5, \"d\": {\"eventType\": \"X\", \"eventData\": " + data + "}}";
}

}  // namespace

// Malformed text has to come back as no message at all, while an op the reader does not know is
// still read, with its number kept. A wrong type in one member, such as a request id that is a
// number, refuses the whole message.
TEST(OBSMessage, ReadsWhatEachOpCarriesAndRefusesTheMalformed) {
    struct Case {
        const char* name;
        std::string text;
        bool read;
        // Compared only where the message is read; the 0 in the refused rows is a filler.
        std::int64_t op;
    };
    // The depth limit is held from both sides: 64 levels are read and 65 refused, 200 brackets
    // inside a string count for nothing, and 100000 open ones must end in an ordinary refusal.
    const Case cases[] = {
        {"hello without password", R"({"op":0,"d":{"rpcVersion":1}})", true, 0},
        {"identified", R"({"op":2,"d":{"negotiatedRpcVersion":1}})", true, 2},
        {"event", R"({"op":5,"d":{"eventType":"A","eventData":{}}})", true, 5},
        {"event without data", R"({"op":5,"d":{"eventType":"ExitStarted"}})", true, 5},
        {"response", R"({"op":7,"d":{"requestType":"A"}})", true, 7},
        {"unknown op", R"({"op":42,"d":{}})", true, 42},
        {"not json", "not json", false, 0},
        {"array", "[1,2]", false, 0},
        {"no op", R"({"d":{}})", false, 0},
        {"no d", R"({"op":5})", false, 0},
        {"op as text", R"({"op":"5","d":{}})", false, 0},
        {"d as array", R"({"op":5,"d":[]})", false, 0},
        {"event type as number", R"({"op":5,"d":{"eventType":5,"eventData":{}}})", false, 0},
        {"event data as text", R"({"op":5,"d":{"eventType":"A","eventData":"x"}})", false, 0},
        {"event without type", R"({"op":5,"d":{"eventData":{}}})", false, 0},
        {"response without type", R"({"op":7,"d":{"responseData":{}}})", false, 0},
        {"response data as array", R"({"op":7,"d":{"requestType":"A","responseData":[]}})", false,
         0},
        {"request id as number", R"({"op":7,"d":{"requestType":"A","requestId":7}})", false, 0},
        {"status as text", R"({"op":7,"d":{"requestType":"A","requestStatus":"ok"}})", false, 0},
        {"status code as text",
         R"({"op":7,"d":{"requestType":"A","requestStatus":{"result":false,"code":"204"}}})", false,
         0},
        {"hello authentication as text", R"({"op":0,"d":{"authentication":"x"}})", false, 0},
        {"hello salt missing", R"({"op":0,"d":{"authentication":{"challenge":"c"}}})", false, 0},
        {"64 levels", Nested(62), true, 5},
        {"65 levels", Nested(63), false, 0},
        {"brackets inside strings do not count",
         R"({"op":5,"d":{"eventType":")" + std::string(200, '[') + R"(","eventData":{}}})", true,
         5},
        {"deep and unclosed", std::string(100000, '['), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = ReadMessage(c.text);
        // Stops the test on a mismatch, because the check on the op dereferences the message.
        ASSERT_EQ(message.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(message->Op, c.op);
        }
    }
}

TEST(OBSMessage, KeepsTheMembersTheLinkUses) {
    auto hello = ReadMessage(
        R"({"op":0,"d":{"rpcVersion":1,"authentication":{"challenge":"ch","salt":"sa"}}})");
    ASSERT_TRUE(hello && hello->Authentication);
    EXPECT_EQ(hello->Authentication->Challenge, "ch");
    EXPECT_EQ(hello->Authentication->Salt, "sa");

    // A refused request is still a message that was read: the refusal shows in RequestSucceeded
    // and the status code. The id must equal what RequestId(3) writes, zeros in front included,
    // which is how an answer can be matched to its request.
    auto refused = ReadMessage(
        R"({"op":7,"d":{"requestType":"SplitRecordFile","requestId":"ZEVRIN-00000000000000003","requestStatus":{"result":false,"code":204}}})");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->RequestType, "SplitRecordFile");
    EXPECT_EQ(refused->RequestId, RequestId(3));
    EXPECT_FALSE(refused->RequestSucceeded);
    EXPECT_EQ(refused->RequestStatusCode, kUnknownRequestType);
    EXPECT_FALSE(refused->ResponseData);

    auto answer = ReadMessage(
        R"({"op":7,"d":{"requestType":"GetRecordStatus","requestStatus":{"result":true,"code":100},"responseData":{"outputActive":true}}})");
    ASSERT_TRUE(answer && answer->ResponseData);
    // This answer carries no request id, and that reads as an empty text instead of refusing the
    // message.
    EXPECT_EQ(answer->RequestId, "");
    EXPECT_TRUE(answer->RequestSucceeded);
    EXPECT_EQ((*answer->ResponseData)["outputActive"], true);

    auto exit = ReadMessage(R"({"op":5,"d":{"eventType":"ExitStarted"}})");
    ASSERT_TRUE(exit);
    // An event may come without data, so HasEventData tells its absence apart from data that is
    // there.
    EXPECT_FALSE(exit->HasEventData);
}

TEST(OBSMessage, WritesIdentifyAndRequests) {
    // Both identify texts are compared as strings, so the blanks after the colons and the order of
    // the members count. The requests further down are parsed first, which leaves them free in
    // both.
    EXPECT_EQ(IdentifyText(std::nullopt), R"({"op": 1,"d": {"rpcVersion": 1}})");
    EXPECT_EQ(IdentifyText(std::nullopt).size(), 32u);
    EXPECT_EQ(IdentifyText(std::string("abc")),
              R"({"op": 1,"d": {"rpcVersion": 1,"authentication": "abc"}})");

    Json request = Json::parse(RequestText("StartRecord", nullptr, 42));
    ASSERT_EQ(request.size(), 2u);
    EXPECT_EQ(request["op"], 6);
    // Exactly two members, the type and the id: with a null data pointer no "requestData" may be
    // written, not even an empty one.
    ASSERT_EQ(request["d"].size(), 2u);
    EXPECT_EQ(request["d"]["requestType"], "StartRecord");
    EXPECT_EQ(request["d"]["requestId"], "ZEVRIN-00000000000000042");

    // The flag only chooses the key that names the input, "inputUuid" or "inputName". The quotes,
    // the line break and the letters beyond ASCII have to survive the escaping and come back
    // unchanged from the parser.
    for (bool byUuid : {true, false}) {
        request = Json::parse(SetTextRequestText(byUuid, "zevrin: \"{{Cue}}\"", "Café\n♪", 7));
        EXPECT_EQ(request["op"], 6);
        EXPECT_EQ(request["d"]["requestType"], "SetInputSettings");
        EXPECT_EQ(request["d"]["requestId"], "ZEVRIN-00000000000000007");
        const Json expected = {{byUuid ? "inputUuid" : "inputName", "zevrin: \"{{Cue}}\""},
                               {"inputSettings", {{"text", "Café\n♪"}}}};
        // The whole object is compared, so a member beyond the two expected would fail as well.
        EXPECT_EQ(request["d"]["requestData"], expected);
    }

    // An empty chapter name is still sent, as an empty text. The request number lies above 2^53,
    // so a passage through a double would change its last digits; with its 18 digits it is written
    // whole, without zeros in front.
    Json data = {{"chapterName", ""}};
    request = Json::parse(RequestText("CreateRecordChapter", &data, 123456789012345678ull));
    EXPECT_EQ(request["d"]["requestId"], "ZEVRIN-123456789012345678");
    EXPECT_EQ(request["d"]["requestData"]["chapterName"], "");
}

TEST(OBSMessage, AnswersThePasswordChallengeAsOBSChecksIt) {
    // Worked out with Python's hashlib and base64 for password "secret".
    EXPECT_EQ(AuthenticationString("secret", "c2FsdA==", "Y2hhbGxlbmdl"),
              "eN/ieKqnWprn+xvS0EIS18A7gywuQ+awina9FX1LU7U=");
}

TEST(OBSMessage, RecordStateChangedGivesTheStateToShow) {
    struct Case {
        const char* name;
        const char* data;
        // Empty where no change is given back. The ignored flag then tells the two reasons apart:
        // true for a state that is passed over, such as STARTING, and false for an event whose
        // members have the wrong type.
        std::optional<RecordState> state;
        bool ignored;
        const char* path;
        std::optional<RecordStep> step = std::nullopt;  // the movie clock's step
        // True in the STOPPING row alone, where the event moves the movie clock while the state
        // still reads Recording, although outputActive is already false.
        bool passing = false;
    };
    // Where the output state is known it decides over outputActive: PAUSED gives Paused whether
    // the flag is true or false. Without a state the flag decides alone, and a null or missing
    // flag counts as false, so it gives Stopped. Those rows expect no step, since only a named
    // state moves the clock. A null or missing path reads as an empty text.
    const Case cases[] = {
        {"started",
         R"({"outputActive":true,"outputState":"OBS_WEBSOCKET_OUTPUT_STARTED","outputPath":"/r.mp4"})",
         RecordState::Recording, false, "/r.mp4", RecordStep::Started},
        {"resumed", R"({"outputActive":true,"outputState":"OBS_WEBSOCKET_OUTPUT_RESUMED"})",
         RecordState::Recording, false, "", RecordStep::Resumed},
        {"paused as 5.1 sends it",
         R"({"outputActive":false,"outputState":"OBS_WEBSOCKET_OUTPUT_PAUSED"})",
         RecordState::Paused, false, "", RecordStep::Paused},
        {"paused as newer OBS sends it",
         R"({"outputActive":true,"outputState":"OBS_WEBSOCKET_OUTPUT_PAUSED"})",
         RecordState::Paused, false, "", RecordStep::Paused},
        {"stopped",
         R"({"outputActive":false,"outputState":"OBS_WEBSOCKET_OUTPUT_STOPPED","outputPath":null})",
         RecordState::Stopped, false, "", RecordStep::Stopped},
        {"starting passes",
         R"({"outputActive":false,"outputState":"OBS_WEBSOCKET_OUTPUT_STARTING"})", std::nullopt,
         true, ""},
        {"stopping tells the clock only",
         R"({"outputActive":false,"outputState":"OBS_WEBSOCKET_OUTPUT_STOPPING"})",
         RecordState::Recording, false, "", RecordStep::Stopping, true},
        {"unknown state passes", R"({"outputActive":true,"outputState":"SOMETHING_NEW"})",
         std::nullopt, true, ""},
        {"no state, active", R"({"outputActive":true})", RecordState::Recording, false, ""},
        {"no state, inactive", R"({"outputActive":false})", RecordState::Stopped, false, ""},
        {"no state, null", R"({"outputActive":null})", RecordState::Stopped, false, ""},
        {"no state, missing", R"({})", RecordState::Stopped, false, ""},
        {"active as text", R"({"outputActive":"true"})", std::nullopt, false, ""},
        {"state as number", R"({"outputActive":true,"outputState":3})", std::nullopt, false, ""},
        {"path as number", R"({"outputActive":true,"outputPath":3})", std::nullopt, false, ""},
        // Once read both for the strip and for the movie clock: a start whose path is no text
        // is dropped whole, and a null state gives a state to show but no step.
        {"started, path as number",
         R"({"outputActive":true,"outputState":"OBS_WEBSOCKET_OUTPUT_STARTED","outputPath":3})",
         std::nullopt, false, ""},
        {"started, active as text",
         R"({"outputActive":"yes","outputState":"OBS_WEBSOCKET_OUTPUT_STARTED"})", std::nullopt,
         false, ""},
        {"null state, active", R"({"outputActive":true,"outputState":null,"outputPath":"/r.mp4"})",
         RecordState::Recording, false, "/r.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as false in each row, so a true can only come from the call.
        bool ignored = false;
        auto change = ReadRecordStateChanged(Json::parse(c.data), ignored);
        EXPECT_EQ(ignored, c.ignored);
        ASSERT_EQ(change.has_value(), c.state.has_value());
        // A row that expects no change ends here, with its ignored flag already checked.
        if (!change) continue;
        EXPECT_EQ(change->State, *c.state);
        EXPECT_EQ(change->OutputPath, c.path);
        EXPECT_EQ(change->Step, c.step);
        EXPECT_EQ(change->Passing, c.passing);
    }
}

TEST(OBSMessage, RecordStatusAnswerGivesTheStateToShow) {
    struct Case {
        const char* data;
        std::optional<RecordState> state;
    };
    // outputPaused counts only while outputActive is true, so inactive and paused together give
    // Stopped. Missing flags count as false, but one of another type, such as 1 or "no", gives no
    // status at all.
    const Case cases[] = {
        {R"({"outputActive":true,"outputPaused":false})", RecordState::Recording},
        {R"({"outputActive":true,"outputPaused":true})", RecordState::Paused},
        {R"({"outputActive":false,"outputPaused":true})", RecordState::Stopped},
        {R"({"outputActive":false,"outputPaused":false})", RecordState::Stopped},
        {R"({})", RecordState::Stopped},
        {R"({"outputActive":1})", std::nullopt},
        {R"({"outputActive":true,"outputPaused":"no"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const auto status = ReadRecordStatus(Json::parse(c.data));
        ASSERT_EQ(status.has_value(), c.state.has_value());
        if (status) {
            EXPECT_EQ(status->State, *c.state);
        }
    }
}

TEST(OBSMessage, RecordStatusAnswerGivesWhatTheRecordingHolds) {
    struct Case {
        const char* data;
        // Seconds, where OBS sends milliseconds: 12500 becomes 12.5. A duration of 0 is a value of
        // its own and not the same as none.
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {R"({"outputActive":true,"outputDuration":12500})", 12.5},
        {R"({"outputActive":true,"outputDuration":0})", 0.0},
        {R"({"outputActive":true})", std::nullopt},
        {R"({"outputActive":true,"outputDuration":"12500"})", std::nullopt},
        {R"({"outputActive":true,"outputDuration":-5})", std::nullopt},
        {R"({"outputActive":true,"outputDuration":1e300})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const auto status = ReadRecordStatus(Json::parse(c.data));
        // The status itself must be read in every row: a duration that is text, negative or far
        // too large is dropped alone and does not take the recording state with it.
        ASSERT_TRUE(status);
        EXPECT_EQ(status->RecordedSeconds, c.seconds);
    }
}

TEST(OBSMessage, VideoSettingsGiveAFrameTimeARecordingCanHave) {
    struct Case {
        const char* data;
        std::optional<double> seconds;
    };
    // The frame time is the denominator over the numerator, so 30000 over 1001 gives 1001/30000,
    // about 0.0334 s. Both must be whole numbers: 30.0 passes as 30, while 29.97 is refused. A
    // rate of 1 over 2 would make a frame of 2 s, and 100000 over 1 one of 0.00001 s, both outside
    // the range.
    const Case cases[] = {
        {R"({"fpsNumerator":30,"fpsDenominator":1})", 1.0 / 30},
        {R"({"fpsNumerator":30000,"fpsDenominator":1001})", 1001.0 / 30000},
        {R"({"fpsNumerator":30.0,"fpsDenominator":1})", 1.0 / 30},
        {R"({"fpsNumerator":30})", std::nullopt},
        {R"({"fpsNumerator":0,"fpsDenominator":1})", std::nullopt},
        {R"({"fpsNumerator":30,"fpsDenominator":-1})", std::nullopt},
        {R"({"fpsNumerator":29.97,"fpsDenominator":1})", std::nullopt},
        {R"({"fpsNumerator":"30","fpsDenominator":1})", std::nullopt},
        // Beyond a frame of a second, or of a thousandth.
        {R"({"fpsNumerator":1,"fpsDenominator":2})", std::nullopt},
        {R"({"fpsNumerator":100000,"fpsDenominator":1})", std::nullopt},
        {R"({"fpsNumerator":1e300,"fpsDenominator":1})", std::nullopt},
        {R"([30, 1])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const auto seconds = ReadFrameSeconds(Json::parse(c.data));
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            // The result comes from a division, so it is compared within a few units in the last
            // place.
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
        }
    }
}

TEST(OBSMessage, StatsGiveTheFramesDrawnAndGivenOut) {
    struct Case {
        const char* data;
        // First the frames drawn, then those given out; empty where either count is missing or
        // unusable, since one without the other gives nothing.
        std::optional<std::pair<std::int64_t, std::int64_t>> counts;
    };
    // The largest count taken is 2^53, 9007199254740992, up to which a double holds each whole
    // number exactly; one more is refused. The row after that is 2^64 - 1, which would not fit a
    // signed 64-bit count. Members that are not needed, such as activeFps, do no harm.
    const Case cases[] = {
        {R"({"renderTotalFrames":27049,"outputTotalFrames":1,"activeFps":30})",
         std::pair<std::int64_t, std::int64_t>{27049, 1}},
        {R"({"renderTotalFrames":9007199254740992,"outputTotalFrames":0})",
         std::pair<std::int64_t, std::int64_t>{9007199254740992, 0}},
        {R"({"renderTotalFrames":9007199254740993,"outputTotalFrames":0})", std::nullopt},
        {R"({"renderTotalFrames":18446744073709551615,"outputTotalFrames":0})", std::nullopt},
        {R"({"renderTotalFrames":-1,"outputTotalFrames":0})", std::nullopt},
        {R"({"renderTotalFrames":1.5,"outputTotalFrames":0})", std::nullopt},
        {R"({"renderTotalFrames":100})", std::nullopt},
        {R"({"renderTotalFrames":null,"outputTotalFrames":0})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const auto counts = ReadFrameCounts(Json::parse(c.data));
        ASSERT_EQ(counts.has_value(), c.counts.has_value());
        if (counts) {
            EXPECT_EQ(counts->Drawn, c.counts->first);
            EXPECT_EQ(counts->Given, c.counts->second);
        }
    }
}
