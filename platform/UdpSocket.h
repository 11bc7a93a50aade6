#pragma once
// An event-driven UDP socket on the event loop. Each notification reads at most
// kDatagramsPerTurn waiting datagrams and raises DatagramReceived once per datagram, each
// through Guard; the rest are read on the next turns of the event loop until none wait, so a
// flood loses nothing and timers and painting still run between batches. A handler may close
// or destroy the socket; nothing is read for it after that.
//
// The system stamps each datagram as it arrives; DatagramReceived runs with that moment as the
// event moment (Clock::ArrivalScope), however long the datagram waited to be read.
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Event.h"
#include "platform/SocketNotifications.h"

class QSocketNotifier;

namespace platform {

struct Datagram {
    std::string Address;
    int Port = 0;
    QByteArray Data;
};

class UdpSocket {
public:
    static constexpr int kDatagramsPerTurn = 64;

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
    void ReadWaiting();

    int descriptor_ = -1;
    // Changes with every Close, so a read loop notices its socket went.
    std::uint64_t generation_ = 0;
    // Owned; handed to deleteLater when it goes while one of its notifications runs.
    QSocketNotifier* notifier_ = nullptr;
    // One datagram's room, reused read after read.
    QByteArray buffer_;
    SocketNotifications notifications_;
};

}  // namespace platform
