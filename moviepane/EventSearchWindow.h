#pragma once
// The cue search popup as the players that open it see it. The popup lives in a layer above the
// pane, so a pane makes one through a factory that the application registers (tests register
// their own); with none registered the search button opens nothing.
#include <QPoint>
#include <QSize>
#include <functional>
#include <memory>

#include "platform/Registration.h"

class CueSearchOpener;
class LogEventList;
class QWidget;
class UIMediaPlayerController;

namespace platform {
class ListBox;
}

class EventSearchWindow {
public:
    virtual ~EventSearchWindow() = default;

    // The opener's control bar; previews and Escape move its position.
    virtual void SetController(UIMediaPlayerController* bar) = 0;
    // The opener itself.
    virtual void SetMoviePlayer(CueSearchOpener* player) = 0;
    // Seconds to go back to on Escape; negative for none.
    virtual void SetOriginalPosition(double seconds) = 0;
    // The opener's timeline list, shared; again once its read is over.
    virtual void SetEvents(std::shared_ptr<LogEventList> events) = 0;
    // The list's read is over: a search shown while it was being read is done again.
    virtual void EventsRead() {}
    // The result rows: row 0 follows the console, row 1 cancels until the first search.
    virtual platform::ListBox* Results() = 0;
    // The top-level window itself, to place.
    virtual QWidget* Window() = 0;
    // Shows the popup where it stands and makes it the active window.
    virtual void Show() = 0;

    using Factory = std::function<EventSearchWindow*(QWidget* parentWindow)>;
    static inline platform::Registration<Factory> Factories{"cue search factory"};
    // A new popup, a child window of parentWindow, or null when no factory is registered.
    static EventSearchWindow* Make(QWidget* parentWindow);

    // Makes a popup for the opener and hands it everything up to showing it: the bar, the
    // opener, the position now, the first row for the follow mode (which previews at once),
    // the place just above the bar's right end, the event list; then marks the opener as
    // searching. Null when no factory is registered.
    static EventSearchWindow* Prepare(CueSearchOpener& opener, UIMediaPlayerController& bar,
                                      std::shared_ptr<LogEventList> events);

    // Screen position of a popup of that size whose right edge meets the bar's right edge and
    // whose bottom edge lies 2 px above the bar's top edge.
    static QPoint PlaceAbove(const QWidget& bar, QSize popupSize);
};
