/*
 * Deletes a cut-off Qt socket, at once or after the running notification.
 */
#include "platform/SocketNotifications.h"

#include <QObject>

namespace platform {

void SocketNotifications::Release(QObject* socket) const {
    if (running_ > 0) {
        socket->deleteLater();
    } else {
        delete socket;
    }
}

}  // namespace platform
