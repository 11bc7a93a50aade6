/*
 * Sends a full-screen request to the replacement function when one is set, otherwise to the
 * widget's own showFullScreen; a null window reaches neither.
 */
#include "platform/FullScreen.h"

#include <QWidget>

namespace platform {
namespace {

std::function<void(QWidget*)>& Request() {
    static std::function<void(QWidget*)> request;
    return request;
}

}  // namespace

void RequestFullScreen(QWidget* window) {
    if (!window) return;
    if (Request()) {
        Request()(window);
    } else {
        window->showFullScreen();
    }
}

void SetFullScreenRequest(std::function<void(QWidget* window)> request) {
    Request() = std::move(request);
}

}  // namespace platform
