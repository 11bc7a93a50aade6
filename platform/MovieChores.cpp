#include "platform/MovieChores.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <mutex>

namespace platform::moviechores {
namespace {

// How long quitting waits for a read: one stuck on a stalled disk longer is left to the
// process's end rather than holding the quit for ever.
constexpr int kQuitWaitMs = 5000;

class Chores {
public:
    Chores() {
        thread_.setObjectName(QStringLiteral("movie chores"));
        thread_.start();
        // The thread's own object, which the work is queued to.
        anchor_ = new QObject;
        anchor_->moveToThread(&thread_);
    }

    void Run(std::function<void()> work) {
        ++queued_;
        QMetaObject::invokeMethod(
            anchor_,
            [this, work = std::move(work)] {
                work();
                --queued_;
            },
            Qt::QueuedConnection);
    }

    bool WaitUntilIdle(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (queued_.load() > 0) {
            if (deadline.hasExpired()) return false;
            QThread::msleep(5);
        }
        return true;
    }

    QThread* Thread() { return &thread_; }

    // Ends the thread once its work is done; false when it was still busy after the wait.
    bool Quit() {
        QMetaObject::invokeMethod(
            anchor_, [anchor = anchor_] { delete anchor; }, Qt::QueuedConnection);
        thread_.quit();
        return thread_.wait(QDeadlineTimer(kQuitWaitMs));
    }

private:
    QThread thread_;
    QObject* anchor_ = nullptr;
    std::atomic<int> queued_{0};
};

std::mutex madeLock;
Chores* made = nullptr;

void QuitChores() {
    Chores* chores = nullptr;
    {
        std::lock_guard lock(madeLock);
        chores = made;
        made = nullptr;
    }
    // A thread still stuck in a read is left running: destroying it would end the process.
    if (chores && chores->Quit()) delete chores;
}

Chores& Shared() {
    std::lock_guard lock(madeLock);
    if (!made) {
        made = new Chores;
        // Before the application goes: a result is handed over through it.
        qAddPostRoutine(QuitChores);
    }
    return *made;
}

}  // namespace

void Run(std::function<void()> work) { Shared().Run(std::move(work)); }

QThread* Thread() { return Shared().Thread(); }

bool WaitUntilIdle(int timeoutMs) { return Shared().WaitUntilIdle(timeoutMs); }

}  // namespace platform::moviechores
