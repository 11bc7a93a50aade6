#pragma once
// The scrolling event log of the main window. It keeps every log event of the run in
// EventList, stacks the events with rows top to bottom at their Top, and keeps live row views
// only for the events within BufferHeight of the visible band; a reusable row that leaves the
// band waits out of sight to show the next event of its kind. An overlay scroll bar slides in
// on every scroll and out again after its time-out; while the view is at the end of the log it
// follows the end as events arrive.
//
// Events enter through the five adding operations, which also decide target headers, the
// state other users' lines and macros borrow from the active user, and which command lines are
// dropped; every stored event is written to the hourly log files. An add stores its event at
// once but leaves the write and the redraw to the end of the turn of the event loop, so a busy
// console costs one write (one flush to the disk) and one redraw per turn however many events
// arrive; the write goes ahead of the turn's redraws and painting, and the list writes what is
// still waiting when it goes. No add and no scroll step walks the whole log: the list keeps its
// shown entries in Top order and the newest command line of each user beside EventList.
//
// Presses are left to the owner (the main window drags pane edges with them), as a canvas
// raises them.
#include <QColor>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "controls/UISneakyScroller.h"
#include "log/LogWriteRecovery.h"
#include "log/uiLogItem.h"
#include "platform/Canvas.h"
#include "platform/Colour.h"
#include "platform/WheelUnits.h"
#include "show/LogEventList.h"

class CommandLineEvent;
class ConnectionEvent;
class CueEvent;
class MacroEvent;
class TimeCodeEvent;

class UILogList : public platform::Canvas {
public:
    // The default writer writes the hourly log files.
    explicit UILogList(QWidget* parent = nullptr, LogWriteRecovery::Writer writer = {});
    ~UILogList() override;
    UILogList(const UILogList&) = delete;
    UILogList& operator=(const UILogList&) = delete;

    // The console user whose command lines count as the active user's.
    std::int64_t ActiveUserID = 6;
    // Margin above and below the visible band within which events keep their row views.
    int BufferHeight = 50;
    // Every event of the run in order of arrival, target headers included. Read it freely;
    // only the adding operations append to it.
    std::shared_ptr<LogEventList> EventList;
    // Drop command lines that only select a target.
    bool suppressContextChangeOnly = true;
    // The list's own background; the main window's list turns it off.
    bool HasBackgroundColor = true;
    platform::Colour BackgroundColor{0x0F1921};

    std::int64_t ContentHeight() const { return contentHeight_; }
    bool ShowTimeStamps() const { return prvShowTimeStamps_; }
    // Redraws when the value changes.
    void SetShowTimeStamps(bool value);
    // The row views the last redraw placed, in event order; a row closed since reads null.
    const std::vector<QPointer<uiLogItem>>& VisibleItems() const { return visibleItems_; }
    UISneakyScroller* yScroll() const { return yScroll_; }

    // Each ignores a null event.
    void AddCommandLineEvent(const std::shared_ptr<CommandLineEvent>& event);
    void AddConnectionEvent(const std::shared_ptr<ConnectionEvent>& event);
    void AddCueEvent(const std::shared_ptr<CueEvent>& event);
    void AddMacroEvent(const std::shared_ptr<MacroEvent>& event);
    void AddTimeCodeEvent(const std::shared_ptr<TimeCodeEvent>& event);
    // Writes the event's line to the hour file, kept through a failure like the others, without
    // a row or a place in EventList. Ignores a null event.
    void WriteRecordOnly(const std::shared_ptr<LogEvent>& event);

    // Places the rows of the band around the scroll position, makes the missing ones and
    // closes those that left it. The bar's value changing inside does not redraw again.
    void RefreshView();
    // True from an add until the redraw it asked for has run.
    bool RefreshPending() const { return refreshPending_; }
    // Stored events whose log line waits for the end of the turn.
    std::size_t WaitingLogLines() const { return waitingWrites_.size(); }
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

    // The list's wheel handling in wheel units (positive: toward the end). True: consumed.
    bool Wheel(int x, int y, int deltaX, int deltaY);

    // Events whose log line is waiting for the hour file to be writable again.
    std::size_t KeptLogLines() const { return writes_.KeptCount(); }
    // One last attempt at the kept lines, and the lines of this turn, as the program quits; how
    // many still could not be written.
    std::size_t WriteKeptLogLines() {
        WriteWaiting();
        return writes_.WriteKept();
    }

protected:
    bool event(QEvent* event) override;
    void Event_Paint(QPainter& g) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void yScroll_ValueChanged();
    void yScroll_PositionChanged();

    void StoreShown(const std::shared_ptr<LogEvent>& entry);
    void StoreHidden(const std::shared_ptr<LogEvent>& entry);
    void Write(const std::shared_ptr<LogEvent>& entry);
    bool IsSelectionOnly(const CommandLineEvent& line) const;
    const CommandLineEvent* ActiveUsersNewestLine() const;
    static void PlaceRow(uiLogItem* row, int y, int width);
    void ScrollRowsTo(int offset);
    // The rows' area runs from the left edge to the bar (or the whole width without it).
    void PlaceRowArea(int rowWidth);
    // The colour the list fills its area with: its own, or its parent's plain background.
    std::optional<QColor> BackdropColour() const;
    void UpdateOpaqueness();
    void RefreshViewSoon();
    void EndTurnSoon();
    // The turn's lines are written as soon as its events are handled, before anything is drawn.
    void WriteSoon();
    void WriteWaiting();

    // The rows stand in it, beneath the bar.
    QWidget* rowArea_ = nullptr;
    QPointer<UISneakyScroller> yScroll_;
    std::int64_t contentHeight_ = 0;
    bool prvShowTimeStamps_ = false;
    // The scroll offset the rows were last placed at.
    int drawnOffset_ = 0;
    std::vector<QPointer<uiLogItem>> visibleItems_;
    // Rows out of sight waiting for another event, and whether the list is going (it keeps none
    // then).
    std::vector<QPointer<uiLogItem>> freeRows_;
    bool closing_ = false;
    platform::WheelUnits wheelUnits_;
    LogWriteRecovery writes_;

    // Beside EventList, so that no add and no redraw walks the whole log:
    // the shown entries in Top order (Tops only grow, so appending keeps the order),
    std::vector<std::shared_ptr<LogEvent>> shown_;
    // the positions in shown_ of the entries that hold a row view,
    std::vector<std::size_t> rowed_;
    // the newest stored command line of each user, and whether any is stored.
    std::unordered_map<std::int64_t, std::shared_ptr<CommandLineEvent>> newestLineOfUser_;
    bool anyCommandLine_ = false;

    bool refreshPending_ = false;
    bool refreshing_ = false;
    bool endOfTurnPosted_ = false;
    bool writePosted_ = false;
    std::vector<std::shared_ptr<LogEvent>> waitingWrites_;
    int inputRunning_ = 0;
};
