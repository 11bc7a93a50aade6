/*
 * Keeps a scroll offset in step with an attached bar and asks the owner to lay out the rows around
 * it. Wheel turns and bar changes end in SetScrollValue, which clamps and stores the offset and
 * then redraws; a resize measures the content and resets the range before drawing. The flags
 * dontRender_ and ignoreScrollBarEvents_ break the loops between list, bar and handlers. Rows are
 * made on demand by the registered factory and found again by the identity of their object.
 */
#include "controls/UIContainerList.h"

#include <QWheelEvent>
#include <algorithm>

#include "platform/Guard.h"
#include "platform/ScopedFlag.h"

namespace {

constexpr int kPixelsPerUnit = 10;

}  // namespace

UIContainerList::UIContainerList(QWidget* parent) : QWidget(parent) {}

UIContainerList::~UIContainerList() {
    if (scrollBar_) scrollBar_->ValueChanged.Clear();
    std::vector<UIContainerListRow*> rows;
    // The registry is emptied before the rows are deleted, so nothing that runs during a deletion
    // can find a half-destroyed row in it.
    rows.swap(rows_);
    for (auto* row : rows) delete row;
}

void UIContainerList::SetScrollBar(UISneakyScroller* bar) {
    if (bar == scrollBar_) return;
    if (scrollBar_) scrollBar_->ValueChanged.Clear();
    scrollBar_ = bar;
    if (!bar) return;
    QPointer<UIContainerList> self(this);
    QPointer<UISneakyScroller> attached(bar);
    // The bar and the list can be destroyed in either order, so the handler holds guarded pointers
    // to both.
    bar->ValueChanged.Set([self, attached] {
        if (self && attached) self->ScrollBarUpdated(attached);
    });
}

void UIContainerList::SetScrollMax(int value) {
    scrollMax_ = value;
    // During a redraw only the bar is told: the redraw under way already draws with the new range.
    if (dontRender_ || ignoreScrollBarEvents_) {
        if (scrollBar_) scrollBar_->SetMaximumValue(value);
        return;
    }
    if (scrollBar_) {
        // Lowering the maximum can make the bar clamp its value and report it at once. With offset
        // 500 and a new maximum of 300, the report stores 300 while its own redraw is held back,
        // and the call below draws once.
        platform::ScopedFlag rendering(dontRender_);
        scrollBar_->SetMaximumValue(value);
    }
    Redraw(false);
}

void UIContainerList::SetScrollValue(int value) {
    if (scrollBar_) {
        // Without the flag the bar would report this very change back into SetScrollValue.
        platform::ScopedFlag ignoring(ignoreScrollBarEvents_);
        scrollBar_->SetValue(value);
    }
    // The lower bound is applied last because the range can be negative: content of 300 in a view
    // of 400 gives a maximum of -100, and the offset must still be 0.
    const int n = std::max(0, std::min(scrollMax_, value));
    if (n == scrollValue_) return;
    scrollValue_ = n;
    if (ScrollPositionChanging()) return;
    Redraw(false);
}

void UIContainerList::ScrollBarUpdated(UISneakyScroller* bar) {
    if (ignoreScrollBarEvents_ || !bar) return;
    SetScrollValue(bar->Value());
}

void UIContainerList::Redraw(bool recalculate) {
    if (dontRender_) return;
    // Cleared however the redraw ends: a throwing handler must not stop all later redraws.
    platform::ScopedFlag rendering(dontRender_);
    if (recalculate) {
        listHeight_ = GetListHeight();
        SetScrollMax(listHeight_ - height());
    }
    // Reaches 100 pixels past the view on both sides: offset 250 in a view of 400 asks for 150 to
    // 750.
    if (DrawRows.HasHandler()) DrawRows(scrollValue_ - 100, scrollValue_ + height() + 100);
}

UIContainerListRow* UIContainerList::FindRow(const ListObject& object) const {
    if (!object) return nullptr;
    for (auto* row : rows_) {
        if (row->Reference && row->Reference == object) return row;
    }
    return nullptr;
}

UIContainerListRow* UIContainerList::GetRowForObject(const ListObject& object) {
    if (!object) return nullptr;
    if (auto* row = FindRow(object)) return row;
    // Held while it runs: the factory may be replaced meanwhile.
    const std::shared_ptr<UIContainerListRowFactory> factory = RowFactory.Get();
    if (!factory) return nullptr;
    std::unique_ptr<UIContainerListRow> row = factory->CreateRow(object, this);
    if (!row) return nullptr;
    rows_.push_back(row.release());
    return rows_.back();
}

bool UIContainerList::RowExists(const ListObject& object) const {
    return FindRow(object) != nullptr;
}

// Attached rows count too: a row of 40 with 20 above and 10 below gives 70. Without a live row the
// factory's estimate is used, and 0 when there is none.
int UIContainerList::GetHeightForObject(const ListObject& object) const {
    if (!object) return 0;
    if (auto* row = FindRow(object)) {
        int height = row->height();
        if (row->RowBefore) height += row->RowBefore->height();
        if (row->RowAfter) height += row->RowAfter->height();
        return height;
    }
    if (const auto& factory = RowFactory.Get()) {
        if (auto estimate = factory->EstimateHeight(object)) return *estimate;
    }
    return 0;
}

void UIContainerList::PurgeUnusedRows() {
    for (std::size_t i = 0; i < rows_.size();) {
        UIContainerListRow* row = rows_[i];
        if (row->Unused) {
            row->Purge();
            row->Close();
            // Erasing moves the next row into slot i, so the index advances only for rows that
            // stay.
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

bool UIContainerList::RemoveRow(UIContainerListRow* row) {
    auto found = std::find(rows_.begin(), rows_.end(), row);
    if (!row || found == rows_.end()) return false;
    rows_.erase(found);
    row->Purge();
    row->Close();
    return true;
}

void UIContainerList::Wheel(int x, int y, int deltaX, int deltaY) {
    if (MouseWheel(x, y, deltaX, deltaY)) return;
    // Ten pixels a unit: from offset 95, three units lead to 125, or to the maximum if that is
    // smaller.
    SetScrollValue(std::max(std::min(scrollValue_ + kPixelsPerUnit * deltaY, scrollMax_), 0));
}

void UIContainerList::wheelEvent(QWheelEvent* event) {
    // Accepted even when no whole unit results, so that a parent widget does not scroll instead.
    event->accept();
    const auto units = wheelUnits_.Take(event->angleDelta().x(), event->angleDelta().y());
    if (units.y == 0 && units.x == 0) return;
    const QPoint at = event->position().toPoint();
    platform::Guard([&] { Wheel(at.x(), at.y(), units.x, units.y); });
}

void UIContainerList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    platform::Guard([this] {
        if (!Resized()) Redraw(true);
    });
}
