/*
 * Checks that a single-run timer switches its own mode off once its action has run, that a
 * repeating one is driven by the Qt event loop, and that a cancelled deferred call does not run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "platform/Timer.h"

using platform::Timer;

TEST(Timer, SingleModeTurnsItselfOff) {
    Timer timer;
    int runs = 0;
    timer.Action.Set([&] { ++runs; });
    timer.SetPeriod(20);
    timer.SetRunMode(Timer::Mode::Single);
    EXPECT_TRUE(timer.IsRunning());
    timer.RunAction();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(timer.RunMode(), Timer::Mode::Off);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(Timer, MultipleModeRunsAtItsPeriod) {
    // One loose real-time check: the point is that the loop drives it.
    Timer timer;
    int runs = 0;
    timer.Action.Set([&] {
        if (++runs == 5) QCoreApplication::quit();
    });
    timer.SetPeriod(10);
    timer.SetRunMode(Timer::Mode::Multiple);
    // Ends the loop after 5 s if the fifth run never comes, so the test fails instead of hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::quit(); });
    QElapsedTimer elapsed;
    elapsed.start();
    QCoreApplication::exec();
    EXPECT_EQ(runs, 5);
    // Five periods of 10 ms make 50 ms; 40 leaves room for early ticks.
    EXPECT_GE(elapsed.elapsed(), 40);
}

TEST(CallLater, CancelledCallNeverRuns) {
    bool ran = false, other = false;
    auto handle = platform::CallLater(1, [&] { ran = true; });
    // Due after the cancelled call, so that one would have run before this ends the loop.
    platform::CallLater(5, [&] {
        other = true;
        QCoreApplication::quit();
    });
    EXPECT_TRUE(handle.IsPending());
    handle.Cancel();
    QCoreApplication::exec();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(other);
}
