/*
 * Turns the router's byte stream into blocks and the blocks into arrays. Received bytes pass
 * through HandleData into readBuffer_, ParseReadBuffer cuts them at empty lines, and ParseBlock
 * chooses a reader by the first line. The arrays start empty and are resized here only by a device
 * block, so label and routing lines that fall outside the current sizes are skipped. Messages
 * raised by a device block wait in pendingMessages_ until that block has been read.
 */
#include "devices/SmartVideoHubSocket.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Dialogs.h"
#include "platform/Text.h"

namespace {

using platform::EqualsIgnoringAsciiCase;
using platform::TrimBlanks;

constexpr std::string_view kBlockEnd = "\n\n";

// The leading decimal number of a field, truncated toward zero and held within int; a field
// that does not begin with a number counts as 0.
long long LeadingNumber(std::string_view field) {
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
        field.remove_prefix(1);
    // The sign is taken off by hand because std::from_chars accepts no plus sign.
    bool negative = false;
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    // Stops a second sign and words such as "inf" or "nan", which std::from_chars would accept,
    // from being read as numbers.
    if (field.empty() || !((field.front() >= '0' && field.front() <= '9') || field.front() == '.'))
        return 0;
    double value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value,
                                        std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        value = std::numeric_limits<double>::max();
    } else if (error != std::errc()) {
        return 0;
    }
    // "-3.7" gives -3, and "12abc" gives 12 because parsing stops at the first character that does
    // not fit.
    value = std::trunc(negative ? -value : value);
    // Both limits are exact in a double. Holding the value within them lets SetRouting cast the
    // result to int without loss.
    constexpr double kLow = std::numeric_limits<int>::min();
    constexpr double kHigh = std::numeric_limits<int>::max();
    if (value < kLow) return std::numeric_limits<int>::min();
    if (value > kHigh) return std::numeric_limits<int>::max();
    return static_cast<long long>(value);
}

// Returns at least one line, even for an empty block, so ParseBlock can read the first one
// unchecked. The views point into the block's text and must not outlive it.
std::vector<std::string_view> SplitLines(std::string_view block) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = block.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(block.substr(start));
            return lines;
        }
        lines.push_back(block.substr(start, end - start));
        start = end + 1;
    }
}

// A count from the router: negative counts lie outside the protocol and are ignored.
bool ReadCount(std::string_view value, std::size_t& count) {
    long long n = LeadingNumber(value);
    if (n < 0) return false;
    // The cap bounds what the router can make the arrays allocate: 5000 becomes 1024.
    count = static_cast<std::size_t>(std::min<long long>(n, SmartVideoHubSocket::kMaxCount));
    return true;
}

void SetLabels(const std::vector<std::string_view>& lines, std::vector<std::string>& labels) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        std::size_t space = line.find(' ');
        std::string_view number = line.substr(0, space);
        long long index = LeadingNumber(number);
        if (index < 0 || index >= static_cast<long long>(labels.size())) continue;
        std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
        labels[static_cast<std::size_t>(index)] = std::string(TrimBlanks(rest));
    }
}

// "2 5" routes input 5 to output 2; anything after a second space is ignored. Only the output
// number is checked against the array: the input number is stored as read, and a line without one
// stores 0.
void SetRouting(const std::vector<std::string_view>& lines, std::vector<int>& routing) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        std::size_t first = line.find(' ');
        long long output = LeadingNumber(line.substr(0, first));
        std::string_view inputField;
        if (first != std::string_view::npos) {
            std::size_t second = line.find(' ', first + 1);
            inputField =
                line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                        : second - first - 1);
        }
        if (output < 0 || output >= static_cast<long long>(routing.size())) continue;
        routing[static_cast<std::size_t>(output)] = static_cast<int>(LeadingNumber(inputField));
    }
}

std::string ErrorText(int code) {
    switch (code) {
        case platform::TcpSocket::kLostConnection:
            return "The connection was lost or refused.";
        case platform::TcpSocket::kNameNotResolved:
            return "The router's address was not found.";
        case platform::TcpSocket::kAddressInUse:
            return "The address is already in use.";
        case platform::TcpSocket::kInvalidState:
            return "The socket was not ready.";
        case platform::TcpSocket::kInvalidPort:
            return "The port is not valid.";
        default:
            return "Socket error " + std::to_string(code) + ".";
    }
}

}  // namespace

SmartVideoHubSocket::SmartVideoHubSocket() {
    // The handlers hold this object's address, so it must stay in place; the deleted copy
    // operations see to that.
    socket_.Connected.Set([this] { OnConnected(); });
    socket_.DataAvailable.Set([this] {
        std::string bytes;
        socket_.ReadAllInto(bytes);
        HandleData(bytes);
    });
    socket_.Error.Set([this](int code) { OnError(code); });
}

void SmartVideoHubSocket::OpenConnection(const std::string& address, int port) {
    socket_.Address = address;
    socket_.Port = port;
    socket_.Connect();
}

void SmartVideoHubSocket::Close() { socket_.Close(); }

bool SmartVideoHubSocket::IsConnected() const { return socket_.IsConnected(); }

void SmartVideoHubSocket::OnConnected() { ShowMessage("SmartVideoHub " + ID + " Connected!"); }

void SmartVideoHubSocket::OnError(int code) {
    // Qt breaks a plain-text message only at line feeds.
    ShowMessage("SmartVideoHub Socket Error\n\n" + ErrorText(code));
}

void SmartVideoHubSocket::HandleData(std::string_view bytes) {
    readBuffer_.append(bytes);
    ParseReadBuffer();
    // Tested after parsing, so only the unfinished rest counts: a large read made of complete
    // blocks is not dropped.
    if (readBuffer_.size() > kMaxReadBuffer) {
        // A block that never ends: drop it, but keep a final line feed that may be the first
        // half of its end.
        bool endsInLineFeed = readBuffer_.back() == '\n';
        readBuffer_.assign(endsInLineFeed ? "\n" : "");
        skippingToBlockEnd_ = true;
    }
}

void SmartVideoHubSocket::ParseReadBuffer() {
    // Cut at an offset and erase once: a read full of tiny blocks stays linear.
    std::size_t start = 0;
    while (start < readBuffer_.size()) {
        std::size_t end = readBuffer_.find(kBlockEnd, start);
        if (end == std::string::npos) break;
        std::string block = readBuffer_.substr(start, end - start);
        start = end + kBlockEnd.size();
        // The first block end after an overflow closes the dropped block. The text before it is
        // only that block's tail, so it is thrown away and normal reading resumes with the next
        // block.
        if (skippingToBlockEnd_) {
            skippingToBlockEnd_ = false;
            continue;
        }
        ParseBlock(block);
    }
    readBuffer_.erase(0, start);
    // While skipping, only a last line feed matters, as it may be half of a block end. Keeping
    // just that stops an endless block from filling the buffer again.
    if (skippingToBlockEnd_ && !readBuffer_.empty())
        readBuffer_.assign(readBuffer_.back() == '\n' ? "\n" : "");
}

void SmartVideoHubSocket::ParseBlock(std::string_view block) {
    std::vector<std::string_view> lines = SplitLines(block);
    std::string_view header = lines.front();
    // The whole line has to match, apart from ASCII case, so a header with a trailing blank counts
    // as unknown.
    if (EqualsIgnoringAsciiCase(header, "VIDEOHUB DEVICE:")) {
        ReadDevice(lines);
    } else if (EqualsIgnoringAsciiCase(header, "INPUT LABELS:")) {
        SetLabels(lines, InputLabels);
    } else if (EqualsIgnoringAsciiCase(header, "OUTPUT LABELS:")) {
        SetLabels(lines, OutputLabels);
    } else if (EqualsIgnoringAsciiCase(header, "VIDEO OUTPUT ROUTING:")) {
        SetRouting(lines, OutputRouting);
    }
    // The preamble, ACK, NAK and unknown blocks carry nothing we keep.

    // Shown only now, so no dialog opens while a block is half read.
    std::vector<std::string> messages;
    // Emptied before anything is shown, so no message can come up again with a later block.
    messages.swap(pendingMessages_);
    for (const std::string& text : messages) ShowMessage(text);
}

// Splits each line at its first colon, and the value ends at a second one if there is one. "Video
// inputs: 16" gives the key "Video inputs" and the value "16"; a line without a colon is all key
// with an empty value.
void SmartVideoHubSocket::ReadDevice(const std::vector<std::string_view>& lines) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        std::size_t colon = line.find(':');
        std::string_view key = TrimBlanks(line.substr(0, colon));
        std::string_view value;
        if (colon != std::string_view::npos) {
            std::size_t second = line.find(':', colon + 1);
            value = TrimBlanks(line.substr(colon + 1, second == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : second - colon - 1));
        }
        std::size_t count = 0;
        if (EqualsIgnoringAsciiCase(key, "Device present")) {
            std::string named = "SmartVideoHub with DeviceID \"" + ID + "\"";
            if (EqualsIgnoringAsciiCase(value, "false")) {
                pendingMessages_.push_back(named + " responded with DeviceNotPresent");
            } else if (EqualsIgnoringAsciiCase(value, "needs_update") ||
                       EqualsIgnoringAsciiCase(value, "needs _ update")) {
                pendingMessages_.push_back(named + " needs a firmware update.");
            }
        } else if (EqualsIgnoringAsciiCase(key, "Video inputs")) {
            // Resizing keeps the labels below the new count and adds empty ones above it, so a
            // repeated device block with the same count loses nothing.
            if (ReadCount(value, count)) InputLabels.resize(count);
        } else if (EqualsIgnoringAsciiCase(key, "Video outputs")) {
            if (ReadCount(value, count)) {
                // Labels and routing of the outputs are resized together so that one output number
                // fits both. New outputs start at input 0.
                OutputLabels.resize(count);
                OutputRouting.resize(count, 0);
            }
        }
    }
}

// Output 2 and input 5 give the line "2 5" under the header. The empty line at the end is what
// closes the block. Neither number is checked here.
void SmartVideoHubSocket::SetOutputRouting(int output, int input) {
    std::string block =
        "VIDEO OUTPUT ROUTING:\n" + std::to_string(output) + " " + std::to_string(input) + "\n\n";
    socket_.Write(block);
}

void SmartVideoHubSocket::ShowMessage(const std::string& text) {
    // Non-modal, one box per text: a router that repeats its status does not stack boxes, and
    // no nested loop runs inside a socket handler.
    platform::Dialogs::Notice("SmartVideoHub " + text, text);
}
