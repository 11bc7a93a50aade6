#include "platform/Timer.h"

#include <QCoreApplication>
#include <QEvent>

#include "platform/Guard.h"

namespace platform {
namespace {

const QEvent::Type kBeforeDrawingEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class BeforeDrawingEvent : public QEvent {
public:
    explicit BeforeDrawingEvent(std::function<void()> action)
        : QEvent(kBeforeDrawingEvent), action_(std::move(action)) {}
    void Run() { Guard(action_); }

private:
    std::function<void()> action_;
};

// Posted to at high priority: ahead of the paint requests and of every call posted at the
// normal one.
class BeforeDrawingReceiver : public QObject {
protected:
    bool event(QEvent* event) override {
        if (event->type() != kBeforeDrawingEvent) return QObject::event(event);
        static_cast<BeforeDrawingEvent*>(event)->Run();
        return true;
    }
};

}  // namespace

void CallBeforeDrawing(std::function<void()> action) {
    static BeforeDrawingReceiver* receiver = new BeforeDrawingReceiver();
    QCoreApplication::postEvent(receiver, new BeforeDrawingEvent(std::move(action)),
                                Qt::HighEventPriority);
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

void Timer::Restart() {
    timer_->stop();
    if (mode_ == Mode::Off) return;
    timer_->setSingleShot(mode_ == Mode::Single);
    timer_->start(periodMs_);
}

void Timer::RunAction() {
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
    auto pending = handle.pending_;
    QTimer::singleShot(delayMs < 0 ? 0 : delayMs, [pending, action = std::move(action)] {
        if (!*pending) return;
        *pending = false;
        Guard(action);
    });
    return handle;
}

}  // namespace platform
