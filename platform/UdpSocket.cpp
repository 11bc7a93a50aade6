#include "platform/UdpSocket.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <optional>

#include "platform/Guard.h"
#include "platform/TcpSocket.h"

namespace platform {

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Bind(int port) {
    Close();
    if (port < 0 || port > 65535) {
        Guard([this] { Error(TcpSocket::kInvalidPort); });
        return false;
    }
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, static_cast<quint16>(port),
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        Guard([this] { Error(TcpSocket::kAddressInUse); });
        return false;
    }
    socket_ = socket.release();
    QObject::connect(socket_, &QUdpSocket::readyRead, socket_, [this] { ReadWaiting(true); });
    return true;
}

namespace {

Datagram MakeDatagram(const QHostAddress& sender, quint16 port, QByteArray data) {
    Datagram datagram;
    bool ok = false;
    const quint32 ipv4 = sender.toIPv4Address(&ok);
    datagram.Address =
        ok ? QHostAddress(ipv4).toString().toStdString() : sender.toString().toStdString();
    datagram.Port = port;
    datagram.Data = std::move(data);
    return datagram;
}

// The next waiting datagram, if any. A notification that finds nothing (a batch of ours read
// it first) must still read once: Qt raises no further notification until a read follows one.
std::optional<Datagram> ReadOne(QUdpSocket& socket, bool mustRead) {
    if (socket.hasPendingDatagrams()) {
        QNetworkDatagram received = socket.receiveDatagram();
        return MakeDatagram(received.senderAddress(), static_cast<quint16>(received.senderPort()),
                            received.data());
    }
    if (!mustRead) return std::nullopt;
    // Large enough for any datagram, in case one arrived since the check above.
    QByteArray data(65536, Qt::Uninitialized);
    QHostAddress sender;
    quint16 port = 0;
    const qint64 size = socket.readDatagram(data.data(), data.size(), &sender, &port);
    if (size < 0) return std::nullopt;
    data.truncate(size);
    return MakeDatagram(sender, port, std::move(data));
}

}  // namespace

void UdpSocket::ReadWaiting(bool notified) {
    QUdpSocket* const reading = socket_;
    if (!reading) return;
    // While a batch of ours is due, it alone reads, so the batches stay one per turn.
    if (notified && moreScheduled_) return;
    for (int n = 0; n < kDatagramsPerTurn; ++n) {
        std::optional<Datagram> datagram = ReadOne(*reading, notified && n == 0);
        if (!datagram) return;
        if (!notifications_.Raise([this, &datagram] { DatagramReceived(*datagram); })) return;
        // Closed or bound anew by the handler: the rest belonged to the old socket.
        if (socket_ != reading) return;
    }
    if (reading->hasPendingDatagrams()) ReadMoreNextTurn();
}

void UdpSocket::ReadMoreNextTurn() {
    // Qt raises no new notification for datagrams left waiting, so the next batch is ours.
    if (moreScheduled_) return;
    moreScheduled_ = true;
    const std::weak_ptr<bool> alive = notifications_.Alive();
    QUdpSocket* const reading = socket_;
    QTimer::singleShot(0, reading, [this, alive, reading] {
        Guard([&] {
            if (alive.expired() || socket_ != reading) return;
            moreScheduled_ = false;
            ReadWaiting(false);
        });
    });
}

void UdpSocket::Close() {
    moreScheduled_ = false;
    if (!socket_) return;
    QUdpSocket* closing = socket_;
    socket_ = nullptr;
    closing->disconnect();
    closing->close();
    notifications_.Release(closing);
}

bool UdpSocket::IsBound() const { return socket_ != nullptr; }

int UdpSocket::BoundPort() const { return socket_ ? socket_->localPort() : 0; }

bool UdpSocket::Write(const std::string& address, int port, std::string_view bytes) {
    if (port < 1 || port > 65535) return false;
    QUdpSocket* s = socket_;
    std::unique_ptr<QUdpSocket> temporary;
    if (!s) {
        temporary = std::make_unique<QUdpSocket>();
        s = temporary.get();
    }
    QHostAddress host(QString::fromStdString(address));
    if (host.isNull()) return false;
    return s->writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), host,
                            static_cast<quint16>(port)) == static_cast<qint64>(bytes.size());
}

}  // namespace platform
