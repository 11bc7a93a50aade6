// The stop-recording prompt, which the program shows by itself, over the full-screen window on a
// real X display under openbox: it comes on top without the keyboard, and full screen stays
// open while the user answers it, from full screen or from its cue search; it ends when the user
// turns from the prompt to another program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include "FullScreenOnX11.h"
#include "X11Tools.h"
#include "controls/winStopRecordingPopover.h"
#include "platform/Dialogs.h"
#include "tests/common/TestSupport.h"

using x11test::ActiveIs;
using x11test::ClickOn;
using x11test::kWaitMs;

namespace {

const std::vector<searchtest::Firing> kFirings = {{1, 7, 0}, {1, 7, 12.5}};

class ShownByItselfX11 : public x11test::FullScreenOnX11 {
protected:
    void SetUp() override {
        FullScreenOnX11::SetUp();
        // The window the prompt is anchored in, as the main window with its OBS strip.
        owner_.setGeometry(100, 100, 700, 400);
        strip_ = new QLabel(QStringLiteral("OBS RECORDING"), &owner_);
        strip_->setGeometry(560, 370, 120, 20);
        owner_.show();
        ASSERT_TRUE(testsupport::WaitFor([&] { return x11test::Managed(owner_); }, kWaitMs));
        platform::Dialogs::SetOwnerWindow(&owner_);
    }

    void TearDown() override {
        if (prompt_) prompt_->Close();
        platform::Dialogs::SetOwnerWindow(nullptr);
        FullScreenOnX11::TearDown();
    }

    // The prompt as the main window shows it, by itself, once the window manager has it on top
    // with the keyboard left where it was.
    winStopRecordingPopover* Ask(const QWidget& keyboardWith) {
        prompt_ = winStopRecordingPopover::Instance();
        prompt_->ShowAnchored(strip_, platform::Popover::Edge::Above);
        // Its countdown is not what is looked at here.
        prompt_->Timer1().SetRunMode(platform::Timer::Mode::Off);
        if (!testsupport::WaitFor([&] { return x11test::Managed(*prompt_); }, kWaitMs) ||
            !QTest::qWaitForWindowExposed(prompt_, kWaitMs) || !x11test::OnTop(*prompt_)) {
            ADD_FAILURE() << "the prompt never came on top";
            return nullptr;
        }
        EXPECT_TRUE(ActiveIs(keyboardWith)) << "the prompt took the activation";
        return prompt_;
    }

    bool Answered() const { return prompt_.isNull() || prompt_->IsClosed(); }

    // A click into the prompt's question, which makes it the active window, for the window
    // manager and for the program.
    bool ClickIntoThePrompt() {
        return !Answered() && ClickOn(prompt_->Prompt) &&
               testsupport::WaitFor(
                   [&] {
                       return !Answered() && ActiveIs(*prompt_) &&
                              QApplication::activeWindow() == prompt_;
                   },
                   kWaitMs, "the prompt active");
    }

    // A click on Continue: the prompt goes, and full screen, still open, has the keyboard again.
    void ContinueBackToFullScreen(const QPointer<FullScreenVideo>& window) {
        ASSERT_FALSE(Answered());
        ASSERT_TRUE(ClickOn(prompt_->btnCancel));
        EXPECT_TRUE(
            testsupport::WaitFor([&] { return Answered(); }, kWaitMs, "the prompt answered"));
        EXPECT_TRUE(testsupport::WaitFor([&] { return !window.isNull() && ActiveIs(*window); },
                                         kWaitMs, "full screen active again"));
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isFullScreen());
        EXPECT_EQ(app.player, window.data());
    }

    QWidget owner_;
    QLabel* strip_ = nullptr;
    QPointer<winStopRecordingPopover> prompt_;
};

}  // namespace

TEST_F(ShownByItselfX11, FullScreenStaysOpenWhileTheUserGoesToThePromptAndBack) {
    QPointer<FullScreenVideo> window = OpenFullScreen(kFirings);
    ASSERT_FALSE(window.isNull());
    ASSERT_NE(Ask(*window), nullptr);
    ASSERT_TRUE(ClickIntoThePrompt());
    EXPECT_FALSE(window.isNull() || !window->isVisible()) << "full screen closed";

    // Back to the picture, away from the bar: full screen has the keyboard again, and the prompt
    // waits.
    const QRect screen = window->geometry();
    ASSERT_TRUE(x11test::ClickAt(QPoint(screen.left() + 40, screen.top() + 40)));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !window.isNull() && ActiveIs(*window); }, kWaitMs,
                                     "full screen active again"));
    EXPECT_FALSE(Answered());

    // Into the prompt again, and Continue.
    ASSERT_TRUE(ClickIntoThePrompt());
    ContinueBackToFullScreen(window);
}

TEST_F(ShownByItselfX11, AClickIntoThePromptFromTheCueSearchLeavesFullScreenOpen) {
    QPointer<FullScreenVideo> window = OpenFullScreen(kFirings);
    ASSERT_FALSE(window.isNull());
    QPointer<EventSearch> search = OpenSearch(*window, "7");
    ASSERT_FALSE(search.isNull());
    ASSERT_NE(Ask(*search), nullptr);
    ASSERT_FALSE(search.isNull());
    EXPECT_EQ(search->CueSearch->text(), "7");

    // The search goes as the user turns from it, as it always does; full screen stays.
    ASSERT_TRUE(ClickIntoThePrompt());
    EXPECT_TRUE(testsupport::WaitFor([&] { return search.isNull() || search->IsClosed(); }, kWaitMs,
                                     "the search closed"));
    ContinueBackToFullScreen(window);
}

TEST_F(ShownByItselfX11, TurningFromThePromptToAnotherProgramEndsFullScreen) {
    // Already running: a window that maps takes the activation.
    QProcess other;
    const QString id = ShowAnotherProgram(other);
    ASSERT_FALSE(id.isEmpty());
    QPointer<FullScreenVideo> window = OpenFullScreen(kFirings);
    ASSERT_FALSE(window.isNull());
    ASSERT_NE(Ask(*window), nullptr);
    ASSERT_TRUE(ClickIntoThePrompt());
    ASSERT_FALSE(window.isNull() || !window->isVisible()) << "full screen closed too soon";

    ASSERT_TRUE(x11test::RunTool("xdotool", {"windowactivate", id}));
    EXPECT_TRUE(testsupport::WaitFor([&] { return window.isNull() || !window->isVisible(); },
                                     kWaitMs, "full screen closed"));
    EXPECT_EQ(app.player, nullptr);
    // The prompt waits for its answer.
    EXPECT_FALSE(Answered());
    other.kill();
    other.waitForFinished(kWaitMs);
}
