/*
 * Turns protocol text into checked values and builds the texts that go back. Incoming text passes
 * a nesting check, then the parser, then a reader chosen by its op, which fills one Message or
 * refuses it. The bodies of answers and events stay JSON in that Message, and the later readers
 * take recording state, frame time and frame counts from such bodies. The small typed readers at
 * the top are shared by both stages. Nothing is kept between calls, so request numbers come from
 * the caller.
 */
#include "obs/OBSMessage.h"

#include <cmath>
#include <cstdio>

#include "platform/Hashing.h"

namespace OBSProtocol {
namespace {

using platform::Json;

// True when brackets outside strings nest deeper than the cap. Runs before parsing so that a
// hostile message never builds deep values.
bool NestsTooDeeply(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        // Brackets inside a string are only text, and an escaped quote does not end the string.
        // The character after a backslash is skipped unread, so an escaped backslash can't escape
        // the quote behind it.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Depth 64 still passes; the 65th bracket open at once is refused.
            if (++depth > kMaxNesting) return true;
        } else if (c == '}' || c == ']') {
            // Stray closers can take this below zero, but the parser refuses such text anyway.
            --depth;
        }
    }
    return false;
}

// The pointer looks into object and holds only while that lives unchanged. Null means the member
// is absent; a member present as JSON null gives a real pointer, so callers test is_null
// themselves.
const Json* Member(const Json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// On failure out keeps what it had, so a default set by the caller survives.
bool ReadString(const Json& object, const char* name, std::string& out) {
    const Json* value = Member(object, name);
    if (!value || !value->is_string()) return false;
    out = value->get<std::string>();
    return true;
}

// A whole number from 0 to 2^53 (beyond, a double no longer tells one from the next).
std::optional<std::int64_t> ReadCount(const Json& object, const char* name) {
    const Json* value = Member(object, name);
    if (!value) return std::nullopt;
    constexpr std::int64_t kMost = std::int64_t{1} << 53;
    if (value->is_number_integer()) {
        // Large unsigned values are compared before the conversion, since one above the signed
        // range could come out negative and look like a different fault.
        if (value->is_number_unsigned()) {
            const auto count = value->get<std::uint64_t>();
            if (count > static_cast<std::uint64_t>(kMost)) return std::nullopt;
            return static_cast<std::int64_t>(count);
        }
        const auto count = value->get<std::int64_t>();
        if (count < 0 || count > kMost) return std::nullopt;
        return count;
    }
    if (value->is_number_float()) {
        const double count = value->get<double>();
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        // 60.0 reads as 60, and 59.94 is refused for its fraction.
        if (!(count >= 0 && count <= static_cast<double>(kMost)) || count != std::floor(count))
            return std::nullopt;
        return static_cast<std::int64_t>(count);
    }
    return std::nullopt;
}

std::string Base64Sha256(std::string_view text) { return platform::Base64(platform::Sha256(text)); }

// Hello: only its authentication is read, and only when it is well formed.
bool ReadHello(const Json& d, Message& message) {
    const Json* auth = Member(d, "authentication");
    // A Hello without a challenge is valid and leaves Authentication empty.
    if (!auth || auth->is_null()) return true;
    if (!auth->is_object()) return false;
    AuthenticationChallenge challenge;
    if (!ReadString(*auth, "challenge", challenge.Challenge) ||
        !ReadString(*auth, "salt", challenge.Salt))
        return false;
    // Stored only once both strings are read, so a Message never holds half a challenge.
    message.Authentication = std::move(challenge);
    return true;
}

bool ReadResponse(const Json& d, Message& message) {
    if (!ReadString(d, "requestType", message.RequestType)) return false;
    // The id may be absent, but one that is present must be a string; even null refuses the
    // message.
    if (Member(d, "requestId") && !ReadString(d, "requestId", message.RequestId)) return false;
    // Without a status, or without one of its members, the Message defaults stand: succeeded, code
    // 0.
    if (const Json* status = Member(d, "requestStatus")) {
        if (!status->is_object()) return false;
        if (const Json* result = Member(*status, "result")) {
            if (!result->is_boolean()) return false;
            message.RequestSucceeded = result->get<bool>();
        }
        if (const Json* code = Member(*status, "code")) {
            if (!code->is_number_integer()) return false;
            message.RequestStatusCode = code->get<std::int64_t>();
        }
    }
    // A null here counts as no data, unlike a null "eventData", which ReadEvent refuses.
    if (const Json* data = Member(d, "responseData"); data && !data->is_null()) {
        if (!data->is_object()) return false;
        message.ResponseData = *data;
    }
    return true;
}

bool ReadEvent(const Json& d, Message& message) {
    if (!ReadString(d, "eventType", message.EventType)) return false;
    const Json* data = Member(d, "eventData");
    // "ExitStarted" carries no data; it still counts.
    if (!data) {
        message.EventData = Json::object();
        return true;
    }
    if (!data->is_object()) return false;
    message.EventData = *data;
    message.HasEventData = true;
    return true;
}

// Reads an optional Boolean: absent and null read as false; another type is refused.
bool ReadFlag(const Json& object, const char* name, bool& out) {
    out = false;
    const Json* value = Member(object, name);
    if (!value || value->is_null()) return true;
    if (!value->is_boolean()) return false;
    out = value->get<bool>();
    return true;
}

}  // namespace

std::optional<Message> ReadMessage(std::string_view text) {
    if (NestsTooDeeply(text)) return std::nullopt;
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value, tested
    // next.
    Json item = Json::parse(text.begin(), text.end(), nullptr, false);
    if (item.is_discarded() || !item.is_object()) return std::nullopt;
    const Json* op = Member(item, "op");
    const Json* d = Member(item, "d");
    // This holds for every op, including those without a reader below.
    if (!op || !d || !op->is_number_integer() || !d->is_object()) return std::nullopt;

    Message message;
    message.Op = op->get<std::int64_t>();
    bool ok = true;
    switch (message.Op) {
        case kHello:
            ok = ReadHello(*d, message);
            break;
        case kRequestResponse:
            ok = ReadResponse(*d, message);
            break;
        case kEvent:
            ok = ReadEvent(*d, message);
            break;
        // Other ops, known or not, pass with just Op filled in; what to do with them is left to
        // the caller.
        default:
            break;
    }
    if (!ok) return std::nullopt;
    return message;
}

std::string IdentifyText(const std::optional<std::string>& authentication) {
    // Written out so the form without a password is always the same 32 characters.
    if (!authentication) return R"({"op": 1,"d": {"rpcVersion": 1}})";
    // DumpCompact adds the quotes and any escapes, so the answer goes in as a complete JSON
    // string.
    return R"({"op": 1,"d": {"rpcVersion": 1,"authentication": )" +
           platform::DumpCompact(Json(*authentication)) + "}}";
}

std::string AuthenticationString(std::string_view password, std::string_view salt,
                                 std::string_view challenge) {
    // The first digest goes into the second as Base64 text, not as raw bytes; hashing the bytes
    // would give an answer OBS rejects.
    std::string secret = Base64Sha256(std::string(password) + std::string(salt));
    return Base64Sha256(secret + std::string(challenge));
}

// The prefix and 17 padded digits make 24 characters. The largest 64-bit number has 20 digits,
// which with the closing null takes 28 of the 32 bytes.
std::string RequestId(std::uint64_t number) {
    char id[32];
    std::snprintf(id, sizeof id, "ZEVRIN-%017llu", static_cast<unsigned long long>(number));
    return id;
}

std::string RequestText(std::string_view requestType, const platform::Json* requestData,
                        std::uint64_t number) {
    Json d = Json::object();
    d["requestType"] = std::string(requestType);
    d["requestId"] = RequestId(number);
    if (requestData) d["requestData"] = *requestData;
    Json message = Json::object();
    message["op"] = static_cast<std::int64_t>(kRequest);
    message["d"] = std::move(d);
    return platform::DumpCompact(message);
}

std::string SetTextRequestText(bool byUuid, std::string_view key, std::string_view text,
                               std::uint64_t number) {
    std::string out = R"({"op":6,"d":{"requestType":"SetInputSettings","requestId":")";
    // The id needs no escaping, being a fixed prefix and digits. The key and the text can hold
    // quotes or line breaks, so they go through DumpCompact.
    out += RequestId(number);
    out += byUuid ? R"(","requestData":{"inputUuid":)" : R"(","requestData":{"inputName":)";
    out += platform::DumpCompact(Json(std::string(key)));
    out += R"(,"inputSettings":{"text":)";
    out += platform::DumpCompact(Json(std::string(text)));
    // Closes inputSettings, requestData, d and the message, in that order.
    out += "}}}}";
    return out;
}

std::optional<RecordStateChange> ReadRecordStateChanged(const platform::Json& eventData,
                                                        bool& ignored) {
    // Cleared first, so each early return for a wrong type reports a bad event and not a passing
    // one.
    ignored = false;
    RecordStateChange change;
    if (const Json* path = Member(eventData, "outputPath"); path && !path->is_null()) {
        if (!path->is_string()) return std::nullopt;
        change.OutputPath = path->get<std::string>();
    }
    bool active = false;
    // Checked even when a state is named, so a wrong type refuses the event; its value counts only
    // when "outputState" is absent or null.
    if (!ReadFlag(eventData, "outputActive", active)) return std::nullopt;
    const Json* state = Member(eventData, "outputState");
    if (!state || state->is_null()) {
        change.State = active ? RecordState::Recording : RecordState::Stopped;
        return change;
    }
    if (!state->is_string()) return std::nullopt;
    // A view into eventData's own string, without a copy, so it must not outlive eventData.
    std::string_view name = state->get_ref<const std::string&>();
    constexpr std::string_view kPrefix = "OBS_WEBSOCKET_OUTPUT_";
    // The prefix is optional: "OBS_WEBSOCKET_OUTPUT_PAUSED" and plain "PAUSED" read alike.
    if (name.substr(0, kPrefix.size()) == kPrefix) name.remove_prefix(kPrefix.size());
    if (name == "STARTED" || name == "RESUMED") {
        change.State = RecordState::Recording;
        change.Step = name == "STARTED" ? RecordStep::Started : RecordStep::Resumed;
    } else if (name == "PAUSED") {
        change.State = RecordState::Paused;
        change.Step = RecordStep::Paused;
    } else if (name == "STOPPED") {
        change.State = RecordState::Stopped;
        change.Step = RecordStep::Stopped;
    } else if (name == "STOPPING") {
        // Its last frame: where a copy's length is measured to.
        change.State = RecordState::Recording;
        change.Step = RecordStep::Stopping;
        change.Passing = true;
    } else {
        ignored = true;
        return std::nullopt;
    }
    return change;
}

std::optional<RecordStatus> ReadRecordStatus(const platform::Json& responseData) {
    bool active = false;
    bool paused = false;
    if (!ReadFlag(responseData, "outputActive", active) ||
        !ReadFlag(responseData, "outputPaused", paused))
        return std::nullopt;
    RecordStatus status;
    // Paused counts only while the output is active; inactive with paused set reads as Stopped.
    status.State = active && paused ? RecordState::Paused
                   : active         ? RecordState::Recording
                                    : RecordState::Stopped;
    if (const Json* duration = Member(responseData, "outputDuration");
        duration && duration->is_number()) {
        const double ms = duration->get<double>();
        // 12500 ms gives 12.5 s. A length that is negative, not finite or too large is dropped
        // while the state is kept, as is one that is not a number.
        if (std::isfinite(ms) && ms >= 0 && ms < 1e12) status.RecordedSeconds = ms / 1000;
    }
    return status;
}

std::optional<double> ReadFrameSeconds(const platform::Json& responseData) {
    if (!responseData.is_object()) return std::nullopt;
    const auto numerator = ReadCount(responseData, "fpsNumerator");
    const auto denominator = ReadCount(responseData, "fpsDenominator");
    // A zero numerator would divide by zero, and a zero denominator would give a frame no length.
    if (!numerator || !denominator || *numerator == 0 || *denominator == 0) return std::nullopt;
    // The rate turned over: 30000 over 1001 frames a second gives 1001 / 30000, about 0.03337 s.
    const double seconds = static_cast<double>(*denominator) / static_cast<double>(*numerator);
    // The grid starts at 0 just to put the frame length through the shared check.
    if (!IsPlausibleGrid(FrameGrid{0, seconds})) return std::nullopt;
    return seconds;
}

std::optional<FrameCounts> ReadFrameCounts(const platform::Json& responseData) {
    if (!responseData.is_object()) return std::nullopt;
    const auto drawn = ReadCount(responseData, "renderTotalFrames");
    const auto given = ReadCount(responseData, "outputTotalFrames");
    // Zero is a valid count here, unlike in the frame rate.
    if (!drawn || !given) return std::nullopt;
    return FrameCounts{*drawn, *given};
}

}  // namespace OBSProtocol
