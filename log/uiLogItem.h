#pragma once
// The base of every row of the event log list. A row shows one log event at a fixed height of
// its own; the list places it, sizes its width and, on every redraw, hands it the common width
// of the time-stamp column so that the columns of all rows line up.
//
// An event holds its row through a uiLogItemHandle. Once embedded, the row's Qt parent is the
// list's row area, and the list alone owns it: closing or dropping the handle deletes the row at
// once (or, for a reusable row, hands it back to its list, which keeps it out of sight until
// another event takes it), or hides it and deletes it on the event loop while an event of its own
// (or input it passes on to the list) is being handled, and a handle whose row has already gone
// with its list does nothing.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/Colour.h"
#include "show/LogRowViews.h"

class UILogList;

class uiLogItem : public QWidget {
public:
    explicit uiLogItem(QWidget* parent = nullptr);

    // First the width of the row's own time-stamp text (whole pixels); from the first
    // ShowTimeStamp on, the common column width the list handed down.
    int MinimumTimeStampWidth = 0;
    // The least column width the row lays out with; nothing sets it.
    int TimeStampWidth = 0;

    // The list that shows the row; null when never set or when the list has gone.
    UILogList* ParentList() const;
    void SetParentList(UILogList* list);

    // Stores the common column width, then lets the row lay itself out again.
    void ShowTimeStamp(bool visible, int width);

    // The colour the row fills itself with; none until set.
    void SetBackgroundColor(platform::Colour colour);
    platform::Colour BackgroundColor() const { return background_; }

    // True when the row's list may keep it, once closed, to show another event of its kind.
    virtual bool Reusable() const { return false; }

    // True while an event of the row is being handled, or input that may have reached the list
    // through it: deleting the row then would pull it away from under Qt.
    bool HandlingEvent() const;

protected:
    bool event(QEvent* event) override;

    // Shows or hides the row's time stamp and lays out the controls right of it from a column
    // max(TimeStampWidth, MinimumTimeStampWidth) wide. Rows without a time stamp keep this.
    virtual void UpdateTimeStampVisibility(bool visible);

private:
    QPointer<UILogList> parentList_;
    platform::Colour background_ = platform::kNoColour;
    int eventsRunning_ = 0;
};

// The event's hold on its row.
class uiLogItemHandle : public LogRowView {
public:
    explicit uiLogItemHandle(uiLogItem* row) : row_(row) {}
    ~uiLogItemHandle() override;

    // Deletes the row (later when it is handling an event) or gives it back to its list; nothing
    // when it has gone.
    void Close() override;
    uiLogItem* Row() const { return row_; }

private:
    QPointer<uiLogItem> row_;
};

// Wraps a new row for LogEvent::LogItem.
std::shared_ptr<LogRowView> MakeRowHandle(uiLogItem* row);
// The row widget an event holds, or null.
uiLogItem* RowOf(const LogRowView* view);
