#pragma once
// The cue timeline under a movie player's control bar: the cues fired during a recording drawn
// as blocks on a time scale that slides under a fixed playhead. Dragging the strip moves through
// the movie like a tape; a zoom slider on the toolbar along the bottom sets how many seconds the
// strip spans. The holder feeds it the movie's start time, length, log events and position, and
// hears back where the user dragged it.
//
// Nothing here checks what the holder stores: the drawing and the drag cope with any value.
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Canvas.h"
#include "platform/DateTime.h"
#include "platform/Event.h"
#include "playback/UITimelineLayout.h"

class LogEvent;
class LogEventList;
class UIScroller;
class UIToolbar;

class UITimeline : public QWidget {
public:
    explicit UITimeline(QWidget* parent = nullptr);
    ~UITimeline() override;

    // The cue event whose block was pressed.
    platform::Event<void(std::shared_ptr<LogEvent> event)> ClickedEvent;
    // A drag moved the strip; the new value is in Position.
    platform::Event<void()> PositionChanged;

    // Seconds from the start of the movie under the playhead. Writing a new value asks for one
    // repaint on the event loop and raises nothing; a value that is not a number is ignored.
    double Position() const { return positionPrivate_; }
    void SetPosition(double value);
    // The movie's length in seconds: only a drag is bound by it.
    double Duration() const { return durationPrivate_; }
    void SetDuration(double value) { durationPrivate_ = value; }

    // How many seconds the strip's width spans.
    double SecondsInView = 60;
    // Where the playhead stands, as a fraction of the strip's width from its left edge.
    double Center = 0.5;
    // The date and time of the movie's moment 0, against which events are placed: the event
    // list's own, so the strip and everything else that places an event by the list agree.
    const std::optional<platform::DateTime>& StartTime() const;

    // Never null: the timeline starts with an empty list, and null leaves it an empty one.
    const std::shared_ptr<LogEventList>& EventList() const { return eventList_; }
    void SetEventList(std::shared_ptr<LogEventList> list);

    // Strip points per second: the strip's width over SecondsInView, never below 1.
    double PixelsPerSecond() const;

    // The cue event whose drawn block, widened by 2 points on either side, holds the point
    // (strip coordinates); where blocks overlap, the later one in the list. Null elsewhere.
    std::shared_ptr<LogEvent> ObjectAtXY(int x, int y) const;

    platform::Canvas* Timeline() const { return timeline_; }
    UIToolbar* TimelineToolbar() const { return timelineToolbar_; }
    UIScroller* ZoomValue() const { return zoomValue_; }

private:
    void Layout();
    void CreateControls();
    void RequestRepaint();

    void Timeline_Paint(QPainter& g);
    bool Timeline_MouseDown(int x, int y);
    void Timeline_MouseDrag(int x, int y);
    void Timeline_MouseMove(int x, int y);
    void Timeline_MouseUp(int x, int y);
    bool ZoomValue_ValueChanged(double value, double change);

    platform::Canvas* timeline_ = nullptr;
    UIToolbar* timelineToolbar_ = nullptr;
    UIScroller* zoomValue_ = nullptr;

    double positionPrivate_ = 0;
    double durationPrivate_ = 260;
    std::shared_ptr<LogEventList> eventList_;
    int mouseDownX_ = 0;

    // The part of the picture that a pass shows, kept between passes to spare the allocation.
    QImage picture_;

    // Where the cues of the list's time index lie, in its order: read from the events once per
    // list, clock and count, so that a pass over a strip crowded with cues walks two arrays
    // rather than every event.
    struct PlacedCues {
        std::weak_ptr<LogEventList> list;
        std::size_t firstIndex = 0, lastIndex = 0;  // list indices of the first and last placed
        std::optional<double> start;
        std::optional<double> origin;
        std::vector<std::pair<double, double>> pauses;
        std::vector<double> offsets;  // movie seconds; NaN where the cue has none
        std::vector<double> lengths;
    };
    PlacedCues placed_;
    void PlaceCues();
    // The placed cues that may show in the picture's columns, in time order.
    timelinelayout::Cues CuesDrawn(const timelinelayout::Picture& picture);
};
