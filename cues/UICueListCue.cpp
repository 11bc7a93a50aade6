/*
 * Shows one cue and times its run. The list calls Running, Complete or Inactive on every pass, so
 * these are built to be repeated: only the change from inactive to active starts the clock, and
 * only the change back stops it. Between passes the run timer measures Elapsed again and rewrites
 * the two readouts. Other code reaches the row through a facet, which a list row owns itself,
 * while a stand-alone row is owned by its facet.
 */
#include "cues/UICueListCue.h"

#include <algorithm>
#include <cmath>

#include "controls/UIContainerList.h"
#include "cues/UICueListScene.h"
#include "platform/Anchors.h"
#include "platform/Clock.h"
#include "platform/Drawing.h"
#include "platform/NumberFormat.h"
#include "show/CueListRow.h"
#include "show/EOSTargetCue.h"

using platform::Anchors;
using platform::Colour;

namespace {

constexpr std::uint32_t kRunning = 0xD40000;
constexpr std::uint32_t kComplete = 0xD09811;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kCompleteNumber = 0x010101;
constexpr int kRunPeriodMs = 50;
// The clock counts 60 ticks a second, so 90 ticks make 1500 ms.
constexpr double kMillisecondsPerTick = 1000.0 / 60.0;

// How the cue and the console link reach a row.
class CueRowFacet : public CueListRow {
public:
    // An owning facet closes its row when it goes (a stand-alone row lives as long as its cue
    // keeps it).
    CueRowFacet(UICueListCue* row, bool owning) : row_(row), owning_(owning) {}
    ~CueRowFacet() override {
        if (owning_ && row_) row_->Close();
    }

    // The facet can outlive its row. The QPointer turns null when the widget is destroyed, and the
    // setters then do nothing.
    void SetCueNumber(const std::string& text) override {
        if (row_) row_->LabelCueNumber()->SetText(text);
    }
    void SetCueLabel(const std::string& text) override {
        if (row_) row_->LabelCueLabel()->SetText(text);
    }
    void SetProgress(const std::string& text) override {
        if (row_) row_->LabelProgress()->SetText(text);
    }
    void SetTime(const std::string& text) override {
        if (row_) row_->LabelTime()->SetText(text);
    }
    void SetDuration(double seconds) override {
        if (row_) row_->Duration = seconds;
    }
    void SetVisible(bool visible) override {
        if (row_) row_->setVisible(visible);
    }
    // A row in a list leaves it at once; a second close does nothing.
    void Close() override {
        if (!row_ || row_->IsClosed()) return;
        // Purging the row drops its facet_, which may be the last reference to this very object.
        // The steps from here on therefore use the local pointer and not row_.
        QPointer<UICueListCue> row = row_;
        UIContainerList* list = row->ParentList;
        // The list takes the row out itself; only a row it does not remove, or one without a list,
        // is purged and closed here.
        if (list && list->RemoveRow(row)) return;
        row->Purge();
        row->Close();
    }

private:
    QPointer<UICueListCue> row_;
    bool owning_;
};

std::string DurationText(double seconds) { return platform::FormatNumber(seconds, "0.## s"); }

}  // namespace

UICueListCue::UICueListCue(ListObject reference, UIContainerList* list)
    : UIContainerListRow(std::move(reference), list) {
    // Comes first, since the lines below fill labels that Build creates.
    Build();
    // Not owning, because the row holds this facet itself; letting go of it in Purge must not
    // close the row.
    facet_ = std::make_shared<CueRowFacet>(this, false);
    // Reads the member, as the parameter has been moved from. For an object that is not a cue the
    // labels stay unfilled.
    auto cue = Reference.As<EOSTargetCue>();
    if (!cue) return;
    labelCueNumber_->SetText(platform::FormatNumber(cue->ID, "0.###"));
    labelCueLabel_->SetText(cue->Label);
    labelProgress_->SetText(QStringLiteral("--%"));
    labelTime_->SetText(DurationText(cue->Duration()));
    Duration = cue->Duration();
}

// facet_ stays null here, so Facet() gives an empty link; MakeStandalone wraps the row in an
// owning facet instead.
UICueListCue::UICueListCue() : UIContainerListRow(nullptr, nullptr) { Build(); }

UICueListCue::~UICueListCue() {
    // A band kept here directly goes with the row.
    if (Scene) Scene->Close();
    Scene = nullptr;
}

std::shared_ptr<CueListRow> UICueListCue::MakeStandalone() {
    return std::make_shared<CueRowFacet>(new UICueListCue(), true);
}

void UICueListCue::Build() {
    setFocusPolicy(Qt::NoFocus);
    resize(314, kHeight);

    // Made before the labels: Qt stacks later siblings above earlier ones, so the number is drawn
    // over the badge.
    cueBG_ = new platform::Rectangle(this);
    Anchors::Place(cueBG_, 2, 3, 65, 24, Anchors::LockLeft | Anchors::LockTop);
    cueBG_->SetFillColour(Colour(0xC50000));
    cueBG_->SetBorderColour(Colour(0xC50000));
    cueBG_->SetBorderWidth(0);
    cueBG_->SetCornerSize(20);

    labelCueNumber_ = new platform::Label(this);
    Anchors::Place(labelCueNumber_, 9, -2, 59, 34,
                   Anchors::LockLeft | Anchors::LockTop | Anchors::LockBottom);
    labelCueNumber_->setFont(platform::PixelFont(QStringLiteral("System"), 18, true));
    labelCueNumber_->SetTextColour(Colour(kWhite));

    labelCueLabel_ = new platform::Label(this);
    Anchors::Place(labelCueLabel_, 76, -2, 200, 34, Anchors::LockAll);
    labelCueLabel_->setFont(platform::SystemFont(16));
    labelCueLabel_->SetTextColour(Colour(0xFF0000));

    labelProgress_ = new platform::Label(this);
    Anchors::Place(labelProgress_, 239, -4, 72, 24, Anchors::LockTop | Anchors::LockRight);
    labelProgress_->setFont(platform::SystemFont(13));
    labelProgress_->SetAlignment(platform::Label::Alignment::Right);
    labelProgress_->SetTextColour(Colour(0xFF0000));

    labelTime_ = new platform::Label(this);
    Anchors::Place(labelTime_, 239, 10, 72, 24, Anchors::LockTop | Anchors::LockRight);
    labelTime_->setFont(platform::SystemFont(13));
    labelTime_->SetAlignment(platform::Label::Alignment::Right);
    labelTime_->SetTextColour(Colour(0xFF0000));

    runTimer_.SetPeriod(kRunPeriodMs);
    runTimer_.SetRunMode(platform::Timer::Mode::Off);
    runTimer_.Action.Set([this] { RunTimer_Action(); });
}

// The badge colour is ignored when the badge is hidden, which is why inactive rows pass 0.
void UICueListCue::Look(std::uint32_t badge, bool badgeShown, std::uint32_t number,
                        std::uint32_t texts) {
    if (badgeShown) {
        cueBG_->show();
        cueBG_->SetFillColour(Colour(badge));
    } else {
        cueBG_->hide();
    }
    // Every redraw repeats the look; a palette change costs a restyle, so only real changes go
    // through.
    const auto colour = [](platform::Label* label, std::uint32_t value) {
        if (label->TextColour() != Colour(value)) label->SetTextColour(Colour(value));
    };
    colour(labelCueNumber_, number);
    for (auto* label : {labelCueLabel_, labelProgress_, labelTime_}) colour(label, texts);
}

// Starts the clock afresh. A completeTime of -1 marks a run that has not completed yet, and 0 one
// that was complete from the start.
void UICueListCue::StartRun(std::int64_t completeTime) {
    Active = true;
    startTicks_ = platform::Clock::Ticks();
    Elapsed = 0;
    CompleteTime = completeTime;
    runTimer_.SetRunMode(platform::Timer::Mode::Multiple);
}

void UICueListCue::MeasureElapsed() {
    // An inactive row keeps the Elapsed of its last run, so its readouts stand still.
    if (!Active) return;
    const double ms = (platform::Clock::Ticks() - startTicks_) * kMillisecondsPerTick;
    // Never below 0, even if the clock reads earlier than at the start.
    Elapsed = std::max<std::int64_t>(0, std::llround(ms));
}

void UICueListCue::Running() {
    Look(kRunning, true, kWhite, kRunning);
    IsComplete = false;
    // A later pass over a running row must not restart the clock. The same holds for a complete
    // row whose progress falls below 1 again: it goes on from its first start.
    if (Active) return;
    StartRun(-1);
}

// The timer keeps running after completion, so Elapsed goes on counting and each further pass
// moves CompleteTime along with it.
void UICueListCue::Complete() {
    Look(kComplete, true, kCompleteNumber, kComplete);
    IsComplete = true;
    MeasureElapsed();
    CompleteTime = Elapsed;
    if (Active) return;
    // Never seen running: the run counts from now and is complete at once.
    StartRun(0);
}

void UICueListCue::Inactive() {
    Look(0, false, kWhite, kWhite);
    if (Active) {
        // Has to come before Active is cleared, as MeasureElapsed does nothing for an inactive
        // row.
        MeasureElapsed();
        Active = false;
        IsComplete = false;
        runTimer_.SetRunMode(platform::Timer::Mode::Off);
    }
    // CompleteTime tells how the last run ended. A run left after 1500 ms without completing still
    // has -1 and keeps its percentage above 1.5 s; a completed run, or a row never run with its
    // initial 0, shows seconds above the cue's duration.
    ShowReadouts(CompleteTime >= 0);
}

void UICueListCue::ClearRun() {
    runTimer_.SetRunMode(platform::Timer::Mode::Off);
    Active = false;
    IsComplete = false;
    Elapsed = 0;
    // 0 and not -1, so that the next Inactive pass picks the same readouts as for a row never run.
    CompleteTime = 0;
    Progress = 0;
    Look(0, false, kWhite, kWhite);
    ShowReadouts(true);
}

void UICueListCue::RunTimer_Action() {
    MeasureElapsed();
    // Stops the timer if a tick still arrives after the row went inactive.
    if (!Active) {
        runTimer_.SetRunMode(platform::Timer::Mode::Off);
        return;
    }
    ShowReadouts(IsComplete);
}

// The elapsed time changes places: it stands below the percentage during a run, and above the
// cue's duration in the complete look.
void UICueListCue::ShowReadouts(bool completeLook) {
    const double seconds = static_cast<double>(Elapsed) / 1000.0;
    if (completeLook) {
        labelProgress_->SetText(platform::FormatNumber(seconds, "0.0 s"));
        labelTime_->SetText(DurationText(Duration));
    } else {
        labelProgress_->SetText(platform::FormatNumber(Progress, "0%"));
        labelTime_->SetText(platform::FormatNumber(seconds, "0.00 s"));
    }
}

// Duration is only stored here; the next ShowReadouts displays it. The walk calls this before it
// sets the look, so an inactive row shows the new value in the same pass. The cue's label text is
// not taken over.
void UICueListCue::FollowCue(const EOSTargetCue& cue) {
    labelCueNumber_->SetText(platform::FormatNumber(cue.ID, "0.###"));
    Duration = cue.Duration();
}

void UICueListCue::Purge() {
    UIContainerListRow::Purge();
    facet_.reset();
}

// Draws only the row's ground, with the painter of the scene bands; Qt paints the badge and labels
// over it as child widgets.
void UICueListCue::paintEvent(QPaintEvent*) { UICueListScene::PaintRow(*this); }
