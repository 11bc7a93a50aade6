// The splitters: the common edge of the two movie panes, and the log list's left edge, top
// edge and their corner. A press on a pane also makes that pane the active one.
#include <QChildEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "cues/UICueList.h"
#include "cues/UICueStatusBar.h"
#include "log/UILogList.h"
#include "mainwindow/winMainWindow.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Guard.h"

using platform::Anchors;

namespace {

// Depth of every grab zone, in pixels from the edge it moves.
constexpr int kGrabPixels = 20;
// The log list never gets narrower or lower than this by a drag, so its edges stay in reach.
constexpr int kLeastLogListPixels = 20;

// Moves the common edge of the panes by d pixels, held so that neither pane's width goes below
// 0, and keeps the split up to date. Returns the step taken.
std::int64_t MoveMoviePlayerSplit(winMainWindow& window, std::int64_t d) {
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    const auto step = static_cast<int>(
        std::clamp<std::int64_t>(d, -std::int64_t{mp1.width()}, std::int64_t{mp2.width()}));
    Anchors::SetWidth(&mp1, mp1.width() + step);
    Anchors::SetBounds(&mp2, mp2.x() + step, mp2.y(), mp2.width() - step, mp2.height());
    // A bar of no width gives no share; the last one stays.
    const int barWidth = window.CueStatusBar().width();
    if (barWidth > 0) {
        window.MPRatio =
            std::clamp(static_cast<double>(mp1.width()) / static_cast<double>(barWidth), 0.0, 1.0);
    }
    return step;
}

enum class LogListZone { None, Corner, LeftEdge, TopEdge };

LogListZone ZoneAt(int x, int y) {
    if (x < kGrabPixels) return y < kGrabPixels ? LogListZone::Corner : LogListZone::LeftEdge;
    return y < kGrabPixels ? LogListZone::TopEdge : LogListZone::None;
}

Qt::CursorShape CursorFor(LogListZone zone) {
    switch (zone) {
        case LogListZone::Corner:
            return Qt::SizeAllCursor;
        case LogListZone::LeftEdge:
            return Qt::SizeHorCursor;
        case LogListZone::TopEdge:
            return Qt::SizeVerCursor;
        case LogListZone::None:
            break;
    }
    return Qt::ArrowCursor;
}

// A step of up to `wanted` pixels within [least, most]; a limit that is already passed only
// stops further moves that way, it never pulls the edge back.
int HeldStep(std::int64_t wanted, int least, int most) {
    return static_cast<int>(
        std::clamp<std::int64_t>(wanted, std::min(0, least), std::max(0, most)));
}

// The log list's rows and its scroll bar lie over its grab zones, and the scroll bar takes
// presses that the list would otherwise see. Presses on any of them that fall in a zone are
// offered to the window first, and a press it takes is followed to its release; moves over
// them set the list's cursor as moves over the list do.
class LogListChildPresses : public QObject {
public:
    LogListChildPresses(UILogList& list, winMainWindow& window)
        : QObject(&list), list_(list), window_(window) {
        list.installEventFilter(this);
        for (QWidget* child : list.findChildren<QWidget*>()) Watch(child);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) {
                Watch(static_cast<QWidget*>(child));
                for (QWidget* below : child->findChildren<QWidget*>()) Watch(below);
            }
            return false;
        }
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (!mouse || !watched->isWidgetType()) return false;
        // A row may go while its press is held: the rest of the gesture can arrive anywhere in
        // the list, the list's own surface too.
        if (watched == &list_ && !holding_) return false;
        const QPointF local = static_cast<QWidget*>(watched)->mapTo(&list_, mouse->position());
        const int x = static_cast<int>(std::floor(local.x()));
        const int y = static_cast<int>(std::floor(local.y()));
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                if (mouse->button() != Qt::LeftButton || ZoneAt(x, y) == LogListZone::None) {
                    return false;
                }
                bool claimed = false;
                platform::Guard([&] { claimed = window_.LogList_MouseDown(x, y); });
                holding_ = claimed;
                return claimed;
            }
            case QEvent::MouseMove:
                if (holding_ && mouse->buttons() == Qt::NoButton) {
                    // The release went to a widget that has gone since: end the gesture here.
                    holding_ = false;
                    platform::Guard([&] { window_.LogList_MouseUp(x, y); });
                }
                if (holding_) {
                    platform::Guard([&] { window_.LogList_MouseDrag(x, y); });
                    return true;
                }
                if (mouse->buttons() != Qt::NoButton) return false;
                platform::Guard([&] { window_.LogList_MouseMove(x, y); });
                return true;
            case QEvent::MouseButtonRelease:
                if (!holding_ || mouse->button() != Qt::LeftButton) return false;
                holding_ = false;
                platform::Guard([&] { window_.LogList_MouseUp(x, y); });
                return true;
            default:
                return false;
        }
    }

private:
    void Watch(QWidget* widget) {
        widget->installEventFilter(this);
        // Moves with no button held reach only widgets that track the mouse.
        widget->setMouseTracking(true);
    }

    UILogList& list_;
    winMainWindow& window_;
    bool holding_ = false;
};

}  // namespace

void winMainWindow::WatchLogListChildren(UILogList& logList) {
    new LogListChildPresses(logList, *this);
}

bool winMainWindow::InPaneSplitStrip(const UIMoviePlayer& pane, int x) const {
    // The grab zone lies along the common edge: MP1's right edge, MP2's left one.
    return &pane == &MP1() ? x > pane.width() - kGrabPixels : x < kGrabPixels;
}

bool winMainWindow::Pane_MouseDown(UIMoviePlayer& pane, int x, int /*y*/) {
    pane.SetActive(true);
    PartnerOf(pane).SetActive(false);
    paneSplitHeld_ = InPaneSplitStrip(pane, x);
    mdX = paneSplitHeld_ ? x : -1;
    return paneSplitHeld_;
}

void winMainWindow::Pane_MouseDrag(UIMoviePlayer& pane, int x, int /*y*/) {
    // The grab, not the sign of mdX, says whether the edge is held: with MP1 at width 0 the
    // grab point lies left of the pane, and the edge must still come back with the pointer.
    if (!paneSplitHeld_) return;
    if (&pane == &MP1()) {
        // MP1's origin stays put, so the reference moves with the edge: by the step taken,
        // which is x itself unless a pane's width held the edge back.
        mdX += MoveMoviePlayerSplit(*this, x - mdX);
    } else {
        // x is measured from MP2's left edge, which moves with the step: mdX stays.
        MoveMoviePlayerSplit(*this, x - mdX);
    }
}

void winMainWindow::Pane_MouseMove(UIMoviePlayer& pane, int x, int /*y*/) {
    pane.setCursor(InPaneSplitStrip(pane, x) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

// A release ends the gesture alike on either pane.
void winMainWindow::Pane_MouseUp(UIMoviePlayer& /*pane*/, int /*x*/, int /*y*/) {
    paneSplitHeld_ = false;
    SaveViewPositions(0);
    MP1().RefreshControls();
    MP2().RefreshControls();
    ResizeMoviePlayers();
}

bool winMainWindow::LogList_MouseDown(int x, int y) {
    const LogListZone zone = ZoneAt(x, y);
    switch (zone) {
        case LogListZone::Corner:
            mdX = x;
            mdY = y;
            break;
        case LogListZone::LeftEdge:
            mdX = x;
            mdY = -1;
            break;
        case LogListZone::TopEdge:
            mdX = -1;
            mdY = y;
            break;
        case LogListZone::None:
            break;
    }
    LogList().setCursor(CursorFor(zone));
    return zone != LogListZone::None;
}

void winMainWindow::LogList_MouseDrag(int x, int y) {
    UILogList& log = LogList();
    if (mdX >= 0) {
        UICueList& cues = CueList();
        const int dx = HeldStep(x - mdX, -cues.width(), log.width() - kLeastLogListPixels);
        Anchors::SetBounds(&log, log.x() + dx, log.y(), log.width() - dx, log.height());
        Anchors::SetWidth(&cues, cues.width() + dx);
        UICueStatusBar& bar = CueStatusBar();
        Anchors::SetBounds(&bar, log.x(), bar.y(), log.width(), bar.height());
        ResizeMoviePlayers();
    }
    if (mdY >= 0) {
        const UICueStatusBar& bar = CueStatusBar();
        const int paneTop = bar.y() + bar.height();
        const int dy = HeldStep(y - mdY, paneTop - log.y(), log.height() - kLeastLogListPixels);
        Anchors::SetBounds(&log, log.x(), log.y() + dy, log.width(), log.height() - dy);
        for (UIMoviePlayer* pane : {&MP1(), &MP2()}) {
            Anchors::SetBounds(pane, pane->x(), paneTop, pane->width(), log.y() - paneTop);
        }
        ResizeMoviePlayers();
    }
}

void winMainWindow::LogList_MouseMove(int x, int y) {
    LogList().setCursor(CursorFor(ZoneAt(x, y)));
}

void winMainWindow::LogList_MouseUp(int /*x*/, int /*y*/) { SaveViewPositions(0); }
