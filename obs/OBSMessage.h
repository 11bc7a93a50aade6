#pragma once
// Reading and writing the messages of OBS's remote-control protocol (version 5, RPC 1). A codec:
// text in, values out, no socket. Whatever does not have the shape a message needs is refused
// whole, so one bad message never half-applies.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"
#include "show/MovieTime.h"

namespace OBSProtocol {

enum Op : std::int64_t {
    kHello = 0,
    kIdentify = 1,
    kIdentified = 2,
    kEvent = 5,
    kRequest = 6,
    kRequestResponse = 7,
};

// What OBS asks for in its Hello to take a password.
struct AuthenticationChallenge {
    std::string Challenge;
    std::string Salt;
};

// One message from OBS, with the members the link reads. Members of other ops stay empty.
struct Message {
    std::int64_t Op = -1;
    // Hello
    std::optional<AuthenticationChallenge> Authentication;
    // RequestResponse
    std::string RequestType;
    // Empty when OBS gave none.
    std::string RequestId;
    bool RequestSucceeded = true;
    std::int64_t RequestStatusCode = 0;
    std::optional<platform::Json> ResponseData;
    // Event
    std::string EventType;
    // An empty object when the event carries no "eventData".
    platform::Json EventData;
    bool HasEventData = false;
};

// Nesting deeper than this is refused before any JSON value is built.
constexpr int kMaxNesting = 64;
// The request status OBS answers for a request type it does not know.
constexpr std::int64_t kUnknownRequestType = 204;

// The message in text, or nothing when it is not JSON, nests too deeply, lacks "op" or "d", or a
// member the link reads has the wrong type. A RequestResponse without "requestType" and an Event
// without "eventType" are refused too.
std::optional<Message> ReadMessage(std::string_view text);

// The Identify message; with a password answer when authentication is given.
std::string IdentifyText(const std::optional<std::string>& authentication);
// The answer to a Hello's challenge: Base64(SHA-256(Base64(SHA-256(password + salt)) + challenge)).
std::string AuthenticationString(std::string_view password, std::string_view salt,
                                 std::string_view challenge);
// The requestId of this program's request numbered number; a response names it again.
std::string RequestId(std::uint64_t number);
// A Request message; requestData is left out when there is none.
std::string RequestText(std::string_view requestType, const platform::Json* requestData,
                        std::uint64_t number);

// A SetInputSettings request setting a text source's text, addressed by UUID or by name. Written
// straight out: it goes many times a second.
std::string SetTextRequestText(bool byUuid, std::string_view key, std::string_view text,
                               std::uint64_t number);

// What OBS says of its recording.
enum class RecordState { Recording, Paused, Stopped };

struct RecordStateChange {
    // What the menu and the strip show.
    RecordState State = RecordState::Stopped;
    // The step a movie's clock needs, which tells a start from a resume; none when OBS named
    // no state (an older OBS sends only whether it records).
    std::optional<RecordStep> Step;
    std::string OutputPath;
    // A step that changes nothing the menu and the strip show (STOPPING: OBS records until it
    // says STOPPED), for the movie clock alone.
    bool Passing = false;
};

// The state a "RecordStateChanged" event gives. Nothing, with ignored false, when a member has
// the wrong type; nothing, with ignored true, for a passing state that tells nothing (STARTING,
// unknown).
std::optional<RecordStateChange> ReadRecordStateChanged(const platform::Json& eventData,
                                                        bool& ignored);

struct RecordStatus {
    RecordState State = RecordState::Stopped;
    // How much the recording holds, paused time left out; none when OBS did not say.
    std::optional<double> RecordedSeconds;
};
// The state a "GetRecordStatus" answer gives, or nothing when a member has the wrong type.
std::optional<RecordStatus> ReadRecordStatus(const platform::Json& responseData);

// The time of one frame a "GetVideoSettings" answer gives (fpsDenominator / fpsNumerator, both
// whole numbers above 0), or nothing when it gives none a recording can have (see
// IsPlausibleGrid).
std::optional<double> ReadFrameSeconds(const platform::Json& responseData);

// The frames OBS drew (renderTotalFrames) and gave out (outputTotalFrames) since it started, as a
// "GetStats" answer gives them: whole numbers from 0 to 2^53.
struct FrameCounts {
    std::int64_t Drawn = 0;
    std::int64_t Given = 0;
};
std::optional<FrameCounts> ReadFrameCounts(const platform::Json& responseData);

}  // namespace OBSProtocol
