/*
 * Checks the prompt that asks whether to stop a recording and continues by itself when its
 * countdown ends. A fake application, registered globally for the length of a test, holds the
 * pointer to the open prompt and a fake OBS that counts stop requests. Prompts enter and clear
 * that pointer themselves, so the tests follow it to see which window is current. The countdown is
 * driven by running the prompt's timer action by hand, and the buttons by simulated clicks and
 * keys.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "Render.h"
#include "controls/RecordingApp.h"
#include "controls/UIConnection.h"
#include "controls/winStopRecordingPopover.h"
#include "tests/common/UserInput.h"

using controlstest::Contains;
using controlstest::Near;
using controlstest::Render;
using controlstest::Rgb;

namespace {

struct FakeOBS : OBSRecordStopper {
    int stops = 0;
    void StopRecord() override { ++stops; }
};

struct FakeApp : RecordingApp {
    std::vector<RecordingIndicator*> indicators;
    winStopRecordingPopover* popover = nullptr;
    FakeOBS obs;
    std::vector<RecordingIndicator*>& RecordingIndicators() override { return indicators; }
    winStopRecordingPopover* StopRecordingPopover() override { return popover; }
    void SetStopRecordingPopover(winStopRecordingPopover* p) override { popover = p; }
    OBSRecordStopper* OBS() override { return &obs; }
};

const char* kBackwards =
    "It appears that you have gone backwards, would you like to stop the current recording?";
const char* kGoToCue = "A GoToCue has been detected, would you like to stop the current recording?";

struct Prompt : ::testing::Test {
    FakeApp app;
    QWidget window;
    UIConnection* strip = new UIConnection(&window);

    void SetUp() override {
        // The prompt finds its application through this global, so it has to be set before a
        // prompt is made.
        RecordingApp::Registered.Set(&app);
        window.resize(400, 100);
        window.show();
    }
    void TearDown() override {
        if (app.popover) app.popover->Close();
        // Closing only schedules the deletion, and no event loop runs between tests to carry it
        // out. It is forced here, while the application is still registered, because a prompt that
        // goes away reports to it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RecordingApp::Registered.Clear();
    }

    // What the main window does to ask.
    winStopRecordingPopover* Ask(const char* question) {
        // Gives back the open prompt when there is one and makes a new one otherwise, so calling
        // Ask twice can address the same window.
        auto* popover = winStopRecordingPopover::Instance();
        popover->ShowAnchored(strip->leader);
        // Sets the count only; the button's caption is not rewritten until the next tick.
        popover->CountDown = 10;
        popover->Prompt->SetText(std::string(question));
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(popover->window()));
        return popover;
    }
};

}  // namespace

TEST_F(Prompt, CountsDownAndContinuesByItselfWithoutStopping) {
    auto* popover = Ask(kBackwards);
    EXPECT_EQ(app.popover, popover);
    EXPECT_EQ(popover->btnCancel->text(), "Continue (10)");
    for (int left = 9; left >= 1; --left) {
        popover->Timer1().RunAction();
        EXPECT_EQ(popover->btnCancel->text(), QString("Continue (%1)").arg(left));
    }
    // The tenth tick takes the count from 1 to 0 and closes the prompt. The object can still be
    // read afterwards because its deletion is deferred.
    popover->Timer1().RunAction();
    EXPECT_TRUE(popover->IsClosed());
    EXPECT_EQ(popover->btnCancel->text(), "Continue (1)");  // never shows 0
    EXPECT_EQ(app.popover, nullptr);
    EXPECT_EQ(app.obs.stops, 0);
}

TEST_F(Prompt, StopRecordingAsksOBSOnceAndCloses) {
    auto* popover = Ask(kBackwards);
    userinput::Click(popover->btnStopRecord);
    EXPECT_EQ(app.obs.stops, 1);
    EXPECT_TRUE(popover->IsClosed());
    EXPECT_EQ(app.popover, nullptr);
}

TEST_F(Prompt, KeysPressTheDefaultAndCancelButtons) {
    auto* popover = Ask(kBackwards);
    userinput::Key(popover, Qt::Key_Escape);
    EXPECT_TRUE(popover->IsClosed());
    EXPECT_EQ(app.obs.stops, 0);
    // The first prompt is closed by now, so this one is a new window. Return presses the stop
    // button, Escape pressed the one that continues.
    popover = Ask(kBackwards);
    userinput::Key(popover, Qt::Key_Return);
    EXPECT_TRUE(popover->IsClosed());
    EXPECT_EQ(app.obs.stops, 1);
}

// Neither button takes the keyboard, so a key meant for something else never answers: even
// clicked into, the prompt takes Space, Tab and the arrows for nothing.
TEST_F(Prompt, SpaceTabAndTheArrowsPressNoButton) {
    auto* popover = Ask(kBackwards);
    // Clicking inside the prompt is the case most likely to give a button the focus, after which
    // Space would press it.
    userinput::Click(popover->Label1);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Right, Qt::Key_Space,
                        Qt::Key_Left, Qt::Key_Space})
        userinput::Key(popover, key);
    EXPECT_FALSE(popover->IsClosed());
    EXPECT_EQ(app.obs.stops, 0);
    EXPECT_EQ(popover->focusWidget(), nullptr);
    EXPECT_TRUE(popover->ShownByItself());
}

TEST_F(Prompt, ASecondQuestionReachesTheSameWindowAndRestartsTheCount) {
    auto* popover = Ask(kBackwards);
    // Four ticks bring the count from 10 to 6. The second question sets it back to 10, so the
    // caption goes from 6 to 9 on the next tick.
    for (int i = 0; i < 4; ++i) popover->Timer1().RunAction();
    EXPECT_EQ(Ask(kGoToCue), popover);
    EXPECT_EQ(popover->Prompt->Text(), kGoToCue);
    EXPECT_EQ(popover->btnCancel->text(), "Continue (6)");  // until the next tick
    popover->Timer1().RunAction();
    EXPECT_EQ(popover->btnCancel->text(), "Continue (9)");
}

TEST_F(Prompt, ACountdownStartedBelowOneStillEnds) {
    // The first tick makes these -1 and -4. A test for exactly zero would miss both and count down
    // for ever, so the end has to be anything below one.
    for (std::int64_t start : {0, -3}) {
        SCOPED_TRACE(start);
        auto* popover = Ask(kBackwards);
        popover->CountDown = start;
        popover->Timer1().RunAction();
        EXPECT_TRUE(popover->IsClosed());
        EXPECT_EQ(app.obs.stops, 0);
    }
}

TEST_F(Prompt, OBSLinkClosesItAndANewPromptReplacesAnOldOne) {
    auto* popover = Ask(kBackwards);
    app.popover->Close();  // OBS reported that recording stopped
    EXPECT_TRUE(popover->IsClosed());
    EXPECT_EQ(app.popover, nullptr);
    // The new window is made before Ask runs the event loop, so the closed one still occupies its
    // memory and the two addresses cannot be equal by reuse.
    EXPECT_NE(Ask(kBackwards), popover);

    auto* first = app.popover;
    // Made directly, without going through Instance, so it is the constructor that has to close
    // the older prompt and take its place in the application.
    auto* second = new winStopRecordingPopover;
    EXPECT_TRUE(first->IsClosed());
    EXPECT_EQ(app.popover, second);
}

TEST_F(Prompt, DestroyedWithoutClosingIsForgotten) {
    // Deleting skips Close, so the destructor alone must clear both the application's pointer and
    // the platform's record of open popovers.
    delete Ask(kBackwards);
    EXPECT_EQ(app.popover, nullptr);
    EXPECT_EQ(platform::Popover::OpenInstance<winStopRecordingPopover>(), nullptr);
}

TEST_F(Prompt, LooksLikeItsDesign) {
    auto* popover = Ask(kBackwards);
    EXPECT_FALSE(popover->ClosesOnDeactivation());
    EXPECT_EQ(popover->size(), QSize(400, 170));
    // The buttons are 12 pixels apart, 126 + 118 = 244 against 256, and the right one ends at 379,
    // 21 from the edge. Both end 21 above the bottom, 129 + 20 = 149 of 170.
    EXPECT_EQ(popover->btnStopRecord->geometry(), QRect(256, 129, 123, 20));
    EXPECT_EQ(popover->btnCancel->geometry(), QRect(126, 129, 118, 20));
    QImage image = Render(*popover);
    // Half way down the left side, 170 / 2 = 85, the border is at full colour; the corner pixel
    // lies outside the rounded shape and stays 0.
    EXPECT_TRUE(Near(Rgb(image, 1, 85), 0xC50000, 3)) << std::hex << Rgb(image, 1, 85);
    EXPECT_EQ(Rgb(image, 60, 125), 0x131313u);
    EXPECT_EQ(Rgb(image, 0, 0), 0u);
    EXPECT_TRUE(Contains(image, popover->Label1->geometry(), 0xFF0000));
    EXPECT_TRUE(Contains(image, popover->Prompt->geometry(), 0xFFFFFF));
    // Below the strip's label, which is near the top of the screen.
    EXPECT_GE(popover->y(), strip->leader->mapToGlobal(QPoint(0, 20)).y());
}
