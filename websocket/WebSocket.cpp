/*
 * Runs a client connection as a state machine driven by socket and timer callbacks. Connect opens
 * the socket, the accepted handshake makes the state Connected, and from then on received bytes
 * are decoded into frames whose contents go to the events. Outgoing frames wait in two queues,
 * control frames ahead of messages, and move to the socket as it drains. When a connection ends,
 * TearDown resets the state first and ReportDown raises the events after it. Handlers may call
 * back into the object, so code that goes on after an event compares serial_ with the value it
 * saved before.
 */
#include "websocket/WebSocket.h"

#include <malloc.h>

#include <QString>
#include <algorithm>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Text.h"

namespace ModWebSocket {
namespace {

using platform::LowerAscii;
using platform::TrimBlanks;

// Faults other than bad UTF-8 and excess size, such as a masked or out-of-order frame, share the
// general protocol error 1002.
std::uint16_t CloseCodeFor(ProtocolFault fault) {
    switch (fault) {
        case ProtocolFault::InvalidUTF8:
            return WebSocket::kCloseInvalidData;
        case ProtocolFault::TooLarge:
            return WebSocket::kCloseTooBig;
        default:
            return WebSocket::kCloseProtocolError;
    }
}

std::string SocketErrorText(int code) {
    switch (code) {
        case platform::TcpSocket::kLostConnection:
            return "the connection was refused or lost";
        case platform::TcpSocket::kNameNotResolved:
            return "the host name could not be resolved";
        default:
            return "socket error " + std::to_string(code);
    }
}

}  // namespace

WebSocket::WebSocket() {
    // In milliseconds. The timer runs while something is queued: SendNextFrame starts it and
    // SendTimerAction stops it once both queues are empty.
    sendTimer_.SetPeriod(20);
    sendTimer_.Action.Set([this] { SendTimerAction(); });
    deadlineTimer_.Action.Set([this] { OnDeadline(); });
    stallTimer_.Action.Set([this] { OnSendStalled(); });
    socket_.Connected.Set([this] { OnSocketConnected(); });
    socket_.DataAvailable.Set([this] { OnSocketData(); });
    socket_.Error.Set([this](int code) { OnSocketError(code); });
    socket_.SendProgress.Set([this] { SendWhatFits(); });
    socket_.SetReadBufferSize(kReadBytesPerTurn);
    // The system's buffer would otherwise take megabytes ahead of the bound, and a StartRecord
    // after a burst would wait behind all of it. The system doubles what it is given for its
    // bookkeeping and counts each packet's overhead: a quarter of the bound keeps what waits
    // there to about half the bound's worth of small requests.
    socket_.SetSendBufferSize(kSocketWriteLimit / 4);
}

// The timer actions capture this, so they are stopped and cleared before the members go. TearDown
// and ReportDown are not used, so the destructor itself raises no Disconnected.
WebSocket::~WebSocket() {
    sendTimer_.SetRunMode(platform::Timer::Mode::Off);
    sendTimer_.Action.Clear();
    deadlineTimer_.SetRunMode(platform::Timer::Mode::Off);
    deadlineTimer_.Action.Clear();
    stallTimer_.SetRunMode(platform::Timer::Mode::Off);
    stallTimer_.Action.Clear();
    socket_.Close();
}

WebSocket::States WebSocket::State() const {
    // The socket can drop before its error callback has changed mState_. Callers then already see
    // Disconnected, and Connect, which asks State(), may start anew. Connecting is left out
    // because its socket is not open yet.
    if ((mState_ == States::Connected || mState_ == States::Closing) && !socket_.IsConnected())
        return States::Disconnected;
    return mState_;
}

void WebSocket::Connect(const std::string& url) {
    if (State() == States::Connected)
        throw WebSocketException("The WebSocket is already connected");
    const std::string_view text = TrimBlanks(url);
    URLComponents parsed(text);
    if (parsed.PlacedLength() != text.size())
        throw WebSocketException("The address could not be read: " + std::string(text));
    if (parsed.Host.empty()) throw WebSocketException("The address names no host");
    const std::string scheme = LowerAscii(parsed.Protocol);
    if (scheme != "ws" && scheme != "wss" && scheme != "http" && scheme != "https")
        throw WebSocketException("The address scheme " + parsed.Protocol + " is not supported");
    if (parsed.Port != -1 && (parsed.Port < 1 || parsed.Port > 65535))
        throw WebSocketException("The port must be between 1 and 65535");

    // Nothing of an earlier attempt or connection carries over.
    TearDown(Ending::AtOnce);

    const bool secure = scheme == "wss" || scheme == "https";
    socket_.Address = parsed.Host;
    if (parsed.Port > 0) socket_.Port = static_cast<int>(parsed.Port);
    socket_.UseTLS = secure;
    if (socket_.Port <= 0) socket_.Port = secure ? 443 : 80;
    url_ = std::move(parsed);
    AcceptedProtocol.clear();
    requestedDisconnect_ = false;
    // TearDown leaves the close status alone so that it can be read after the connection has
    // ended; a new attempt is where it is forgotten.
    closeCode_.reset();
    closeReason_.clear();
    // State and deadline are in place before the socket starts, because OnSocketConnected does
    // nothing unless the state is Connecting.
    mState_ = States::Connecting;
    // The same timer later bounds the closing handshake; OnDeadline tells the two uses apart by
    // the state.
    deadlineTimer_.SetPeriod(HandshakeTimeoutMs);
    deadlineTimer_.SetRunMode(platform::Timer::Mode::Single);
    socket_.Connect();
}

// Blanks are trimmed first, so a value made of blanks alone throws. Headers are appended, so a
// name set twice is held twice, and they stay for later connections until ClearRequestHeaders.
void WebSocket::SetRequestHeader(const std::string& name, const std::string& value) {
    const std::string_view trimmedName = TrimBlanks(name);
    const std::string_view trimmedValue = TrimBlanks(value);
    if (trimmedName.empty() || trimmedValue.empty())
        throw WebSocketException("The header name or value was empty");
    requestHeaders_.emplace_back(trimmedName, trimmedValue);
}

void WebSocket::OnSocketConnected() {
    if (mState_ != States::Connecting || !url_) return;
    // A new key for this attempt, kept because the server's answer is judged against it in
    // ReceiveHandshake.
    connectKey_ = NewConnectKey();
    socket_.Write(
        BuildHandshakeRequest(*url_, connectKey_, Origin, RequestProtocols, requestHeaders_));
}

void WebSocket::OnSocketData() {
    switch (mState_) {
        case States::Connecting: {
            std::string bytes;
            socket_.ReadAllInto(bytes);
            ReceiveHandshake(std::move(bytes));
            break;
        }
        case States::Connected:
        case States::Closing:
            socket_.ReadAllInto(incomingBuffer_);
            ProcessIncoming();
            ReleaseLargeBuffers();
            break;
        // Bytes can still come in while a socket is ending after its flush; they are read and
        // dropped so that they reach no buffer of the connection.
        case States::Disconnected: {
            std::string discarded;
            socket_.ReadAllInto(discarded);
            break;
        }
    }
}

void WebSocket::ReceiveHandshake(std::string bytes) {
    // The answer may come in pieces; it ends at its empty line, and what follows are frames.
    handshakeBuffer_ += bytes;
    const std::size_t end = FindHandshakeEnd(handshakeBuffer_);
    // An end past the limit implies a buffer past it too. The plain return is therefore reached
    // only while the answer is incomplete and within the limit, and the next read continues it.
    if (end == std::string::npos || end > kMaxHandshakeBytes) {
        if (handshakeBuffer_.size() > kMaxHandshakeBytes) {
            TearDown(Ending::AtOnce);
            ReportDown(std::string(kHandshakeRefused) + "The answer of the server was too long");
        }
        return;
    }
    // end is the offset just past the empty line: with 156 bytes buffered and end at 150, the
    // response takes 150 bytes and the 6 bytes of frame data go to incomingBuffer_.
    std::string response = handshakeBuffer_.substr(0, end);
    incomingBuffer_ = handshakeBuffer_.substr(end);
    handshakeBuffer_.clear();

    std::string why;
    if (!JudgeHandshakeResponse(response, connectKey_, RequestProtocols, AcceptedProtocol, why)) {
        TearDown(Ending::AtOnce);
        ReportDown(why);
        return;
    }
    // Set before the event, so that a handler of Connected can Write straight away.
    mState_ = States::Connected;
    deadlineTimer_.SetRunMode(platform::Timer::Mode::Off);
    // The handler may close or reconnect. In that case the buffer no longer belongs to this
    // handshake and must not be processed.
    const auto serial = serial_;
    Connected();
    if (serial != serial_ || mState_ != States::Connected) return;
    // Frames that came along with the answer are handled now, since the server may send nothing
    // more to trigger another read.
    if (!incomingBuffer_.empty()) ProcessIncoming();
}

// Decodes the whole frames in the buffer and handles them in order, leaving a partial frame at the
// end for the next read.
void WebSocket::ProcessIncoming() {
    std::size_t consumed = 0;
    ProtocolFault why = ProtocolFault::None;
    // The buffer holds the stream's last bytes read; a frame's arrival is its last byte's.
    const std::uint64_t bufferStart = socket_.BytesRead() - incomingBuffer_.size();
    std::vector<std::size_t> frameEnds;
    auto frames = Frame::Decode(incomingBuffer_, consumed, why, &frameEnds);
    if (!frames) {
        // Without decoded frames nothing of this buffer is delivered; the fault ends the
        // connection.
        FailConnection(why);
        return;
    }
    // Erased before any handler runs: the frames now live in a local list, so a handler that tears
    // the connection down can clear the buffer without disturbing this loop.
    incomingBuffer_.erase(0, consumed);
    // Frame ends are offsets in the buffer, arrivals are looked up by offset in the stream. With
    // 1000 bytes read and 40 buffered, the buffer starts at 960, and a frame ending at 30 is
    // looked up at 990.
    std::vector<std::int64_t> arrivals;
    arrivals.reserve(frameEnds.size());
    for (const std::size_t end : frameEnds)
        arrivals.push_back(socket_.ArrivalOf(bufferStart + end));
    const auto serial = serial_;
    // Only the newest Ping of a read is answered (RFC 6455, 5.5.3), once the read is decoded:
    // a flood of Pings costs one Pong per read.
    std::optional<std::string> newestPing;
    for (std::size_t n = 0; n < frames->size(); ++n) {
        Frame& frame = (*frames)[n];
        // A handler may have ended the connection or started a new one.
        if (serial != serial_) return;
        // A masked Ping is passed on to HandleFrame, which fails the connection for it.
        if (frame.Type == Message::Types::Ping && !frame.IsMasked && mState_ == States::Connected) {
            newestPing = std::move(frame.Content);
            continue;
        }
        const platform::Clock::ArrivalScope arrival(arrivals[n]);
        HandleFrame(frame);
    }
    if (newestPing && serial == serial_ && mState_ == States::Connected)
        QueuePong(std::move(*newestPing));
}

// May end the connection, directly or through a handler, so the caller checks serial_ again before
// it goes on to the next frame.
void WebSocket::HandleFrame(Frame& frame) {
    // Once this side has sent its Close, only the server's answering Close matters.
    if (mState_ == States::Closing && frame.Type != Message::Types::Close) return;
    // A client never accepts a masked frame: the server masking means it is not speaking to us.
    if (frame.IsMasked) {
        FailConnection(ProtocolFault::MaskedByServer);
        return;
    }
    ProtocolFault why = ProtocolFault::None;
    switch (frame.Type) {
        // Continues the message a non-final Text or Binary frame began. Control frames between the
        // pieces leave incomingMessage_ untouched.
        case Message::Types::Continuation: {
            if (!incomingMessage_) {
                FailConnection(ProtocolFault::OutOfOrder);
                return;
            }
            if (!incomingMessage_->AddFrame(frame, why)) {
                FailConnection(why);
                return;
            }
            if (!incomingMessage_->IsComplete) return;
            // The payload is built before the reset and the event raised after it: the handler may
            // tear down the connection, and a message left set would make the next Text or Binary
            // frame count as out of order.
            Payload data{incomingMessage_->Content(),
                         incomingMessage_->Type() == Message::Types::Text};
            incomingMessage_.reset();
            DataAvailable(data);
            return;
        }
        case Message::Types::Text:
        case Message::Types::Binary: {
            if (incomingMessage_) {
                FailConnection(ProtocolFault::OutOfOrder);
                return;
            }
            // A message in a single frame needs no assembly, so its content is moved straight to
            // the event.
            if (frame.IsFinal) {
                DataAvailable(
                    Payload{std::move(frame.Content), frame.Type == Message::Types::Text});
                return;
            }
            incomingMessage_.emplace();
            if (!incomingMessage_->AddFrame(frame, why)) FailConnection(why);
            return;
        }
        case Message::Types::Close:
            KeepCloseStatus(frame.Content);
            if (requestedDisconnect_) {
                // The server answered this side's Close.
                TearDown(Ending::AfterFlush);
                ReportDown("");
            } else {
                // The server began the closing. Disconnect answers with a Close frame and enters
                // Closing, which lasts until the server drops the connection or the deadline
                // passes.
                Disconnect();
            }
            return;
        case Message::Types::Ping:
            QueuePong(std::move(frame.Content));
            return;
        case Message::Types::Pong:
            PongReceived(Payload::Text(std::move(frame.Content)));
            return;
    }
}

void WebSocket::QueuePong(std::string content) {
    // A Pong still waiting takes the new payload, so a server that pings and never reads cannot
    // pile Pongs up.
    auto waiting =
        std::find_if(outgoingControlFrames_.begin(), outgoingControlFrames_.end(),
                     [](const Frame& queued) { return queued.Type == Message::Types::Pong; });
    if (waiting != outgoingControlFrames_.end()) {
        // queuedBytes_ must follow the swap of payloads, because SendNextFrame later subtracts the
        // size of the new one.
        queuedBytes_ -= waiting->Content.size();
        queuedBytes_ += content.size();
        waiting->Content = std::move(content);
    } else {
        Frame pong;
        pong.Type = Message::Types::Pong;
        pong.IsMasked = UseMask();
        pong.Content = std::move(content);
        queuedBytes_ += pong.Content.size();
        outgoingControlFrames_.push_back(std::move(pong));
    }
    SendWhatFits();
}

bool WebSocket::Write(const Payload& data) {
    if (mState_ != States::Connecting && mState_ != States::Connected) return false;
    // The inner min keeps the unsigned subtraction from wrapping, as Pings and Pongs are queued
    // without this check and can push the total past the cap. With 4194000 of 4194304 bytes
    // waiting, a message of 304 bytes is accepted and one of 305 refused.
    if (data.Bytes.size() > kMaxQueuedBytes - std::min(QueuedBytes(), kMaxQueuedBytes)) {
        WatchSendBacklog(true);
        return false;
    }
    Message message;
    message.SetContent(data.Bytes);
    message.SetType(data.IsText ? Message::Types::Text : Message::Types::Binary);
    message.UseMask = UseMask();
    queuedBytes_ += data.Bytes.size();
    ++messagesAccepted_;
    outgoingUserMessages_.push_back(std::move(message));
    SendWhatFits();
    return true;
}

// While connecting, the Ping waits in the queue. When disconnected or closing it is dropped, since
// SendNextFrame clears the queues in those states.
void WebSocket::Ping(const std::string& data) {
    if (data.size() > 125) throw WebSocketException("A ping carries at most 125 bytes");
    Frame ping;
    ping.Type = Message::Types::Ping;
    ping.IsMasked = UseMask();
    ping.Content = data;
    queuedBytes_ += ping.Content.size();
    outgoingControlFrames_.push_back(std::move(ping));
    SendWhatFits();
}

// Hands at most one frame to the socket, then updates the stall watch and makes sure the send
// timer runs if anything is left.
void WebSocket::SendNextFrame() {
    switch (mState_) {
        // Nothing may go out before the handshake is accepted. What is queued starts the timer
        // below, and a later tick sends it once the state is Connected.
        case States::Connecting:
            break;
        case States::Connected:
            // The rest waits for the server to read; the socket's progress comes back to it.
            if (socket_.BytesLeftToSend() >= kSocketWriteLimit) break;
            // Control frames go first, even between the fragments of a message, so a Pong does not
            // wait for a long message to finish.
            if (!outgoingControlFrames_.empty()) {
                Frame frame = std::move(outgoingControlFrames_.front());
                outgoingControlFrames_.pop_front();
                queuedBytes_ -= frame.Content.size();
                socket_.Write(frame.ToString());
            } else if (!outgoingUserMessages_.empty()) {
                // The message stays at the front until its last frame is taken. With ContentLimit
                // at 32767, a message of 70000 bytes leaves as 32767, 32767 and 4466 bytes over
                // three steps.
                Message& message = outgoingUserMessages_.front();
                if (auto frame = message.NextFrame(ContentLimit)) {
                    queuedBytes_ -= frame->Content.size();
                    socket_.Write(frame->ToString());
                }
                if (message.IsEOF()) outgoingUserMessages_.pop_front();
            }
            break;
        case States::Disconnected:
        case States::Closing:
            ClearQueues();
            sendTimer_.SetRunMode(platform::Timer::Mode::Off);
            return;
    }
    WatchSendBacklog(false);
    if (!sendTimer_.IsRunning() &&
        (!outgoingControlFrames_.empty() || !outgoingUserMessages_.empty()))
        sendTimer_.SetRunMode(platform::Timer::Mode::Multiple);
}

void WebSocket::SendWhatFits() {
    // A step can lead to the connection being ended or replaced; the changed serial_ then stops
    // the loop. The body runs at least once, so that SendNextFrame can start the timer while
    // connecting or clear the queues once the connection is over.
    const auto serial = serial_;
    do {
        SendNextFrame();
    } while (serial == serial_ && mState_ == States::Connected && socket_.IsConnected() &&
             socket_.BytesLeftToSend() < kSocketWriteLimit &&
             (!outgoingControlFrames_.empty() || !outgoingUserMessages_.empty()));
}

void WebSocket::SendTimerAction() {
    SendWhatFits();
    if (outgoingControlFrames_.empty() && outgoingUserMessages_.empty())
        sendTimer_.SetRunMode(platform::Timer::Mode::Off);
}

void WebSocket::Disconnect() {
    switch (mState_) {
        case States::Connected: {
            Frame close;
            close.Type = Message::Types::Close;
            close.IsMasked = UseMask();
            // Marks the next Close from the server as the answer to this one, so that HandleFrame
            // ends the connection instead of replying again.
            requestedDisconnect_ = true;
            // Data frames may not follow a Close, so messages still queued, even half-sent ones,
            // are given up.
            ClearQueues();
            // Straight to the socket: the Close must not wait behind a full one.
            socket_.Write(close.ToString());
            sendTimer_.SetRunMode(platform::Timer::Mode::Off);
            mState_ = States::Closing;
            deadlineTimer_.SetPeriod(CloseTimeoutMs);
            deadlineTimer_.SetRunMode(platform::Timer::Mode::Single);
            return;
        }
        // While connecting there is no WebSocket to close yet, and a second call while closing
        // stops waiting for the server's answer.
        case States::Connecting:
        case States::Closing:
            TearDown(Ending::AfterFlush);
            ReportDown("");
            return;
        case States::Disconnected:
            return;
    }
}

void WebSocket::Close() {
    // The end was already reported, but the socket may still be flushing after
    // TearDown(Ending::AfterFlush); this cuts it short without another event.
    if (mState_ == States::Disconnected) {
        socket_.Close();
        return;
    }
    TearDown(Ending::AtOnce);
    ReportDown("");
}

void WebSocket::OnSocketError(int code) {
    switch (mState_) {
        case States::Disconnected:
            return;
        case States::Connecting:
            TearDown(Ending::AtOnce);
            ReportDown("Could not connect to the server: " + SocketErrorText(code));
            return;
        case States::Connected:
        case States::Closing:
            // A lost connection counts as an ordinary end once the handshake is done: Disconnected
            // is raised without an Error.
            if (code == platform::TcpSocket::kLostConnection) {
                TearDown(Ending::AtOnce);
                ReportDown("");
            } else if (!socket_.IsConnected()) {
                TearDown(Ending::AtOnce);
                ReportDown("The connection failed: " + SocketErrorText(code));
            } else {
                // The socket is still open, so the fault is only reported and the connection goes
                // on.
                Error("The connection reported " + SocketErrorText(code));
            }
            return;
    }
}

void WebSocket::OnDeadline() {
    if (mState_ == States::Connecting) {
        TearDown(Ending::AtOnce);
        ReportDown(std::string(kHandshakeRefused) + "The server did not answer in time");
    } else if (mState_ == States::Closing) {
        // The server did not finish the closing in time. This side wanted to end anyway, so no
        // Error is raised.
        TearDown(Ending::AtOnce);
        ReportDown("");
    }
}

void WebSocket::ClearQueues() {
    outgoingControlFrames_.clear();
    outgoingUserMessages_.clear();
    queuedBytes_ = 0;
}

void WebSocket::WatchSendBacklog(bool refused) {
    if (refused) {
        // Further refusals do not restart the timer; otherwise a caller that keeps trying to Write
        // would push the deadline back for good.
        if (stallTimer_.IsRunning()) return;
        stallTimer_.SetPeriod(SendStallTimeoutMs);
        stallTimer_.SetRunMode(platform::Timer::Mode::Single);
    } else if (stallTimer_.IsRunning() && QueuedBytes() <= kMaxQueuedBytes / 2) {
        // Half the cap read since: the server is slow, not gone.
        stallTimer_.SetRunMode(platform::Timer::Mode::Off);
    }
}

void WebSocket::OnSendStalled() {
    // The backlog is measured again here, as the socket may have drained to 2 MiB or less, half
    // the cap, with no send step since to stop the timer.
    if (mState_ != States::Connected || QueuedBytes() <= kMaxQueuedBytes / 2) return;
    // A Close frame would only wait behind what the server does not read.
    TearDown(Ending::AtOnce);
    ReportDown(kSendStalled);
}

void WebSocket::ReleaseLargeBuffers() {
    // Like the OSC parser: a large message must not leave its storage behind. A turn's read and
    // the piece of a frame before it fit in what is kept, so a flood of small frames reuses the
    // buffer instead of giving it back (and trimming the heap) on every turn.
    constexpr std::size_t kKeptBufferBytes = 2 * kReadBytesPerTurn;
    // The bound is 512 KiB. After a 3 MiB message with 100 bytes left over, the storage is given
    // back; while more than 512 KiB of an unfinished frame is held, it stays, as the rest is still
    // to come.
    if (incomingBuffer_.capacity() <= kKeptBufferBytes || incomingBuffer_.size() > kKeptBufferBytes)
        return;
    // Erasing keeps the capacity, so the contents are copied into a new string and swapped. The
    // old storage is freed at the end of this statement, before the heap is trimmed.
    std::string(incomingBuffer_).swap(incomingBuffer_);
    // glibc keeps freed memory at the top of its heap for the next large request.
    malloc_trim(0);
}

void WebSocket::FailConnection(ProtocolFault fault) {
    // While closing, this side's Close has already gone out and a second one must not follow.
    if (mState_ == States::Connected) {
        const std::uint16_t code = CloseCodeFor(fault);
        Frame close;
        close.Type = Message::Types::Close;
        close.IsMasked = UseMask();
        // The code goes in network byte order: 1002 is 0x03EA and becomes the bytes 03 EA.
        close.Content = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        socket_.Write(close.ToString());
    }
    // The Close was written straight to the socket, so the queues can be cleared here, and ending
    // after the flush gives it the chance to leave.
    TearDown(Ending::AfterFlush);
    ReportDown(FaultMessage(fault));
}

// Raises no event of its own; callers that must tell the user call ReportDown afterwards. The
// close status, request headers and accepted protocol are kept.
void WebSocket::TearDown(Ending ending) {
    if (ending == Ending::AtOnce)
        socket_.Close();
    else
        socket_.Disconnect();
    mState_ = States::Disconnected;
    sendTimer_.SetRunMode(platform::Timer::Mode::Off);
    deadlineTimer_.SetRunMode(platform::Timer::Mode::Off);
    stallTimer_.SetRunMode(platform::Timer::Mode::Off);
    ClearQueues();
    handshakeBuffer_.clear();
    incomingBuffer_.clear();
    incomingMessage_.reset();
    requestedDisconnect_ = false;
    // Loops and handlers' callers that saved the old value see from this that their connection is
    // gone, even if the state is Connected again by then.
    ++serial_;
}

void WebSocket::KeepCloseStatus(const std::string& content) {
    // A Close without a full two-byte code leaves closeCode_ unset.
    if (content.size() < 2) return;
    // The casts keep bytes from 0x80 up from being sign-extended: 03 E8 gives 1000.
    closeCode_ = static_cast<std::uint16_t>((static_cast<unsigned char>(content[0]) << 8) |
                                            static_cast<unsigned char>(content[1]));
    // A control frame holds at most 125 bytes; the cap also holds for a server that sent more,
    // and after bad bytes have become replacement characters.
    const std::string reason = content.substr(2, 123);
    closeReason_ =
        QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size())).toStdString();
    // One bad byte can become a three-byte replacement character, so the text may have grown. The
    // cut moves back to the start of a character: if one covers bytes 122 to 124, byte 123 is a
    // continuation byte, and the text is cut to 122 bytes.
    if (closeReason_.size() > 123) {
        std::size_t cut = 123;
        while (cut > 0 && (static_cast<unsigned char>(closeReason_[cut]) & 0xC0) == 0x80) --cut;
        closeReason_.resize(cut);
    }
}

// Called after TearDown, so handlers find the state Disconnected and may Connect at once. If the
// Error handler does, serial_ has changed and Disconnected is withheld, as it would seem to
// concern the new connection.
void WebSocket::ReportDown(const std::string& errorMessage) {
    const auto serial = serial_;
    if (!errorMessage.empty()) Error(errorMessage);
    if (serial == serial_) Disconnected();
}

}  // namespace ModWebSocket
