#include "media/MovieChores.h"

#include <pthread.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Application.h"
#include "platform/LoopPost.h"

namespace platform::moviechores {
namespace {

// The most quitting waits for the work left: a join stuck behind a stalled disk longer is left
// to the process's end rather than holding the quit for ever.
constexpr auto kQuitWait = std::chrono::seconds(5);

class Chores {
public:
    Chores() : thread_([this] { Work(); }) {
        pthread_setname_np(thread_.native_handle(), "movie chores");
    }

    void Run(std::function<void()> work) {
        {
            std::lock_guard lock(lock_);
            waiting_.push_back(std::move(work));
        }
        changed_.notify_all();
    }

    bool WaitUntilIdle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, timeout, [this] { return waiting_.empty() && !busy_; });
    }

    // Ends the thread once its work is done; false when it was still busy after the wait, and
    // the thread is then left to the process's end.
    bool Quit() {
        const bool idle = WaitUntilIdle(
            std::min<std::chrono::milliseconds>(kQuitWait, Application::QuitTimeLeft()));
        {
            std::lock_guard lock(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (!idle) {
            thread_.detach();
            return false;
        }
        thread_.join();
        return true;
    }

private:
    void Work() {
        std::unique_lock lock(lock_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            std::function<void()> work = std::move(waiting_.front());
            waiting_.pop_front();
            busy_ = true;
            lock.unlock();
            // A fault ends that piece of work alone; the window thread reports it.
            GuardOffLoop(work);
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

std::mutex madeLock;
Chores* made = nullptr;
bool quitAdded = false;

void QuitChores() { moviechores::Quit(); }

Chores& Shared() {
    std::lock_guard lock(madeLock);
    if (!made) {
        made = new Chores;
    }
    if (!quitAdded) {
        quitAdded = true;
        // Joined before the application goes, with the decode threads it joins.
        qAddPostRoutine(QuitChores);
    }
    return *made;
}

}  // namespace

bool Quit() {
    Chores* chores = nullptr;
    {
        std::lock_guard lock(madeLock);
        chores = made;
        made = nullptr;
    }
    // A thread still stuck is left running with its state: freeing it would pull it from under
    // the thread.
    if (!chores) return true;
    if (!chores->Quit()) return false;
    delete chores;
    return true;
}

void Run(std::function<void()> work) { Shared().Run(std::move(work)); }

bool WaitUntilIdle(int timeoutMs) {
    return Shared().WaitUntilIdle(std::chrono::milliseconds(timeoutMs));
}

}  // namespace platform::moviechores
