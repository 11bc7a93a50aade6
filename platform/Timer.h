#pragma once
// A timer with a period and a run mode, on the event loop. Its Action runs through Guard.
// Tests drive it by calling RunAction() instead of waiting.
#include <QObject>
#include <QTimer>
#include <memory>

#include "platform/Event.h"

namespace platform {

class Timer {
public:
    enum class Mode { Off, Single, Multiple };

    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    platform::Event<void()> Action;

    Mode RunMode() const { return mode_; }
    // Setting Single or Multiple (re)starts the countdown; Off stops it.
    void SetRunMode(Mode mode);
    int Period() const { return periodMs_; }
    void SetPeriod(int periodMs);
    bool IsRunning() const;
    // Starts the countdown again from now without changing the mode.
    void Reset();

    // What the event loop calls when the period has passed.
    void RunAction();

private:
    void Restart();

    std::unique_ptr<QTimer> timer_;
    Mode mode_ = Mode::Off;
    int periodMs_ = 1000;
};

// A deferred call, cancellable until it has run.
class CallLaterHandle {
public:
    CallLaterHandle() = default;
    void Cancel();
    bool IsPending() const;

private:
    friend CallLaterHandle CallLater(int delayMs, std::function<void()> action);

    std::shared_ptr<bool> pending_;
};

CallLaterHandle CallLater(int delayMs, std::function<void()> action);

// Runs the action on the loop once the handler at hand returns, and before anything is drawn
// again (ahead of every redraw and paint posted by then, or at the next one that comes first):
// for what must be done before anything of the turn is drawn.
void CallBeforeDrawing(std::function<void()> action);

}  // namespace platform
