/*
 * Runs one Qt socket per connection and turns its signals into the owner's events. Connect makes
 * and wires the socket, and the event loop drives the rest; Connect again, Close, Disconnect and
 * the destructor each take it out of socket_ and cut those signals first. Reads advance
 * bytesRead_, the stream position by which the arrival watch is asked for times. Writes set
 * writing_, which holds back events that Qt signals during the flush.
 */
#include "platform/TcpSocket.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>

#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/ScopedFlag.h"

namespace platform {
namespace {

// Refusal, timeout and network faults all become 102; an error without a case here, such as a
// failed TLS handshake, becomes 100.
int CodeFor(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::RemoteHostClosedError:
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::NetworkError:
            return TcpSocket::kLostConnection;
        case QAbstractSocket::HostNotFoundError:
            return TcpSocket::kNameNotResolved;
        case QAbstractSocket::AddressInUseError:
            return TcpSocket::kAddressInUse;
        case QAbstractSocket::OperationError:
            return TcpSocket::kInvalidState;
        default:
            return TcpSocket::kOtherError;
    }
}

}  // namespace

TcpSocket::TcpSocket() = default;

// Goes through Release, not the unique_ptr's own delete, since a handler may destroy this object
// while the Qt socket is still inside its signal.
TcpSocket::~TcpSocket() { Close(); }

// The signals are cut before abort, whose state changes would otherwise reach the handlers. The
// caller has already emptied socket_.
void TcpSocket::Release(QTcpSocket* socket) {
    arrivals_.reset();
    socket->disconnect();
    socket->abort();
    notifications_.Release(socket);
}

void TcpSocket::Wire() {
    QTcpSocket* s = socket_.get();
    QObject::connect(s, &QTcpSocket::connected, s, [this, s] {
        // Small requests and replies go at once, not after the peer's delayed acknowledgement.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (sendBufferBytes_ > 0)
            s->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                               static_cast<int>(sendBufferBytes_));
        // With TLS, Connected waits for the encrypted signal below, and no watch is started.
        if (!UseTLS) {
            arrivals_ = ArrivalWatch::Start(static_cast<int>(s->socketDescriptor()));
            notifications_.Raise([this] { Connected(); });
        }
    });
    if (auto* ssl = qobject_cast<QSslSocket*>(s)) {
        QObject::connect(ssl, &QSslSocket::encrypted, ssl,
                         [this] { notifications_.Raise([this] { Connected(); }); });
    }
    // However the connection ends, peer or error, the watch lets go of it, so the system
    // closes it now and not when the owner gets round to Close.
    QObject::connect(s, &QAbstractSocket::stateChanged, s,
                     Guarded([this, s](QAbstractSocket::SocketState state) {
                         if (socket_.get() != s || !arrivals_) return;
                         if (state == QAbstractSocket::ClosingState ||
                             state == QAbstractSocket::UnconnectedState)
                             arrivals_->ConnectionEnded();
                     }));
    QObject::connect(s, &QTcpSocket::readyRead, s,
                     [this] { notifications_.Raise([this] { DataAvailable(); }); });
    QObject::connect(s, &QTcpSocket::errorOccurred, s, [this, s](QAbstractSocket::SocketError e) {
        const int code = CodeFor(e);
        if (!writing_) {
            notifications_.Raise([this, code] { ReportError(code); });
            return;
        }
        // Found by Write's flush: the writer is in the middle of its own work.
        const std::weak_ptr<bool> alive = notifications_.Alive();
        // By the next turn the owner may be gone, so alive is tested before this is touched; the
        // writer may also have closed or reconnected, and then the old socket's error is dropped.
        QTimer::singleShot(0, s, [this, s, alive, code] {
            if (alive.expired() || socket_.get() != s) return;
            notifications_.Raise([this, code] { ReportError(code); });
        });
    });
    QObject::connect(s, &QTcpSocket::bytesWritten, s, [this](qint64) {
        // Write's own flush: the writer reads the state itself.
        if (writing_ || !socket_) return;
        if (!notifications_.Raise([this] { SendProgress(); })) return;
        // Looked at again because the SendProgress handler may have closed the socket or queued
        // more bytes.
        if (socket_ && socket_->bytesToWrite() == 0)
            notifications_.Raise([this] { SendComplete(); });
    });
}

// Drops any earlier connection without an event. bytesRead_ restarts at 0 because positions count
// within one connection.
void TcpSocket::Connect() {
    if (socket_) Release(socket_.release());
    bytesRead_ = 0;
    if (Port < 1 || Port > 65535) {
        Guard([this] { Error(kInvalidPort); });
        return;
    }
    if (UseTLS) {
        auto ssl = std::make_unique<QSslSocket>();
        socket_ = std::move(ssl);
        socket_->setReadBufferSize(static_cast<qint64>(readBufferBytes_));
        Wire();
        static_cast<QSslSocket*>(socket_.get())
            ->connectToHostEncrypted(QString::fromStdString(Address), static_cast<quint16>(Port));
    } else {
        socket_ = std::make_unique<QTcpSocket>();
        socket_->setReadBufferSize(static_cast<qint64>(readBufferBytes_));
        Wire();
        socket_->connectToHost(QString::fromStdString(Address), static_cast<quint16>(Port));
    }
}

void TcpSocket::Close() {
    if (socket_) Release(socket_.release());
}

// The Qt socket leaves socket_ and deletes itself when done, so IsConnected is false at once and a
// new Connect can start while the old socket still drains.
void TcpSocket::Disconnect() {
    if (!socket_) return;
    constexpr int kFlushGraceMs = 5000;
    arrivals_.reset();
    QTcpSocket* closing = socket_.release();
    closing->disconnect();
    QObject::connect(closing, &QAbstractSocket::disconnected, closing, &QObject::deleteLater);
    // A peer that never reads must not keep the socket alive.
    QTimer::singleShot(kFlushGraceMs, closing, [closing] {
        // The socket is also the timer's context, so this call falls away if it was deleted within
        // the 5 seconds.
        closing->abort();
        closing->deleteLater();
    });
    closing->disconnectFromHost();
    // A socket that was not connected may never signal disconnected, so it is deleted here; a
    // repeated deleteLater has no further effect.
    if (closing->state() == QAbstractSocket::UnconnectedState) closing->deleteLater();
}

bool TcpSocket::IsConnected() const {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return false;
    if (auto* ssl = qobject_cast<QSslSocket*>(socket_.get())) return ssl->isEncrypted();
    return true;
}

bool TcpSocket::Write(std::string_view bytes) {
    if (!IsConnected()) return false;
    const ScopedFlag writing(writing_);
    const bool whole = socket_->write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                       static_cast<qint64>(bytes.size());
    // Out now, not after whatever else this turn of the event loop does (painting, files).
    socket_->flush();
    // True says that the socket took the bytes, not that they were sent: the rest shows in
    // BytesLeftToSend, and a failure met by the flush comes later as Error.
    return whole;
}

void TcpSocket::SetReadBufferSize(std::size_t bytes) {
    readBufferBytes_ = bytes;
    if (socket_) socket_->setReadBufferSize(static_cast<qint64>(bytes));
}

void TcpSocket::SetSendBufferSize(std::size_t bytes) {
    sendBufferBytes_ = bytes;
    if (socket_ && bytes > 0 && socket_->state() == QAbstractSocket::ConnectedState)
        socket_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                 static_cast<int>(bytes));
}

std::size_t TcpSocket::BytesAvailable() const {
    return socket_ ? static_cast<std::size_t>(socket_->bytesAvailable()) : 0;
}

// Grows the buffer by what is waiting, reads into the new tail and cuts off what did not come: 10
// bytes held and 300 waiting make 310, cut to 260 if only 250 are read. A failed read leaves the
// buffer as it was.
std::size_t TcpSocket::ReadAllInto(std::string& buffer) {
    if (!socket_) return 0;
    const qint64 available = socket_->bytesAvailable();
    if (available <= 0) return 0;
    const std::size_t start = buffer.size();
    buffer.resize(start + static_cast<std::size_t>(available));
    const qint64 got = socket_->read(buffer.data() + start, available);
    const std::size_t count = got > 0 ? static_cast<std::size_t>(got) : 0;
    buffer.resize(start + count);
    if (count > 0) {
        AcknowledgeNow();
        // Later questions are about these bytes and later ones.
        if (arrivals_) arrivals_->Forget(bytesRead_);
        // Added only after Forget, which needs the position before this read: with 1000 bytes read
        // earlier and 300 now, it is given 1000, and the count becomes 1300.
        bytesRead_ += count;
        lastReadTicks_ = Clock::Ticks();
        lastReadSteadyNs_ = Clock::SteadyNanoseconds();
    }
    return count;
}

void TcpSocket::AcknowledgeNow() {
    // A peer that holds a small write until the last is acknowledged (Nagle's algorithm, as OBS
    // does) would otherwise hold its next message for our delayed acknowledgement, up to 40 ms,
    // and it would arrive, and be stamped, that late. The system sends the acknowledgement now
    // only once what came has been read from it, as it has here.
    const qintptr descriptor = socket_ ? socket_->socketDescriptor() : -1;
    if (descriptor < 0) return;
    const int on = 1;
    // Linux does not keep this option on for good, so it is set again after each read.
    setsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// Qt's buffered bytes are older than the system's, so they must be taken first to keep the stream
// in order. The result counts both parts.
std::size_t TcpSocket::ReadRestInto(std::string& buffer, std::size_t most) {
    const std::size_t start = buffer.size();
    ReadAllInto(buffer);
    if (!socket_ || qobject_cast<QSslSocket*>(socket_.get())) return buffer.size() - start;
    const qintptr descriptor = socket_->socketDescriptor();
    if (descriptor < 0) return buffer.size() - start;
    std::size_t count = 0;
    while (buffer.size() - start < most) {
        // With most at 100000 and 20000 bytes already taken, the first chunk is 65536 and, if that
        // is filled, the next 14464.
        const std::size_t chunk = std::min<std::size_t>(64 * 1024, most - (buffer.size() - start));
        const std::size_t at = buffer.size();
        buffer.resize(at + chunk);
        const ssize_t got =
            ::recv(static_cast<int>(descriptor), buffer.data() + at, chunk, MSG_DONTWAIT);
        // 0 means the peer has closed, a negative result that nothing is waiting or the call
        // failed; only an interrupted call is tried again.
        if (got <= 0) {
            buffer.resize(at);
            if (got < 0 && errno == EINTR) continue;
            break;
        }
        buffer.resize(at + static_cast<std::size_t>(got));
        count += static_cast<std::size_t>(got);
    }
    // ReadAllInto has counted its own bytes already, so only those from recv are added here.
    if (count > 0) {
        if (arrivals_) arrivals_->Forget(bytesRead_);
        bytesRead_ += count;
        lastReadTicks_ = Clock::Ticks();
        lastReadSteadyNs_ = Clock::SteadyNanoseconds();
    }
    return buffer.size() - start;
}

std::int64_t TcpSocket::ArrivalOf(std::uint64_t byteCount) {
    if (arrivals_) {
        if (const auto arrival = arrivals_->ArrivalOf(byteCount)) return *arrival;
    }
    return lastReadSteadyNs_;
}

// Adds both places where bytes wait: 200 in Qt's buffer and 1000 in the system give 1200. If the
// system cannot be asked, only Qt's part counts.
std::size_t TcpSocket::BytesWaiting() const {
    if (!socket_) return 0;
    std::size_t waiting = static_cast<std::size_t>(socket_->bytesAvailable());
    const qintptr descriptor = socket_->socketDescriptor();
    int unread = 0;
    if (descriptor >= 0 && ioctl(static_cast<int>(descriptor), FIONREAD, &unread) == 0 &&
        unread > 0)
        waiting += static_cast<std::size_t>(unread);
    return waiting;
}

// Nothing is kept for later connections, so each needs its own call. With 60, 10 and 3, a silent
// peer is given up after about 60 + 3 * 10 = 90 seconds.
void TcpSocket::SetKeepAlive(int idleSeconds, int intervalSeconds, int probes) {
    if (!socket_) return;
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr descriptor = socket_->socketDescriptor();
    if (descriptor < 0) return;
    const int fd = static_cast<int>(descriptor);
    // Best effort: the system's defaults (hours) stay where an option is refused.
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

std::size_t TcpSocket::BytesLeftToSend() const {
    return socket_ ? static_cast<std::size_t>(socket_->bytesToWrite()) : 0;
}

// 0 can also mean that there is no connection or that the system refused the question.
std::size_t TcpSocket::BytesInSystemSendQueue() const {
    const qintptr descriptor = socket_ ? socket_->socketDescriptor() : -1;
    int queued = 0;
    if (descriptor < 0 || ioctl(static_cast<int>(descriptor), SIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<std::size_t>(queued);
}

}  // namespace platform
