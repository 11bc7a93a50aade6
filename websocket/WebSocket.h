#pragma once
// The program's WebSocket client (RFC 6455, client side) over the platform's TCP socket, with
// TLS for wss and https addresses. Each received frame is handled with its arrival as the event
// moment (Clock::EventMoment: the moment its last byte reached the connection), however late it
// was read.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/TcpSocket.h"
#include "platform/Timer.h"
#include "websocket/Frame.h"
#include "websocket/Handshake.h"
#include "websocket/Message.h"
#include "websocket/Payload.h"
#include "websocket/URLComponents.h"
#include "websocket/WebSocketException.h"

namespace ModWebSocket {

class WebSocket {
public:
    enum class States : std::int64_t {
        Disconnected = 0,
        Connecting = 1,
        Connected = 2,
        Closing = 3,
    };

    WebSocket();
    virtual ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // The server accepted the opening handshake.
    platform::Event<void()> Connected;
    // A whole Text or Binary message arrived.
    platform::Event<void(const Payload& data)> DataAvailable;
    // The link is down: raised once for every Connect, however the connection ended (unless an
    // Error handler has started a new connection first, or Connect replaced the attempt).
    platform::Event<void()> Disconnected;
    // A fault of the server, the protocol or the network, with its message.
    platform::Event<void(const std::string& message)> Error;
    // A Pong arrived; its payload is handed over as text, unchecked.
    platform::Event<void(const Payload& data)> PongReceived;

    std::string AcceptedProtocol;
    // The largest payload of one outgoing data frame.
    std::int64_t ContentLimit = 32767;
    std::string Origin;
    std::vector<std::string> RequestProtocols;
    // From Connect until the server's answer to the handshake has arrived.
    int HandshakeTimeoutMs = 10000;
    // From this side's Close frame until the server ends the connection.
    int CloseTimeoutMs = 5000;
    // How long a server may leave a full send queue unread before the connection is failed
    // with kSendStalled.
    int SendStallTimeoutMs = 15000;

    // Starts a connection to url, dropping any attempt or connection under way first. Throws
    // WebSocketException when connected already, or when the address has no host, a port
    // outside 1 to 65535, a scheme other than ws, wss, http and https, or text it cannot place.
    void Connect(const std::string& url);
    // Queues data as one message (Text when marked as text) and sends what it can at once.
    // False, and nothing queued, when there is no connection and none being made, or when the
    // message would take what waits to be sent past kMaxQueuedBytes.
    bool Write(const Payload& data);
    // Queues a Ping; throws WebSocketException for a payload above 125 bytes.
    void Ping(const std::string& data);
    // Connected: starts the closing handshake. Otherwise ends the connection at once.
    void Disconnect();
    // Ends the connection at once, without a Close frame.
    void Close();
    void SetRequestHeader(const std::string& name, const std::string& value);
    void ClearRequestHeaders() { requestHeaders_.clear(); }

    States State() const;
    // The transport is open, whatever the WebSocket state.
    bool IsConnected() const { return socket_.IsConnected(); }
    // The code and reason of the server's Close frame, kept until the next Connect; no code when
    // none came or it carried none. The reason holds at most 123 bytes, bad UTF-8 replaced.
    std::optional<std::uint16_t> CloseCode() const { return closeCode_; }
    const std::string& CloseReason() const { return closeReason_; }
    // What has not gone out yet: messages still queued, and bytes the socket has not written.
    std::size_t UnsentMessages() const { return outgoingUserMessages_.size(); }
    std::size_t UnsentBytes() const { return socket_.BytesLeftToSend(); }
    // Bytes the system holds to send and the server has not acknowledged yet.
    std::size_t UnsentSystemBytes() const { return socket_.BytesInSystemSendQueue(); }
    std::size_t UnsentControlFrames() const { return outgoingControlFrames_.size(); }
    // The payload bytes still queued and the socket's unsent bytes together.
    std::size_t QueuedBytes() const { return queuedBytes_ + socket_.BytesLeftToSend(); }
    // Numbers the messages Write accepted, from 1 for the life of the object: message n still
    // waits in the queue while n > MessagesAccepted() - UnsentMessages().
    std::uint64_t MessagesAccepted() const { return messagesAccepted_; }
    // Runs out when the server has left a full queue unread for SendStallTimeoutMs.
    platform::Timer& SendStallTimer() { return stallTimer_; }
    const std::string& Address() const { return socket_.Address; }
    int Port() const { return socket_.Port; }
    bool UseTLS() const { return socket_.UseTLS; }

    static constexpr std::size_t kMaxHandshakeBytes = 16 * 1024;
    // Frames go to the socket only while it holds fewer unsent bytes than this, so a server
    // that stops reading fills our queues, where they are counted and capped, not the socket's.
    // As the socket drains, the queues refill it up to this.
    static constexpr std::size_t kSocketWriteLimit = 64 * 1024;
    // The most one turn of the event loop reads from the server, so a flood (of Pings, say)
    // cannot hold the loop; the rest waits in the system's buffer and TCP slows the server.
    static constexpr std::size_t kReadBytesPerTurn = 256 * 1024;
    // The most that may wait to be sent: the queues and the socket's unsent bytes.
    static constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
    // The Error message of a connection failed because the server left the queue full.
    static constexpr const char* kSendStalled = "The server stopped reading what was sent";
    static constexpr std::uint16_t kCloseProtocolError = 1002;
    static constexpr std::uint16_t kCloseInvalidData = 1007;
    static constexpr std::uint16_t kCloseTooBig = 1009;

private:
    enum class Ending { AtOnce, AfterFlush };

    // The client masks every frame it sends.
    static constexpr bool UseMask() { return true; }

    void OnSocketConnected();
    void OnSocketData();
    void OnSocketError(int code);
    void OnDeadline();
    void ReceiveHandshake(std::string bytes);
    void ProcessIncoming();
    void HandleFrame(Frame& frame);
    void SendNextFrame();
    // Send steps until the socket holds kSocketWriteLimit or nothing waits.
    void SendWhatFits();
    void SendTimerAction();
    // Queues the Pong for the newest Ping of a read, in place of one still waiting.
    void QueuePong(std::string content);
    // Starts the stall deadline when a message was refused; stops it once the server has read
    // half of the cap.
    void WatchSendBacklog(bool refused);
    void OnSendStalled();
    void ClearQueues();
    // Hands back the memory a large incoming message took.
    void ReleaseLargeBuffers();
    // Sends a Close with the fault's code when it can, ends the connection and reports it.
    void FailConnection(ProtocolFault fault);
    // Ends the connection and forgets everything that belonged to it.
    void TearDown(Ending ending);
    // Raises Error (when there is a message) and Disconnected, unless a handler has started
    // a new connection in between.
    void ReportDown(const std::string& errorMessage);
    void KeepCloseStatus(const std::string& content);

    platform::TcpSocket socket_;
    platform::Timer sendTimer_;
    platform::Timer deadlineTimer_;
    platform::Timer stallTimer_;
    States mState_ = States::Disconnected;
    std::optional<URLComponents> url_;
    std::string connectKey_;
    HeaderList requestHeaders_;
    bool requestedDisconnect_ = false;
    std::optional<std::uint16_t> closeCode_;
    std::string closeReason_;
    std::string handshakeBuffer_;
    std::string incomingBuffer_;
    std::optional<Message> incomingMessage_;
    std::deque<Frame> outgoingControlFrames_;
    std::deque<Message> outgoingUserMessages_;
    // Payload bytes in both queues not yet handed to the socket.
    std::size_t queuedBytes_ = 0;
    std::uint64_t messagesAccepted_ = 0;
    // Counts connections begun and ended, so a frame loop notices when a handler has
    // reconnected or closed.
    std::uint64_t serial_ = 0;
};

}  // namespace ModWebSocket
