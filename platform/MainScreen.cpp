#include "platform/MainScreen.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {
namespace {

std::function<ScreenArea()>& Source() {
    static std::function<ScreenArea()> source;
    return source;
}

// Used when there is no screen at all (no application object yet, or no display).
constexpr ScreenArea kNoScreen{0, 0, 1280, 800};

}  // namespace

ScreenArea MainScreenAvailableArea() {
    if (Source()) return Source()();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return kNoScreen;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty() || !screens.first()) return kNoScreen;
    const QRect area = screens.first()->availableGeometry();
    return {area.left(), area.top(), area.width(), area.height()};
}

void SetMainScreenSource(std::function<ScreenArea()> source) { Source() = std::move(source); }

}  // namespace platform
