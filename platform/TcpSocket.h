#pragma once
// An event-driven TCP client socket on the event loop (TLS when asked). Every notification
// runs through Guard. A handler may close or destroy the socket: nothing the old connection
// signals reaches the events after that. Writes leave at once (Nagle's delay off), and no event
// is raised from inside Write: a failure found while writing is raised on the next turn. Error
// codes follow the system's socket codes: 102 lost connection (also refused), 103 name not
// resolved, 105 address in use, 106 invalid state, 107 bad port, 100 anything else.
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ArrivalWatch.h"
#include "platform/Event.h"
#include "platform/SocketNotifications.h"

class QTcpSocket;

namespace platform {

class TcpSocket {
public:
    static constexpr int kLostConnection = 102;
    static constexpr int kNameNotResolved = 103;
    static constexpr int kAddressInUse = 105;
    static constexpr int kInvalidState = 106;
    static constexpr int kInvalidPort = 107;
    static constexpr int kOtherError = 100;

    TcpSocket();
    virtual ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    platform::Event<void()> Connected;
    platform::Event<void()> DataAvailable;
    platform::Event<void(int code)> Error;
    // All queued bytes have been handed to the network.
    platform::Event<void()> SendComplete;
    // Some bytes Write left queued (the system's buffer was full) have gone to the network.
    platform::Event<void()> SendProgress;

    std::string Address;
    int Port = 0;
    bool UseTLS = false;

    void Connect();
    // Closes without raising Error.
    void Close();
    // Closes once the queued bytes are written (given up after a few seconds), without
    // raising Error.
    void Disconnect();
    bool IsConnected() const;
    // Hands the bytes to the system at once, keeping what it cannot take yet; false when the
    // socket is not connected.
    bool Write(std::string_view bytes);
    std::size_t BytesAvailable() const;
    // Appends every byte received and not read yet to `buffer`, with no buffer of its own in
    // between (a flood read turn after turn reuses the caller's storage); the count appended.
    std::size_t ReadAllInto(std::string& buffer);
    // The same, and then what the system holds for the connection, at most `most` bytes in all:
    // for a connection about to close, whose last bytes must not be left unread. Not for TLS,
    // whose system bytes are not the peer's text: there only the socket's own.
    std::size_t ReadRestInto(std::string& buffer, std::size_t most);
    // The steady-clock moment (Clock::SteadyNanoseconds) by which the connection had received
    // its first byteCount bytes, as an arrival watch on its own thread saw it; where it saw
    // nothing (a TLS connection, or bytes read before it woke), the moment they were read. Ask
    // about bytes read already, in the order they came.
    std::int64_t ArrivalOf(std::uint64_t byteCount);
    std::size_t BytesLeftToSend() const;
    // Bytes the system holds to send on the connection that the peer has not acknowledged yet
    // (SIOCOUTQ): what left BytesLeftToSend and waits still.
    std::size_t BytesInSystemSendQueue() const;
    // Bytes read from the current connection so far.
    std::uint64_t BytesRead() const { return bytesRead_; }
    // Clock ticks of the last read that brought bytes.
    double LastReadTicks() const { return lastReadTicks_; }
    // Bytes received and not yet read: in the socket's buffer or still in the system's.
    std::size_t BytesWaiting() const;
    // TCP keep-alive on the connected socket: the first probe after idleSeconds without
    // traffic, then one every intervalSeconds, the connection lost after `probes` unanswered.
    void SetKeepAlive(int idleSeconds, int intervalSeconds, int probes);
    // At most this many received bytes wait in the socket for ReadAll (0: no limit, the
    // default); past it the socket stops reading from the system, whose buffer fills, and TCP
    // slows the peer. Kept for later connections.
    void SetReadBufferSize(std::size_t bytes);
    // The system's send buffer for each connection (0: the system's own, which grows to
    // megabytes). A small one keeps what waits to be sent in the socket (BytesLeftToSend) and
    // in the writer's queues instead of out of reach in the system. Kept for later connections.
    void SetSendBufferSize(std::size_t bytes);

protected:
    // Raises Error. A subclass may hold the report back until it has handed on what it read.
    virtual void ReportError(int code) { Error(code); }

private:
    void Wire();
    // Has the system acknowledge at once what has been read.
    void AcknowledgeNow();
    // Lets go of the Qt socket without a word from it.
    void Release(QTcpSocket* socket);

    std::unique_ptr<QTcpSocket> socket_;
    // Watches the plain connection's arrivals (TLS bytes are not the bytes read).
    std::unique_ptr<ArrivalWatch> arrivals_;
    std::uint64_t bytesRead_ = 0;
    std::int64_t lastReadSteadyNs_ = 0;
    double lastReadTicks_ = 0;
    std::size_t readBufferBytes_ = 0;
    std::size_t sendBufferBytes_ = 0;
    bool writing_ = false;
    SocketNotifications notifications_;
};

}  // namespace platform
