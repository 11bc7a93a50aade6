#include "moviepane/EventSearchWindow.h"

#include <QWidget>

#include "moviepane/CueSearchOpener.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "show/LogEventList.h"

namespace {

constexpr int kGapAboveBar = 2;

}  // namespace

EventSearchWindow* EventSearchWindow::Make(QWidget* parentWindow) {
    const Factory factory = Factories.Get();
    return factory ? factory(parentWindow) : nullptr;
}

QPoint EventSearchWindow::PlaceAbove(const QWidget& bar, QSize popupSize) {
    const QPoint barOnScreen = bar.mapToGlobal(QPoint(0, 0));
    return {barOnScreen.x() + bar.width() - popupSize.width(),
            barOnScreen.y() - popupSize.height() - kGapAboveBar};
}

EventSearchWindow* EventSearchWindow::Prepare(CueSearchOpener& opener, UIMediaPlayerController& bar,
                                              std::shared_ptr<LogEventList> events) {
    EventSearchWindow* popup = Make(bar.window());
    if (!popup) return nullptr;
    QWidget* window = popup->Window();
    try {
        popup->SetController(&bar);
        popup->SetMoviePlayer(&opener);
        // Read before the first row's selection can seek, so Escape goes back past that seek.
        popup->SetOriginalPosition(bar.Position());
        // The selection previews at once, while the opener is not yet marked: a following
        // player seeks to the active cue here and only here.
        platform::ListBox* rows = popup->Results();
        if (opener.FollowActiveCue()) {
            rows->SetCellTextAt(0, QStringLiteral("Following Console"));
            rows->SetSelectedRowIndex(0);
        } else {
            rows->SetCellTextAt(0, QStringLiteral("Follow Console"));
            rows->SetSelectedRowIndex(1);
        }
        window->move(PlaceAbove(bar, window->size()));
        popup->SetEvents(std::move(events));
    } catch (...) {
        // A popup that never showed must not linger hidden.
        window->close();
        throw;
    }
    opener.SetSearchWindowOpen(true);
    return popup;
}
