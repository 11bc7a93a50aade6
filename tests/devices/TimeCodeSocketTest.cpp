/*
 * Checks a receiver that reads MIDI full-frame timecode, written as hex text in UDP datagrams, and
 * raises a time-out when frames stop coming. A datagram is checked as a whole; if it is good, the
 * fields are set, the event is raised, and then the time-out is armed from the frame rate. The
 * table-driven test sends real datagrams over loopback, each followed by a sentinel that marks the
 * end of its results. Other tests call the datagram handler directly, and the last one measures a
 * real time-out.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/TimeCodeSocket.h"
#include "platform/Guard.h"
#include "tests/common/Scoped.h"
#include "tests/common/TestSupport.h"

namespace {

using Rate = TimeCodeSocket::FrameRates;

// framesPerSecond is a whole number, 29 for 29.97 drop, so the exact speed is told by rate.
struct Received {
    int hours, minutes, seconds, frames, framesPerSecond;
    Rate rate;
    bool operator==(const Received&) const = default;
};

void Send(int port, const std::string& bytes) {
    QUdpSocket sender;
    sender.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), QHostAddress::LocalHost,
                         static_cast<quint16>(port));
}

// 23:59:59:29 at 24 frames/s: sent after each case so the test knows the case has been read.
const std::string kSentinel = "MIDI f0 7f 7f 01 01 17 3b 3b 1d f7";
// Hex 17, 3b, 3b and 1d are 23, 59, 59 and 29. Frame 29 does not exist at 24 frames/s, but the
// socket passes it on, and no case below expects this frame.
const Received kSentinelFrame{23, 59, 59, 29, 24, Rate::Fps24};

class TimeCodeOverLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(socket.Bind(0));
        socket.TImeCode.Set([this](int h, int m, int s, int f, int fps, Rate rate) {
            received.push_back({h, m, s, f, fps, rate});
            // The fields hold the frame before the event is raised.
            fieldsMatched = fieldsMatched && socket.Hours == h && socket.Minutes == m &&
                            socket.Seconds == s && socket.Frames == f &&
                            socket.FramesPerSecond == fps;
        });
    }

    // What the socket raised for the datagram, read once the sentinel behind it has arrived.
    std::vector<Received> Deliver(const std::string& bytes) {
        // Clearing first keeps earlier cases out of the result. The method relies on the two
        // datagrams arriving in the order sent, so whatever the case raised stands before the
        // sentinel.
        received.clear();
        Send(socket.BoundPort(), bytes);
        Send(socket.BoundPort(), kSentinel);
        bool arrived = testsupport::WaitFor(
            [this] { return !received.empty() && received.back() == kSentinelFrame; });
        EXPECT_TRUE(arrived) << "the sentinel never came";
        if (arrived) received.pop_back();
        return received;
    }

    TimeCodeSocket socket;
    std::vector<Received> received;
    // Stays false after the first mismatch; sentinel frames are checked too.
    bool fieldsMatched = true;
};

struct DatagramCase {
    const char* name;
    std::string bytes;
    std::optional<Received> expected;
};

// Counting MIDI as token 0, token 6 holds rate and hours: 61 is 0110 0001, so bits 5 and 6 give
// rate 3 and the low five bits hour 1. Tokens 7 to 9 are minutes, seconds and frames. Token 10 has
// to be f7, and what follows it is ignored. A doubled space makes an empty token and shifts the
// rest. The binary case passes its length because the zero byte would otherwise end the string
// early.
const DatagramCase kDatagramCases[] = {
    {"worked example", "MIDI f0 7f 7f 01 01 61 02 03 04 f7", Received{1, 2, 3, 4, 30, Rate::Fps30}},
    {"rate bits 1", "MIDI f0 7f 7f 01 01 20 00 00 00 f7", Received{0, 0, 0, 0, 25, Rate::Fps25}},
    {"rate bits 2", "MIDI f0 7f 7f 01 01 40 00 00 00 f7",
     Received{0, 0, 0, 0, 29, Rate::Fps2997Drop}},
    {"rate bits 0", "MIDI f0 7f 7f 01 01 0 0 0 0 f7", Received{0, 0, 0, 0, 24, Rate::Fps24}},
    {"capitals", "MIDI F0 7F 7F 01 01 61 02 03 04 F7", Received{1, 2, 3, 4, 30, Rate::Fps30}},
    {"lower case", "midi f0 7f 7f 01 01 61 02 03 04 f7", Received{1, 2, 3, 4, 30, Rate::Fps30}},
    {"CRLF", "MIDI f0 7f 7f 01 01 61 02 03 04 f7\r\n", Received{1, 2, 3, 4, 30, Rate::Fps30}},
    {"LF", "MIDI f0 7f 7f 01 01 61 02 03 04 f7\n", Received{1, 2, 3, 4, 30, Rate::Fps30}},
    {"CR", "MIDI f0 7f 7f 01 01 61 02 03 04 f7\r", Received{1, 2, 3, 4, 30, Rate::Fps30}},
    {"12 tokens", "MIDI f0 7f 7f 01 01 61 02 03 04 f7 99", Received{1, 2, 3, 4, 30, Rate::Fps30}},
    {"other device ID", "MIDI f0 7f 10 01 01 61 02 03 04 f7",
     Received{1, 2, 3, 4, 30, Rate::Fps30}},
    {"minutes 3c passed on", "MIDI f0 7f 7f 01 01 01 3c 00 00 f7",
     Received{1, 60, 0, 0, 24, Rate::Fps24}},
    {"hours bit 7 ignored", "MIDI f0 7f 7f 01 01 e1 02 03 04 f7",
     Received{1, 2, 3, 4, 30, Rate::Fps30}},
    {"10 tokens", "MIDI f0 7f 7f 01 01 61 02 03 04", std::nullopt},
    {"doubled space", "MIDI f0 7f 7f 01 01  61 02 03 04 f7", std::nullopt},
    {"empty", "", std::nullopt},
    {"not MIDI", "MIDX f0 7f 7f 01 01 61 02 03 04 f7", std::nullopt},
    {"not f0", "MIDI f1 7f 7f 01 01 61 02 03 04 f7", std::nullopt},
    {"not universal real time", "MIDI f0 7e 7f 01 01 61 02 03 04 f7", std::nullopt},
    {"no f7 at 10", "MIDI f0 7f 7f 01 01 61 02 03 04 00 f7", std::nullopt},
    {"bad hex in hours", "MIDI f0 7f 7f 01 01 6x 02 03 04 f7", std::nullopt},
    {"bad hex in frames", "MIDI f0 7f 7f 01 01 61 02 03 zz f7", std::nullopt},
    {"three hex digits", "MIDI f0 7f 7f 01 01 61 002 03 04 f7", std::nullopt},
    {"signed number", "MIDI f0 7f 7f 01 01 61 -2 03 04 f7", std::nullopt},
    {"show control GO cue 1 list 1", "MIDI f0 7f 7f 02 01 01 31 00 31 f7", std::nullopt},
    {"quarter-frame sub-ID", "MIDI f0 7f 7f 01 02 61 02 03 04 f7", std::nullopt},
    {"binary junk", std::string("MIDI f0 7f 7f 01 01 \0\xff 02 03 04 f7", 34), std::nullopt},
};

TEST_F(TimeCodeOverLoopback, ReadsFullFrameTimeCodeAndIgnoresEverythingElse) {
    for (const auto& c : kDatagramCases) {
        SCOPED_TRACE(c.name);
        auto got = Deliver(c.bytes);
        if (c.expected) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], *c.expected);
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
    EXPECT_TRUE(fieldsMatched);
}

TEST(TimeCodeSocket, MalformedDatagramChangesNothingAndRaisesNoError) {
    TimeCodeSocket socket;
    int events = 0, errors = 0;
    socket.TImeCode.Set([&](int, int, int, int, int, Rate) { ++events; });
    platform::UnhandledExceptionHandlers.Set([&](std::exception_ptr) { ++errors; });
    // The handler list is global and its lambda refers to a local counter. Declared after that
    // counter, this guard clears the list before the counter goes away, even when an ASSERT ends
    // the test early.
    const testsupport::Undo restoreHandlers([] { platform::UnhandledExceptionHandlers.Clear(); });
    socket.HandleDatagram("MIDI f0 7f 7f 01 01 61 02 03 04 f7");
    ASSERT_EQ(events, 1);

    // Good hours and minutes ahead of a bad token must not leak into the fields.
    for (const char* bad :
         {"MIDI f0 7f 7f 01 01 45 17 03 0q f7", "MIDI f0 7f 7f 01 01 45 17 123 04 f7",
          "MIDI f0 7f 7f 01 01 45 17 03 04 f8"}) {
        SCOPED_TRACE(bad);
        // 45 is 0100 0101, hour 5 at rate 2, and 17 is minute 23, so a leak would show against
        // 1:02:03:04. The last text has good time tokens and fails on f8 alone.
        socket.HandleDatagram(bad);
        EXPECT_EQ(events, 1);
        EXPECT_EQ(socket.Hours, 1);
        EXPECT_EQ(socket.Minutes, 2);
        EXPECT_EQ(socket.Seconds, 3);
        EXPECT_EQ(socket.Frames, 4);
        EXPECT_EQ(socket.FramesPerSecond, 30);
        // The time-out armed by the good frame is still running; a bad datagram does not cancel
        // it.
        EXPECT_TRUE(socket.TimeOutPending());
    }
    EXPECT_EQ(errors, 0);
}

struct TimeOutCase {
    int timeOutFrames;
    const char* hoursToken;
    int expectedMs;
};

// The period is frames * 1000 / whole rate, rounded down: 4000 / 24 gives 166 and 4000 / 29 gives
// 137. Dividing by 29.97 would give 133 for the latter.
constexpr TimeOutCase kTimeOutCases[] = {
    {4, "00", 166},   {4, "20", 160},   {4, "40", 137},   {4, "60", 133},
    {30, "00", 1250}, {30, "20", 1200}, {30, "40", 1034}, {30, "60", 1000},
};

TEST(TimeCodeSocket, ArmsTheTimeOutForTheFrameRate) {
    for (const auto& c : kTimeOutCases) {
        SCOPED_TRACE(std::to_string(c.timeOutFrames) + " frames, hours " + c.hoursToken);
        TimeCodeSocket socket;
        socket.TimeOutFrames = c.timeOutFrames;
        EXPECT_FALSE(socket.TimeOutPending());
        socket.HandleDatagram(QByteArray("MIDI f0 7f 7f 01 01 ") + c.hoursToken + " 00 00 00 f7");
        EXPECT_TRUE(socket.TimeOutPending());
        EXPECT_EQ(socket.TimeOutPeriodMs(), c.expectedMs);
    }
}

TEST(TimeCodeSocket, ReadsTheTimeOutAfterTheHandlersRan) {
    TimeCodeSocket socket;
    // The handler changes the count during the event, and 4 * 1000 / 30 = 133 shows that the new
    // value was used.
    socket.TImeCode.Set([&](int, int, int, int, int, Rate) { socket.TimeOutFrames = 4; });
    socket.HandleDatagram("MIDI f0 7f 7f 01 01 60 00 00 00 f7");
    EXPECT_EQ(socket.TimeOutPeriodMs(), 133);
}

TEST(TimeCodeSocket, HandlerThatThrowsArmsNoTimeOut) {
    TimeCodeSocket socket;
    socket.TImeCode.Set([](int, int, int, int, int, Rate) { throw std::runtime_error("handler"); });
    // The exception leaves HandleDatagram before the time-out is armed, and the caller gets it
    // unchanged.
    EXPECT_THROW(socket.HandleDatagram("MIDI f0 7f 7f 01 01 60 00 00 00 f7"), std::runtime_error);
    EXPECT_FALSE(socket.TimeOutPending());
}

TEST(TimeCodeSocket, TimesOutOnceAfterTheLastFrameOfAStream) {
    // The one real-time check: frames 40 ms apart against a 1000 ms time-out.
    TimeCodeSocket socket;
    ASSERT_TRUE(socket.Bind(0));
    int frames = 0, timeOuts = 0, timeOutsBeforeLast = -1;
    QElapsedTimer sinceLastFrame;
    qint64 silenceMs = -1;
    socket.TImeCode.Set([&](int, int, int, int, int, Rate) {
        ++frames;
        sinceLastFrame.start();
        // timeOutsBeforeLast starts at -1, so the 0 expected later also proves that the fifth
        // frame arrived.
        if (frames == 5) {
            timeOutsBeforeLast = timeOuts;
            socket.Close();  // the time-out does not depend on the socket being open
        }
    });
    socket.TimedOut.Set([&] {
        ++timeOuts;
        silenceMs = sinceLastFrame.elapsed();
    });
    int port = socket.BoundPort();
    QTimer sender;
    int sent = 0;
    QObject::connect(&sender, &QTimer::timeout, [&] {
        // The timer keeps firing after five frames but sends nothing more, which makes the silence
        // that the time-out waits for.
        if (sent < 5) Send(port, "MIDI f0 7f 7f 01 01 60 00 00 0" + std::to_string(sent++) + " f7");
    });
    sender.start(40);
    ASSERT_TRUE(testsupport::WaitFor([&] { return timeOuts > 0; }, 20000));
    // Nothing is left armed that could raise a second, wrong time-out.
    EXPECT_FALSE(socket.TimeOutPending());
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(timeOutsBeforeLast, 0);
    EXPECT_EQ(timeOuts, 1);
    // The lower bound is 5% under the 1000 ms, the margin Qt gives coarse timers; the wide upper
    // bound allows for a slow machine.
    EXPECT_GE(silenceMs, 950);
    EXPECT_LT(silenceMs, 10000);
}

}  // namespace
