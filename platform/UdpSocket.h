#pragma once
// An event-driven UDP socket on the event loop. Each notification drains every waiting
// datagram and raises DatagramReceived once per datagram, each through Guard.
#include <QByteArray>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Event.h"

class QUdpSocket;

namespace platform {

struct Datagram {
    std::string Address;
    int Port = 0;
    QByteArray Data;
};

class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    platform::Event<void(const Datagram&)> DatagramReceived;
    platform::Event<void(int code)> Error;

    // Binds to the port on every address (0: the system picks; see BoundPort). The address may
    // be shared with other programs. False, and Error(105), when the port cannot be had.
    bool Bind(int port);
    void Close();
    bool IsBound() const;
    int BoundPort() const;

    bool Write(const std::string& address, int port, std::string_view bytes);

private:
    void Drain();
    std::unique_ptr<QUdpSocket> socket_;
};

}  // namespace platform
