/*
 * Receives and sends IPv4 datagrams through a raw non-blocking socket driven by the Qt event loop.
 * Bind opens the descriptor and a notifier that calls ReadWaiting, which turns waiting datagrams
 * into DatagramReceived events, each run under the moment it arrived. Close undoes both and
 * advances generation_, which is how a read loop further up the stack learns that its socket has
 * gone. Write works bound or unbound, opening a temporary socket when there is none.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QSocketNotifier>
#include <QUdpSocket>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/TcpSocket.h"

namespace platform {
namespace {

// The UDP length field has 16 bits, so no datagram outgrows this and none is cut short.
constexpr std::size_t kLargestDatagram = 65536;

// The wall clock, which SO_TIMESTAMPNS stamps with too, so the two can be subtracted.
std::int64_t RealtimeNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The system's stamp of the datagram's arrival, on the steady clock; now when it gave none.
std::int64_t ArrivalOf(msghdr& message) {
    const std::int64_t nowSteadyNs = Clock::SteadyNanoseconds();
    for (cmsghdr* control = CMSG_FIRSTHDR(&message); control != nullptr;
         control = CMSG_NXTHDR(&message, control)) {
        if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec stamp{};
        // CMSG_DATA is not sure to be aligned for a timespec, hence the copy.
        std::memcpy(&stamp, CMSG_DATA(control), sizeof stamp);
        // Wall time and steady time share no origin, so only the age carries over: a datagram
        // stamped 3 ms ago gets the steady time of now less 3 ms.
        const std::int64_t ageNs =
            RealtimeNanoseconds() - (std::int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec);
        // A wall clock set back after the stamp gives a negative age; the arrival is then now, not
        // a moment in the future.
        return ageNs > 0 ? nowSteadyNs - ageNs : nowSteadyNs;
    }
    return nowSteadyNs;
}

}  // namespace

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Bind(int port) {
    // The earlier binding goes first, so a Bind that fails leaves the socket closed, not on its
    // old port.
    Close();
    if (port < 0 || port > 65535) {
        Guard([this] { Error(TcpSocket::kInvalidPort); });
        return false;
    }
    const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Shared with other programs listening on the same port, as the console's tools do.
    if (descriptor < 0 || setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
        bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (descriptor >= 0) close(descriptor);
        Guard([this] { Error(TcpSocket::kAddressInUse); });
        return false;
    }
    // Stored only after each step succeeded, so a descriptor_ of 0 or more means bound. notifier_
    // is set and cleared along with it, and Close relies on that.
    descriptor_ = descriptor;
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read);
    // The notifier fires again on the next turn while datagrams still wait.
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { ReadWaiting(); });
    return true;
}

void UdpSocket::ReadWaiting() {
    // A handler that closes and binds again leaves a valid descriptor_, so only this count shows
    // the change.
    const std::uint64_t reading = generation_;
    buffer_.resize(static_cast<qsizetype>(kLargestDatagram));
    for (int n = 0; n < kDatagramsPerTurn; ++n) {
        sockaddr_in sender{};
        iovec part{buffer_.data(), kLargestDatagram};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        // Built afresh for each read, because recvmsg overwrites the name and control lengths.
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = recvmsg(descriptor_, &message, MSG_DONTWAIT);
        if (size < 0) {
            // An interrupted read still uses up one of the turn's kDatagramsPerTurn tries.
            if (errno == EINTR) continue;
            return;
        }
        Datagram datagram;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
        datagram.Address = text;
        datagram.Port = ntohs(sender.sin_port);
        // Copied, since the next read reuses buffer_. A datagram of size 0 is raised too, with
        // empty Data.
        datagram.Data = QByteArray(buffer_.constData(), static_cast<qsizetype>(size));
        const std::int64_t arrival = ArrivalOf(message);
        if (!notifications_.Raise([this, &datagram, arrival] {
                const Clock::ArrivalScope scope(arrival);
                DatagramReceived(datagram);
            }))
            return;
        // Closed or bound anew by the handler: the rest belonged to the old socket.
        if (generation_ != reading) return;
    }
}

void UdpSocket::Close() {
    if (descriptor_ < 0) return;
    QSocketNotifier* closing = notifier_;
    notifier_ = nullptr;
    // Silenced before the descriptor is closed: the system may give the same number to the next
    // file or socket opened, which a live notifier would then watch.
    closing->setEnabled(false);
    closing->disconnect();
    notifications_.Release(closing);
    close(descriptor_);
    descriptor_ = -1;
    ++generation_;
}

bool UdpSocket::IsBound() const { return descriptor_ >= 0; }

int UdpSocket::BoundPort() const {
    if (descriptor_ < 0) return 0;
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // The system is asked because after Bind(0) only it knows the port.
    if (getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

bool UdpSocket::Write(const std::string& address, int port, std::string_view bytes) {
    if (port < 1 || port > 65535) return false;
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &destination.sin_addr) != 1) {
        // Not IPv4: through a socket of the system's choosing.
        const QHostAddress host(QString::fromStdString(address));
        // QHostAddress parses literal addresses and looks up no names, so a host name ends here.
        if (host.isNull()) return false;
        QUdpSocket other;
        return other.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), host,
                                   static_cast<quint16>(port)) == static_cast<qint64>(bytes.size());
    }
    int descriptor = descriptor_;
    const bool temporary = descriptor < 0;
    // A bound socket sends from its own port, where replies reach DatagramReceived; replies to a
    // temporary one are lost.
    if (temporary) descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return false;
    // The temporary socket is opened without SOCK_NONBLOCK, so the flag is what keeps this call
    // from waiting. A send that would have to wait fails, and Write returns false.
    const ssize_t sent = sendto(descriptor, bytes.data(), bytes.size(), MSG_DONTWAIT,
                                reinterpret_cast<sockaddr*>(&destination), sizeof destination);
    if (temporary) close(descriptor);
    return sent == static_cast<ssize_t>(bytes.size());
}

}  // namespace platform
