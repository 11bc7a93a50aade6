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

void Wake();

// One call a wake-up, the next one's wake-up posted before the call runs: a call that opens a
// nested loop (a dialog) lets the calls after it run there, still in order, and a thread posting
// without pause never keeps the loop from its other events.
void DeliverWaiting() {
    Waiting& waiting = TheWaiting();
    std::function<void()> call;
    bool more = false;
    {
        std::lock_guard lock(waiting.lock);
        if (waiting.calls.empty()) {
            waiting.wakePosted = false;
            return;
        }
        call = std::move(waiting.calls.front());
        waiting.calls.pop_front();
        more = !waiting.calls.empty();
        waiting.wakePosted = more;
    }
    if (more) Wake();
    Guard(call);
}

// A lambda with nothing in it: the queued call then carries no data of ours across.
void Wake() {
    if (auto* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [] { DeliverWaiting(); }, Qt::QueuedConnection);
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
    if (wake) Wake();
}

void RunPostedCalls() {
    Waiting& waiting = TheWaiting();
    std::size_t count = 0;
    {
        std::lock_guard lock(waiting.lock);
        count = waiting.calls.size();
    }
    // One at a time from the front, as a wake-up takes them: a call that opens a nested loop
    // lets the later ones run there, still in order.
    for (; count > 0; --count) {
        std::function<void()> call;
        {
            std::lock_guard lock(waiting.lock);
            if (waiting.calls.empty()) return;
            call = std::move(waiting.calls.front());
            waiting.calls.pop_front();
        }
        Guard(call);
    }
}

void ReportOnLoop(std::exception_ptr error) noexcept {
    try {
        PostToLoop([error] { ReportUnhandledException(error); });
    } catch (...) {
        // No memory even for the report: nothing more can be told.
    }
}

}  // namespace platform
