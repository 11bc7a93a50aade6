/*
 * Hands each received datagram to ProcessPacket with its sender's address and port, raising an
 * event for one it turns down, and encodes outgoing containers for a given or the stored
 * destination.
 */
#include "osc/OSCUDPSocket.h"

#include <limits>

#include "osc/OSCPacketParser.h"

namespace ObrelOSC {

OSCUDPSocket::OSCUDPSocket() {
    DatagramReceived.Set([this](const platform::Datagram& datagram) { ReceiveDatagram(datagram); });
}

OSCUDPSocket::~OSCUDPSocket() = default;

void OSCUDPSocket::Send(const OSCContainer& container) {
    Send(container, DestinationIP, DestinationPort);
}

void OSCUDPSocket::Send(const OSCContainer& container, const std::string& address,
                        std::int64_t port) {
    const std::string data = container.OSCData();
    // Without a destination (an input whose replies go nowhere) the write just fails.
    if (port < 1 || port > std::numeric_limits<std::uint16_t>::max()) return;
    // Only 1 to 65535 gets here, so the cast to int loses nothing.
    Write(address, static_cast<int>(port), data);
}

void OSCUDPSocket::ReceiveDatagram(const platform::Datagram& datagram) {
    const std::span<const std::uint8_t> packet(
        reinterpret_cast<const std::uint8_t*>(datagram.Data.constData()),
        static_cast<std::size_t>(datagram.Data.size()));
    // A 10-byte datagram leaves a remainder of 2, so the event decides; 12 bytes, or none, go
    // straight to ProcessPacket.
    if (packet.size() % 4 != 0 && !ReceivedQuestionableDatagram(datagram)) return;
    if (!ProcessPacket(this, packet, datagram.Address, datagram.Port))
        ReceivedNonOSCDatagram(datagram);
}

}  // namespace ObrelOSC
