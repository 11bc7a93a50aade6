#pragma once
// The opened main window with its real OBS link connected to tests/common/fake_obs.py (one peer
// for the whole program), whose recording the test switches; the link keeps every variable it
// is given where the test can read it. The product's own timers stay out of what the cases
// count: the link's look at a recording's count a while after it started is stopped, and each
// stop-recording prompt counts down only when the case moves its clock (Timer1_Action).
#include <QApplication>
#include <QEvent>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/UIConnection.h"
#include "controls/winStopRecordingPopover.h"
#include "obs/OBSSocket.h"
#include "platform/Text.h"
#include "tests/mainwindow/FakeOBSPeer.h"
#include "tests/mainwindow/MainWindowFixture.h"

// The real link; it also keeps each variable's last value for the test.
class VariableSpyOBS : public OBSSocket {
public:
    void TextVariable(const std::string& name, const std::string& value) override {
        values[platform::LowerAscii(name)] = value;
        OBSSocket::TextVariable(name, value);
    }
    bool Has(const std::string& name) const { return values.count(platform::LowerAscii(name)); }
    std::string Value(const std::string& name) const {
        const auto found = values.find(platform::LowerAscii(name));
        return found == values.end() ? "(unset)" : found->second;
    }
    void Forget(const std::string& name) { values.erase(platform::LowerAscii(name)); }

    std::map<std::string, std::string> values;
};

// Stops the countdown of each stop-recording prompt as it shows, before the loop can turn: a
// loaded machine's slow turn would otherwise take a second off the count the case reads.
class PromptCountdownStopper : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* prompt = dynamic_cast<winStopRecordingPopover*>(watched))
                prompt->Timer1().SetRunMode(platform::Timer::Mode::Off);
        }
        return false;
    }
};

// What a cue or command line that may end the recording did.
enum class Outcome { Nothing, Prompt, Stop };

class MainWindowCues : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        peer_ = new FakeOBSPeer({"zevrin: {{Marker}}", "zevrin:{{Cue}} {{CueLabel}}",
                                 "zevrin:{{PreviousCue}}", "zevrin:{{ShowName}}"});
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }

    void AdjustFactories(AppFactories& factories) override {
        factories.MakeOBSLink = [this] {
            auto link = std::make_shared<VariableSpyOBS>();
            obs = link.get();
            return link;
        };
    }

    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_GT(peer_->Port(), 0) << "the fake OBS did not start: " << peer_->Output();
        mark_ = peer_->Mark();
        QApplication::instance()->installEventFilter(&countdownStopper_);
    }

    void TearDown() override {
        QApplication::instance()->removeEventFilter(&countdownStopper_);
        if (auto* prompt = Prompt()) prompt->Close();
        if (obs) obs->Close();
        MainWindowTest::TearDown();
    }

    // The window as start-up opens it, its OBS link identified by the fake OBS.
    winMainWindow& Connected() {
        winMainWindow& window = Open();
        obs->Connect(peer_->Url());
        EXPECT_TRUE(testsupport::WaitFor([&] { return obs->IsIdentified(); }, 10000));
        Sent();
        return window;
    }

    // Switches OBS's recording and waits until the application knows.
    void Record(bool on) {
        if (App().Recording() == on) return;
        peer_->Say(on ? "record on" : "record off");
        ASSERT_TRUE(testsupport::WaitFor([&] { return App().Recording() == on; }, 10000));
        if (!on) return;
        // The link's own reading of OBS's frames after a start, and its GetRecordStatus, would
        // fall into a window where the case counts what was sent.
        ASSERT_TRUE(testsupport::WaitFor([&] { return !obs->ReadingCounts(); }, 10000,
                                         "the link's reading of OBS's frames after the start"));
        obs->GridRetryTimer().SetRunMode(platform::Timer::Mode::Off);
        obs->RecordLagTimer().SetRunMode(platform::Timer::Mode::Off);
        Sent();
    }

    // Hands the turn's log lines to the writer and runs the loop until it has told where each
    // landed, rather than holding the window while the disk works.
    static void LogOnDisk(winMainWindow& window) {
        window.Log().WriteWaiting();
        ASSERT_TRUE(testsupport::WaitFor([&] { return window.Log().LinesNotOnDisk() == 0; },
                                         testsupport::kSlowFactMs, "the log's lines on the disk"));
    }

    // What reached OBS since the last call, text updates left out. A marker variable goes out
    // after whatever the handlers sent, so once it has arrived everything before it has too.
    std::vector<std::string> Sent() {
        const std::string marker = "mark " + std::to_string(++markers_);
        obs->TextVariable("Marker", marker);
        std::vector<std::string> sent;
        const bool arrived = testsupport::WaitFor(
            [&] {
                sent.clear();
                for (const auto& request : peer_->Requests(mark_)) {
                    if (request.value("requestType", std::string()) != "SetInputSettings") {
                        sent.push_back(Describe(request));
                    } else if (platform::DumpCompact(request).find(marker) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            10000);
        EXPECT_TRUE(arrived) << "no " << marker << " in " << peer_->Output().substr(mark_);
        mark_ = peer_->Mark();
        return sent;
    }

    // The texts OBS was asked to show since the last Sent(), in order.
    static std::vector<std::string> ShownTexts(std::size_t from) {
        std::vector<std::string> texts;
        for (const auto& request : peer_->Requests(from)) {
            if (request.value("requestType", std::string()) == "SetInputSettings")
                texts.push_back(request["requestData"]["inputSettings"].value("text", ""));
        }
        return texts;
    }

    // Checks what reached OBS and the prompt against the expected outcome; a prompt must ask
    // `question`, count down from 10 above the OBS strip, and is closed afterwards.
    void ExpectOutcome(Outcome outcome, const std::string& question) {
        const std::vector<std::string> sent = Sent();
        switch (outcome) {
            case Outcome::Nothing:
                EXPECT_TRUE(sent.empty()) << testing::PrintToString(sent);
                EXPECT_EQ(Prompt(), nullptr);
                break;
            case Outcome::Prompt:
                EXPECT_TRUE(sent.empty());
                ASSERT_NE(Prompt(), nullptr);
                EXPECT_EQ(Prompt()->Prompt->Text().toStdString(), question);
                EXPECT_EQ(Prompt()->CountDown, 10);
                EXPECT_EQ(Prompt()->Anchor(), winMainWindow::Instance().ConnectionOBS().leader);
                Prompt()->Close();
                break;
            case Outcome::Stop:
                EXPECT_EQ(sent, std::vector<std::string>{"StopRecord"});
                EXPECT_EQ(Prompt(), nullptr);
                EXPECT_TRUE(testsupport::WaitFor([] { return !App().Recording(); }));
                break;
        }
    }

    static winStopRecordingPopover* Prompt() {
        auto* prompt = static_cast<winStopRecordingPopover*>(App().StopRecordingPopover());
        return prompt && prompt->isVisible() ? prompt : nullptr;
    }

    // Stop-recording prompts on screen.
    static int PromptsShown() {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<winStopRecordingPopover*>(widget) && widget->isVisible()) ++shown;
        return shown;
    }

    static FakeOBSPeer* peer_;
    VariableSpyOBS* obs = nullptr;

private:
    PromptCountdownStopper countdownStopper_;
    std::size_t mark_ = 0;
    int markers_ = 0;
};

inline FakeOBSPeer* MainWindowCues::peer_ = nullptr;

inline const std::string kGoToCueQuestion =
    "A GoToCue has been detected, would you like to stop the current recording?";
inline const std::string kBackwardsQuestion =
    "It appears that you have gone backwards, would you like to stop the current recording?";
