// A new connection to the console, or a show loaded or cleared on it, starts the backwards test
// afresh: the last cue of the show before says nothing about the next one.
#include "console/EOSOSC.h"
#include "prefs/Preferences.h"
#include "tests/common/FakeConsole.h"
#include "tests/mainwindow/MainWindowCuesFixture.h"

using fakeconsole::FakeConsole;

TEST_F(MainWindowCues, ANewShowOrConnectionForgetsTheLastShowsCue) {
    winMainWindow& window = Connected();
    EOSOSC& socket = window.SocketEOS();
    enum class Change { ShowLoaded, ShowCleared, Reconnected };
    struct Case {
        const char* name;
        Change change;
    };
    constexpr Case kChanges[] = {{"show loaded", Change::ShowLoaded},
                                 {"show cleared", Change::ShowCleared},
                                 {"reconnected", Change::Reconnected}};
    // Asking first, then stopping the recording outright.
    for (const bool ask : {true, false}) {
        App().Prefs()->StopRecordingOnBackPrompt = ask;
        App().Prefs()->StopRecordingOnBack = true;
        for (FakeConsole::Framing framing :
             {FakeConsole::Framing::LengthPrefix, FakeConsole::Framing::SLIP}) {
            FakeConsole console(framing, fakeconsole::Show::Make(3, "a"));
            socket.UseSLIP = framing == FakeConsole::Framing::SLIP;
            socket.Address = "127.0.0.1";
            socket.Port = console.Port();
            socket.Connect();
            ASSERT_TRUE(
                testsupport::WaitFor([&] { return console.HasClient() && console.Idle(); }));
            for (const Case& c : kChanges) {
                SCOPED_TRACE(std::string(c.name) + (ask ? ", asking" : ", stopping") +
                             (socket.UseSLIP ? ", SLIP" : ", length prefix"));
                Record(true);
                console.Send("/eos/out/active/cue/1/40", {fakeconsole::F(0)});
                ASSERT_TRUE(testsupport::WaitFor([&] { return window.PreviousActiveCue == 40; }));
                switch (c.change) {
                    case Change::ShowLoaded:
                        console.Send("/eos/out/event/show/loaded", {});
                        break;
                    case Change::ShowCleared:
                        console.Send("/eos/out/event/show/cleared", {});
                        break;
                    case Change::Reconnected:
                        console.DropClient();
                        ASSERT_TRUE(testsupport::WaitFor([&] { return !socket.IsConnected(); }));
                        socket.Connect();
                        ASSERT_TRUE(testsupport::WaitFor([&] { return console.HasClient(); }));
                        break;
                }
                ASSERT_TRUE(testsupport::WaitFor([&] { return window.PreviousActiveCue == 0; }));

                // The new show's first cue neither asks nor stops the recording (numbers the
                // show has not, so that no scene chapter goes to OBS).
                console.Send("/eos/out/active/cue/1/10", {fakeconsole::F(0)});
                ASSERT_TRUE(testsupport::WaitFor([&] { return window.PreviousActiveCue == 10; }));
                ExpectOutcome(Outcome::Nothing, "");
                // Going back within the new show still does.
                console.Send("/eos/out/active/cue/1/5", {fakeconsole::F(0)});
                ASSERT_TRUE(testsupport::WaitFor([&] { return window.PreviousActiveCue == 5; }));
                ExpectOutcome(ask ? Outcome::Prompt : Outcome::Stop, kBackwardsQuestion);
            }
            socket.Close();
        }
    }
    EXPECT_TRUE(reports.empty());
}
