#pragma once
// One small thread of the movie views' own, for the work that must not hold the window: reading
// a movie file's boxes, and tearing down a player, whose pipeline waits on its streaming threads
// as it stops. Work runs there one item at a time, in the order given; a result reaches the
// window thread through the loop, in that order too, and is dropped when the object it is for
// has gone by then.
#include <QObject>
#include <functional>

namespace platform::moviechores {

// Runs `work` on the thread.
void Run(std::function<void()> work);

// Runs `work` on the thread and then `done` on `context`'s thread, unless `context` is gone.
template <typename Result>
void Run(std::function<Result()> work, QObject* context, std::function<void(Result)> done);

// Moves `object` (one without a parent, with the objects it owns) to the thread and deletes it
// there.
void DeleteThere(QObject* object);

// The thread that runs the work, for a test that checks where something happened; started on
// first use.
QThread* Thread();

// Waits up to `timeoutMs` for everything given so far to be done; true when it was.
bool WaitUntilIdle(int timeoutMs);

}  // namespace platform::moviechores

#include <QMetaObject>
#include <QPointer>

namespace platform::moviechores {

template <typename Result>
void Run(std::function<Result()> work, QObject* context, std::function<void(Result)> done) {
    Run([work = std::move(work), context = QPointer<QObject>(context),
         done = std::move(done)]() mutable {
        Result result = work();
        // Queued to the context's thread: Qt drops the call when the context is deleted first.
        if (context)
            QMetaObject::invokeMethod(
                context.data(),
                [done = std::move(done), result = std::move(result)]() mutable {
                    done(std::move(result));
                },
                Qt::QueuedConnection);
    });
}

}  // namespace platform::moviechores
