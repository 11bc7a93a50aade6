// The stop-recording prompt and the notices the program shows by itself, on a real X display
// under a real window manager (openbox under Xvfb), while a real OBS 29 records: the console
// stand-in goes back a cue or executes a Go To Cue, and the user goes on with xdotool's keys and
// clicks. Only what is given to the prompt answers it; the keys stay where they were, full
// screen and the cue search stay open, and OBS's own record state says whether it still records.
// OBS starts once for the whole program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "X11Tools.h"
#include "app/App.h"
#include "console/EOSOSC.h"
#include "controls/winStopRecordingPopover.h"
#include "fullscreen/EventSearch.h"
#include "fullscreen/FullScreenVideo.h"
#include "mainwindow/winMainWindow.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "obs/OBSSocket.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "playback/UIMediaPlayerController.h"
#include "show/LogFiles.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/ProgramStart.h"
#include "tests/common/RealOBSHelper.h"
#include "tests/common/TestSupport.h"
#include "tests/mainwindow/PaneMovies.h"

using fakeconsole::F;
using fakeconsole::S;
using testsupport::WaitFor;
using x11test::kWaitMs;

namespace {

const QString kBackwards =
    "It appears that you have gone backwards, would you like to stop the current recording?";
const QString kGoToCue =
    "A GoToCue has been detected, would you like to stop the current recording?";

using x11test::ActiveIs;
using x11test::ClickOn;
using x11test::OnTop;
using x11test::PressKey;

bool Within(const QRect& inner, const QRect& outer) { return outer.contains(inner); }

std::string Describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// What makes the program ask.
struct Trigger {
    const char* name;
    QString question;
    std::function<void(fakeconsole::FakeConsole&)> cause;
};

const Trigger kTriggers[] = {
    {"the console goes back a cue", kBackwards,
     [](fakeconsole::FakeConsole& console) {
         console.Send("/eos/out/active/cue/1/9", {F(0)});
         console.Send("/eos/out/active/cue/1/8", {F(0)});
     }},
    // A line being typed, then its execution: a new execution, whatever came before.
    {"a Go To Cue is executed", kGoToCue,
     [](fakeconsole::FakeConsole& console) {
         console.Send("/eos/out/user/1/cmd", {S("LIVE: Go To Cue ")});
         console.Send("/eos/out/user/1/cmd", {S("LIVE: Go To Cue 8 #")});
     }},
};

class StopRecordingPromptX11 : public testing::Test {
protected:
    static void SetUpTestSuite() {
        obs_ = new testsupport::RealOBSHelper;
        char password[128] = {};
        if (std::sscanf(obs_->Ready().c_str(), "READY %d %127s", &port_, password) == 2) {
            password_ = password;
        } else {
            port_ = 0;
        }
    }
    static void TearDownTestSuite() {
        delete obs_;
        obs_ = nullptr;
    }

    void SetUp() override {
        ASSERT_GT(port_, 0) << "OBS did not start: " << obs_->Ready();
        previousConfig_ = std::getenv("XDG_CONFIG_HOME");
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    }

    void TearDown() override {
        if (auto* prompt = Prompt()) prompt->Close();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window)) box->close();
        if (app_) {
            if (FullScreenVideo* full = app_->FullScreenVideoWindow()) full->Close();
            if (OBSSocket* link = app_->OBSLink()) link->Close();
        }
        app_.reset();
        delete winMainWindow::Existing();
        console_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
    }

    // The program as the user has it: its window managed and active, OBS recording, the console
    // connected and synchronised, and the left pane active with a clip, stopped at its start.
    winMainWindow* Start() {
        console_ = std::make_unique<fakeconsole::FakeConsole>(
            fakeconsole::FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(10, "prompt"));
        // The line on the console as the program connects is no execution.
        console_->SendOnConnect("/eos/out/user/1/cmd", {S("LIVE: ")});
        app_ = testsupport::StartProgram(kWaitMs);
        if (!app_) {
            ADD_FAILURE() << "the program did not start";
            return nullptr;
        }
        winMainWindow& window = *winMainWindow::Existing();
        if (!WaitFor([&] { return x11test::Managed(window) && ActiveIs(window); }, kWaitMs,
                     "the main window managed and active")) {
            return nullptr;
        }
        OBSSocket& link = *app_->OBSLink();
        link.SetPassword(password_);
        link.Connect("ws://127.0.0.1:" + std::to_string(port_));
        if (!WaitFor([&] { return link.IsIdentified(); }, kWaitMs, "OBS's identification"))
            return nullptr;
        if (!Record()) return nullptr;

        EOSOSC& socket = window.SocketEOS();
        socket.UseSLIP = false;
        socket.Port = console_->Port();
        socket.Address = "127.0.0.1";
        socket.Connect();
        if (!WaitFor(
                [&] {
                    return console_->HasClient() && console_->Idle() && socket.SyncSize == 0 &&
                           app_->GetCueByNumber(10, 0);
                },
                kWaitMs, "the console's show"))
            return nullptr;

        UIMoviePlayer& pane = window.MP1();
        if (!mainwindowtest::Load(pane, mainwindowtest::Movies().one)) {
            ADD_FAILURE() << "the clip did not open";
            return nullptr;
        }
        // A click in the picture makes the pane the active one.
        if (!ClickOn(pane.Playback) ||
            !WaitFor([&] { return pane.Active() && !window.MP2().Active(); }, kWaitMs,
                     "the left pane active"))
            return nullptr;
        return &window;
    }

    // OBS records, by its own word, and the program knows it.
    bool Record() {
        if (obs_->Ask("status") != "STATUS true false") {
            const std::string started = obs_->Ask("start");
            if (started != "OK") {
                ADD_FAILURE() << "OBS did not start recording: " << started;
                return false;
            }
        }
        return WaitFor([&] { return app_->Recording(); }, kWaitMs, "the program recording");
    }

    // What OBS itself says of its recording.
    static bool OBSRecords() {
        const std::string status = obs_->Ask("status");
        EXPECT_TRUE(status.rfind("STATUS ", 0) == 0) << status;
        return status == "STATUS true false";
    }

    // OBS has stopped recording, by its own word; it says so once the file is finished.
    static bool OBSStopped() {
        std::string status;
        return WaitFor(
            [&] {
                status = obs_->Ask("status");
                return status == "STATUS false false";
            },
            kWaitMs, "OBS's recording stopped", [&] { return "OBS answers " + status; });
    }

    winStopRecordingPopover* Prompt() const {
        if (!app_) return nullptr;
        winStopRecordingPopover* prompt = app_->StopRecordingPopover();
        return prompt && prompt->isVisible() && !prompt->IsClosed() ? prompt : nullptr;
    }

    // Makes the program ask, and waits until the window manager shows the prompt. The window
    // that had the keyboard keeps it.
    winStopRecordingPopover* Ask(const Trigger& trigger, const QWidget& keyboardWith) {
        trigger.cause(*console_);
        winStopRecordingPopover* prompt = nullptr;
        const bool shown = WaitFor(
            [&] {
                prompt = Prompt();
                return prompt && prompt->Prompt->Text() == trigger.question &&
                       x11test::Managed(*prompt);
            },
            kWaitMs, "the prompt on screen");
        if (!shown || !QTest::qWaitForWindowExposed(prompt, kWaitMs)) return nullptr;
        EXPECT_EQ(prompt->CountDown, 10);
        EXPECT_TRUE(ActiveIs(keyboardWith)) << "the prompt took the activation";
        return prompt;
    }

    static bool Gone(const QPointer<winStopRecordingPopover>& prompt) {
        return prompt.isNull() || prompt->IsClosed() || !prompt->isVisible();
    }

    enum class Answer { Continue, StopRecording };
    // A click on one of the prompt's buttons, and the prompt gone.
    static bool ClickToAnswer(const QPointer<winStopRecordingPopover>& prompt, Answer answer) {
        if (Gone(prompt)) {
            ADD_FAILURE() << "the prompt went before the click";
            return false;
        }
        return ClickOn(answer == Answer::Continue ? prompt->btnCancel : prompt->btnStopRecord) &&
               WaitFor([&] { return Gone(prompt); }, kWaitMs, "the prompt answered");
    }

    // A click into the prompt's title or question, which makes it the active window for the
    // window manager and for the program.
    static bool ClickInto(const QPointer<winStopRecordingPopover>& prompt, bool title) {
        if (Gone(prompt)) {
            ADD_FAILURE() << "the prompt went before the click";
            return false;
        }
        return ClickOn(title ? static_cast<QWidget*>(prompt->Label1) : prompt->Prompt) &&
               WaitFor(
                   [&] {
                       return !Gone(prompt) && ActiveIs(*prompt) &&
                              QApplication::activeWindow() == prompt;
                   },
                   kWaitMs, "the prompt active");
    }

    // Opens full screen from the active pane with its key, and waits until it covers the screen
    // with the keyboard.
    FullScreenVideo* OpenFullScreen() {
        EXPECT_TRUE(PressKey("f"));
        FullScreenVideo* window = nullptr;
        const bool open = WaitFor(
            [&] {
                window = app_->FullScreenVideoWindow();
                return window && x11test::Managed(*window) && window->isFullScreen() &&
                       window->geometry() == window->screen()->geometry() && ActiveIs(*window);
            },
            kWaitMs, "full screen covering the screen with the keyboard");
        return open ? window : nullptr;
    }

    static testsupport::RealOBSHelper* obs_;
    static int port_;
    static std::string password_;

    testsupport::TempFolder config_;
    std::string previousConfig_;
    std::unique_ptr<fakeconsole::FakeConsole> console_;
    std::unique_ptr<class App> app_;
};

testsupport::RealOBSHelper* StopRecordingPromptX11::obs_ = nullptr;
int StopRecordingPromptX11::port_ = 0;
std::string StopRecordingPromptX11::password_;

}  // namespace

TEST_F(StopRecordingPromptX11, TheKeysStayWithThePaneAndTheMenuBar) {
    winMainWindow* window = Start();
    ASSERT_NE(window, nullptr);
    UIMoviePlayer& pane = window->MP1();
    for (const Trigger& trigger : kTriggers) {
        SCOPED_TRACE(trigger.name);
        pane.Stop();
        pane.Controller->SetPosition(0);
        QPointer<winStopRecordingPopover> prompt = Ask(trigger, *window);
        ASSERT_FALSE(prompt.isNull());
        // Anchored on the OBS strip, within the window at its start-up size and on the screen.
        EXPECT_TRUE(Within(prompt->frameGeometry(), window->geometry()))
            << Describe(prompt->frameGeometry()) << " outside " << Describe(window->geometry());
        EXPECT_TRUE(Within(prompt->frameGeometry(), prompt->screen()->geometry()));

        ASSERT_TRUE(PressKey("Right"));
        EXPECT_TRUE(WaitFor([&] { return std::abs(pane.Controller->Position() - 10) < 0.1; },
                            kWaitMs, "the pane 10 s on"));
        ASSERT_TRUE(PressKey("space"));
        EXPECT_TRUE(
            WaitFor([&] { return pane.Controller->IsPlaying(); }, kWaitMs, "the pane playing"));
        ASSERT_TRUE(PressKey("alt+f"));
        QMenu* menu = nullptr;
        EXPECT_TRUE(WaitFor(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->isVisible() && menu->title().remove('&') == "File";
            },
            kWaitMs, "the File menu open"));
        ASSERT_TRUE(PressKey("Escape"));
        EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, kWaitMs,
                            "the menu closed"));

        EXPECT_FALSE(Gone(prompt));
        EXPECT_TRUE(app_->Recording());
        EXPECT_TRUE(OBSRecords());
        ASSERT_TRUE(ClickToAnswer(prompt, Answer::Continue));
    }
}

TEST_F(StopRecordingPromptX11, FullScreenOpensWithThePromptUpAndThePromptComesOverIt) {
    winMainWindow* window = Start();
    ASSERT_NE(window, nullptr);
    for (const Trigger& trigger : kTriggers) {
        SCOPED_TRACE(trigger.name);
        QPointer<winStopRecordingPopover> prompt = Ask(trigger, *window);
        ASSERT_FALSE(prompt.isNull());
        QPointer<FullScreenVideo> full = OpenFullScreen();
        ASSERT_FALSE(full.isNull());
        EXPECT_TRUE(OnTop(*prompt));
        EXPECT_FALSE(Gone(prompt));
        // Full screen has the keyboard: its own Escape ends it, and the prompt stays.
        ASSERT_TRUE(PressKey("Escape"));
        EXPECT_TRUE(WaitFor([&] { return full.isNull() || !full->isVisible(); }, kWaitMs,
                            "full screen closed"));
        EXPECT_FALSE(Gone(prompt));
        EXPECT_TRUE(OnTop(*prompt));
        ASSERT_TRUE(ClickToAnswer(prompt, Answer::Continue));
        EXPECT_TRUE(OBSRecords());
    }
}

TEST_F(StopRecordingPromptX11, OverFullScreenThePromptIsOnTopAndAClickAnswersItWithFullScreenOpen) {
    winMainWindow* window = Start();
    ASSERT_NE(window, nullptr);
    QPointer<FullScreenVideo> full = OpenFullScreen();
    ASSERT_FALSE(full.isNull());
    for (const Trigger& trigger : kTriggers) {
        SCOPED_TRACE(trigger.name);
        QPointer<winStopRecordingPopover> prompt = Ask(trigger, *full);
        ASSERT_FALSE(prompt.isNull());
        ASSERT_TRUE(OnTop(*prompt));
        ASSERT_TRUE(ClickToAnswer(prompt, Answer::Continue));
        // The keyboard comes back to full screen, which is still open.
        EXPECT_TRUE(WaitFor([&] { return !full.isNull() && ActiveIs(*full); }, kWaitMs,
                            "full screen active again"));
        ASSERT_FALSE(full.isNull());
        EXPECT_TRUE(full->isVisible());
        EXPECT_TRUE(full->isFullScreen());
        EXPECT_EQ(app_->FullScreenVideoWindow(), full.data());
        EXPECT_TRUE(OBSRecords());
    }
}

TEST_F(StopRecordingPromptX11, ACueSearchWithTextTypedStaysOpenAndKeepsItsText) {
    winMainWindow* window = Start();
    ASSERT_NE(window, nullptr);
    for (const Trigger& trigger : kTriggers) {
        SCOPED_TRACE(trigger.name);
        ASSERT_TRUE(PressKey("q"));
        QPointer<EventSearch> search;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* found = dynamic_cast<EventSearch*>(top); found && found->isVisible())
                        search = found;
                return !search.isNull() && ActiveIs(*search);
            },
            kWaitMs, "the cue search with the keyboard"));
        ASSERT_TRUE(x11test::TypeText("1"));
        ASSERT_TRUE(WaitFor([&] { return search && search->CueSearch->text() == "1"; }, kWaitMs,
                            "1 in the search"));

        QPointer<winStopRecordingPopover> prompt = Ask(trigger, *search);
        ASSERT_FALSE(prompt.isNull());
        ASSERT_FALSE(search.isNull());
        EXPECT_TRUE(search->isVisible());
        ASSERT_TRUE(x11test::TypeText("0"));
        EXPECT_TRUE(WaitFor([&] { return search && search->CueSearch->text() == "10"; }, kWaitMs,
                            "10 in the search"));
        ASSERT_TRUE(PressKey("Escape"));
        EXPECT_TRUE(WaitFor([&] { return search.isNull() || !search->isVisible(); }, kWaitMs,
                            "the search closed by its Escape"));
        EXPECT_FALSE(Gone(prompt));
        ASSERT_TRUE(ClickToAnswer(prompt, Answer::Continue));
        EXPECT_TRUE(OBSRecords());
    }
}

TEST_F(StopRecordingPromptX11, AClickOnStopRecordingStopsTheRecording) {
    winMainWindow* window = Start();
    ASSERT_NE(window, nullptr);
    for (const Trigger& trigger : kTriggers) {
        SCOPED_TRACE(trigger.name);
        ASSERT_TRUE(Record());
        QPointer<winStopRecordingPopover> prompt = Ask(trigger, *window);
        ASSERT_FALSE(prompt.isNull());
        ASSERT_TRUE(ClickToAnswer(prompt, Answer::StopRecording));

        EXPECT_TRUE(WaitFor([&] { return !app_->Recording(); }, kWaitMs, "the recording stopped"));
        EXPECT_TRUE(OBSStopped());
    }
}

TEST_F(StopRecordingPromptX11, ReturnAndEscapeAnswerOnlyOnceTheUserHasClickedIntoIt) {
    winMainWindow* window = Start();
    ASSERT_NE(window, nullptr);
    for (const Trigger& trigger : kTriggers) {
        SCOPED_TRACE(trigger.name);
        ASSERT_TRUE(Record());
        // Before a click the keys are the window's: neither Return nor Escape answers.
        QPointer<winStopRecordingPopover> prompt = Ask(trigger, *window);
        ASSERT_FALSE(prompt.isNull());
        ASSERT_TRUE(PressKey("Return"));
        ASSERT_TRUE(PressKey("Escape"));
        // A click into the prompt's text makes it the active window; Space still presses nothing.
        ASSERT_TRUE(ClickInto(prompt, true));
        EXPECT_FALSE(prompt->btnCancel->hasFocus() || prompt->btnStopRecord->hasFocus())
            << "a button took the keyboard with the click";
        ASSERT_TRUE(PressKey("space"));
        EXPECT_FALSE(testsupport::LookFor([&] { return Gone(prompt); }, 1000))
            << "Space answered the prompt";
        ASSERT_FALSE(Gone(prompt));
        ASSERT_TRUE(PressKey("Escape"));
        EXPECT_TRUE(WaitFor([&] { return Gone(prompt); }, kWaitMs, "Continue by Escape"));
        EXPECT_TRUE(app_->Recording());
        EXPECT_TRUE(OBSRecords());

        prompt = Ask(trigger, *window);
        ASSERT_FALSE(prompt.isNull());
        ASSERT_TRUE(ClickInto(prompt, false));
        ASSERT_TRUE(PressKey("Return"));
        EXPECT_TRUE(WaitFor([&] { return Gone(prompt); }, kWaitMs, "Stop Recording by Return"));
        EXPECT_TRUE(WaitFor([&] { return !app_->Recording(); }, kWaitMs, "the recording stopped"));
        EXPECT_TRUE(OBSStopped());
    }
}

TEST_F(StopRecordingPromptX11, TheCountdownContinuesByItselfAtTheTenthTick) {
    winMainWindow* window = Start();
    ASSERT_NE(window, nullptr);
    for (const Trigger& trigger : kTriggers) {
        SCOPED_TRACE(trigger.name);
        QPointer<winStopRecordingPopover> prompt = Ask(trigger, *window);
        ASSERT_FALSE(prompt.isNull());
        // The test ticks: a slow turn of a loaded machine's loop must not take a tick off.
        prompt->Timer1().SetRunMode(platform::Timer::Mode::Off);
        prompt->CountDown = 10;
        for (int tick = 1; tick <= 9; ++tick) prompt->Timer1().RunAction();
        ASSERT_FALSE(Gone(prompt));
        EXPECT_EQ(prompt->btnCancel->text(), "Continue (1)");
        prompt->Timer1().RunAction();
        EXPECT_TRUE(Gone(prompt));
        EXPECT_TRUE(app_->Recording());
        EXPECT_TRUE(OBSRecords());
    }
}

TEST_F(StopRecordingPromptX11, ANoticeShownByItselfLeavesSpaceWithThePaneAndStandsOverFullScreen) {
    // Every hour file of the next two hours is a folder: the event log cannot be written.
    const platform::DateTime now = platform::Clock::Now();
    for (int hours : {0, 1})
        std::filesystem::create_directories(LogFilePath(now.AddSeconds(hours * 3600)));
    winMainWindow* window = Start();
    ASSERT_NE(window, nullptr);
    QPointer<QMessageBox> notice;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                    notice = box;
            return !notice.isNull() && x11test::Managed(*notice) &&
                   notice->text().contains("could not be written");
        },
        kWaitMs, "the notice that the event log cannot be written"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice, kWaitMs));
    EXPECT_TRUE(ActiveIs(*window));
    UIMoviePlayer& pane = window->MP1();
    ASSERT_TRUE(PressKey("space"));
    EXPECT_TRUE(WaitFor([&] { return pane.Controller->IsPlaying(); }, kWaitMs, "the pane playing"));

    // Shown again over full screen, it is on top there, and a click on its OK leaves full
    // screen open.
    QPointer<FullScreenVideo> full = OpenFullScreen();
    ASSERT_FALSE(full.isNull());
    ASSERT_FALSE(notice.isNull());
    EXPECT_TRUE(OnTop(*notice));
    ASSERT_TRUE(ClickOn(notice->button(QMessageBox::Ok)));
    EXPECT_TRUE(WaitFor([&] { return notice.isNull() || !notice->isVisible(); }, kWaitMs,
                        "the notice answered"));
    EXPECT_TRUE(WaitFor([&] { return !full.isNull() && ActiveIs(*full); }, kWaitMs,
                        "full screen active again"));
    ASSERT_FALSE(full.isNull());
    EXPECT_TRUE(full->isFullScreen());
}
