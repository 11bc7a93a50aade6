#pragma once
// OSC over UDP: one packet per datagram, no framing. Every notification drains every waiting
// datagram; an error raised while handling one datagram ends that datagram only (it goes to
// platform::Guard). Binding to the local port is the owner's business (Bind).
#include <cstdint>
#include <string>

#include "osc/OSCSocketBase.h"
#include "platform/Event.h"
#include "platform/UdpSocket.h"

namespace ObrelOSC {

class OSCUDPSocket : public platform::UdpSocket, public OSCSocketBase {
public:
    OSCUDPSocket();
    ~OSCUDPSocket();

    // Where Send with a container alone writes.
    std::string DestinationIP;
    std::int64_t DestinationPort = 0;

    // A datagram that is neither a well-formed message nor a bundle.
    platform::Event<void(const platform::Datagram& datagram)> ReceivedNonOSCDatagram;
    // A datagram whose length is not a multiple of 4. True: process it all the same.
    platform::Event<bool(const platform::Datagram& datagram)> ReceivedQuestionableDatagram;

    using OSCSocketBase::AddMethodDelegate;
    void Send(const OSCContainer& container) override;
    void Send(const OSCContainer& container, const std::string& address, std::int64_t port);

private:
    void ReceiveDatagram(const platform::Datagram& datagram);
};

}  // namespace ObrelOSC
