/*
 * Builds the client's upgrade request and checks the server's answer to it. NewConnectKey makes
 * the key that BuildHandshakeRequest sends; FindHandshakeEnd then tells when the header block has
 * fully arrived, and JudgeHandshakeResponse checks that block against the same key and protocol
 * list. Nothing is stored between these calls, so the caller has to keep both until the answer is
 * judged. Line ends are recognised by LineEndAt alone, so finding the block's end and splitting it
 * into lines follow the same rule.
 */
#include "websocket/Handshake.h"

#include <array>
#include <cstdint>
#include <map>

#include "platform/Hashing.h"
#include "platform/Random.h"
#include "platform/Text.h"

namespace ModWebSocket {
namespace {

using platform::EqualsIgnoringAsciiCase;
using platform::LowerAscii;
using platform::TrimBlanks;

// Fixed by RFC 6455: the server appends the same text to the key before hashing, so any change
// here makes correct answers fail the accept check.
constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string WithoutLineBreaks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// The length of the line end at data[at] (CR LF, LF or CR), 0 when there is none. A CR at the
// very end may be the first half of CR LF: -1 asks for more data.
int LineEndAt(std::string_view data, std::size_t at) {
    if (at >= data.size()) return 0;
    if (data[at] == '\n') return 1;
    if (data[at] != '\r') return 0;
    if (at + 1 == data.size()) return -1;
    return data[at + 1] == '\n' ? 2 : 1;
}

// Splits text into lines on any of the three line ends.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        int end = LineEndAt(text, i);
        // The text is taken as complete here, so a CR at its very end closes the line instead of
        // asking for more.
        if (end == -1) end = 1;
        if (end > 0) {
            // The lines are views into text and stay valid only as long as its characters do. An
            // empty line is kept as an empty view.
            lines.push_back(text.substr(start, i - start));
            i += static_cast<std::size_t>(end);
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Whether a comma-separated list holds token, letter case ignored.
bool HasToken(std::string_view list, std::string_view token) {
    // For "keep-alive, Upgrade" the first round compares "keep-alive", the second "Upgrade"
    // without its blank. With no comma left, substr takes the whole rest, so the last element is
    // compared before the loop gives up.
    for (;;) {
        std::size_t comma = list.find(',');
        if (EqualsIgnoringAsciiCase(TrimBlanks(list.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "HTTP/" digits "." digits, one blank, the status code's digits.
bool ReadStatusLine(std::string_view line, std::int64_t& code) {
    if (line.substr(0, 5) != "HTTP/") return false;
    std::size_t at = 5;
    // Moves at past a run of digits and fails on an empty run, so "HTTP/.1 101" is refused.
    auto digits = [&] {
        std::size_t start = at;
        while (at < line.size() && IsDigit(line[at])) ++at;
        return at > start;
    };
    if (!digits()) return false;
    if (at >= line.size() || line[at] != '.') return false;
    ++at;
    if (!digits()) return false;
    if (at >= line.size() || line[at] != ' ') return false;
    ++at;
    std::size_t start = at;
    code = 0;
    while (at < line.size() && IsDigit(line[at])) {
        // Stops adding digits once code has ten of them, so a long run cannot overflow; the
        // remaining digits are still skipped.
        if (code < 1'000'000'000) code = code * 10 + (line[at] - '0');
        ++at;
    }
    // Whatever follows the code, such as the reason phrase, is not looked at.
    return at > start;
}

}  // namespace

std::string NewConnectKey() {
    std::array<std::uint8_t, 16> bytes;
    platform::Random::Bytes(bytes);
    return platform::Base64(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string AcceptValueFor(std::string_view key) {
    return platform::Base64(platform::Sha1(std::string(key) + std::string(kGuid)));
}

std::string BuildHandshakeRequest(URLComponents& url, const std::string& key,
                                  const std::string& origin, std::vector<std::string>& protocols,
                                  const HeaderList& headers) {
    // Resource is held without its leading "/", which the request line below puts back. url is not
    // const because Parameters() creates its map on first use.
    std::string target = url.Resource;
    if (!url.Parameters().empty()) target += "?" + url.ParametersToString();

    std::string out;
    out += "GET /" + WithoutLineBreaks(target) + " HTTP/1.1\r\n";
    out += "Connection: Upgrade\r\n";
    // An IPv6 address goes in brackets, as in the address it came from.
    const std::string host = WithoutLineBreaks(url.Host);
    out += "Host: " + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + "\r\n";
    out += "Sec-WebSocket-Key: " + key + "\r\n";
    out += "Upgrade: websocket\r\n";
    out += "Sec-WebSocket-Version: 13\r\n";
    if (!TrimBlanks(origin).empty()) out += "Origin: " + WithoutLineBreaks(origin) + "\r\n";
    if (!protocols.empty()) {
        out += "Sec-WebSocket-Protocol: ";
        for (std::size_t i = 0; i < protocols.size(); ++i) {
            // JudgeHandshakeResponse compares these elements without trimming, so " chat" left as
            // it is would not match a server's "chat".
            protocols[i] = std::string(TrimBlanks(protocols[i]));
            if (i) out += ", ";
            out += WithoutLineBreaks(protocols[i]);
        }
        out += "\r\n";
    }
    for (const auto& [name, value] : headers)
        out += WithoutLineBreaks(name) + ": " + WithoutLineBreaks(value) + "\r\n";
    out += "\r\n";
    return out;
}

// A line end directly followed by another marks the empty line. In "A\r\n\r\n" the first is found
// at 1 with length 2, the second at 3 with length 2, so the result is 5. A CR as the last byte
// gives npos, because an LF may still follow and would otherwise be counted as frame data.
std::size_t FindHandshakeEnd(std::string_view data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        int end = LineEndAt(data, i);
        if (end == 0) continue;
        if (end == -1) return std::string_view::npos;
        std::size_t next = i + static_cast<std::size_t>(end);
        int blank = LineEndAt(data, next);
        if (blank == -1) return std::string_view::npos;
        if (blank > 0) return next + static_cast<std::size_t>(blank);
        // The loop's ++i then lands on next, the first character of the following line.
        i = next - 1;
    }
    return std::string_view::npos;
}

bool JudgeHandshakeResponse(std::string_view response, const std::string& key,
                            const std::vector<std::string>& protocols,
                            std::string& acceptedProtocol, std::string& why) {
    const std::vector<std::string_view> lines = Lines(response);
    std::int64_t code = 0;
    // The checks run from the status line to the subprotocol and stop at the first failure, so why
    // describes that one alone.
    if (lines.empty() || !ReadStatusLine(lines.front(), code)) {
        why = std::string(kHandshakeRefused) + "The data returned by the server did not make sense";
        return false;
    }
    if (code != 101) {
        why = std::string(kHandshakeRefused) + "Could not handle the response code " +
              std::to_string(code) + " returned by the server";
        return false;
    }

    // A header is a name at the start of a line, an optional ":", blanks, and the rest of the
    // line; a later header of the same name wins.
    std::map<std::string, std::string> table;
    // The status line passes through too and lands under a key such as "http/1.1", which no lookup
    // below asks for. Names are stored in lower case, so lookups must use lower case.
    for (std::string_view line : lines) {
        std::size_t nameEnd = 0;
        while (nameEnd < line.size() && line[nameEnd] != ':' && line[nameEnd] != ' ') ++nameEnd;
        if (nameEnd == 0) continue;
        std::size_t at = nameEnd;
        if (at < line.size() && line[at] == ':') ++at;
        while (at < line.size() && line[at] == ' ') ++at;
        table[LowerAscii(line.substr(0, nameEnd))] = std::string(line.substr(at));
    }
    // A missing header reads as an empty string, so it fails the checks below just as an empty one
    // does.
    auto header = [&](const char* name) -> std::string {
        auto found = table.find(name);
        return found == table.end() ? std::string() : found->second;
    };

    // Connection is a token list ("keep-alive, Upgrade" names Upgrade too).
    if (!EqualsIgnoringAsciiCase(header("upgrade"), "websocket") ||
        !HasToken(header("connection"), "Upgrade")) {
        why = std::string(kHandshakeRefused) + "Missing header keys Upgrade and/or Connection";
        return false;
    }

    // Kept in a named string because accept is a view into it; a view of the temporary would
    // dangle.
    const std::string acceptHeader = header("sec-websocket-accept");
    std::string_view accept = TrimBlanks(acceptHeader);
    if (accept.empty()) {
        why = std::string(kHandshakeRefused) + "Missing Sec-WebSocket-Accept";
        return false;
    }
    // Base64 is compared as written: its letter case carries bits.
    if (accept != AcceptValueFor(key)) {
        why = std::string(kHandshakeRefused) +
              "The Sec-WebSocket-Accept header contained an incorrect value";
        return false;
    }

    // A server may leave the header out even when protocols were offered; acceptedProtocol then
    // keeps the caller's value. The whole header value is compared as one name, so a list of two
    // offered protocols is refused.
    if (table.count("sec-websocket-protocol")) {
        acceptedProtocol = table["sec-websocket-protocol"];
        bool offered = false;
        for (const std::string& protocol : protocols)
            if (EqualsIgnoringAsciiCase(protocol, acceptedProtocol)) offered = true;
        if (!offered) {
            why = std::string(kHandshakeRefused) + "The server accepted protocol " +
                  acceptedProtocol + " but that was not requested";
            return false;
        }
    }
    return true;
}

}  // namespace ModWebSocket
