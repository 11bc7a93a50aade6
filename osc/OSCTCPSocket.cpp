#include "osc/OSCTCPSocket.h"

#include "osc/OSCPacketParser.h"
#include "platform/Guard.h"

namespace ObrelOSC {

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
    framer_.Reset();
    ++receiveGeneration_;
}

void OSCTCPSocket::Send(const OSCContainer& container) {
    Write(OSCStreamFramer::Frame(container.OSCData(), UseSLIP));
}

void OSCTCPSocket::ReceiveData() {
    const QByteArray bytes = ReadAll();
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             static_cast<std::size_t>(bytes.size()));
    const std::weak_ptr<bool> alive = alive_;
    const std::uint64_t generation = receiveGeneration_;
    std::string error;
    const auto outcome = framer_.Feed(
        view, UseSLIP,
        [&](std::span<const std::uint8_t> packet, bool questionable) {
            HandlePacket(packet, questionable);
            // A handler that closed, reconnected or destroyed the socket ends this read.
            return !alive.expired() && receiveGeneration_ == generation;
        },
        error);
    if (outcome == OSCStreamFramer::Outcome::FramingError) RaiseFramingError(error);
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
