// A new connection to the console starts the backwards test afresh: the last cue of the show
// before says nothing about the next one.
#include "console/EOSOSC.h"
#include "tests/console/FakeConsole.h"
#include "tests/mainwindow/MainWindowCuesFixture.h"

TEST_F(MainWindowCues, AReconnectionForgetsTheLastShowsCue) {
    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix,
                                     fakeconsole::Show::Make(3, "a"));
    winMainWindow& window = Connected();
    EOSOSC& socket = window.SocketEOS();
    socket.Address = "127.0.0.1";
    socket.Port = console.Port();
    socket.Connect();
    ASSERT_TRUE(testsupport::WaitFor([&] { return console.HasClient() && console.Idle(); }));
    Record(true);

    console.Send("/eos/out/active/cue/1/10", {fakeconsole::F(0)});
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.PreviousActiveCue == 10; }));
    console.DropClient();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !console.HasClient(); }));
    socket.Connect();
    ASSERT_TRUE(testsupport::WaitFor([&] { return console.HasClient(); }));
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.PreviousActiveCue == 0; }));

    console.Send("/eos/out/active/cue/1/5", {fakeconsole::F(0)});
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.PreviousActiveCue == 5; }));
    EXPECT_EQ(Prompt(), nullptr);
    EXPECT_EQ(Sent(), std::vector<std::string>{});
}
