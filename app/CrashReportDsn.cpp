/*
 * Takes a DSN string apart from left to right and joins the pieces again as the URL that envelopes
 * are posted to. Parse narrows views over the input, copies each piece into the result once it has
 * passed its checks, and at the first failure returns nothing with a short reason in why.
 * EnvelopeUrl checks nothing itself, so a DSN filled in by hand must keep the form Parse gives.
 */
#include "app/CrashReportDsn.h"

#include <algorithm>
#include <charconv>

namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The cast matters where char is signed: the bytes of non-ASCII UTF-8 text would be negative there
// and count as control characters.
bool HasBlankOrControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
}

}  // namespace

std::string CrashReportDsn::EnvelopeUrl() const {
    std::string url = Scheme + "://" + Host;
    if (Port != 0) url += ":" + std::to_string(Port);
    if (!Path.empty()) url += "/" + Path;
    return url + "/api/" + Project + "/envelope/";
}

std::optional<CrashReportDsn> CrashReportDsn::Parse(std::string_view text, std::string& why) {
    if (text.empty()) {
        why = "empty";
        return std::nullopt;
    }
    if (HasBlankOrControl(text)) {
        why = "blanks or control characters";
        return std::nullopt;
    }
    CrashReportDsn dsn;
    dsn.Text = std::string(text);

    auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) {
        why = "no scheme";
        return std::nullopt;
    }
    dsn.Scheme = std::string(text.substr(0, schemeEnd));
    if (dsn.Scheme != "http" && dsn.Scheme != "https") {
        why = "the scheme must be http or https";
        return std::nullopt;
    }
    std::string_view rest = text.substr(schemeEnd + 3);

    // The '@' must come before the first slash. One further on belongs to the path, so
    // "host/a@b/42" has no key.
    auto at = rest.find('@');
    auto firstSlash = rest.find('/');
    if (at == std::string_view::npos || (firstSlash != std::string_view::npos && at > firstSlash)) {
        why = "no key";
        return std::nullopt;
    }
    std::string_view key = rest.substr(0, at);
    // A key may carry ":secret", which the envelope endpoint does not need.
    key = key.substr(0, key.find(':'));
    if (key.empty()) {
        why = "no key";
        return std::nullopt;
    }
    dsn.Key = std::string(key);
    rest = rest.substr(at + 1);

    auto hostEnd = rest.find('/');
    if (hostEnd == std::string_view::npos) {
        why = "no project";
        return std::nullopt;
    }
    std::string_view hostPort = rest.substr(0, hostEnd);
    std::string_view pathAndProject = rest.substr(hostEnd + 1);

    auto colon = hostPort.rfind(':');
    // A host in square brackets has colons of its own, so it is kept whole: "[::1]:9000" goes into
    // Host with Port left at 0, and EnvelopeUrl still writes the port out.
    if (colon != std::string_view::npos && hostPort.find(']') == std::string_view::npos) {
        std::string_view port = hostPort.substr(colon + 1);
        int value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars alone would accept "-5" and stop early in "80x". A colon with nothing after
        // it is refused as well.
        if (!AllDigits(port) || error != std::errc() || end != port.data() + port.size() ||
            value < 1 || value > 65535) {
            why = "bad port";
            return std::nullopt;
        }
        dsn.Port = value;
        hostPort = hostPort.substr(0, colon);
    }
    if (hostPort.empty()) {
        why = "no host";
        return std::nullopt;
    }
    dsn.Host = std::string(hostPort);

    while (!pathAndProject.empty() && pathAndProject.back() == '/') pathAndProject.remove_suffix(1);
    // With the trailing slashes gone, "a/b/42" gives the project 42 and the path "a/b", while a
    // bare "42" leaves Path empty.
    auto lastSlash = pathAndProject.rfind('/');
    std::string_view project =
        lastSlash == std::string_view::npos ? pathAndProject : pathAndProject.substr(lastSlash + 1);
    if (project.empty()) {
        why = "no project";
        return std::nullopt;
    }
    if (!AllDigits(project)) {
        why = "the project must be a number";
        return std::nullopt;
    }
    dsn.Project = std::string(project);
    if (lastSlash != std::string_view::npos)
        dsn.Path = std::string(pathAndProject.substr(0, lastSlash));
    return dsn;
}
