#pragma once
// A long vertical list shown as a stack of row containers, with live rows only for the items in
// and near the visible part. The owner (a subclass or the window holding it) reports the content
// height through GetListHeight and places the rows of a band of content coordinates in
// DrawRows; the list keeps the scroll offset and its range, scrolls on the wheel, redraws when
// resized, mirrors its offset into an attached UISneakyScroller and keeps the registry of live
// rows keyed by model object.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "controls/UIContainerListRow.h"
#include "controls/UISneakyScroller.h"
#include "platform/Event.h"
#include "platform/Registration.h"
#include "platform/WheelUnits.h"

// Builds rows for the model objects the list knows itself (the console cues). The layer that
// owns those rows registers it at start-up; tests register fakes.
class UIContainerListRowFactory {
public:
    virtual ~UIContainerListRowFactory() = default;
    // A new row for the object, or null when the object is not of a kind it builds.
    virtual std::unique_ptr<UIContainerListRow> CreateRow(const ListObject& object,
                                                          UIContainerList* list) = 0;
    // The object's height before its row exists, or nothing for a kind it does not know.
    virtual std::optional<int> EstimateHeight(const ListObject& object) = 0;
};

class UIContainerList : public QWidget {
public:
    explicit UIContainerList(QWidget* parent = nullptr);
    ~UIContainerList() override;

    static inline platform::Registration<std::shared_ptr<UIContainerListRowFactory>> RowFactory{
        "container list row factory"};

    // (top, bottom) in content coordinates: place the rows of that band.
    platform::Event<void(int top, int bottom)> DrawRows;
    platform::Event<int()> GetListHeight;
    // (x, y, deltaX, deltaY) -> true: handled, no default scrolling.
    platform::Event<bool(int x, int y, int deltaX, int deltaY)> MouseWheel;
    platform::Event<bool()> Resized;  // true: no default redraw
    // Qt reports a finished resize only, raised as Resized; Resizing is never raised here.
    platform::Event<bool()> Resizing;
    platform::Event<bool()> ScrollPositionChanging;  // true: no redraw

    // The live rows in creation order; the list owns them.
    const std::vector<UIContainerListRow*>& Rows() const { return rows_; }

    UISneakyScroller* ScrollBar() const { return scrollBar_; }
    void SetScrollBar(UISneakyScroller* bar);
    int ScrollMax() const { return scrollMax_; }
    void SetScrollMax(int value);
    int ScrollValue() const { return scrollValue_; }
    void SetScrollValue(int value);

    // The live row showing the object; makes one when the registered factory builds rows for it.
    UIContainerListRow* GetRowForObject(const ListObject& object);
    bool RowExists(const ListObject& object) const;
    int GetHeightForObject(const ListObject& object) const;
    // Purges, closes and forgets every row marked Unused; the others keep their order.
    void PurgeUnusedRows();
    // Purges, closes and forgets one row of Rows at once; false, doing nothing, for a row that
    // is not in Rows.
    bool RemoveRow(UIContainerListRow* row);
    // Redraws the band around the view; with recalculate, asks for the content height first.
    // A redraw asked for while one runs does nothing.
    void Redraw(bool recalculate);
    // Takes a change of the attached bar's value.
    void ScrollBarUpdated(UISneakyScroller* bar);

    // Scrolls as a wheel of the given units would (deltaY > 0 toward the end).
    void Wheel(int x, int y, int deltaX, int deltaY);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    UIContainerListRow* FindRow(const ListObject& object) const;

    bool dontRender_ = false;
    bool ignoreScrollBarEvents_ = false;
    int listHeight_ = 0;
    std::vector<UIContainerListRow*> rows_;
    QPointer<UISneakyScroller> scrollBar_;
    int scrollMax_ = 0;
    int scrollValue_ = 0;
    platform::WheelUnits wheelUnits_;
};
