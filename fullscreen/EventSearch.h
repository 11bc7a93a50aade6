#pragma once
// The cue search popup over a player's control bar: the user types a cue number, the list shows
// every firing of that cue of cue list 1 in the recording, and the player previews the chosen
// row. Escape puts the player back where it was, Return says whether it follows the console.
// The popup reaches its opener only through the opener interface (the player, its bar and its
// timeline), and holds opener and bar weakly: once either is gone it leaves everything alone.
#include <QPointer>
#include <cstddef>
#include <memory>

#include "moviepane/EventSearchWindow.h"
#include "platform/Popover.h"
#include "playback/UIMediaPlayerController.h"

class CueSearchOpener;
class LogEventList;
class QLineEdit;

namespace platform {
class Label;
class ListBox;
}  // namespace platform

class EventSearch : public platform::Popover, public EventSearchWindow {
public:
    explicit EventSearch(QWidget* parent = nullptr);

    // The factory the application registers, so that players open this popup.
    static EventSearchWindow* Create(QWidget* parentWindow);

    // Null when unset or gone.
    UIMediaPlayerController* Controller() const { return controller_; }
    void SetController(UIMediaPlayerController* bar) override { controller_ = bar; }
    const std::shared_ptr<LogEventList>& Events() const { return events_; }
    void SetEvents(std::shared_ptr<LogEventList> events) override;
    void EventsRead() override;
    // Null when unset or gone.
    CueSearchOpener* MoviePlayer() const;
    void SetMoviePlayer(CueSearchOpener* player) override;
    // Seconds; negative: nothing to go back to.
    double OriginalPosition() const { return originalPosition_; }
    void SetOriginalPosition(double seconds) override { originalPosition_ = seconds; }

    platform::ListBox* Results() override { return SearchResults; }
    QWidget* Window() override { return this; }
    void Show() override { ShowInPlace(); }

    // The keys the field and the list share, as platform::Keyboard gives them; true when the
    // key was used up.
    bool KeyEvent(const QString& key);

    // Children, in creation order.
    QLineEdit* CueSearch;
    platform::Label* Label1;
    platform::ListBox* SearchResults;

protected:
    void Event_Closing() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    bool CueSearch_KeyDown(const QString& key);
    void CueSearch_TextChanged();
    bool SearchResults_PaintCellBackground(QPainter& g, int row, int column);
    bool SearchResults_PaintCellText(QPainter& g, int row, int column, int x, int y);
    bool SearchResults_KeyDown(const QString& key);
    void SearchResults_SelectionChanged();
    void SearchResults_DoublePressed();

    // Puts the movie back to the opening position, when there is one; true when it moved.
    bool RestorePosition();
    void MoveTimelineToBar(CueSearchOpener& player, UIMediaPlayerController& bar);
    void FitHeight(std::size_t hitCount);
    // The first row, for following the console; true when the player follows it.
    bool AddFollowRow();
    // The rows while the list is still being read.
    void ShowReading();

    QPointer<UIMediaPlayerController> controller_;
    std::shared_ptr<LogEventList> events_;
    std::weak_ptr<CueSearchOpener> moviePlayer_;
    double originalPosition_ = -1;
};
