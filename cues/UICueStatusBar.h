#pragma once
// The strip above the movie players: the previous cue with how long it ran, the active cue's
// text with the seconds since it changed, its note, the incoming time code with its rate, and
// the last d3 section hint. Its timer publishes the cue time and the LTC time to OBS.
//
// The seconds are read from the program's tick clock, so a busy event loop never makes them
// fall behind. Outside text (cue text, note, hint) shows as plain text on one line.
#include <array>
#include <cstdint>
#include <string>

#include "controls/UIContainerListRow.h"
#include "devices/TimeCodeSocket.h"
#include "platform/Label.h"
#include "platform/Timer.h"

class UICueStatusBar : public UIContainerListRow {
public:
    static constexpr int kDesignWidth = 626;
    static constexpr int kDesignHeight = 60;
    static constexpr int kCueTimerPeriodMs = 33;

    explicit UICueStatusBar(QWidget* parent = nullptr);

    platform::Label* LabelTimeCode() const { return labelTimeCode_; }
    platform::Label* LabelFrameRate() const { return labelFrameRate_; }
    platform::Label* LabelCueState() const { return labelCueState_; }
    platform::Label* LabelCueNote() const { return labelCueNote_; }
    platform::Timer& CueTimer() { return cueTimer_; }
    platform::Label* LabelPreviousCue() const { return labelPreviousCue_; }
    // The main window writes the hint straight into this label.
    platform::Label* LabelD3SectionHint() const { return labelD3SectionHint_; }

    void CueTimer_Action();
    // Empties the cue line, the note and the hint; runs when the bar is first shown.
    void Event_Opening();
    // Network time code: one frame, and the loss of the signal.
    void TimeCodeUpdate(std::int64_t hours, std::int64_t minutes, std::int64_t seconds,
                        std::int64_t frames, TimeCodeSocket::FrameRates rate);
    void TimeCodeTimeout();

    double ActiveCue() const { return prvActiveCue_; }
    void SetActiveCue(double cue);
    std::string CueNote() const;
    void SetCueNote(const std::string& note);
    std::string CueText() const { return prvCueText_; }
    void SetCueText(const std::string& text);
    // No cue is active any more: the cue, previous-cue and elapsed lines go blank, and the cue
    // time is not published, until the console names a cue.
    void ClearActiveCue();

    // Seconds since the active cue last changed (or since the bar was made), as of the last
    // tick or change.
    double Elapsed = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MeasureElapsed();
    void ShowCueLine();
    void ShowLtc();
    // Both time-code labels in one colour.
    void ShowTimeCodeLook(std::uint32_t colour);

    platform::Label* labelTimeCode_ = nullptr;
    platform::Label* labelFrameRate_ = nullptr;
    platform::Label* labelCueState_ = nullptr;
    platform::Label* labelCueNote_ = nullptr;
    platform::Timer cueTimer_;
    platform::Label* labelPreviousCue_ = nullptr;
    platform::Label* labelD3SectionHint_ = nullptr;

    double prvActiveCue_ = 0;
    std::string prvCueText_;
    bool cueChanged_ = false;  // the active cue has changed at least once
    double changeTicks_ = 0;   // clock reading at the last change, or at creation
    bool opened_ = false;
    bool cleared_ = false;  // no active cue since ClearActiveCue

    // The LTC look is on the labels; only then does a dead reader turn them idle.
    bool ltcShown_ = false;
    bool ltcRunning_ = false;  // the reader was active at the last tick
    std::array<int, 4> ltcTime_{};
    double ltcChangeTicks_ = 0;  // when the reader's time last moved, or it became active
};
