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
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/Label.h"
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
    : platform::Canvas(parent), log_(std::move(log)) {
    if (!log_) throw platform::NilObjectException("a log list needs the log it shows");
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    platform::Anchors::SetSize(this, kDesignWidth, kDesignHeight);
    // Beneath the bar, which is made after it.
    rowArea_ = new RowArea(this, [this] { return BackdropColour(); });
    rowArea_->setGeometry(0, 0, kDesignWidth, kDesignHeight);
    // The rows' texts are laid out once for all rows, and the store goes with the list.
    platform::LineLayouts::Of(*this);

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

    addedRedraw_.Action.Set([this] { RefreshForAdds(); });
}

UILogList::~UILogList() {
    closing_ = true;
    addedRedraw_.SetRunMode(platform::Timer::Mode::Off);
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
    // controls again too. The area scrolls only up and down, and the rows have no anchors in
    // it, so nothing but the list brings a parked row back.
    row->move(kParkedLeft, row->y());
    freeRows_.emplace_back(row);
    return true;
}

void UILogList::SetShowTimeStamps(bool value) {
    if (value == prvShowTimeStamps_) return;
    prvShowTimeStamps_ = value;
    RefreshView();
}

void UILogList::SetFootHeight(int pixels) {
    pixels = std::max(0, pixels);
    if (pixels == footHeight_) return;
    footHeight_ = pixels;
    platform::Anchors::SetBounds(yScroll_, yScroll_->x(), 0, yScroll_->width(), RowsHeight());
    RefreshView();
}

void UILogList::RefreshView() {
    const platform::ScopedFlag refreshing(refreshing_);
    refreshPending_ = false;
    const int h = RowsHeight();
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

    // When what is drawn moves by a scroll, the rows are placed for the offset drawn so far and
    // the scroll then moves them all: a row coming into the band stands out of sight until the
    // scroll brings it in, so the only pixels painted are those the scroll uncovers, and the
    // rows that stay are not touched. Otherwise each row is placed where it belongs now.
    const int dy = drawnOffset_ - offset;
    UpdateOpaqueness();
    const bool scrolls = dy != 0 && !kept.empty() && isVisible() &&
                         rowArea_->testAttribute(Qt::WA_OpaquePaintEvent) && std::abs(dy) < h;
    const int placedAt = scrolls ? drawnOffset_ : offset;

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
        if (!entry.HasUIObject()) {
            entry.CreateUIObject(this);
            // A reused row is the list's already; setting the parent again would hide it.
            uiLogItem* row = RowOf(entry.LogItem.get());
            if (row && row->parentWidget() != rowArea_) row->setParent(rowArea_);
        }
        if (!entry.HasUIObject()) continue;
        rowed_.emplace_back(position, held);
        uiLogItem* row = RowOf(entry.LogItem.get());
        if (!row) continue;
        PlaceRow(row, static_cast<int>(entry.Top - placedAt), rowWidth);
        columnWidth = std::max(columnWidth, row->MinimumTimeStampWidth);
        visibleItems_.push_back(row);
    }
    for (const auto& row : visibleItems_)
        if (row) row->ShowTimeStamp(true, columnWidth);

    drawnOffset_ = offset;
    if (scrolls) rowArea_->scroll(0, dy);
}

void UILogList::PlaceRowArea(int rowWidth) {
    const QRect area(0, 0, std::max(0, rowWidth), RowsHeight());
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
    const qint64 since = sinceAddedRedraw_.isValid() ? sinceAddedRedraw_.elapsed() : kAddedRedrawMs;
    if (since < kAddedRedrawMs) {
        // The first turn that adds an entry once the time is up redraws, so a console that keeps
        // sending has its lines drawn in a turn of its own instead of waking the window for a
        // timer between them; the timer is for the last lines of a burst.
        if (!addedRedraw_.IsRunning()) {
            addedRedraw_.SetPeriod(static_cast<int>(kAddedRedrawLatestMs - since));
            addedRedraw_.SetRunMode(platform::Timer::Mode::Single);
        }
        return;
    }
    addedRedraw_.SetRunMode(platform::Timer::Mode::Off);
    endOfTurnPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(kEndOfTurnEvent));
}

void UILogList::RefreshForAdds() {
    // The log's own write is posted ahead of this; whatever still waits goes first all the same.
    platform::Guard([this] { log_->WriteWaiting(); });
    platform::Guard([this] {
        // A redraw of its own since the add already placed what was added.
        if (!refreshPending_) return;
        sinceAddedRedraw_.start();
        RefreshView();
    });
}

bool UILogList::event(QEvent* event) {
    if (event->type() == kEndOfTurnEvent) {
        endOfTurnPosted_ = false;
        RefreshForAdds();
        return true;
    }
    if (!event->isInputEvent()) return platform::Canvas::event(event);
    ++inputRunning_;
    const bool handled = platform::Canvas::event(event);
    --inputRunning_;
    return handled;
}

void UILogList::PlaceRow(uiLogItem* row, int y, int width) {
    // The list keeps its rows to its width itself, as anchors to both edges would; a row that
    // already stands there (a scroll moved it) is left alone.
    const QRect bounds(0, y, std::max(0, width), row->height());
    if (row->geometry() != bounds) {
        const bool resized = row->size() != bounds.size();
        row->setGeometry(bounds);
        if (resized) platform::Anchors::Apply(row);
    }
    if (row->isHidden()) row->show();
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
        if (row) PlaceRow(row, row->y(), left);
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
