#pragma once
// OSC over one TCP connection, framed by a 4-byte big-endian length prefix (UseSLIP false) or
// by SLIP (UseSLIP true), as OSCStreamFramer cuts the stream. Whole packets are handed on in
// batches of at most kPacketsPerTurn, in arrival order, the rest on the next turns of the event
// loop, so a busy console neither loses packets nor holds up timers and painting. An error raised
// while handling one packet ends that packet only (it goes to platform::Guard). A packet over
// kMaxPacketBytes is a framing error: once the packets before it are handled, FramingError, then
// the connection is closed and Error reports it lost.
//
// While OSCReceiveQueue is full, or while the owner holds reading (HoldReading: what the packets
// become cannot be taken up as fast), the socket is not read, so TCP slows the peer; reading
// resumes as the queue drains or the hold ends. The packets already queued are handed on all the
// same. Each packet is handled with its arrival as the event moment
// (Clock::EventMoment: the moment its last byte reached the connection), however long it waited
// to be read or handed on. When the peer
// closes (or the connection fails), every packet already received is handed on before Error reports
// the end.
//
// The receive path owns the base socket's DataAvailable event; subclasses and owners handle
// Connected and Error. Connect and Close here also reset the receive state, dropping packets not
// handed on yet.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "osc/OSCReceiveQueue.h"
#include "osc/OSCSocketBase.h"
#include "osc/OSCStreamFramer.h"
#include "platform/ByteBlock.h"
#include "platform/Event.h"
#include "platform/TcpSocket.h"

namespace ObrelOSC {

class OSCTCPSocket : public platform::TcpSocket, public OSCSocketBase {
public:
    // A longer packet means the peer speaks another framing.
    static constexpr std::size_t kMaxPacketBytes = OSCStreamFramer::kMaxPacketBytes;
    // As many as the UDP sockets read per turn.
    static constexpr int kPacketsPerTurn = 64;

    OSCTCPSocket();
    ~OSCTCPSocket();

    // True: SLIP framing; false: 4-byte length prefix. Read at every notification and send.
    bool UseSLIP = false;

    // A packet that is neither a well-formed message nor a bundle.
    platform::Event<void(const platform::ByteBlock& data)> ReceivedNonOSCPacket;
    // A length-prefixed packet whose length is not a multiple of 4. True: process it all the
    // same; false: drop it.
    platform::Event<bool(const platform::ByteBlock& data)> ReceivedQuestionablePacket;
    // The stream cannot be framed (a packet over kMaxPacketBytes); the connection is closed
    // right after.
    platform::Event<void(const std::string& message)> FramingError;

    void Connect();
    void Close();

    using OSCSocketBase::AddMethodDelegate;
    void Send(const OSCContainer& container) override;

    // Leaves what the peer sends in the socket while true; false reads on, on the next turn. A
    // connection's reset keeps the hold: it is the owner's.
    void HoldReading(bool hold);
    bool ReadingHeld() const { return readingHeld_; }

    // As the connection is about to close: reads what the connection holds (at most
    // kLastReadBytes) and hands every whole packet received on now, in order, whatever the hold
    // or the queue's bound, so that nothing received is left unhandled. The packets queued
    // before come first.
    void HandOnAllReceived();
    static constexpr std::size_t kLastReadBytes = 16 * 1024 * 1024;

    // Whole packets received but not handed on yet, and their bytes.
    std::size_t WaitingPackets() const { return waiting_.Packets(); }
    std::size_t WaitingBytes() const { return waiting_.Bytes(); }

protected:
    void ReportError(int code) override;

private:
    void ReceiveData();
    // Reads what the socket holds while the queue has room; the rest waits in the socket.
    void ReadWhileRoom();
    // Reports a held error once nothing received waits any more.
    void ReportHeldErrorWhenDrained();
    void HandBatchOn();
    void HandNextBatchNextTurn();
    void HandlePacket(std::span<const std::uint8_t> packet, bool questionable);
    void HandPacketOn(std::span<const std::uint8_t> packet);
    void RaiseFramingError(const std::string& message);
    void ResetReceiveState();

    OSCStreamFramer framer_;
    OSCReceiveQueue waiting_;
    // Each read's bytes, reused read after read.
    std::string readBuffer_;
    // Set when the stream broke behind the waiting packets; raised once they are handed on.
    std::optional<std::string> framingError_;
    // The connection's end, reported once what was received before it is handed on.
    std::optional<int> heldError_;
    bool batchScheduled_ = false;
    bool readingHeld_ = false;
    // Changes whenever the receive state is reset, so a loop over old packets knows to stop.
    std::uint64_t receiveGeneration_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace ObrelOSC
