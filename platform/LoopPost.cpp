#include "platform/LoopPost.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <deque>
#include <mutex>

#include "platform/Guard.h"

namespace platform {
namespace {

struct Waiting {
    std::mutex lock;
    std::deque<std::function<void()>> calls;
    bool wakePosted = false;
};

Waiting& TheWaiting() {
    static Waiting waiting;
    return waiting;
}

// One call at a time off the front: a call that opens a nested loop (a dialog) lets the calls
// after it run there, still in order.
void DeliverWaiting() {
    Waiting& waiting = TheWaiting();
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(waiting.lock);
            if (waiting.calls.empty()) {
                waiting.wakePosted = false;
                return;
            }
            call = std::move(waiting.calls.front());
            waiting.calls.pop_front();
        }
        Guard(call);
    }
}

}  // namespace

void PostToLoop(std::function<void()> call) {
    auto* application = QCoreApplication::instance();
    if (!application) return;
    Waiting& waiting = TheWaiting();
    bool wake = false;
    {
        std::lock_guard lock(waiting.lock);
        waiting.calls.push_back(std::move(call));
        wake = !waiting.wakePosted;
        waiting.wakePosted = true;
    }
    // A lambda with nothing in it: the queued call then carries no data of ours across.
    if (wake)
        QMetaObject::invokeMethod(
            application, [] { DeliverWaiting(); }, Qt::QueuedConnection);
}

}  // namespace platform
