#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;

// What a handler saw while its modal box was open, before a user answered it.
struct InsideTheBox {
    bool boxOpened = false;
    std::optional<std::int64_t> eventMoment;
    std::optional<std::int64_t> ownArrivalMoment;
};

// Once the box is up: reads the clock as the box's loop sees it, dispatches a message of the
// loop's own, and clicks the button with the caption given.
void ReadAndAnswer(InsideTheBox& seen, const QString& caption, std::int64_t ownArrivalSteadyNs) {
    QTimer::singleShot(0, [&seen, caption, ownArrivalSteadyNs] {
        seen.boxOpened = testsupport::WaitFor(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }, 10000);
        if (!seen.boxOpened) return;
        seen.eventMoment = platform::Clock::EventMomentUtcNanoseconds();
        try {
            const platform::Clock::ArrivalScope own(ownArrivalSteadyNs);
            seen.ownArrivalMoment = platform::Clock::EventMomentUtcNanoseconds();
        } catch (const platform::Error&) {
            // Refused: the handler's scope was still open. The box is answered all the same.
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == caption) userinput::Click(button);
    });
}

// A box opened while a message is handled runs its loop outside that message's scope: the
// loop's own events read the present or their own arrival, and the handler reads its message's
// arrival again once the box is answered.
TEST(Dialogs, AModalBoxRunsItsLoopOutsideTheArrivalScopeItIsOpenedIn) {
    struct Case {
        const char* name;
        const char* caption;
        std::function<void()> open;
    } cases[] = {
        {"message box", "OK", [] { platform::Dialogs::MessageBox("Cue 12 is missing."); }},
        {"question", "Stop",
         [] { EXPECT_TRUE(platform::Dialogs::AskAction("Stop recording?", "Stop", "Cancel")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t steadyNow = platform::Clock::SteadyNanoseconds();
        const std::int64_t utcBefore = platform::Clock::NowUtcNanoseconds();
        InsideTheBox seen;
        {
            const platform::Clock::ArrivalScope arrival(steadyNow - 300 * kMs);
            const std::int64_t moment = platform::Clock::EventMomentUtcNanoseconds();
            ReadAndAnswer(seen, QString::fromUtf8(c.caption), steadyNow - 100 * kMs);
            c.open();
            EXPECT_EQ(platform::Clock::EventMomentUtcNanoseconds(), moment);
        }
        ASSERT_TRUE(seen.boxOpened);
        ASSERT_TRUE(seen.eventMoment);
        EXPECT_GE(*seen.eventMoment, utcBefore);
        ASSERT_TRUE(seen.ownArrivalMoment) << "the box's loop could not open a scope of its own";
        EXPECT_LE(*seen.ownArrivalMoment, utcBefore - 99 * kMs);
        EXPECT_GT(*seen.ownArrivalMoment, utcBefore - 200 * kMs);
    }
}

}  // namespace
