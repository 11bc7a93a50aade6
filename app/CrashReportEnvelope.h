#pragma once
// The crash-report service's envelope format: a header line, then items, each a header line
// with its exact byte length and a payload. No network here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct CrashReportUser {
    std::string Language;
    std::string Locale;
};

struct CrashReportEvent {
    std::string EventId;  // 32 lower-case hex digits
    std::int64_t TimestampUtcNs = 0;
    std::string ExceptionType;
    std::string ExceptionValue;
    std::string AppName;
    std::string AppVersion;
    std::string AppBuild;
    std::string Release;
    std::string Environment;
    std::string OsName;
    std::string OsKernel;
    std::optional<CrashReportUser> User;
};

struct CrashReportSession {
    std::string SessionId;
    bool Init = false;
    int Errors = 0;
    std::int64_t StartedUtcNs = 0;
    std::int64_t TimestampUtcNs = 0;
    std::string Status;
    std::string Release;
    std::string Environment;
};

// A payload larger than this has its exception text cut until it fits.
constexpr std::size_t kMaxCrashPayloadBytes = 64 * 1024;

std::string CrashReportTimestamp(std::int64_t utcNs);  // 2026-12-17T14:00:00.123Z
std::string EncodeEventEnvelope(const CrashReportEvent& event, std::string_view dsn,
                                std::int64_t sentAtUtcNs);
std::string EncodeSessionEnvelope(const CrashReportSession& session, std::string_view dsn,
                                  std::int64_t sentAtUtcNs);
// True when the bytes are a whole envelope: a JSON header line, then items whose lengths hold.
bool IsCrashReportEnvelope(std::string_view bytes);
