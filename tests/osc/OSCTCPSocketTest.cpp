// The lighting console has no Debian peer, so a fake stream peer (a QTcpServer in this process)
// speaks both framings, splits packets at every byte and sends a bogus length.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "osc/OSCMethod.h"
#include "osc/OSCTCPSocket.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "tests/common/TestSupport.h"
#include "tests/osc/OSCTestSupport.h"

using ObrelOSC::OSCParameter;
using ObrelOSC::OSCTCPSocket;
using osctest::Message;
using testsupport::FromHex;
using testsupport::ToHex;
using testsupport::WaitFor;
using Type = ObrelOSC::OSCParameterType;
using namespace std::string_literals;

namespace {

// Puts the size in front, highest byte first: six bytes of packet give 00 00 00 06. The tests
// build frames here and not with OSCStreamFramer::Frame, so a mistake there cannot cancel itself
// out.
std::string LengthPrefixed(const std::string& packet) {
    std::string frame(4, '\0');
    const auto size = static_cast<std::uint32_t>(packet.size());
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>(size >> (24 - 8 * i));
    return frame + packet;
}

// Puts an END on both sides, so two frames in a row meet as C0 C0 and the receiver has to skip the
// empty packet between them.
std::string Slip(const std::string& packet) {
    std::string frame(1, '\xC0');
    for (char c : packet) {
        if (c == '\xC0') {
            frame += "\xDB\xDC";
        } else if (c == '\xDB') {
            // DB needs escaping as well, or the reader would take it and the byte after it for an
            // escape pair.
            frame += "\xDB\xDD";
        } else {
            frame += c;
        }
    }
    return frame + '\xC0';
}

// A cue-record-like message whose bytes hold both SLIP special bytes.
std::string ConsoleMessage() {
    return Message("/eos/out/get/cue/1/2/0/list/0/5",
                   {{Type::String, "cue \xC0\xDB label"},
                    {Type::Int32, static_cast<std::int32_t>(0xC0DB00C0u)},
                    {Type::Float, 2.5},
                    {Type::Boolean, true}});
}

// Holds both ends of one loopback connection. Nothing arrives during a Write itself, so the tests
// wait for a result before they check it. Open may be called again after a Close, which lets one
// test run through both framings with the same server and socket.
class TcpLink : public ::testing::Test {
protected:
    void SetUp() override { recorder.Attach(socket); }
    // The handler list is global and outlives the test, while AFailingHandlerEndsOnlyItsPacket
    // puts a lambda in it that refers to its own locals. Clearing here also works when an ASSERT
    // has left the test early.
    void TearDown() override { platform::UnhandledExceptionHandlers.Clear(); }

    // Connects in the given framing and points peer at the server's end. The framing, address and
    // port are set before Connect.
    void Open(bool slip) {
        // A second Open keeps the listening server and its port. Port 0 lets the system choose a
        // free one.
        if (!server.isListening()) {
            ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        }
        socket.UseSLIP = slip;
        socket.Address = "127.0.0.1";
        socket.Port = server.serverPort();
        socket.Connect();
        // nextPendingConnection gives null while nothing is pending, so the wait comes first. The
        // socket's own end may learn of the connection in a later turn and is waited for
        // separately.
        ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
        peer = server.nextPendingConnection();
        ASSERT_TRUE(WaitFor([&] { return socket.IsConnected(); }));
    }
    // Follows the socket's current UseSLIP, so frames must be built after Open has set it.
    std::string Frame(const std::string& packet) const {
        return socket.UseSLIP ? Slip(packet) : LengthPrefixed(packet);
    }
    void Write(const std::string& bytes) {
        peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Hands the system what it takes now; the rest stays in the peer's buffer and goes out as
        // the event loop runs.
        peer->flush();
    }
    // Writes, then lets the socket read the bytes before anything else is written: on the
    // loopback they are there as soon as the peer has handed them on, and the next turn of the
    // loop reads them.
    void WriteApart(const std::string& bytes) {
        Write(bytes);
        ASSERT_TRUE(WaitFor([&] { return peer->bytesToWrite() == 0; }));
        ASSERT_TRUE(testsupport::RunQueuedWork());
    }
    // Gathers over as many polls as needed. On a timeout it returns what came, and the caller's
    // comparison then shows the difference; bytes beyond the number asked for are returned too.
    std::string ReadFromPeer(std::size_t bytes) {
        std::string out;
        WaitFor([&] {
            out += peer->readAll().toStdString();
            return out.size() >= bytes;
        });
        return out;
    }

    QTcpServer server;
    OSCTCPSocket socket;
    QTcpSocket* peer = nullptr;
    osctest::Recorder recorder;
};

// The number is 0xC0DB00C0 read as a signed 32-bit value: 3235578048 - 4294967296 = -1059389248.
const std::string kConsoleLog =
    "/eos/out/get/cue/1/2/0/list/0/5 s:cue \xC0\xDB label i:-1059389248 f:2.5 T";

}  // namespace

TEST_F(TcpLink, PacketsSplitAtEveryByteArriveWhole) {
    for (bool slip : {false, true}) {
        SCOPED_TRACE(slip ? "SLIP" : "length prefix");
        Open(slip);
        const std::string frame = Frame(ConsoleMessage());
        // The cuts run from one byte sent to one byte missing, so each length byte, each escape
        // pair and the closing END is split once.
        for (std::size_t cut = 1; cut < frame.size(); ++cut) {
            SCOPED_TRACE(cut);
            const int before = recorder.dispatched;
            WriteApart(frame.substr(0, cut));
            // The first part alone must dispatch nothing, not even when only the last byte is
            // missing.
            EXPECT_EQ(recorder.dispatched, before);
            Write(frame.substr(cut));
            ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == before + 1; }));
            EXPECT_EQ(recorder.log.back(), kConsoleLog);
        }
        // One byte per read.
        const int before = recorder.dispatched;
        for (char c : frame) WriteApart(std::string(1, c));
        ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == before + 1; }));
        EXPECT_EQ(recorder.log.back(), kConsoleLog);
        // Nothing more comes out of those bytes: the next packet is the next in the log.
        Write(Frame(Message("/sentinel", {})));
        ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == before + 2; }));
        EXPECT_EQ(recorder.log.back(), "/sentinel");
        // One log entry per dispatch, so no stray packet came in between unnoticed.
        EXPECT_EQ(recorder.log.size(), static_cast<std::size_t>(recorder.dispatched));
        socket.Close();
    }
}

TEST_F(TcpLink, LengthPrefixHandlesEveryWaitingPacketInOrder) {
    Open(false);
    // Six bytes are not a multiple of four, which makes the packet questionable. With no handler
    // set it is dropped, so four frames give three dispatches.
    const std::string six = FromHex("2f 61 00 2c 00 00");
    Write(LengthPrefixed(Message("/one", {})) + LengthPrefixed(Message("/two", {})) +
          LengthPrefixed(six) + LengthPrefixed(Message("/three", {{Type::Int32, 3}})));
    ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == 3; }));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"/one", "/two", "/three i:3"}));

    std::vector<std::string> questionable;
    socket.ReceivedQuestionablePacket.Set([&](const platform::ByteBlock& data) {
        questionable.push_back(ToHex(data.Bytes()));
        // False means do not parse: the packet is shown to the handler once and dropped, and the
        // stream goes on with /four.
        return false;
    });
    Write(LengthPrefixed(six) + LengthPrefixed(Message("/four", {})));
    ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == 4; }));
    EXPECT_EQ(questionable, std::vector<std::string>{"2f 61 00 2c 00 00"});
}

TEST_F(TcpLink, QuestionablePacketIsParsedWhenTheHandlerSaysSo) {
    Open(false);
    socket.ReceivedQuestionablePacket.Set([](const platform::ByteBlock&) { return true; });
    // The message takes 12 bytes and "xy" makes it 14, hence questionable. Once the handler allows
    // it, the message is read and the two extra bytes are ignored.
    Write(LengthPrefixed(Message("/q", {{Type::Int32, 1}}) + "xy"));
    ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == 1; }));
    EXPECT_EQ(recorder.log.back(), "/q i:1");
}

TEST_F(TcpLink, BogusLengthClosesTheConnection) {
    Open(false);
    std::string framingError;
    int error = 0;
    socket.FramingError.Set([&](const std::string& message) { framingError = message; });
    socket.Error.Set([&](int code) { error = code; });
    // The length reads as 2147483647. The valid message after it must not be dispatched, since
    // after a bad length nobody can tell where the next packet starts.
    Write(FromHex("7f ff ff ff") + Message("/a", {}));
    // Waits for Error alone and then expects the framing text to be there, so FramingError must
    // have been raised by then.
    ASSERT_TRUE(WaitFor([&] { return error != 0; }));
    EXPECT_EQ(error, platform::TcpSocket::kLostConnection);
    EXPECT_NE(framingError, "");
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_TRUE(WaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(recorder.dispatched, 0);
}

TEST_F(TcpLink, SlipSplitsPacketsAtEndBytesAndDecodesEscapes) {
    Open(true);
    const std::string a = Message("/a", {});
    const std::string b = Message("/b", {{Type::Int32, 2}});
    // The two END bytes in the middle enclose an empty packet, which is neither dispatched nor
    // logged.
    Write("\xC0" + a + "\xC0\xC0" + b + "\xC0");
    ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == 2; }));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"/a", "/b i:2"}));

    // DB DC is C0, DB DD is DB, DB and any other byte is that byte.
    Write("\xC0/c\0\0,b\0\0"s + FromHex("00 00 00 03 db dc db dd db 41 00") + "\xC0");
    // The ten escaped bytes after the blob's length, without the END, come down to C0 DB 41 and
    // one zero of padding, which agrees with the length of 3.
    ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == 3; }));
    // The literal is in two pieces because A is a hex digit and would otherwise become part of the
    // \xDB escape.
    EXPECT_EQ(recorder.log.back(),
              "/c b:\xC0\xDB"
              "A");

    // A packet with no END before it still ends at the next END.
    Write(Message("/d", {}) + "\xC0");
    ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == 4; }));
    EXPECT_EQ(recorder.log.back(), "/d");
}

TEST_F(TcpLink, AFloodIsHandedOnInBatchesBetweenTurnsOfTheEventLoop) {
    for (bool slip : {false, true}) {
        SCOPED_TRACE(slip ? "SLIP" : "length prefix");
        Open(slip);
        // Counts turns of the event loop: it runs between batches, never inside one.
        int turns = 0;
        QTimer ticker;
        // A timer with interval 0 fires each time the event loop comes round, so turns stands
        // still while a batch is being handed on.
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
        ticker.start();
        std::vector<int> numbers;
        std::vector<int> turnOfPacket;
        socket.MethodInvoked.Set([&](const std::string&, const std::vector<OSCParameter>& p,
                                     const std::string&, std::int64_t) {
            numbers.push_back(static_cast<int>(p.at(0).Int32Value()));
            // Notes the turn in which each packet was handed on; packets of one batch share the
            // same number.
            turnOfPacket.push_back(turns);
        });
        constexpr int kPackets = 1000;
        std::string flood;
        for (int i = 0; i < kPackets; ++i) flood += Frame(Message("/n", {{Type::Int32, i}}));
        Write(flood);
        ASSERT_TRUE(WaitFor([&] { return numbers.size() == kPackets; }, 20000));
        for (int i = 0; i < kPackets; ++i) ASSERT_EQ(numbers[i], i);
        // Two batches on, the loop has turned at least once.
        constexpr int kThirdBatch = 2 * OSCTCPSocket::kPacketsPerTurn;
        // Packet 2 * kPacketsPerTurn comes in the third batch or later, so kPackets must stay
        // above that index.
        EXPECT_GT(turnOfPacket[kThirdBatch], turnOfPacket[0]);
        EXPECT_EQ(socket.WaitingPackets(), 0u);
        // The handler refers to locals of this pass, so the link is closed before they go.
        socket.Close();
    }
}

TEST_F(TcpLink, FramingErrorComesAfterThePacketsBeforeIt) {
    Open(false);
    std::vector<std::string> order;
    socket.MethodInvoked.Set(
        [&](const std::string& address, auto&&...) { order.push_back(address); });
    // Both handlers write to one list, so the order in which the socket raises the events can be
    // checked directly.
    socket.FramingError.Set([&](const std::string&) { order.push_back("framing error"); });
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += LengthPrefixed(Message("/ok", {}));
    Write(bytes + FromHex("7f ff ff ff") + Message("/a", {}));
    // 200 packets and one error. The bad length may be found while packets still wait, yet its
    // report has to stay behind them.
    ASSERT_TRUE(WaitFor([&] { return order.size() == 201; }));
    EXPECT_EQ(order.back(), "framing error");
    EXPECT_EQ(std::count(order.begin(), order.end(), "/ok"), 200);
    EXPECT_FALSE(socket.IsConnected());
}

TEST_F(TcpLink, ClosingFromAHandlerDropsThePacketsStillWaiting) {
    Open(false);
    int seen = 0;
    socket.MethodInvoked.Set([&](const std::string&, auto&&...) {
        // Closes the socket from inside its own dispatch. The batch under way must end here as
        // well, not just the later ones.
        if (++seen == 100) socket.Close();
    });
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += LengthPrefixed(Message("/x", {}));
    Write(bytes);
    ASSERT_TRUE(WaitFor([&] { return seen >= 100; }));
    // A batch still due would run on the next turn of the loop.
    ASSERT_TRUE(testsupport::RunQueuedWork());
    // A count above 100 would mean that packets already cut from the stream outlived the Close.
    EXPECT_EQ(seen, 100);
    EXPECT_EQ(socket.WaitingPackets(), 0u);
}

TEST_F(TcpLink, ReconnectingDropsAHalfReadPacket) {
    Open(true);
    const std::string frame = Slip(Message("/whole", {}));
    // Five bytes are the opening END and "/who". Had they been kept, the END that opens the next
    // frame would have ended them as a packet of their own.
    WriteApart(frame.substr(0, 5));
    socket.Close();
    // The first connection was already taken from the server, so the pending one that Open waits
    // for is the new one.
    Open(true);
    Write(frame + Slip(Message("/sentinel", {})));
    ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == 2; }));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"/whole", "/sentinel"}));
}

TEST_F(TcpLink, AFailingHandlerEndsOnlyItsPacket) {
    for (bool slip : {false, true}) {
        SCOPED_TRACE(slip ? "SLIP" : "length prefix");
        Open(slip);
        std::vector<std::string> reported;
        platform::UnhandledExceptionHandlers.Set([&](std::exception_ptr error) {
            reported.push_back(platform::DescribeException(error));
        });
        std::vector<std::string> seen;
        socket.MethodInvoked.Set([&](const std::string& address, auto&&...) {
            seen.push_back(address);
            // The exception must not reach the loop that hands packets on: it is reported through
            // UnhandledExceptionHandlers, and /after, sent in the same write, is still dispatched.
            if (address == "/boom") throw platform::RuntimeException("boom");
        });
        Write(Frame(Message("/boom", {})) + Frame(Message("/after", {})));
        ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
        EXPECT_EQ(seen, (std::vector<std::string>{"/boom", "/after"}));
        EXPECT_EQ(reported, std::vector<std::string>{"boom"});
        socket.Close();
    }
}

TEST_F(TcpLink, NonOSCPacketsAreReported) {
    Open(false);
    std::vector<std::string> nonOSC;
    socket.ReceivedNonOSCPacket.Set(
        [&](const platform::ByteBlock& data) { nonOSC.push_back(ToHex(data.Bytes())); });
    // The first does not start with a slash, the second has no comma where its type tags should
    // start, and the third is empty. Their sizes 4, 8 and 0 are multiples of four, so none of them
    // counts as questionable.
    Write(LengthPrefixed("abcd") + LengthPrefixed(FromHex("2f 61 00 00 00 00 00 00")) +
          LengthPrefixed(""));
    ASSERT_TRUE(WaitFor([&] { return nonOSC.size() == 3; }));
    EXPECT_EQ(nonOSC, (std::vector<std::string>{"61 62 63 64", "2f 61 00 00 00 00 00 00", ""}));
}

TEST_F(TcpLink, SendsFramedPacketsAndAnswersTheVersion) {
    for (bool slip : {false, true}) {
        SCOPED_TRACE(slip ? "SLIP" : "length prefix");
        Open(slip);
        const std::string special =
            Message("/s", {{Type::Int32, static_cast<std::int32_t>(0xC0DB0000u)}});
        socket.Send(
            ObrelOSC::OSCMethod("/s", {{Type::Int32, static_cast<std::int32_t>(0xC0DB0000u)}}));
        const std::string expected = Frame(special);
        EXPECT_EQ(ToHex(ReadFromPeer(expected.size())), ToHex(expected));
        if (slip) {
            // The bytes are spelled out here so that the check does not rest on the Slip helper
            // alone: C0 became db dc and DB became db dd.
            EXPECT_EQ(ToHex(expected), "c0 2f 73 00 00 2c 69 00 00 db dc db dd 00 00 c0");
        }

        // Asked in a different case from the reply's address, and still answered. The answer comes
        // back over the same link in the same framing, and the request is not dispatched.
        Write(Frame(Message("/obrelosc/VERSION", {})));
        const std::string reply = Frame(Message("/ObrelOSC/Version", {{Type::Float, 8.0}}));
        EXPECT_EQ(ToHex(ReadFromPeer(reply.size())), ToHex(reply));
        EXPECT_EQ(recorder.dispatched, 0);
        socket.Close();
    }
}

TEST_F(TcpLink, LargePacketGatheredOverManyReadsArrivesWhole) {
    for (bool slip : {false, true}) {
        SCOPED_TRACE(slip ? "SLIP" : "length prefix");
        Open(slip);
        std::string blob(2 * 1024 * 1024, '\0');
        // 7 is odd, so i * 7 cut to a byte runs through all 256 values every 256 bytes. The blob
        // therefore holds each SLIP special byte 8192 times.
        for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
        std::string received;
        socket.MethodInvoked.Set([&](const std::string&, const std::vector<OSCParameter>& p,
                                     const std::string&,
                                     std::int64_t) { received = p.at(0).BlobValue(); });
        Write(Frame(Message("/big", {{Type::Blob, platform::Variant::Object(
                                                      platform::ByteBlock::FromString(blob))}})));
        ASSERT_TRUE(WaitFor([&] { return !received.empty(); }, 30000));
        // Compared as a plain bool, since EXPECT_EQ would print both two-megabyte strings on a
        // failure.
        EXPECT_TRUE(received == blob);
        socket.Close();
    }
}

TEST_F(TcpLink, AFasterPeerWaitsInItsSocketAndEverythingItSentArrivesBeforeTheEnd) {
    for (bool slip : {false, true}) {
        SCOPED_TRACE(slip ? "SLIP" : "length prefix");
        Open(slip);
        // Far more than the queue holds: the link must stop reading to stay in its bounds.
        constexpr int kPackets = 100000;
        std::string flood;
        for (int i = 0; i < kPackets; ++i) flood += Frame(Message("/n", {{Type::Int32, i}}));
        std::vector<int> numbers;
        std::size_t mostWaiting = 0;
        bool pausedWithBytesInTheSocket = false;
        socket.MethodInvoked.Set([&](const std::string&, const std::vector<OSCParameter>& p,
                                     const std::string&, std::int64_t) {
            numbers.push_back(static_cast<int>(p.at(0).Int32Value()));
            mostWaiting = std::max(mostWaiting, socket.WaitingPackets());
            // Bytes left in the socket alone prove little, as they may just not have been read
            // yet. They count as a pause when the queue is also within 64 packets of its limit.
            if (!socket.BytesWaiting()) return;
            pausedWithBytesInTheSocket |=
                socket.WaitingPackets() + 64 >= ObrelOSC::OSCReceiveQueue::kMaxPackets;
        });
        std::vector<std::size_t> handedOnAtTheEnd;
        socket.Error.Set([&](int code) {
            EXPECT_EQ(code, platform::TcpSocket::kLostConnection);
            handedOnAtTheEnd.push_back(numbers.size());
        });
        Write(flood);
        // The peer goes as a console that quits does: what it wrote still goes out first.
        peer->disconnectFromHost();
        // disconnectFromHost closes after the pending bytes are written, so Error may come only
        // when the whole flood has been handed on.
        ASSERT_TRUE(WaitFor([&] { return !handedOnAtTheEnd.empty(); }, 60000));
        ASSERT_TRUE(testsupport::RunQueuedWork());
        // The braces make a vector of one element, 100000. This checks two things: Error came
        // once, and each packet had been handed on by then.
        EXPECT_EQ(handedOnAtTheEnd, std::vector<std::size_t>{kPackets});
        ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kPackets));
        for (int i = 0; i < kPackets; ++i) ASSERT_EQ(numbers[i], i);
        // One read past the bound at most.
        const std::size_t framed = Frame(Message("/n", {{Type::Int32, 0}})).size();
        // Packet 0 takes 12 bytes, framed 16 with a length prefix and 14 in SLIP. It has nothing
        // to escape, so no frame of the flood is shorter and the division gives the most packets
        // one read can bring.
        EXPECT_LE(mostWaiting, ObrelOSC::OSCReceiveQueue::kMaxPackets +
                                   ObrelOSC::OSCReceiveQueue::kReadBytes / framed);
        EXPECT_TRUE(pausedWithBytesInTheSocket);
        EXPECT_EQ(socket.WaitingPackets(), 0u);
        socket.Close();
        // The fixture's socket outlives this pass, whose locals the Error handler refers to.
        socket.Error.Clear();
    }
}

TEST_F(TcpLink, ThePeersEndWithNothingWaitingIsReportedAtOnce) {
    Open(false);
    std::vector<std::string> order;
    socket.MethodInvoked.Set(
        [&](const std::string& address, auto&&...) { order.push_back(address); });
    socket.Error.Set([&](int code) { order.push_back("error " + std::to_string(code)); });
    // Lets /last through before the peer closes, so the end finds an empty queue and has nothing
    // to wait for.
    WriteApart(LengthPrefixed(Message("/last", {})));
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"/last", "error 102"}));
}

TEST_F(TcpLink, ClosingWhileTheEndIsHeldDropsTheRestAndItsReport) {
    Open(false);
    constexpr int kPackets = 100000;
    int seen = 0;
    int seenWhenClosed = 0;
    int errors = 0;
    socket.MethodInvoked.Set([&](const std::string&, auto&&...) {
        ++seen;
        // The peer has gone while packets still wait: the owner closes the link itself.
        if (seenWhenClosed == 0 && !socket.IsConnected()) {
            // IsConnected turns false as soon as the end is noticed, ahead of the Error report,
            // which is still held behind the queue. Setting the count also keeps this branch from
            // running twice.
            seenWhenClosed = seen;
            socket.Close();
        }
    });
    socket.Error.Set([&](int) { ++errors; });
    std::string bytes;
    for (int i = 0; i < kPackets; ++i) bytes += LengthPrefixed(Message("/x", {}));
    Write(bytes);
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return seenWhenClosed > 0; }, 60000));
    // Gives a leftover batch or the held report the chance to run, which the checks below would
    // then catch.
    ASSERT_TRUE(testsupport::RunQueuedWork());
    ASSERT_TRUE(testsupport::RunQueuedWork());
    // Shows that packets really were waiting at the Close; without that the test would prove
    // nothing about dropping them.
    EXPECT_LT(seenWhenClosed, kPackets);
    EXPECT_EQ(seen, seenWhenClosed);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(socket.WaitingPackets(), 0u);
}

// An owner that cannot take more holds the reading: what the peer sends waits in the sockets,
// even the peer's close, and all of it is handed on in order once the hold ends.
TEST_F(TcpLink, AHeldReadingLeavesTheStreamInTheSocketUntilItEnds) {
    Open(false);
    std::vector<int> numbers;
    int error = 0;
    std::size_t numbersAtError = 0;
    socket.MethodInvoked.Set(
        [&](const std::string&, const std::vector<OSCParameter>& p, const std::string&,
            std::int64_t) { numbers.push_back(static_cast<int>(p.at(0).Int32Value())); });
    socket.Error.Set([&](int code) {
        error = code;
        numbersAtError = numbers.size();
    });
    // Held before the first byte is written, so no part of the flood can slip into the queue.
    socket.HoldReading(true);
    constexpr int kPackets = 1000;
    std::string flood;
    for (int i = 0; i < kPackets; ++i) flood += LengthPrefixed(Message("/n", {{Type::Int32, i}}));
    Write(flood);
    peer->disconnectFromHost();
    // Each frame is 4 + 12 bytes, so 16,000 bytes must pile up unread. Equality shows that none
    // was taken out early.
    ASSERT_TRUE(WaitFor([&] { return socket.BytesWaiting() == flood.size(); }))
        << "the flood in the socket; waiting " << socket.BytesWaiting();
    ASSERT_TRUE(testsupport::RunQueuedWork());
    EXPECT_TRUE(numbers.empty());
    // The peer has already asked to close, but the end may not be reported ahead of data that is
    // still unread.
    EXPECT_EQ(error, 0);

    socket.HoldReading(false);
    ASSERT_TRUE(WaitFor([&] { return error != 0; }, 20000))
        << "the peer's close after the flood; handed on " << numbers.size();
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kPackets));
    for (int i = 0; i < kPackets; ++i) ASSERT_EQ(numbers[i], i);
    // The count noted inside the Error handler equals the final one, so no packet came after the
    // report.
    EXPECT_EQ(numbersAtError, numbers.size());
}
