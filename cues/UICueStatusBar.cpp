/*
 * Turns cue changes, network time code and the LTC reader's current time into label text and into
 * text variables handed to CueViewsApp. A cue change restarts the elapsed count; the repeating
 * timer then measures it again, redraws the cue line and polls the LTC reader. Network time code
 * and LTC write to the same two labels, so whichever wrote last is what shows. ltcShown_ records
 * whether LTC was that writer, and the LTC path dims the labels only when it was.
 */
#include "cues/UICueStatusBar.h"

#include "cues/CueViewsApp.h"
#include "devices/LibLTC.h"
#include "platform/Anchors.h"
#include "platform/Clock.h"
#include "platform/Drawing.h"
#include "platform/NumberFormat.h"

using platform::Anchors;
using platform::FormatNumber;

namespace {

constexpr std::uint32_t kLive = 0x00FF00;
constexpr std::uint32_t kIdle = 0x356701;
constexpr std::uint32_t kText = 0xCCCCCC;
constexpr double kTicksPerSecond = 60;
// A running LTC source moves its time 24 to 30 times a second; a second without a change means
// the signal has gone.
constexpr double kLtcStaleTicks = kTicksPerSecond;

struct LabelDesign {
    int left, top, width, height;
    unsigned locks;
    const char* family;
    int size;
    bool italic;
    platform::Label::Alignment alignment;
    std::uint32_t colour;
    const char* text;
};

platform::Label* MakeLabel(QWidget* parent, const LabelDesign& design) {
    auto* label = new platform::Label(parent);
    label->SetFont(design.family, design.size);
    label->SetItalic(design.italic);
    label->SetAlignment(design.alignment);
    label->SetTextColour(platform::Colour(design.colour));
    label->SetText(QString::fromUtf8(design.text));
    Anchors::Place(label, design.left, design.top, design.width, design.height, design.locks);
    return label;
}

// Pads each field to two digits, so 1, 2, 3, 4 becomes "01:02:03:04".
std::string TimeCodeText(std::int64_t hours, std::int64_t minutes, std::int64_t seconds,
                         std::int64_t frames) {
    auto field = [](std::int64_t value) { return FormatNumber(static_cast<double>(value), "00"); };
    return field(hours) + ":" + field(minutes) + ":" + field(seconds) + ":" + field(frames);
}

// With no registered app the value is dropped, so the bar also works without one.
void SetTextVariable(const std::string& name, const std::string& value) {
    if (CueViewsApp* app = CueViewsApp::Registered.Get()) app->SetTextVariable(name, value);
}

}  // namespace

UICueStatusBar::UICueStatusBar(QWidget* parent) : UIContainerListRow(nullptr, nullptr) {
    if (parent) setParent(parent);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    // The label rectangles below are laid out against this design size: the time code ends at 456
    // + 167 = 623, 3 short of the 626 width.
    Anchors::SetSize(this, kDesignWidth, kDesignHeight);

    using Align = platform::Label::Alignment;
    constexpr unsigned kRightBottom = Anchors::LockRight | Anchors::LockBottom;
    constexpr unsigned kAcross = Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight;
    labelTimeCode_ = MakeLabel(this, {456, -4, 167, 29, kRightBottom, "Andale Mono", 20, false,
                                      Align::Right, kIdle, "00:00:00:00"});
    labelFrameRate_ = MakeLabel(
        this, {454, 17, 167, 29, kRightBottom, "System", 16, false, Align::Right, kIdle, "Idle"});
    labelCueState_ =
        MakeLabel(this, {5, 16, 586, 29, kAcross, "System", 20, false, Align::Left, kText, ""});
    labelCueNote_ =
        MakeLabel(this, {5, 33, 542, 29, kAcross, "System", 14, true, Align::Left, kText, ""});
    cueTimer_.SetPeriod(kCueTimerPeriodMs);
    cueTimer_.Action.Set([this] { CueTimer_Action(); });
    // The timer is already on at this point, at about 30 ticks a second. Its action touches
    // neither of the two labels still to be made.
    cueTimer_.SetRunMode(platform::Timer::Mode::Multiple);
    // Empty until the active cue first changes: there is no previous cue to name yet.
    labelPreviousCue_ =
        MakeLabel(this, {5, -4, 483, 29, kAcross, "System", 15, false, Align::Left, kText, ""});
    labelD3SectionHint_ =
        MakeLabel(this, {135, 33, 488, 29, kAcross, "System", 14, true, Align::Right, kText, ""});

    // Until a first cue arrives, the published cue time counts from here.
    changeTicks_ = platform::Clock::Ticks();
}

void UICueStatusBar::showEvent(QShowEvent* event) {
    UIContainerListRow::showEvent(event);
    // Qt sends a show event each time the bar reappears; without this flag a later one would wipe
    // the current note and hint.
    if (opened_) return;
    opened_ = true;
    Event_Opening();
}

// Only the labels are emptied. prvCueText_ is kept, so the timer can draw the cue line again.
void UICueStatusBar::Event_Opening() {
    labelCueNote_->SetText(QString());
    labelCueState_->SetText(QString());
    labelD3SectionHint_->SetText(QString());
}

// The clock counts 60 ticks a second, so 150 ticks since the change give 2.5 s.
void UICueStatusBar::MeasureElapsed() {
    Elapsed = (platform::Clock::Ticks() - changeTicks_) / kTicksPerSecond;
}

// Naming the same cue again returns early and does not restart its time. The number is 0 at
// creation and after ClearActiveCue, so passing 0 then counts as no change.
void UICueStatusBar::SetActiveCue(double cue) {
    if (cue == prvActiveCue_) return;
    // Measured before changeTicks_ moves, because this is the old cue's full running time. If Q1
    // ran for 750 ticks, the label reads "(Previous Q1 12.5s )".
    MeasureElapsed();
    if (cueChanged_) {
        labelPreviousCue_->SetText("(Previous Q" + FormatNumber(prvActiveCue_, "0.###") + " " +
                                   FormatNumber(Elapsed, "0.0#") + "s )");
    } else {
        labelPreviousCue_->SetText(QStringLiteral("Ready..."));
    }
    cueChanged_ = true;
    cleared_ = false;
    changeTicks_ = platform::Clock::Ticks();
    Elapsed = 0;
    // CueTimer() lets callers switch the timer off; a new cue turns it on again.
    if (cueTimer_.RunMode() != platform::Timer::Mode::Multiple) {
        cueTimer_.SetRunMode(platform::Timer::Mode::Multiple);
    }
    prvActiveCue_ = cue;
}

std::string UICueStatusBar::CueNote() const { return labelCueNote_->Text().toStdString(); }

void UICueStatusBar::SetCueNote(const std::string& note) { labelCueNote_->SetText(note); }

// Redraws at once with the last measured Elapsed instead of waiting for a tick. Called right after
// SetActiveCue has changed the cue, it shows 0.0 s.
void UICueStatusBar::SetCueText(const std::string& text) {
    prvCueText_ = text;
    ShowCueLine();
}

void UICueStatusBar::ShowCueLine() {
    // The cue's text comes from the console: isolated, so it cannot reorder the time after it.
    labelCueState_->SetText(QStringLiteral("Q") +
                            platform::Isolated(QString::fromStdString(prvCueText_)) + ' ' +
                            QString::fromStdString(FormatNumber(Elapsed, "0.0 s")));
}

// Resetting cueChanged_ makes the next cue show "Ready..." instead of naming cue 0 as the previous
// one. The timer keeps running, since LTC still depends on it.
void UICueStatusBar::ClearActiveCue() {
    prvActiveCue_ = 0;
    prvCueText_.clear();
    cueChanged_ = false;
    cleared_ = true;
    changeTicks_ = platform::Clock::Ticks();
    Elapsed = 0;
    labelCueState_->SetText(QString());
    labelPreviousCue_->SetText(QString());
    labelCueNote_->SetText(QString());
}

void UICueStatusBar::CueTimer_Action() {
    // What OBS shows keeps its last values until the console names a cue.
    if (cleared_) {
        ShowLtc();
        return;
    }
    MeasureElapsed();
    if (!prvCueText_.empty()) ShowCueLine();
    SetTextVariable("CueTime", FormatNumber(Elapsed, "0.0 s"));
    ShowLtc();
}

// Each tick ends in one of three ways: no active reader, a reader whose time has stood still too
// long, or a live time. The first two dim the labels once and only if LTC wrote them last, so a
// network time is left alone.
void UICueStatusBar::ShowLtc() {
    CueViewsApp* app = CueViewsApp::Registered.Get();
    LibLTC* ltc = app ? app->LTC() : nullptr;
    const double now = platform::Clock::Ticks();
    if (!ltc || !ltc->Active()) {
        // Makes the next active reader count as new, even if it still holds the time in ltcTime_.
        ltcRunning_ = false;
        if (ltcShown_) {
            // The reader has gone or stopped: the last time stays, dimmed.
            ShowTimeCodeLook(kIdle);
            labelFrameRate_->SetText(QStringLiteral("Idle"));
            ltcShown_ = false;
        }
        return;
    }

    const std::array<int, 4> time{ltc->Hours, ltc->Minutes, ltc->Seconds, ltc->Frames};
    // A newly active reader gets a full second before it can count as stale, whatever time it
    // holds.
    if (!ltcRunning_ || time != ltcTime_) {
        ltcRunning_ = true;
        ltcTime_ = time;
        ltcChangeTicks_ = now;
    }
    // If the time last moved at tick 1000, the labels go idle at tick 1060. ltcChangeTicks_ is not
    // touched here, so later ticks also stop at this point until the time moves.
    if (now - ltcChangeTicks_ >= kLtcStaleTicks) {
        // The reader runs but nothing has been decoded for a while: the signal is gone.
        if (ltcShown_) {
            ShowTimeCodeLook(kIdle);
            labelFrameRate_->SetText(QStringLiteral("Idle"));
            ltcShown_ = false;
        }
        return;
    }

    const std::string text = TimeCodeText(time[0], time[1], time[2], time[3]);
    labelTimeCode_->SetText(text);
    labelTimeCode_->SetTextColour(platform::Colour(kLive));
    labelFrameRate_->SetText(QStringLiteral("SMPTE"));
    labelFrameRate_->SetTextColour(platform::Colour(kLive));
    // LTC now owns the labels, so losing it must dim them.
    ltcShown_ = true;
    SetTextVariable("TimeCode", text);
}

void UICueStatusBar::ShowTimeCodeLook(std::uint32_t colour) {
    labelTimeCode_->SetTextColour(platform::Colour(colour));
    labelFrameRate_->SetTextColour(platform::Colour(colour));
}

void UICueStatusBar::TimeCodeUpdate(std::int64_t hours, std::int64_t minutes, std::int64_t seconds,
                                    std::int64_t frames, TimeCodeSocket::FrameRates rate) {
    // Takes the labels over from LTC, so a stopped reader no longer dims them. A reader with a
    // moving time takes them back at its next tick.
    ltcShown_ = false;
    labelTimeCode_->SetText(TimeCodeText(hours, minutes, seconds, frames));
    ShowTimeCodeLook(kLive);
    switch (rate) {
        case TimeCodeSocket::FrameRates::Fps24:
            labelFrameRate_->SetText(QStringLiteral("24 fps"));
            break;
        case TimeCodeSocket::FrameRates::Fps25:
            labelFrameRate_->SetText(QStringLiteral("25 fps"));
            break;
        case TimeCodeSocket::FrameRates::Fps2997Drop:
            labelFrameRate_->SetText(QStringLiteral("29.97 fps"));
            break;
        case TimeCodeSocket::FrameRates::Fps30:
            labelFrameRate_->SetText(QStringLiteral("30 fps"));
            break;
        default:
            break;  // an unknown rate leaves the last rate text
    }
    // Both values are read back from the labels, so what is published matches what is shown,
    // including a rate text kept for an unknown rate.
    SetTextVariable("TimeCode", labelTimeCode_->Text().toStdString());
    SetTextVariable("TimeCodeStatus", labelFrameRate_->Text().toStdString());
}

// The last time stays on show, dimmed, and only the status is published again.
void UICueStatusBar::TimeCodeTimeout() {
    ltcShown_ = false;
    ShowTimeCodeLook(kIdle);
    labelFrameRate_->SetText(QStringLiteral("Idle"));
    SetTextVariable("TimeCodeStatus", labelFrameRate_->Text().toStdString());
}
