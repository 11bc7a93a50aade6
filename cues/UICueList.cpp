/*
 * Stacks the cues of part 0 as slots, each a row with its bands, and eases the scroll position
 * toward the active one. The height sum and the drawing walk run over the same cues with the same
 * slot height, so a position in the walk is a position in the scroll range. The walk reuses, makes
 * and purges rows; the active cue's row sets ActiveCueY, and the walk then starts the timer whose
 * ticks move the scroll value there. The mouse handlers keep MouseOver, which decides whether
 * scrolling shows the bar and whether the timer may move the list.
 */
#include "cues/UICueList.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "controls/RecordingApp.h"
#include "cues/UICueListCue.h"
#include "cues/UICueListScene.h"
#include "platform/Anchors.h"
#include "platform/Drawing.h"
#include "platform/Guard.h"
#include "show/ShowData.h"

using platform::Anchors;

namespace {

constexpr int kRowHeight = UICueListCue::kHeight;
constexpr int kBandHeight = UICueListScene::kHeight;
constexpr int kScrollPeriodMs = 50;

// The full height a cue takes in the list. MatchBands must give a row exactly the bands counted
// here, or the rows below it would overlap or leave gaps. A cue with neither a scene name nor
// SceneEnd takes 32 pixels.
int SlotHeight(const EOSTargetCue& cue) {
    return kRowHeight + (cue.Scene.empty() ? 0 : kBandHeight) + (cue.SceneEnd ? kBandHeight : 0);
}

// Gives 1, -1 or 0, by number first and by part only when the numbers tie. The walk holds nothing
// but part 0, so there the number alone decides.
int CompareCues(double aNumber, std::int64_t aPart, double bNumber, std::int64_t bPart) {
    if (aNumber > bNumber) return 1;
    if (bNumber > aNumber) return -1;
    if (aPart > bPart) return 1;
    if (aPart < bPart) return -1;
    return 0;
}

// Keeps no state of its own. Objects that are not cues are declined in both methods, by a null row
// and by an empty height.
class CueRowFactory : public UIContainerListRowFactory {
public:
    std::unique_ptr<UIContainerListRow> CreateRow(const ListObject& object,
                                                  UIContainerList* list) override {
        if (!object.As<EOSTargetCue>()) return nullptr;
        return std::make_unique<UICueListCue>(object, list);
    }
    // Counts the bands too, so the estimate equals what the walk adds for the same cue.
    std::optional<int> EstimateHeight(const ListObject& object) override {
        auto cue = object.As<EOSTargetCue>();
        if (!cue) return std::nullopt;
        return SlotHeight(*cue);
    }
};

}  // namespace

std::shared_ptr<UIContainerListRowFactory> MakeCueRowFactory() {
    return std::make_shared<CueRowFactory>();
}

UICueList::UICueList(QWidget* parent) : UIContainerList(parent) {
    setFocusPolicy(Qt::NoFocus);
    platform::FillBackground(this, platform::Colour(0x0F1924));
    resize(282, 300);

    yScroll_ = new UISneakyScroller(this);
    // The list is 282 wide and the bar starts at 284, just beyond the right edge, so it is out of
    // sight until it slides in.
    Anchors::Place(yScroll_, 284, 0, 16, 300,
                   Anchors::LockTop | Anchors::LockRight | Anchors::LockBottom);
    yScroll_->SetMinimumValue(0);
    yScroll_->SetMaximumValue(100);
    yScroll_->SetValue(0);
    yScroll_->Opening.Set([this] { return yScroll_Opening(yScroll_); });
    yScroll_->PositionChanged.Set([this] { yScroll_PositionChanged(yScroll_); });

    scrollTimer_.SetPeriod(kScrollPeriodMs);
    scrollTimer_.SetRunMode(platform::Timer::Mode::Off);
    scrollTimer_.Action.Set([this] { ScrollTimer_Action(); });

    GetListHeight.Set([this] { return Event_GetListHeight(); });
    DrawRows.Set([this](int top, int bottom) { Event_DrawRows(top, bottom); });
    ScrollPositionChanging.Set([this] { return Event_ScrollPositionChanging(); });
}

// Must select the same cues as Event_DrawRows. A part counted here but not walked there would
// leave empty space at the end of the list.
int UICueList::Event_GetListHeight() {
    int height = 0;
    for (const auto& cue : Show().Cues) {
        if (cue->Part == 0) height += SlotHeight(*cue);
    }
    return height;
}

// Marks every live row as unused, walks all cues in order while adding up y, clears the mark on
// the rows it visits and purges the rest. Cues outside the range still add their slot height,
// since the position of each later cue depends on it.
void UICueList::Event_DrawRows(int top, int bottom) {
    // The table keeps its order; the walk sorts its own list of references into it, with the
    // sort keys alongside so that sorting does not chase every cue through the heap.
    // The buffer is kept: a fresh one of a large show would come from the system every pass.
    std::vector<WalkEntry>& cues = walk_;
    // The entries point at the shared pointers inside the show's cue table, so they hold only for
    // this pass and must not be read once the table has changed.
    cues.clear();
    for (const auto& cue : Show().Cues) {
        if (cue->Part == 0) cues.push_back({cue->ID, cue->Part, &cue});
    }
    // With the bar out, rows and bands end at its left edge; otherwise they take the full width.
    const int width = yScroll_->isHidden() ? this->width() : yScroll_->Left();
    std::sort(cues.begin(), cues.end(), [](const WalkEntry& a, const WalkEntry& b) {
        return CompareCues(a.number, a.part, b.number, b.part) < 0;
    });

    // Rows not met again below are purged, also those of cues that have left the working list
    // (a cue turned into a part would otherwise leave its row standing where it was).
    std::vector<std::pair<const void*, UICueListCue*>> live;
    for (auto* row : Rows()) {
        row->Unused = true;
        live.emplace_back(row->Reference.Identity(), static_cast<UICueListCue*>(row));
    }
    int y = 0;
    for (const WalkEntry& entry : cues) {
        EOSTargetCue& cue = **entry.cue;
        const bool active = cue.ID == ActiveCue;
        // The top edge of the slot decides whether a cue is in range. The active cue is visited
        // wherever it stands, because its y is what ShowRow turns into the scroll target.
        if ((top <= y && y <= bottom) || active) {
            // Only visited cues look for their row: the walk passes every cue of the show.
            UICueListCue* row = nullptr;
            for (const auto& [identity, liveRow] : live) {
                if (identity == &cue) row = liveRow;
            }
            if (row) {
                // A live row takes later changes of its cue, so the walk matches the height sum.
                MatchBands(*row, cue);
                row->FollowCue(cue);
            } else {
                row = MakeRow(*entry.cue);
            }
            if (row) {
                row->Unused = false;
                ShowRow(*row, y, width, active);
            }
        }
        // Live rows carry exactly the bands their cue asks for, so the slot is the cue's.
        y += SlotHeight(cue);
    }
    // Comes after the walk, when the mark is left only on rows that were not visited.
    PurgeUnusedRows();

    // Starts the approach only if there is a way to go, the list can scroll and the target lies in
    // its range. A timer already running is left alone, so frequent redraws do not set its mode
    // again.
    if (ScrollValue() != ActiveCueY && ScrollMax() > 0 && ActiveCueY <= ScrollMax() &&
        scrollTimer_.RunMode() != platform::Timer::Mode::Multiple) {
        scrollTimer_.SetRunMode(platform::Timer::Mode::Multiple);
    }
}

// Gives null when the list has no row for the cue; the walk then leaves the slot empty. The cast
// relies on every row of this list being a UICueListCue. The bands are matched before PlaceRow,
// which needs them to find the row's top.
UICueListCue* UICueList::MakeRow(const std::shared_ptr<EOSTargetCue>& cue) {
    auto* row = static_cast<UICueListCue*>(GetRowForObject(cue));
    if (!row) return nullptr;
    row->setParent(this);
    MatchBands(*row, *cue);
    cue->UIObject = row->Facet();
    return row;
}

void UICueList::ShowRow(UICueListCue& row, int y, int width, bool active) {
    PlaceRow(row, y, width);
    if (!active) {
        row.Inactive();
        return;
    }
    // The target leaves this share of the view above the active cue. In a view 300 high with a
    // headroom of 30, that is 90 pixels, so a cue at y 640 gives 550, held between 0 and
    // ScrollMax().
    const auto headroom =
        static_cast<std::int64_t>(static_cast<double>(height() * ActiveCueHeadroom) / 100.0);
    ActiveCueY = std::max<std::int64_t>(0, std::min<std::int64_t>(ScrollMax(), y - headroom));
    row.Progress = Progress;
    if (Progress < 1.0f) {
        row.Running();
    } else {
        row.Complete();
    }
}

// Brings the bands in line with the cue, for new and for live rows alike, and is harmless to
// repeat: a band that already fits is kept. The bands are children of the list and not of the row,
// so PlaceRow has to move them separately.
void UICueList::MatchBands(UICueListCue& row, const EOSTargetCue& cue) {
    const QString scene = QString::fromStdString(cue.Scene);
    if (cue.Scene.empty()) {
        if (row.RowBefore) row.RowBefore->Close();
        row.RowBefore = nullptr;
    } else if (!row.RowBefore) {
        auto* band = new UICueListScene(cue.Scene, this);
        band->setParent(this);
        // Qt keeps a child hidden when it is added to a parent that is already visible, until it
        // is shown itself.
        band->show();
        row.RowBefore = band;
    } else {
        auto* band = static_cast<UICueListScene*>(row.RowBefore.data());
        if (band->LabelSceneLabel()->Text() != scene) band->LabelSceneLabel()->SetText(scene);
    }
    if (!cue.SceneEnd) {
        if (row.RowAfter) row.RowAfter->Close();
        row.RowAfter = nullptr;
    } else if (!row.RowAfter) {
        auto* band = new UICueListScene(std::string(), this);
        band->setParent(this);
        band->show();
        row.RowAfter = band;
    }
}

// Turns the list position y into a view position and stacks the upper band, the row and the lower
// band from there. With y 320 and a scroll value of 300 the slot starts at 20, and an upper band
// pushes the row down by its own height.
void UICueList::PlaceRow(UICueListCue& row, int y, int width) {
    const int scroll = ScrollValue();
    int rowTop = y - scroll;
    if (row.RowBefore) {
        Anchors::SetBounds(row.RowBefore, 0, rowTop, width, row.RowBefore->height());
        rowTop += row.RowBefore->height();
    }
    if (Anchors::LocksOf(&row) == Anchors::LockNone) {
        // A new row stretches with the list.
        Anchors::Place(&row, 0, rowTop, width, row.height(),
                       Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);
    } else {
        Anchors::SetBounds(&row, 0, rowTop, width, row.height());
    }
    if (row.RowAfter) {
        Anchors::SetBounds(row.RowAfter, 0, rowTop + row.height(), width, row.RowAfter->height());
    }
    // A closed row must not come back on screen, even if the walk still meets it.
    if (row.isHidden() && !row.IsClosed()) row.show();
}

bool UICueList::Event_ScrollPositionChanging() {
    // Scrolling by the timer passes here too; with the mouse elsewhere it does not bring the bar
    // out.
    yScroll_->SetShow(MouseOver);
    return false;
}

bool UICueList::Event_MouseDown(int, int) {
    Redraw(true);
    return false;
}

void UICueList::Event_MouseEnter() { MouseOver = true; }

void UICueList::Event_MouseExit() {
    MouseOver = false;
    yScroll_->SetShow(false);
}

QWidget* UICueList::yScroll_Opening(UISneakyScroller* sender) {
    // Attached only when the bar first opens; the list returned below is the container the bar
    // slides within.
    SetScrollBar(sender);
    // The bar stays while the mouse is over the list; leaving hides it.
    sender->TimeOut = 0;
    return this;
}

void UICueList::yScroll_PositionChanged(UISneakyScroller* sender) {
    // Rows end where the bar begins; the bands keep the walk's width.
    for (std::size_t i = 0; i < Rows().size(); ++i) Anchors::SetWidth(Rows()[i], sender->Left());
}

// One step of the approach. Each branch that reaches the target or a limit stops the timer; the
// next redraw starts it again if the target has moved.
void UICueList::ScrollTimer_Action() {
    if (MouseOver) {
        RecordingApp* app = RecordingApp::Registered.Get();
        // The timer stays on, so the approach goes on from here once the mouse has left.
        if (!(app && app->Recording())) return;
    }
    const auto stop = [this] { scrollTimer_.SetRunMode(platform::Timer::Mode::Off); };
    if (ScrollMax() <= 0) {
        SetScrollValue(0);
        stop();
        return;
    }
    const std::int64_t distance = ActiveCueY - ScrollValue();
    if (std::llabs(distance) < 2) {
        SetScrollValue(static_cast<int>(ActiveCueY));
        stop();
        return;
    }
    // The target dates from the last walk, and the range may have become shorter since.
    if (ScrollMax() < ActiveCueY) {
        SetScrollValue(static_cast<int>(ActiveCueY));
        stop();
        return;
    }
    // The cast cuts toward zero, in both directions. From a distance of 100 the steps are 30, 21,
    // 14 and so on; at 3 the product is 0.9 and the step is 0.
    const auto step = static_cast<std::int64_t>(static_cast<double>(distance) * 0.3);
    if (step == 0) {
        // The eased step has run out: close the last pixels at once and end the approach.
        SetScrollValue(static_cast<int>(ActiveCueY));
        stop();
        return;
    }
    const std::int64_t next = ScrollValue() + step;
    // With a target from ShowRow a step stays between the scroll value and the target, so next
    // leaves the range only if the scroll value was already outside it.
    if (next < 0) {
        SetScrollValue(0);
        stop();
    } else if (next > ScrollMax()) {
        SetScrollValue(ScrollMax());
        stop();
    } else {
        SetScrollValue(static_cast<int>(next));
    }
}

void UICueList::mousePressEvent(QMouseEvent* event) {
    bool consumed = false;
    const QPoint at = event->position().toPoint();
    platform::Guard([&] { consumed = Event_MouseDown(at.x(), at.y()); });
    if (consumed) {
        event->accept();
    } else {
        // An ignored press goes on to the parent widget in Qt. Event_MouseDown returns false, so
        // presses on the list take this way.
        event->ignore();
    }
}

void UICueList::enterEvent(QEnterEvent* event) {
    UIContainerList::enterEvent(event);
    platform::Guard([this] { Event_MouseEnter(); });
}

void UICueList::leaveEvent(QEvent* event) {
    UIContainerList::leaveEvent(event);
    platform::Guard([this] { Event_MouseExit(); });
}

// The rows are cleared before the redraw, so the pass finds them inactive and shows no time of the
// old run.
void UICueList::ClearActiveCue() {
    ActiveCue = 0;
    Progress = 0;
    for (auto* row : Rows()) static_cast<UICueListCue*>(row)->ClearRun();
    Redraw(true);
}
