#include "osc/OSCTCPSocket.h"

#include <string_view>

#include "osc/OSCPacketParser.h"
#include "platform/Guard.h"

namespace ObrelOSC {
namespace {

// RFC 1055.
constexpr std::uint8_t kSlipEND = 0xC0;
constexpr std::uint8_t kSlipESC = 0xDB;
constexpr std::uint8_t kSlipESCEND = 0xDC;
constexpr std::uint8_t kSlipESCESC = 0xDD;

std::span<const std::uint8_t> View(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The big-endian size in front of a packet.
std::uint32_t PacketLength(const std::uint8_t* head) {
    return (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
           (std::uint32_t{head[2]} << 8) | head[3];
}

}  // namespace

OSCTCPSocket::OSCTCPSocket() : alive_(std::make_shared<bool>(true)) {
    DataAvailable.Set([this] { ReceiveData(); });
}

OSCTCPSocket::~OSCTCPSocket() = default;

void OSCTCPSocket::Connect() {
    ResetReceiveState();
    platform::TcpSocket::Connect();
}

void OSCTCPSocket::Close() {
    ResetReceiveState();
    platform::TcpSocket::Close();
}

void OSCTCPSocket::ResetReceiveState() {
    pending_.clear();
    slipEscapePending_ = false;
    ++receiveGeneration_;
}

void OSCTCPSocket::Send(const OSCContainer& container) {
    const std::string data = container.OSCData();
    std::string frame;
    if (UseSLIP) {
        frame.reserve(data.size() + data.size() / 8 + 2);
        frame.push_back(static_cast<char>(kSlipEND));
        for (char c : data) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte == kSlipEND) {
                frame.push_back(static_cast<char>(kSlipESC));
                frame.push_back(static_cast<char>(kSlipESCEND));
            } else if (byte == kSlipESC) {
                frame.push_back(static_cast<char>(kSlipESC));
                frame.push_back(static_cast<char>(kSlipESCESC));
            } else {
                frame.push_back(c);
            }
        }
        frame.push_back(static_cast<char>(kSlipEND));
    } else {
        const auto size = static_cast<std::uint32_t>(data.size());
        frame.reserve(data.size() + 4);
        for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>(size >> (24 - 8 * i)));
        frame += data;
    }
    Write(frame);
}

void OSCTCPSocket::ReceiveData() {
    const QByteArray bytes = ReadAll();
    // A change of framing makes the bytes kept from the other one meaningless.
    if (UseSLIP != pendingSLIP_) {
        ResetReceiveState();
        pendingSLIP_ = UseSLIP;
    }
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             static_cast<std::size_t>(bytes.size()));
    if (UseSLIP) {
        ReceiveSLIP(view);
    } else {
        ReceiveLengthPrefixed(view);
    }
}

void OSCTCPSocket::ReceiveLengthPrefixed(std::span<const std::uint8_t> bytes) {
    const std::weak_ptr<bool> alive = alive_;
    const std::uint64_t generation = receiveGeneration_;
    // The packets are read from a buffer of this call's own, so a handler that resets the
    // socket cannot pull it away underneath.
    std::string joined;
    std::span<const std::uint8_t> input = bytes;
    if (!pending_.empty()) {
        pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Still short of the packet that is waiting: keep gathering, without copying what
        // came before again.
        if (pending_.size() >= 4) {
            const std::uint32_t length =
                PacketLength(reinterpret_cast<const std::uint8_t*>(pending_.data()));
            if (length <= kMaxPacketBytes && pending_.size() - 4 < length) return;
        }
        joined.swap(pending_);
        input = View(joined);
    }
    std::size_t position = 0;
    while (input.size() - position >= 4) {
        const std::uint32_t length = PacketLength(input.data() + position);
        if (length > kMaxPacketBytes) {
            RaiseFramingError("OSC packet of " + std::to_string(length) +
                              " bytes announced; is the framing right?");
            return;
        }
        if (input.size() - position - 4 < length) break;
        const auto packet = input.subspan(position + 4, length);
        position += 4 + length;
        HandlePacket(packet, length % 4 != 0);
        if (alive.expired() || receiveGeneration_ != generation) return;
    }
    pending_.assign(reinterpret_cast<const char*>(input.data()) + position,
                    input.size() - position);
}

void OSCTCPSocket::ReceiveSLIP(std::span<const std::uint8_t> bytes) {
    const std::weak_ptr<bool> alive = alive_;
    const std::uint64_t generation = receiveGeneration_;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (slipEscapePending_) {
            const std::uint8_t c = bytes[i++];
            pending_.push_back(static_cast<char>(c == kSlipESCEND   ? kSlipEND
                                                 : c == kSlipESCESC ? kSlipESC
                                                                    : c));
            slipEscapePending_ = false;
            continue;
        }
        std::size_t j = i;
        while (j < bytes.size() && bytes[j] != kSlipEND && bytes[j] != kSlipESC) ++j;
        if (j < bytes.size() && bytes[j] == kSlipEND && pending_.empty()) {
            // A whole packet without escapes lies in this read: no copy needed.
            const auto packet = bytes.subspan(i, j - i);
            i = j + 1;
            if (packet.empty()) continue;
            HandlePacket(packet, false);
            if (alive.expired() || receiveGeneration_ != generation) return;
            continue;
        }
        pending_.append(reinterpret_cast<const char*>(bytes.data()) + i, j - i);
        if (pending_.size() > kMaxPacketBytes) {
            RaiseFramingError("SLIP packet longer than " + std::to_string(kMaxPacketBytes) +
                              " bytes; is the framing right?");
            return;
        }
        i = j;
        if (i == bytes.size()) break;
        ++i;
        if (bytes[i - 1] == kSlipESC) {
            slipEscapePending_ = true;
            continue;
        }
        if (pending_.empty()) continue;
        std::string packet;
        packet.swap(pending_);
        HandlePacket(View(packet), false);
        if (alive.expired() || receiveGeneration_ != generation) return;
    }
}

void OSCTCPSocket::HandlePacket(std::span<const std::uint8_t> packet, bool questionable) {
    // One packet's failure ends that packet only.
    platform::Guard([&] {
        if (questionable && !ReceivedQuestionablePacket(platform::ByteBlock(packet))) return;
        HandPacketOn(packet);
    });
}

void OSCTCPSocket::HandPacketOn(std::span<const std::uint8_t> packet) {
    const std::int64_t port = Port;
    if (!ProcessPacket(this, packet, Address, port))
        ReceivedNonOSCPacket(platform::ByteBlock(packet));
}

void OSCTCPSocket::RaiseFramingError(const std::string& message) {
    const std::weak_ptr<bool> alive = alive_;
    Close();
    platform::Guard([&] { FramingError(message); });
    if (alive.expired()) return;
    platform::Guard([&] { Error(platform::TcpSocket::kLostConnection); });
}

}  // namespace ObrelOSC
