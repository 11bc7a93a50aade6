/*
 * Splits an address into its parts and writes it back as text. The constructor moves one index
 * from left to right and never fails: a part that is absent is passed over and the next is tried
 * at the same place. Query values are held decoded in a map that Parameters() creates on first
 * use, and ParametersToString encodes them again. Keys are neither decoded nor encoded, so they
 * pass through as written.
 */
#include "websocket/URLComponents.h"

#include <limits>

#include "platform/Text.h"

namespace ModWebSocket {
namespace {

using platform::IsBlank;
using platform::TrimBlanks;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The address is read in the order scheme "://", host, ":" port, one "/", resource, "?" query:
// each part optional, each a run of the characters it allows, so every text gives a record.
URLComponents::URLComponents(std::string_view url) {
    std::size_t at = 0;
    const std::size_t n = url.size();

    // The "://" has to follow the letters directly, so "localhost:8080" has no scheme and reading
    // starts over at its first character.
    std::size_t letters = 0;
    while (letters < n && IsLetter(url[letters])) ++letters;
    if (letters >= 2 && url.substr(letters, 3) == "://") {
        Protocol.assign(url.substr(0, letters));
        at = letters + 3;
    }

    std::size_t hostStart = at;
    // Without a closing bracket, or with a slash or blank before it, the text is read as a plain
    // host, bracket included.
    std::size_t close = at < n && url[at] == '[' ? url.find(']', at) : std::string_view::npos;
    if (close != std::string_view::npos &&
        url.substr(at, close - at).find_first_of("/ \t\r\n") == std::string_view::npos) {
        // An IPv6 address in brackets, as "ws://[::1]:4455": its colons are not the port's.
        Host.assign(url.substr(at + 1, close - at - 1));
        at = close + 1;
    } else {
        while (at < n && url[at] != '/' && url[at] != ':' && !IsBlank(url[at])) ++at;
        Host.assign(url.substr(hostStart, at - hostStart));
    }

    // The colon is taken only with a digit behind it; otherwise it stays in place and begins the
    // resource.
    if (at + 1 < n && url[at] == ':' && IsDigit(url[at + 1])) {
        ++at;
        std::int64_t port = 0;
        constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        for (; at < n && IsDigit(url[at]); ++at) {
            int digit = url[at] - '0';
            // Tests for overflow before multiplying. A number too large for the type becomes kMax
            // and stays there, while its remaining digits are still consumed.
            port = port > (kMax - digit) / 10 ? kMax : port * 10 + digit;
        }
        Port = port;
    }

    // Skips a single slash, so "//a" after the host leaves "/a" as the resource.
    if (at < n && url[at] == '/') ++at;

    std::size_t resourceStart = at;
    while (at < n && url[at] != '?' && url[at] != '*' && !IsBlank(url[at])) ++at;
    Resource.assign(url.substr(resourceStart, at - resourceStart));

    std::string_view query;
    if (at + 1 < n && url[at] == '?' && url[at + 1] != '\n') {
        // The query runs to the next LF and may hold blanks, which would have ended the resource.
        std::size_t end = url.find('\n', at + 1);
        if (end == std::string_view::npos) end = n;
        query = url.substr(at + 1, end - at - 1);
        at = end;
    }
    // Measured before the query is trimmed, so blanks around it count. A value below url.size()
    // means that text was left unread.
    placedLength_ = at;

    query = TrimBlanks(query);
    if (query.empty()) return;
    ParameterMap& parameters = Parameters();
    // "a=1&&b" gives a = "1" and b = "": the empty piece is skipped, and a key without "=" gets an
    // empty value. Only the first "=" splits, so "a=b=c" gives a the value "b=c". A repeated key
    // keeps its last value.
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view piece = TrimBlanks(query.substr(0, amp));
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (piece.empty()) continue;
        std::size_t equals = piece.find('=');
        std::string key(piece.substr(0, equals));
        std::string value = equals == std::string_view::npos
                                ? std::string()
                                : PercentDecode(piece.substr(equals + 1));
        parameters[key] = std::move(value);
    }
}

URLComponents::ParameterMap& URLComponents::Parameters() {
    if (!parameters_) parameters_.emplace();
    return *parameters_;
}

std::string URLComponents::ParametersToString() {
    std::string out;
    for (const auto& [key, value] : Parameters()) {
        // Every pair writes at least its "=", so out is empty only before the first one.
        if (!out.empty()) out += '&';
        out += key;
        out += '=';
        out += PercentEncode(value);
    }
    return out;
}

std::string URLComponents::ToString() {
    std::string out(TrimBlanks(Protocol));
    if (out.empty()) out = "http";
    out += "://";
    const std::string_view host = TrimBlanks(Host);
    // Host is stored without brackets. For "::1" and port 4455 they have to come back, as in
    // "[::1]:4455", or the port could not be told from the address.
    if (host.find(':') != std::string_view::npos) {
        out += "[" + std::string(host) + "]";
    } else {
        out += host;
    }
    if (Port > 0) out += ":" + std::to_string(Port);
    out += '/';
    out += TrimBlanks(Resource);
    std::string query = ParametersToString();
    if (!query.empty()) out += "?" + query;
    return out;
}

std::string URLComponents::PercentEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            // char may be signed; without the cast a byte above 0x7F would give a negative index
            // into kHex. The two bytes of "é" in UTF-8 become "%C3%A9".
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// "+" stays "+"; an escape that is not two hex digits is kept as written.
std::string URLComponents::PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound keeps both digits inside the text, so a "%4" at the end is copied as it is.
        // Decoding runs once: "%2541" gives "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() && platform::HexDigitValue(text[i + 1]) >= 0 &&
            platform::HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(platform::HexDigitValue(text[i + 1]) * 16 +
                                     platform::HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace ModWebSocket
