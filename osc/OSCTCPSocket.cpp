#include "osc/OSCTCPSocket.h"

#include "osc/OSCPacketParser.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/Timer.h"

namespace ObrelOSC {

OSCTCPSocket::OSCTCPSocket() : alive_(std::make_shared<bool>(true)) {
    DataAvailable.Set([this] { ReceiveData(); });
    SetReadBufferSize(OSCReceiveQueue::kReadBytes);
}

OSCTCPSocket::~OSCTCPSocket() = default;

void OSCTCPSocket::Connect() {
    ResetReceiveState();
    platform::TcpSocket::Connect();
}

void OSCTCPSocket::Close() {
    ResetReceiveState();
    platform::TcpSocket::Close();
}

void OSCTCPSocket::ResetReceiveState() {
    framer_.Reset();
    waiting_.Clear();
    framingError_.reset();
    heldError_.reset();
    batchScheduled_ = false;
    ++receiveGeneration_;
}

void OSCTCPSocket::Send(const OSCContainer& container) {
    Write(OSCStreamFramer::Frame(container.OSCData(), UseSLIP));
}

void OSCTCPSocket::HoldReading(bool hold) {
    if (hold == readingHeld_) return;
    readingHeld_ = hold;
    // Qt tells of new bytes only, and the owner may be in the middle of handling a packet: what
    // waited is fetched on the next turn.
    if (!hold) HandNextBatchNextTurn();
}

void OSCTCPSocket::ReceiveData() {
    ReadWhileRoom();
    // A batch due on a later turn takes these in their order.
    if (!batchScheduled_) HandBatchOn();
}

void OSCTCPSocket::ReadWhileRoom() {
    // Past a framing error the stream means nothing; it closes once the packets before it
    // are handed on.
    readBuffer_.clear();
    if (framingError_) {
        ReadAllInto(readBuffer_);
        readBuffer_.clear();
        return;
    }
    if (!waiting_.HasRoom() || readingHeld_) return;
    // The stream's count before this read: a packet's arrival is that of its last byte.
    const std::uint64_t readStart = BytesRead();
    if (ReadAllInto(readBuffer_) == 0) return;
    const std::span<const std::uint8_t> view(
        reinterpret_cast<const std::uint8_t*>(readBuffer_.data()), readBuffer_.size());
    std::string error;
    const auto outcome = framer_.Feed(
        view, UseSLIP,
        [&](std::span<const std::uint8_t> packet, bool questionable) {
            waiting_.Push(packet, questionable, ArrivalOf(readStart + framer_.PacketEnd()));
            return true;
        },
        error);
    readBuffer_.clear();
    if (outcome == OSCStreamFramer::Outcome::FramingError) framingError_ = error;
}

void OSCTCPSocket::HandOnAllReceived() {
    const std::weak_ptr<bool> alive = alive_;
    const std::uint64_t generation = receiveGeneration_;
    const auto handOnWaiting = [&] {
        while (!waiting_.Empty()) {
            const OSCReceiveQueue::Packet packet = waiting_.Pop();
            const platform::Clock::ArrivalScope arrival(packet.arrivalSteadyNs);
            HandlePacket(
                {reinterpret_cast<const std::uint8_t*>(packet.bytes.data()), packet.bytes.size()},
                packet.questionable);
            if (alive.expired() || receiveGeneration_ != generation) return false;
        }
        return true;
    };
    if (!handOnWaiting() || framingError_) return;
    const std::uint64_t readStart = BytesRead();
    readBuffer_.clear();
    if (ReadRestInto(readBuffer_, kLastReadBytes) == 0) return;
    std::string bytes;
    bytes.swap(readBuffer_);
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    std::string error;
    framer_.Feed(
        view, UseSLIP,
        [&](std::span<const std::uint8_t> packet, bool questionable) {
            waiting_.Push(packet, questionable, ArrivalOf(readStart + framer_.PacketEnd()));
            return true;
        },
        error);
    handOnWaiting();
}

void OSCTCPSocket::HandBatchOn() {
    const std::weak_ptr<bool> alive = alive_;
    const std::uint64_t generation = receiveGeneration_;
    for (int n = 0; n < kPacketsPerTurn && !waiting_.Empty(); ++n) {
        const OSCReceiveQueue::Packet packet = waiting_.Pop();
        const platform::Clock::ArrivalScope arrival(packet.arrivalSteadyNs);
        HandlePacket(
            {reinterpret_cast<const std::uint8_t*>(packet.bytes.data()), packet.bytes.size()},
            packet.questionable);
        // A handler that closed, reconnected or destroyed the socket ends the handing on.
        if (alive.expired() || receiveGeneration_ != generation) return;
    }
    // Qt tells of new bytes only: what waited in the socket while the queue was full is ours
    // to fetch.
    if (BytesAvailable() > 0) ReadWhileRoom();
    if (!waiting_.Empty()) {
        HandNextBatchNextTurn();
        return;
    }
    if (framingError_) {
        RaiseFramingError(*framingError_);
        return;
    }
    ReportHeldErrorWhenDrained();
}

void OSCTCPSocket::ReportError(int code) {
    if (waiting_.Empty() && BytesAvailable() == 0 && !framingError_) {
        Error(code);
        return;
    }
    heldError_ = code;
    if (!batchScheduled_) HandBatchOn();
}

void OSCTCPSocket::ReportHeldErrorWhenDrained() {
    if (!heldError_ || !waiting_.Empty() || BytesAvailable() > 0) return;
    const int code = *heldError_;
    heldError_.reset();
    platform::Guard([&] { Error(code); });
}

void OSCTCPSocket::HandNextBatchNextTurn() {
    if (batchScheduled_) return;
    batchScheduled_ = true;
    const std::weak_ptr<bool> alive = alive_;
    const std::uint64_t generation = receiveGeneration_;
    platform::CallLater(0, [this, alive, generation] {
        if (alive.expired() || receiveGeneration_ != generation) return;
        batchScheduled_ = false;
        HandBatchOn();
    });
}

void OSCTCPSocket::HandlePacket(std::span<const std::uint8_t> packet, bool questionable) {
    // One packet's failure ends that packet only.
    platform::Guard([&] {
        if (questionable && !ReceivedQuestionablePacket(platform::ByteBlock(packet))) return;
        HandPacketOn(packet);
    });
}

void OSCTCPSocket::HandPacketOn(std::span<const std::uint8_t> packet) {
    const std::int64_t port = Port;
    if (!ProcessPacket(this, packet, Address, port))
        ReceivedNonOSCPacket(platform::ByteBlock(packet));
}

void OSCTCPSocket::RaiseFramingError(const std::string& message) {
    const std::string why = message;  // Close clears the kept one
    const std::weak_ptr<bool> alive = alive_;
    Close();
    platform::Guard([&] { FramingError(why); });
    if (alive.expired()) return;
    platform::Guard([&] { Error(platform::TcpSocket::kLostConnection); });
}

}  // namespace ObrelOSC
