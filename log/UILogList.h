#pragma once
// The scrolling view of the show's log (ShowLog): it stacks the log's shown entries with rows top
// to bottom at their Top, and keeps live row views only for the entries within BufferHeight of
// the visible band; a reusable row that leaves the band waits out of sight to show the next
// entry of its kind. An overlay scroll bar slides in on every scroll and out again after its
// time-out; while the view is at the end of the log it follows the end as entries arrive.
//
// An entry added to the log asks for one redraw at the end of the turn of the event loop, so a
// busy console costs one redraw per turn however many entries arrive; the turn's lines are
// written before it (the log's write is posted ahead of it, and the redraw writes what still
// waits). Entries that come sooner than kAddedRedrawMs after the last redraw for entries are
// redrawn together with the first entry that comes after that time, or kAddedRedrawLatestMs after
// the last redraw when none comes: each redraw moves every row on screen, and a console sending a
// hundred lines a second would otherwise move them a hundred times. No redraw and no scroll step
// walks the whole log.
//
// Presses are left to the owner (the main window drags pane edges with them), as a canvas
// raises them.
#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "controls/UISneakyScroller.h"
#include "log/ShowLog.h"
#include "log/uiLogItem.h"
#include "platform/Canvas.h"
#include "platform/Colour.h"
#include "platform/Timer.h"
#include "platform/WheelUnits.h"

class UILogList : public platform::Canvas {
public:
    // Shows `log`, which its owner wires to the list: the log's ShownEntryAdded asks for
    // RefreshViewSoon.
    UILogList(QWidget* parent, std::shared_ptr<ShowLog> log);
    ~UILogList() override;
    UILogList(const UILogList&) = delete;
    UILogList& operator=(const UILogList&) = delete;

    // The log the list shows; its rows read the active user from it.
    ShowLog& Log() const { return *log_; }
    // Margin above and below the visible band within which events keep their row views.
    int BufferHeight = 50;
    // The list's own background; the main window's list turns it off.
    bool HasBackgroundColor = true;
    platform::Colour BackgroundColor{0x0F1921};

    std::int64_t ContentHeight() const { return log_->ContentHeight(); }
    bool ShowTimeStamps() const { return prvShowTimeStamps_; }
    // Redraws when the value changes.
    void SetShowTimeStamps(bool value);
    // The row views the last redraw placed, in event order; a row closed since reads null.
    const std::vector<QPointer<uiLogItem>>& VisibleItems() const { return visibleItems_; }
    UISneakyScroller* yScroll() const { return yScroll_; }

    // Places the rows of the band around the scroll position, makes the missing ones and
    // closes those that left it. The bar's value changing inside does not redraw again.
    void RefreshView();
    // One redraw at the end of the turn, however many entries the turn adds; within
    // kAddedRedrawMs of the last redraw for entries, one with the first entry after that time,
    // at most kAddedRedrawLatestMs after the last redraw.
    void RefreshViewSoon();
    // True from an add until the redraw it asked for has run.
    bool RefreshPending() const { return refreshPending_; }
    // The least time between redraws for added entries: two frames of a 60 Hz screen, so that
    // a line shows within a blink of its arrival.
    static constexpr int kAddedRedrawMs = 33;
    // The most an entry waits after the last redraw for entries, when no later one comes.
    static constexpr int kAddedRedrawLatestMs = 50;
    // True while the list handles input, which may have come through one of its rows.
    bool HandlingInput() const { return inputRunning_ > 0; }

    // A row of that kind that left the band, to show another event; null when none waits.
    template <class Row>
    Row* TakeFreeRow() {
        for (auto it = freeRows_.end(); it != freeRows_.begin();) {
            --it;
            if (auto* row = dynamic_cast<Row*>(it->data())) {
                freeRows_.erase(it);
                return row;
            }
        }
        return nullptr;
    }
    // Puts a row that left the band out of sight and keeps it for TakeFreeRow. False, keeping
    // nothing, when the row is not the list's or enough rows wait already.
    bool KeepFreeRow(uiLogItem* row);

    // The height at the list's foot left to what its owner shows there (a sign): the rows and
    // the bar end above it, so that nothing there covers a row, and the end the list follows is
    // the last row above it.
    void SetFootHeight(int pixels);
    int FootHeight() const { return footHeight_; }
    // The height the rows are shown in.
    int RowsHeight() const { return std::max(0, height() - footHeight_); }

    // The list's wheel handling in wheel units (positive: toward the end). True: consumed.
    bool Wheel(int x, int y, int deltaX, int deltaY);

protected:
    bool event(QEvent* event) override;
    void Event_Paint(QPainter& g) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The redraw an add asked for, with the log's lines written first.
    void RefreshForAdds();
    void yScroll_ValueChanged();
    void yScroll_PositionChanged();

    static void PlaceRow(uiLogItem* row, int y, int width);
    // The rows' area runs from the left edge to the bar (or the whole width without it).
    void PlaceRowArea(int rowWidth);
    // The colour the list fills its area with: its own, or its parent's plain background.
    std::optional<QColor> BackdropColour() const;
    void UpdateOpaqueness();

    std::shared_ptr<ShowLog> log_;
    // The rows stand in it, beneath the bar.
    QWidget* rowArea_ = nullptr;
    QPointer<UISneakyScroller> yScroll_;
    bool prvShowTimeStamps_ = false;
    int footHeight_ = 0;
    // The scroll offset the rows were last placed at.
    int drawnOffset_ = 0;
    std::vector<QPointer<uiLogItem>> visibleItems_;
    // Rows out of sight waiting for another event, and whether the list is going (it keeps none
    // then).
    std::vector<QPointer<uiLogItem>> freeRows_;
    bool closing_ = false;
    platform::WheelUnits wheelUnits_;
    // The log's shown entries that hold a row view, by their position in the log, in Top order.
    std::vector<std::pair<std::size_t, std::shared_ptr<LogEvent>>> rowed_;

    bool refreshPending_ = false;
    bool refreshing_ = false;
    bool endOfTurnPosted_ = false;
    // Since the last redraw for added entries, and the wait for the one of entries that came
    // sooner.
    QElapsedTimer sinceAddedRedraw_;
    platform::Timer addedRedraw_;
    int inputRunning_ = 0;
};
