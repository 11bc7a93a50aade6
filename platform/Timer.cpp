/*
 * Runs actions on Qt's event loop, each through Guard: after a period, once after a delay, or
 * ahead of the next drawing. Timer starts its QTimer afresh on a change of mode, while delayed
 * calls share a flag with their handle. Actions due before drawing share one list, emptied by
 * whichever comes first, its own event or a paint.
 */
#include "platform/Timer.h"

#include <QCoreApplication>
#include <QEvent>
#include <vector>

#include "platform/Guard.h"

namespace platform {
namespace {

const QEvent::Type kBeforeDrawingEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The actions wait in one list; a high-priority event runs them ahead of the paint requests
// already posted, and a paint request that comes first (one posted earlier in the same round of
// posted events, which a new event cannot pass) runs them before it paints.
class BeforeDrawing : public QObject {
public:
    // Needs the application object to exist at the first call; the receiver is never deleted.
    static BeforeDrawing& Get() {
        static BeforeDrawing* made = [] {
            auto* receiver = new BeforeDrawing();
            QCoreApplication::instance()->installEventFilter(receiver);
            return receiver;
        }();
        return *made;
    }

    void Add(std::function<void()> action) {
        actions_.push_back(std::move(action));
        // Only the first action of a batch posts an event. If a paint empties the list first, that
        // event finds nothing to run.
        if (actions_.size() == 1)
            QCoreApplication::postEvent(this, new QEvent(kBeforeDrawingEvent),
                                        Qt::HighEventPriority);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != kBeforeDrawingEvent) return QObject::event(event);
        RunAll();
        return true;
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (!actions_.empty() &&
            (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint))
            RunAll();
        return false;
    }

private:
    void RunAll() {
        std::vector<std::function<void()>> actions;
        // Swapped out first, so an action that adds another starts a new batch and does not change
        // the list being walked.
        actions.swap(actions_);
        for (const auto& action : actions) Guard(action);
    }

    std::vector<std::function<void()>> actions_;
};

}  // namespace

void CallBeforeDrawing(std::function<void()> action) {
    BeforeDrawing::Get().Add(std::move(action));
}

Timer::Timer() : timer_(std::make_unique<QTimer>()) {
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { RunAction(); });
}

Timer::~Timer() = default;

void Timer::SetRunMode(Mode mode) {
    mode_ = mode;
    Restart();
}

void Timer::SetPeriod(int periodMs) {
    periodMs_ = periodMs < 0 ? 0 : periodMs;
    if (timer_->isActive()) Restart();
}

bool Timer::IsRunning() const { return mode_ != Mode::Off && timer_->isActive(); }

void Timer::Reset() { Restart(); }

// The countdown begins again at the full period; in Off mode it stays stopped, even after Reset.
void Timer::Restart() {
    timer_->stop();
    if (mode_ == Mode::Off) return;
    timer_->setSingleShot(mode_ == Mode::Single);
    timer_->start(periodMs_);
}

void Timer::RunAction() {
    // Turned off before the action, so the action can set Single again. The stop matters when
    // RunAction is called directly while the countdown still runs.
    if (mode_ == Mode::Single) {
        mode_ = Mode::Off;
        timer_->stop();
    }
    Guard([this] { Action(); });
}

void CallLaterHandle::Cancel() {
    if (pending_) *pending_ = false;
}

bool CallLaterHandle::IsPending() const { return pending_ && *pending_; }

CallLaterHandle CallLater(int delayMs, std::function<void()> action) {
    CallLaterHandle handle;
    handle.pending_ = std::make_shared<bool>(true);
    // The call holds the flag too, so dropping the handle does not cancel it.
    auto pending = handle.pending_;
    QTimer::singleShot(delayMs < 0 ? 0 : delayMs, [pending, action = std::move(action)] {
        if (!*pending) return;
        *pending = false;
        Guard(action);
    });
    return handle;
}

}  // namespace platform
