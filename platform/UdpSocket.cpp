#include "platform/UdpSocket.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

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
    socket_ = std::make_unique<QUdpSocket>();
    if (!socket_->bind(QHostAddress::AnyIPv4, static_cast<quint16>(port),
                       QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        socket_.reset();
        Guard([this] { Error(TcpSocket::kAddressInUse); });
        return false;
    }
    QObject::connect(socket_.get(), &QUdpSocket::readyRead, [this] { Drain(); });
    return true;
}

void UdpSocket::Drain() {
    while (socket_ && socket_->hasPendingDatagrams()) {
        QNetworkDatagram received = socket_->receiveDatagram();
        Datagram datagram;
        bool ok = false;
        QHostAddress sender = received.senderAddress();
        quint32 ipv4 = sender.toIPv4Address(&ok);
        datagram.Address =
            ok ? QHostAddress(ipv4).toString().toStdString() : sender.toString().toStdString();
        datagram.Port = received.senderPort();
        datagram.Data = received.data();
        Guard([this, &datagram] { DatagramReceived(datagram); });
    }
}

void UdpSocket::Close() {
    if (!socket_) return;
    socket_->disconnect();
    socket_->close();
    socket_.reset();
}

bool UdpSocket::IsBound() const { return socket_ != nullptr; }

int UdpSocket::BoundPort() const { return socket_ ? socket_->localPort() : 0; }

bool UdpSocket::Write(const std::string& address, int port, std::string_view bytes) {
    if (port < 1 || port > 65535) return false;
    QUdpSocket* s = socket_.get();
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
