/*
 * Checks a client that follows a video router over a text protocol of blocks, each a header line,
 * its lines and a blank line. The first two tests use real local sockets to cover connecting,
 * sending and a refused connection; the others pass text straight to the parser. Text collects in
 * a buffer until a block is complete, and only then do the label and routing lists change. A
 * device block sets the list sizes, so it has to come before labels or routes can be stored.
 * Notices the client raises are collected and compared.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "devices/SmartVideoHubSocket.h"
#include "platform/Dialogs.h"
#include "tests/common/TestSupport.h"

namespace {
// What a router sends when a client connects, in the order routers send it.
const std::string kStatusDump =
    "PROTOCOL PREAMBLE:\nVersion: 2.3\n\n"
    "VIDEOHUB DEVICE:\nDevice present: true\nModel name: Router 4x3\nVideo inputs: 4\n"
    "Video processing units: 0\nVideo outputs: 3\nVideo monitoring outputs: 0\n\n"
    "INPUT LABELS:\n0 Camera 1\n1 Camera 2\n2 Stage  wide \n3 Playback\n\n"
    "OUTPUT LABELS:\n0 Recorder\n1 Monitor\n2 Projector\n\n"
    "VIDEO OUTPUT ROUTING:\n0 2\n1 0\n2 3\n\n";

// The dump has "2 Stage  wide " for the third input: the space at the end is trimmed, the double
// space inside is kept.
const std::vector<std::string> kInputs{"Camera 1", "Camera 2", "Stage  wide", "Playback"};
const std::vector<std::string> kOutputs{"Recorder", "Monitor", "Projector"};
// The position is the output and the value its input: the line "0 2" puts input 2 on output 0.
const std::vector<int> kRouting{2, 0, 3};

class VideoHub : public ::testing::Test {
protected:
    // Notices are collected, but a message box fails the test, since this client is expected to
    // report through notices alone.
    void SetUp() override {
        platform::Dialogs::Fake fake;
        fake.notice = [this](const std::string&, const std::string& text) {
            messages.push_back(text);
        };
        fake.messageBox = [](const std::string& text) {
            ADD_FAILURE() << "modal box from the router client: " << text;
        };
        platform::Dialogs::SetFake(fake);
        hub.ID = "Stage";
    }
    void TearDown() override { platform::Dialogs::SetFake({}); }

    void Feed(const std::string& text) { hub.HandleData(text); }

    SmartVideoHubSocket hub;
    std::vector<std::string> messages;
};

TEST_F(VideoHub, FollowsAFakeRouterAndSendsRouting) {
    QTcpServer router;
    ASSERT_TRUE(router.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> peer;
    QByteArray fromClient;
    QObject::connect(&router, &QTcpServer::newConnection, [&] {
        peer = router.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&] { fromClient += peer->readAll(); });
        // Written in pieces that cut through headers, lines and block ends.
        auto pieces = std::make_shared<std::vector<std::string>>();
        for (std::size_t at = 0; at < kStatusDump.size(); at += 37)
            pieces->push_back(kStatusDump.substr(at, 37));
        // The timer is a child of the peer socket, so it goes away with it. It writes one piece of
        // up to 37 bytes every 3 ms.
        auto timer = new QTimer(peer);
        QObject::connect(timer, &QTimer::timeout, [=] {
            if (pieces->empty()) return timer->stop();
            peer->write(pieces->front().data(), static_cast<qint64>(pieces->front().size()));
            peer->flush();
            pieces->erase(pieces->begin());
        });
        timer->start(3);
    });
    hub.OpenConnection("127.0.0.1", router.serverPort());
    // The routing block comes last in the dump, so once it matches, the blocks before it have been
    // read too.
    ASSERT_TRUE(testsupport::WaitFor([&] { return hub.OutputRouting == kRouting; }));
    EXPECT_EQ(hub.InputLabels, kInputs);
    EXPECT_EQ(hub.OutputLabels, kOutputs);
    EXPECT_EQ(hub.UnreadBytes(), 0u);
    EXPECT_EQ(messages, std::vector<std::string>{"SmartVideoHub Stage Connected!"});

    hub.SetOutputRouting(3, 7);
    // The request is 22 + 4 + 1 = 27 bytes and may arrive in parts, hence the wait for its full
    // length. Output 3 lies outside the three known outputs and is sent all the same.
    ASSERT_TRUE(testsupport::WaitFor([&] { return fromClient.size() >= 27; }));
    EXPECT_EQ(fromClient.toStdString(), "VIDEO OUTPUT ROUTING:\n3 7\n\n");
    EXPECT_EQ(hub.OutputRouting, kRouting);  // only the router's answer changes it
}

TEST_F(VideoHub, ReportsAnErrorAndKeepsWhatItKnew) {
    Feed(kStatusDump + "INPUT LABELS:\n0 Half");
    // Listening and closing again yields a local port with nothing behind it, so the connection is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    quint16 port = closed.serverPort();
    closed.close();
    hub.OpenConnection("127.0.0.1", port);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0], "SmartVideoHub Socket Error\n\nThe connection was lost or refused.");
    EXPECT_EQ(hub.InputLabels, kInputs);
    EXPECT_EQ(hub.OutputRouting, kRouting);
    // The unfinished block of the earlier connection is still waiting for its end.
    Feed("\n\n");
    EXPECT_EQ(hub.InputLabels[0], "Half");
}

TEST_F(VideoHub, ReadsTheSameWhereverTheTextIsSplit) {
    for (std::size_t cut = 0; cut <= kStatusDump.size(); ++cut) {
        SmartVideoHubSocket fresh;
        fresh.HandleData(std::string_view(kStatusDump).substr(0, cut));
        fresh.HandleData(std::string_view(kStatusDump).substr(cut));
        ASSERT_EQ(fresh.InputLabels, kInputs) << "cut at " << cut;
        ASSERT_EQ(fresh.OutputLabels, kOutputs) << "cut at " << cut;
        ASSERT_EQ(fresh.OutputRouting, kRouting) << "cut at " << cut;
    }
    SmartVideoHubSocket byteByByte;
    // Each view points at a loop variable, so HandleData has to copy the text it keeps for later.
    for (char c : kStatusDump) byteByByte.HandleData(std::string_view(&c, 1));
    EXPECT_EQ(byteByByte.InputLabels, kInputs);
    EXPECT_EQ(byteByByte.OutputRouting, kRouting);
}

TEST_F(VideoHub, ResizesOnCountsAndNeverGrowsOnLabels) {
    Feed("INPUT LABELS:\n0 Early\n\n");  // before any device block: dropped
    EXPECT_TRUE(hub.InputLabels.empty());
    Feed("VIDEOHUB DEVICE:\nVideo inputs: 12\nVideo outputs: 2\n\n");
    ASSERT_EQ(hub.InputLabels.size(), 12u);
    EXPECT_EQ(hub.OutputRouting, (std::vector<int>{0, 0}));
    // Block names match in any case. With 12 inputs the valid indexes are 0 to 11, so 12 and -1
    // are skipped.
    Feed("input labels:\n7 Seven\n11 Eleven\n12 Twelve\n-1 Minus\n\n");
    EXPECT_EQ(hub.InputLabels[7], "Seven");
    EXPECT_EQ(hub.InputLabels[11], "Eleven");
    EXPECT_EQ(hub.InputLabels.size(), 12u);
    // Shrinking keeps the labels that still fit. The block names no outputs, so their count stays
    // at 2.
    Feed("VIDEOHUB DEVICE:\nVideo inputs: 8\n\n");
    ASSERT_EQ(hub.InputLabels.size(), 8u);
    EXPECT_EQ(hub.InputLabels[7], "Seven");
    Feed("VIDEOHUB DEVICE:\nvideo INPUTS : 0\n\n");
    EXPECT_TRUE(hub.InputLabels.empty());
    // Only the output index is checked against the size: inputs 99 and -4 are stored as sent,
    // while output 2 is skipped because just 0 and 1 exist.
    Feed("VIDEO OUTPUT ROUTING:\n0 99\n1 -4\n2 1\n\n");
    EXPECT_EQ(hub.OutputRouting, (std::vector<int>{99, -4}));
    Feed("VIDEOHUB DEVICE:\nVideo outputs: 4\n\n");
    EXPECT_EQ(hub.OutputRouting, (std::vector<int>{99, -4, 0, 0}));
    EXPECT_EQ(hub.OutputLabels.size(), 4u);
    // A line without a label leaves entry 2 empty, an index that is not a number reads as 0, and
    // 1.9 is cut down to 1.
    Feed("OUTPUT LABELS:\n2\nfoo Bar baz\n1.9 Point\n\n");
    EXPECT_EQ(hub.OutputLabels, (std::vector<std::string>{"Bar baz", "Point", "", ""}));
}

TEST_F(VideoHub, CapsHostileCounts) {
    struct Case {
        const char* value;
        std::size_t expected;
    };
    // One hub runs through all the cases, so their order matters: a negative count leaves the
    // sizes alone, and -3 and -99999999999 still show the 3 set just before. Text that is no
    // number counts as 0, and 1e12 is read with its exponent before the limit of 1024 applies.
    const Case cases[] = {
        {"5000", 1024}, {"1e12", 1024}, {"99999999999999999999999", 1024},
        {"3", 3},       {"-3", 3},      {"-99999999999", 3},
        {"2.9", 2},     {"abc", 0},     {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Feed(std::string("VIDEOHUB DEVICE:\nVideo inputs: ") + c.value +
             "\nVideo outputs: " + c.value + "\n\n");
        EXPECT_EQ(hub.InputLabels.size(), c.expected);
        EXPECT_EQ(hub.OutputLabels.size(), c.expected);
        EXPECT_EQ(hub.OutputRouting.size(), c.expected);
    }
}

TEST_F(VideoHub, DropsABlockThatNeverEnds) {
    Feed("VIDEOHUB DEVICE:\nVideo inputs: 2\n\n");
    const std::string line(1000, 'x');
    Feed("INPUT LABELS:\n");
    for (int i = 0; i < 3000; ++i) {
        Feed("0 " + line + "\n");
        // Each feed adds 2 + 1000 + 1 = 1003 bytes, which is line.size() + 3, so the buffer may
        // pass its limit by one feed at most.
        ASSERT_LE(hub.UnreadBytes(), SmartVideoHubSocket::kMaxReadBuffer + line.size() + 3);
    }
    // When the endless block finally ends, nothing of it is read, its last line included.
    Feed("0 Sneaky\n");
    // The leading line feed completes the blank line that ends the discarded block; the block
    // after it in the same text is read as usual.
    Feed("\nINPUT LABELS:\n1 Fine\n\n");
    EXPECT_EQ(hub.InputLabels, (std::vector<std::string>{"", "Fine"}));
    EXPECT_EQ(hub.UnreadBytes(), 0u);
}

TEST_F(VideoHub, ParsesBlockEndsExactly) {
    Feed("VIDEOHUB DEVICE:\nVideo inputs: 2\n\n");
    Feed(std::string(1 << 20, '\n'));  // half a million empty blocks in one read
    EXPECT_EQ(hub.UnreadBytes(), 0u);
    // One line feed too many: the next block starts with an empty line and is ignored whole.
    Feed("INPUT LABELS:\n0 A\n\n\nINPUT LABELS:\n1 B\n\n");
    EXPECT_EQ(hub.InputLabels, (std::vector<std::string>{"A", ""}));
    // Two too many make an empty block; the next one is read.
    Feed("INPUT LABELS:\n0 C\n\n\n\nINPUT LABELS:\n1 D\n\n");
    EXPECT_EQ(hub.InputLabels, (std::vector<std::string>{"C", "D"}));
    // Carriage returns never close a block.
    Feed("INPUT LABELS:\r\n0 E\r\n\r\n");
    EXPECT_EQ(hub.InputLabels, (std::vector<std::string>{"C", "D"}));
    EXPECT_GT(hub.UnreadBytes(), 0u);
}

TEST_F(VideoHub, ShowsDeviceMessagesAfterTheBlockIsRead) {
    struct Case {
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"true", nullptr},
        {"FALSE", "SmartVideoHub with DeviceID \"Stage\" responded with DeviceNotPresent"},
        {"needs_update", "SmartVideoHub with DeviceID \"Stage\" needs a firmware update."},
        {"Needs _ Update", "SmartVideoHub with DeviceID \"Stage\" needs a firmware update."},
        {"maybe", nullptr},
    };
    std::size_t inputsWhenShown = 99;
    platform::Dialogs::Fake fake;
    fake.notice = [&](const std::string&, const std::string& text) {
        messages.push_back(text);
        inputsWhenShown = hub.InputLabels.size();
    };
    platform::Dialogs::SetFake(fake);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        messages.clear();
        Feed(std::string("VIDEOHUB DEVICE:\nDevice present: ") + c.value + "\nVideo inputs: 5\n\n");
        EXPECT_EQ(hub.InputLabels.size(), 5u);
        if (c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
            EXPECT_EQ(inputsWhenShown, 5u);  // the rest of the block was read first
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // Back to no inputs, so that in the next case a notice raised before the count line is
        // handled would record 0 instead of 5.
        Feed("VIDEOHUB DEVICE:\nVideo inputs: 0\n\n");
    }
}

}  // namespace
