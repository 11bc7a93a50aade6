#pragma once
// The crash-report endpoint: scheme://key@host[:port][/path]/project, the service's DSN form.
#include <optional>
#include <string>
#include <string_view>

struct CrashReportDsn {
    std::string Text;  // as given, for the envelope header
    std::string Scheme;
    std::string Key;
    std::string Host;
    int Port = 0;      // 0: the scheme's own
    std::string Path;  // without leading or trailing slash; may be empty
    std::string Project;

    // Where envelopes are posted: …/api/<project>/envelope/.
    std::string EnvelopeUrl() const;

    // A DSN, or nothing with the reason. Only http and https; the project is digits.
    static std::optional<CrashReportDsn> Parse(std::string_view text, std::string& why);
};
