#include "log/UILogList.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "log/uiLogItem.h"
#include "platform/Anchors.h"
#include "platform/Drawing.h"
#include "platform/Guard.h"
#include "platform/ScopedFlag.h"

namespace {

constexpr int kDesignWidth = 616;
constexpr int kDesignHeight = 212;
constexpr int kPixelsPerWheelUnit = 5;
// Enough for a whole band of a tall list to be replaced at once, as a jump of the bar does.
constexpr std::size_t kMostFreeRows = 64;
constexpr int kParkedLeft = -100000;

// Posted to the list itself as an entry is added: the redraw runs once the entries of this turn
// are in.
const QEvent::Type kEndOfTurnEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The rows' own area, left of the bar: scrolling it moves what the rows have drawn without
// touching the bar, which would otherwise draw again where the scroll uncovered the list.
class RowArea : public QWidget {
public:
    RowArea(QWidget* parent, std::function<std::optional<QColor>()> backdrop)
        : QWidget(parent), backdrop_(std::move(backdrop)) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        platform::Guard([&] {
            if (const auto colour = backdrop_()) QPainter(this).fillRect(event->rect(), *colour);
        });
    }

private:
    std::function<std::optional<QColor>()> backdrop_;
};

}  // namespace

UILogList::UILogList(QWidget* parent, std::shared_ptr<ShowLog> log)
    : platform::Canvas(parent), log_(log ? std::move(log) : std::make_shared<ShowLog>()) {
    log_->ShownEntryAdded.Set([this] { RefreshViewSoon(); });
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    platform::Anchors::SetSize(this, kDesignWidth, kDesignHeight);
    // Beneath the bar, which is made after it.
    rowArea_ = new RowArea(this, [this] { return BackdropColour(); });
    rowArea_->setGeometry(0, 0, kDesignWidth, kDesignHeight);

    // One pixel beyond the right edge, out of sight until it slides in.
    yScroll_ = new UISneakyScroller(this);
    platform::Anchors::Place(
        yScroll_, kDesignWidth + 1, 0, 15, kDesignHeight,
        platform::Anchors::LockTop | platform::Anchors::LockRight | platform::Anchors::LockBottom);
    yScroll_->SetMinimumValue(0);
    yScroll_->SetMaximumValue(100);
    yScroll_->SetValue(0);
    yScroll_->setSingleStep(1);
    yScroll_->setPageStep(20);
    yScroll_->setTracking(true);
    yScroll_->TimeOut = 2000;
    yScroll_->setFocusPolicy(Qt::StrongFocus);
    yScroll_->Opening.Set([this]() -> QWidget* { return this; });
    yScroll_->ValueChanged.Set([this] { yScroll_ValueChanged(); });
    yScroll_->PositionChanged.Set([this] { yScroll_PositionChanged(); });
    yScroll_->Open();
}

UILogList::~UILogList() {
    closing_ = true;
    log_->ShownEntryAdded.Clear();
    if (yScroll_) {
        yScroll_->ValueChanged.Clear();
        yScroll_->PositionChanged.Clear();
    }
    // Events may outlive the list: they must not keep handles to rows that go with it.
    for (const auto& [position, entry] : rowed_) entry->PurgeUIObject();
}

bool UILogList::KeepFreeRow(uiLogItem* row) {
    if (closing_ || !row || row->parentWidget() != rowArea_) return false;
    std::erase_if(freeRows_, [](const QPointer<uiLogItem>& kept) { return kept.isNull(); });
    if (freeRows_.size() >= kMostFreeRows) return false;
    // Parked far left of the area rather than hidden: showing it again would show each of its
    // controls again too. The area scrolls only up and down, so it stays out of sight; its
    // anchors learn the parked place, or the next resize of the area would put it back.
    platform::Anchors::SetBounds(row, kParkedLeft, row->y(), row->width(), row->height());
    freeRows_.emplace_back(row);
    return true;
}

void UILogList::SetShowTimeStamps(bool value) {
    if (value == prvShowTimeStamps_) return;
    prvShowTimeStamps_ = value;
    RefreshView();
}

void UILogList::RefreshView() {
    const platform::ScopedFlag refreshing(refreshing_);
    refreshPending_ = false;
    const int h = height();
    const bool follow =
        yScroll_->Value() == yScroll_->MaximumValue() || yScroll_->MaximumValue() < 0;
    // Changing the bar's range or value redraws at once from inside; that inner redraw finds
    // the bar settled and lays out what this one lays out below.
    yScroll_->SetMaximumValue(static_cast<int>(log_->ContentHeight() - h));
    if (follow) yScroll_->SetValue(yScroll_->MaximumValue());

    const int value = yScroll_->Value();
    const std::int64_t lower = std::int64_t{value} - BufferHeight;
    const std::int64_t upper = std::int64_t{value} + h + BufferHeight;
    // A log shorter than the list reads a negative value; it starts at the top edge.
    const int offset = std::max(0, value);
    const int rowWidth = yScroll_->isHidden() ? width() : yScroll_->Left();
    PlaceRowArea(rowWidth);
    ScrollRowsTo(offset);

    // The first shown entry at or below `lower`, and the first below `upper`: Tops only grow.
    const ShowLog& log = *log_;
    const auto firstFrom = [&log](std::int64_t top, bool inclusive) {
        std::size_t low = 0, high = log.ShownCount();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const std::int64_t at = log.TopOf(middle);
            if (inclusive ? at < top : at <= top)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    };
    const std::size_t first = firstFrom(lower, true);
    const std::size_t last = firstFrom(upper, false);

    std::vector<std::pair<std::size_t, std::shared_ptr<LogEvent>>> kept;
    for (auto& [position, entry] : rowed_) {
        if (position < first || position >= last)
            entry->PurgeUIObject();
        else
            kept.emplace_back(position, std::move(entry));
    }
    rowed_.clear();

    visibleItems_.clear();
    int columnWidth = 0;
    std::size_t next = 0;
    for (std::size_t position = first; position < last; ++position) {
        // An entry that holds its row already keeps it; any other is asked of the log.
        std::shared_ptr<LogEvent> held;
        if (next < kept.size() && kept[next].first == position)
            held = std::move(kept[next++].second);
        else
            held = log.ShownEntry(position);
        if (!held) continue;
        LogEvent& entry = *held;
        const int y = static_cast<int>(entry.Top - offset);
        if (!entry.HasUIObject()) {
            entry.CreateUIObject(this);
            if (uiLogItem* row = RowOf(entry.LogItem.get())) {
                // A reused row is the list's already; setting the parent again would hide it.
                if (row->parentWidget() != rowArea_) row->setParent(rowArea_);
                platform::Anchors::Place(
                    row, 0, y, rowWidth, row->height(),
                    platform::Anchors::LockLeft | platform::Anchors::LockRight);
            }
        }
        if (!entry.HasUIObject()) continue;
        rowed_.emplace_back(position, held);
        uiLogItem* row = RowOf(entry.LogItem.get());
        if (!row) continue;
        PlaceRow(row, y, rowWidth);
        columnWidth = std::max(columnWidth, row->MinimumTimeStampWidth);
        visibleItems_.push_back(row);
    }
    for (const auto& row : visibleItems_)
        if (row) row->ShowTimeStamp(true, columnWidth);
}

void UILogList::ScrollRowsTo(int offset) {
    // Rows keep their place in the content, so a new offset moves every row by the same step:
    // moving what is already drawn leaves only the rows coming into view to paint. A list that
    // cannot paint its whole area itself lets each row move on its own.
    const int dy = drawnOffset_ - offset;
    drawnOffset_ = offset;
    UpdateOpaqueness();
    if (dy == 0 || rowed_.empty() || !isVisible() ||
        !rowArea_->testAttribute(Qt::WA_OpaquePaintEvent) || std::abs(dy) >= height())
        return;
    rowArea_->scroll(0, dy);
}

void UILogList::PlaceRowArea(int rowWidth) {
    const QRect area(0, 0, std::max(0, rowWidth), height());
    if (rowArea_->geometry() != area) rowArea_->setGeometry(area);
}

std::optional<QColor> UILogList::BackdropColour() const {
    if (HasBackgroundColor) return platform::ToQColor(BackgroundColor);
    // Without a background of its own the list shows its parent's, when that is one colour.
    const QWidget* parent = parentWidget();
    if (!parent || parent->testAttribute(Qt::WA_TranslucentBackground) ||
        !(parent->autoFillBackground() || parent->isWindow()))
        return std::nullopt;
    const QBrush& brush = parent->palette().brush(parent->backgroundRole());
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255) return std::nullopt;
    return brush.color();
}

void UILogList::UpdateOpaqueness() {
    const bool opaque = BackdropColour().has_value();
    for (QWidget* area : {static_cast<QWidget*>(this), rowArea_})
        if (area->testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
            area->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void UILogList::RefreshViewSoon() {
    refreshPending_ = true;
    if (endOfTurnPosted_) return;
    endOfTurnPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(kEndOfTurnEvent));
}

bool UILogList::event(QEvent* event) {
    if (event->type() == kEndOfTurnEvent) {
        endOfTurnPosted_ = false;
        // The log's own write is posted ahead of this; whatever still waits goes first all the
        // same.
        platform::Guard([this] { log_->WriteWaiting(); });
        platform::Guard([this] {
            // A redraw of its own since the add already placed what was added.
            if (refreshPending_) RefreshView();
        });
        return true;
    }
    if (!event->isInputEvent()) return platform::Canvas::event(event);
    ++inputRunning_;
    const bool handled = platform::Canvas::event(event);
    --inputRunning_;
    return handled;
}

void UILogList::PlaceRow(uiLogItem* row, int y, int width) {
    if (row->isHidden()) row->show();
    // Also when a scroll has already moved the row there: its anchors learn where it stands.
    platform::Anchors::SetBounds(row, 0, y, width, row->height());
}

void UILogList::yScroll_ValueChanged() {
    // Inside a redraw the bar moved because the redraw moved it; the redraw goes on to lay out
    // the very rows a nested one would.
    if (!refreshing_) RefreshView();
    yScroll_->SetShow(true);
}

void UILogList::yScroll_PositionChanged() {
    const int left = yScroll_->Left();
    PlaceRowArea(left);
    for (const auto& row : visibleItems_)
        if (row) platform::Anchors::SetWidth(row, left);
}

bool UILogList::Wheel(int, int, int, int deltaY) {
    // The bar keeps the value within its range and redraws through its ValueChanged.
    yScroll_->SetValue(yScroll_->Value() + kPixelsPerWheelUnit * deltaY);
    return true;
}

void UILogList::wheelEvent(QWheelEvent* event) {
    event->accept();
    const auto units = wheelUnits_.Take(event->angleDelta().x(), event->angleDelta().y());
    if (units.x == 0 && units.y == 0) return;
    const QPoint at = event->position().toPoint();
    platform::Guard([&] { Wheel(at.x(), at.y(), units.x, units.y); });
}

void UILogList::resizeEvent(QResizeEvent* event) {
    platform::Canvas::resizeEvent(event);
    platform::Guard([this] { RefreshView(); });
}

void UILogList::Event_Paint(QPainter& g) {
    if (const auto colour = BackdropColour()) g.fillRect(rect(), *colour);
}
