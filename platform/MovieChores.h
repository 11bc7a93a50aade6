#pragma once
// One small thread of the movie views' own, for the work that must not hold the window: joining
// the decode thread of a movie closed or replaced, which finishes its packet first. Work runs
// there one item at a time, in the order given; a result reaches the window thread through the
// loop, in that order too, and is dropped when the object it is for has gone by then.
#include <QObject>
#include <functional>

namespace platform::moviechores {

// Runs `work` on the thread.
void Run(std::function<void()> work);

// Runs `work` on the thread and then `done` on the window thread, unless `context` (an object of
// the window thread) is gone by then.
template <typename Result>
void Run(std::function<Result()> work, QObject* context, std::function<void(Result)> done);

// The thread that runs the work, for a test that checks where something happened; started on
// first use.
QThread* Thread();

// Waits up to `timeoutMs` for everything given so far to be done; true when it was.
bool WaitUntilIdle(int timeoutMs);

}  // namespace platform::moviechores

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace platform::moviechores {

template <typename Result>
void Run(std::function<Result()> work, QObject* context, std::function<void(Result)> done) {
    Run([work = std::move(work), context = QPointer<QObject>(context),
         done = std::move(done)]() mutable {
        Result result = work();
        // Through the application, which outlives every view: whether the context is still
        // there is asked on the window thread, where it would be destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context = std::move(context), done = std::move(done),
             result = std::move(result)]() mutable {
                if (context) done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace platform::moviechores
