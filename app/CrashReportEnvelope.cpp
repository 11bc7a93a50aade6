/*
 * Builds event and session envelopes as text and checks whether given bytes form one. Both
 * encoders join a Header line to a single Item; an event's payload may be built several times
 * first, until its exception text is short enough. The functions share no state and take the
 * sending time as an argument, so they read no clock. IsCrashReportEnvelope reads the same layout
 * back, so a change to Header or Item has to agree with it, or the store will delete the reports
 * it has just written.
 */
#include "app/CrashReportEnvelope.h"

#include <ctime>

#include "platform/Json.h"

namespace {

using platform::Json;

std::string Header(std::string_view eventId, std::string_view dsn, std::int64_t sentAtUtcNs) {
    Json header;
    // A session passes an empty id, and the field is then left out rather than sent empty.
    if (!eventId.empty()) header["event_id"] = std::string(eventId);
    header["dsn"] = std::string(dsn);
    header["sent_at"] = CrashReportTimestamp(sentAtUtcNs);
    return platform::DumpCompact(header);
}

std::string Item(std::string_view type, const std::string& payload) {
    Json header;
    header["type"] = std::string(type);
    // Counts the payload's bytes alone. The line break that follows is outside the length, and the
    // reader skips it separately.
    header["length"] = payload.size();
    return platform::DumpCompact(header) + "\n" + payload + "\n";
}

std::string EventPayload(const CrashReportEvent& event, const std::string& value) {
    Json payload;
    payload["event_id"] = event.EventId;
    payload["timestamp"] = CrashReportTimestamp(event.TimestampUtcNs);
    payload["platform"] = "native";
    payload["level"] = "error";
    payload["exception"]["values"] =
        Json::array({Json{{"type", event.ExceptionType}, {"value", value}}});
    payload["release"] = event.Release;
    payload["environment"] = event.Environment;
    payload["contexts"]["app"] = Json{{"app_name", event.AppName},
                                      {"app_version", event.AppVersion},
                                      {"app_build", event.AppBuild}};
    payload["contexts"]["os"] = Json{{"name", event.OsName}, {"kernel_version", event.OsKernel}};
    if (event.User) {
        payload["user"] = Json{{"language", event.User->Language}, {"locale", event.User->Locale}};
    }
    return platform::DumpCompact(payload);
}

}  // namespace

std::string CrashReportTimestamp(std::int64_t utcNs) {
    std::int64_t seconds = utcNs / 1'000'000'000;
    std::int64_t millis = (utcNs % 1'000'000'000) / 1'000'000;
    // Division rounds towards zero, so a time before 1970 has to borrow a second: one millisecond
    // before it gives 0 s and -1 ms, which becomes -1 s and 999 ms, printed as 23:59:59.999.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char withMillis[48];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03dZ", text, static_cast<int>(millis));
    return withMillis;
}

std::string EncodeEventEnvelope(const CrashReportEvent& event, std::string_view dsn,
                                std::int64_t sentAtUtcNs) {
    std::string value = event.ExceptionValue;
    std::string payload = EventPayload(event, value);
    // Cut the message, not the rest, so an oversized text still reports its type and site.
    while (payload.size() > kMaxCrashPayloadBytes && !value.empty()) {
        std::size_t over = payload.size() - kMaxCrashPayloadBytes;
        // With a payload 100 bytes over the limit and a text of 500 bytes, 392 bytes stay. Each
        // pass shortens the text by more than the excess or empties it, so the loop ends even when
        // the other fields alone are too large.
        value.resize(value.size() > over + 8 ? value.size() - over - 8 : 0);
        payload = EventPayload(event, value);
    }
    return Header(event.EventId, dsn, sentAtUtcNs) + "\n" + Item("event", payload);
}

std::string EncodeSessionEnvelope(const CrashReportSession& session, std::string_view dsn,
                                  std::int64_t sentAtUtcNs) {
    Json payload;
    payload["sid"] = session.SessionId;
    if (session.Init) payload["init"] = true;
    payload["started"] = CrashReportTimestamp(session.StartedUtcNs);
    payload["timestamp"] = CrashReportTimestamp(session.TimestampUtcNs);
    payload["status"] = session.Status;
    payload["errors"] = session.Errors;
    payload["attrs"] = Json{{"release", session.Release}, {"environment", session.Environment}};
    return Header({}, dsn, sentAtUtcNs) + "\n" + Item("session", platform::DumpCompact(payload));
}

bool IsCrashReportEnvelope(std::string_view bytes) {
    auto lineEnd = bytes.find('\n');
    if (lineEnd == std::string_view::npos) return false;
    // The last argument turns exceptions off: a line that is not JSON gives a discarded value,
    // which fails the is_object test below.
    Json header = Json::parse(bytes.substr(0, lineEnd), nullptr, false);
    if (!header.is_object() || !header.contains("dsn")) return false;
    std::size_t at = lineEnd + 1;
    bool anyItem = false;
    while (at < bytes.size()) {
        auto itemEnd = bytes.find('\n', at);
        if (itemEnd == std::string_view::npos) return false;
        Json item = Json::parse(bytes.substr(at, itemEnd - at), nullptr, false);
        if (!item.is_object() || !item.contains("length") || !item["length"].is_number_unsigned())
            return false;
        auto length = item["length"].get<std::uint64_t>();
        at = itemEnd + 1;
        // Compares with the bytes that are left instead of adding first, since a huge length could
        // wrap the sum round and pass.
        if (length > bytes.size() - at) return false;
        at += length;
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        anyItem = true;
    }
    // A header line with no item after it is not an envelope.
    return anyItem;
}
