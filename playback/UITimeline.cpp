#include "playback/UITimeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "controls/UIScroller.h"
#include "controls/UIToolbar.h"
#include "platform/Anchors.h"
#include "playback/UITimelineBlocks.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"

using platform::Anchors;

namespace {

constexpr int kDesignWidth = 486;
constexpr int kDesignHeight = 75;
constexpr int kToolbarHeight = 24;
// A press this close to either end of a block still hits it: zero-length cues are thin.
constexpr double kHitSlopPoints = 2;

}  // namespace

UITimeline::UITimeline(QWidget* parent) : QWidget(parent) {
    Layout();
    CreateControls();
    eventList_ = std::make_shared<LogEventList>();
}

UITimeline::~UITimeline() = default;

void UITimeline::Layout() {
    resize(kDesignWidth, kDesignHeight);
    // The children cover the whole container, so it paints nothing of its own.
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void UITimeline::CreateControls() {
    timeline_ = new platform::Canvas(this);
    timeline_->setObjectName(QStringLiteral("Timeline"));
    Anchors::Place(timeline_, 0, 0, kDesignWidth, kDesignHeight - kToolbarHeight, Anchors::LockAll);
    timeline_->setFocusPolicy(Qt::NoFocus);
    timeline_->Paint.Set([this](QPainter& g) { Timeline_Paint(g); });
    timeline_->MouseDown.Set([this](int x, int y) { return Timeline_MouseDown(x, y); });
    timeline_->MouseDrag.Set([this](int x, int y) { Timeline_MouseDrag(x, y); });
    timeline_->MouseMove.Set([this](int x, int y) { Timeline_MouseMove(x, y); });
    timeline_->MouseUp.Set([this](int x, int y) { Timeline_MouseUp(x, y); });

    timelineToolbar_ = new UIToolbar(this);
    timelineToolbar_->setObjectName(QStringLiteral("TimelineToolbar"));
    Anchors::Place(timelineToolbar_, 0, kDesignHeight - kToolbarHeight, kDesignWidth,
                   kToolbarHeight, Anchors::LockLeft | Anchors::LockRight | Anchors::LockBottom);
    timelineToolbar_->setFocusPolicy(Qt::NoFocus);

    // The slider sits in the toolbar; its frame is given in the container's coordinates, 4
    // from the right edge and flush with the bottom.
    zoomValue_ = new UIScroller(timelineToolbar_);
    zoomValue_->setObjectName(QStringLiteral("ZoomValue"));
    zoomValue_->setFocusPolicy(Qt::NoFocus);
    // The value goes in while the maximum is still 100, so 60 is stored as it is.
    zoomValue_->SetValue(60);
    zoomValue_->SetMaximumValue(1200);
    zoomValue_->ActiveColor = platform::Colour(0xD09811);
    zoomValue_->Active = false;
    Anchors::Place(zoomValue_, 332 - timelineToolbar_->x(),
                   kDesignHeight - kToolbarHeight - timelineToolbar_->y(), 150, kToolbarHeight,
                   Anchors::LockRight | Anchors::LockBottom);
    zoomValue_->ValueChanged.Set(
        [this](double value, double change) { return ZoomValue_ValueChanged(value, change); });
}

void UITimeline::RequestRepaint() {
    // Only the strip shows the position and the zoom; the toolbar and the slider look the same
    // on every tick. Deferred: any number of requests before the next drawing pass cost one pass.
    timeline_->update();
}

void UITimeline::SetPosition(double value) {
    if (std::isnan(value) || value == positionPrivate_) return;
    positionPrivate_ = value;
    RequestRepaint();
}

const std::optional<platform::DateTime>& UITimeline::StartTime() const {
    return eventList_->StartTime;
}

void UITimeline::SetEventList(std::shared_ptr<LogEventList> list) {
    eventList_ = list ? std::move(list) : std::make_shared<LogEventList>();
}

double UITimeline::PixelsPerSecond() const {
    const double quotient = static_cast<double>(timeline_->width()) / SecondsInView;
    // Written so that a quotient that is not a number gives the floor too.
    return quotient > 1.0 && std::isfinite(quotient) ? quotient : 1.0;
}

bool UITimeline::ZoomValue_ValueChanged(double value, double) {
    SecondsInView = std::max(2.0, value);
    RequestRepaint();
    return false;
}

bool UITimeline::Timeline_MouseDown(int x, int y) {
    if (auto event = ObjectAtXY(x, y)) ClickedEvent(std::move(event));
    mouseDownX_ = x;
    return true;
}

void UITimeline::Timeline_MouseDrag(int x, int) {
    const double movedPoints =
        static_cast<double>(static_cast<std::int64_t>(mouseDownX_) - static_cast<std::int64_t>(x));
    const double candidate = Position() + movedPoints / PixelsPerSecond();
    const double duration = Duration();
    double bounded = 0;
    if (std::isfinite(duration)) bounded = std::max(0.0, std::min(duration, candidate));
    if (std::isnan(bounded)) bounded = 0;
    if (bounded != Position()) {
        SetPosition(bounded);
        PositionChanged();
    }
    mouseDownX_ = x;
}

void UITimeline::Timeline_MouseMove(int, int) {}

void UITimeline::Timeline_MouseUp(int, int) {}

std::shared_ptr<LogEvent> UITimeline::ObjectAtXY(int x, int y) const {
    using namespace timelineblocks;
    if (y < kTop || y > kTop + kHeight) return nullptr;

    const double pps = PixelsPerSecond();
    const double playheadX = Center * timeline_->width();
    const double lo = Position() - SecondsInView, hi = Position() + SecondsInView;
    const double slopSeconds = kHitSlopPoints / pps;
    const double pointSeconds = Position() + (x - playheadX) / pps;

    const LogEventList& list = *eventList_;
    std::shared_ptr<LogEvent> found;
    std::size_t foundAt = 0;
    for (const CueTimeIndex::Entry& entry :
         CuesReaching(list, pointSeconds - slopSeconds, pointSeconds + slopSeconds)) {
        if (found && entry.index < foundAt) continue;
        if (entry.index >= list.LogEvents.size()) continue;
        const std::shared_ptr<LogEvent>& event = list.LogEvents[entry.index];
        if (!event || !dynamic_cast<const CueEvent*>(event.get())) continue;
        const std::optional<double> t = OffsetOf(*event, list);
        if (!t) continue;
        const double d = LengthOf(*event);
        if (!InWindow(*t, d, lo, hi)) continue;
        const double left = playheadX + (*t - Position()) * pps;
        const double right = left + d * pps;
        if (x >= left - kHitSlopPoints && x <= right + kHitSlopPoints) {
            found = event;
            foundAt = entry.index;
        }
    }
    return found;
}
