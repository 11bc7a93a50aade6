#pragma once
// The events a socket wrapper raises from its Qt socket's signals. A handler may close or
// destroy the wrapper from inside one: the Qt socket let go of then outlives Qt's signal, and
// the wrapper learns that it is gone before it touches itself again.
#include <memory>
#include <utility>

#include "platform/Guard.h"

class QObject;

namespace platform {

class SocketNotifications {
public:
    // Runs the handler through Guard; false when the handler destroyed the owner of this object,
    // which must not be touched after that.
    template <typename Action>
    bool Raise(Action&& action) {
        const std::weak_ptr<bool> alive = alive_;
        ++running_;
        Guard(std::forward<Action>(action));
        if (alive.expired()) return false;
        --running_;
        return true;
    }

    // Expires with the owner, for calls deferred past the current notification.
    std::weak_ptr<bool> Alive() const { return alive_; }

    // Deletes a Qt socket already cut off from its signals: at once, or later while one of its
    // notifications runs, since deleting it inside its own signal would pull it away under Qt.
    void Release(QObject* socket) const;

private:
    int running_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
