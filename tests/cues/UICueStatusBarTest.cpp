// The cue status bar: the previous-cue and cue lines counted on the tick clock, network and
// LTC time code with their looks, and what it publishes to OBS.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QProcess>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cues/CueViewsApp.h"
#include "cues/UICueStatusBar.h"
#include "devices/LibLTC.h"
#include "platform/Anchors.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "tests/common/TestSupport.h"
#include "tests/controls/Render.h"
#include "tests/devices/FakeAudio.h"
#include "tests/devices/LtcSignal.h"

namespace {

using Rate = TimeCodeSocket::FrameRates;
using Write = std::pair<std::string, std::string>;
using Writes = std::vector<Write>;

constexpr std::uint32_t kLive = 0x00FF00;
constexpr std::uint32_t kIdle = 0x356701;

// Stands in for the application behind the bar: it supplies the LTC reader and keeps each
// published variable in call order, so tests can compare the order of writes as well as their
// values.
class RecordingViewsApp : public CueViewsApp {
public:
    LibLTC* LTC() override { return ltc; }
    void SetTextVariable(const std::string& name, const std::string& value) override {
        writes.emplace_back(name, value);
    }
    // The writes of one variable, in order.
    std::vector<std::string> Of(const std::string& name) const {
        std::vector<std::string> values;
        for (const auto& [n, v] : writes)
            if (n == name) values.push_back(v);
        return values;
    }

    // Not owned. Null means there is no reader, which is how the plain fixture runs; the LTC
    // fixture points it at a reader it owns.
    LibLTC* ltc = nullptr;
    Writes writes;
};

// Builds a bar on a hand-driven clock and a recording application. Time moves only through
// Advance, and a count on screen moves on when Tick runs the timer's action.
class CueStatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock and the application must be in place before the bar is built, because the bar
        // counts from its creation. The lambda reads the member at each call, so a later Advance
        // is seen without setting the source again.
        platform::Clock::SetTicksSource([this] { return ticks; });
        CueViewsApp::Registered.Set(&app);
        bar = std::make_unique<UICueStatusBar>();
    }
    void TearDown() override {
        // The bar goes first, while the application it publishes to and the clock it reads are
        // still registered.
        bar.reset();
        CueViewsApp::Registered.Clear();
        platform::Clock::SetTicksSource(nullptr);
    }

    // The clock source counts 60 ticks to the second: Advance(2) adds 120 ticks, which the bar
    // reads as 2 seconds.
    void Advance(double seconds) { ticks += seconds * 60; }
    // Runs the timer's action directly, so a test decides how many ticks happen and at what clock
    // reading, without waiting for real time.
    void Tick() { bar->CueTimer().RunAction(); }
    QString Previous() const { return bar->LabelPreviousCue()->text(); }
    // What the line reads; the isolate marks around the cue's text are checked by rendering.
    QString CueLine() const {
        QString text = bar->LabelCueState()->text();
        // U+2068 opens a directional isolate and U+2069 closes it. Both are invisible, but would
        // make a comparison with plain text fail.
        text.remove(QChar(0x2068)).remove(QChar(0x2069));
        return text;
    }
    QString TimeCode() const { return bar->LabelTimeCode()->text(); }
    QString RateText() const { return bar->LabelFrameRate()->text(); }
    std::uint32_t TimeCodeColour() const {
        // The time and its rate must share one colour at each look, so the value returned here
        // speaks for both labels.
        EXPECT_EQ(bar->LabelTimeCode()->TextColour().Value(),
                  bar->LabelFrameRate()->TextColour().Value());
        return bar->LabelTimeCode()->TextColour().Value();
    }

    // A start other than zero makes a count taken from the raw reading, not from a difference,
    // show up as a wrong time.
    double ticks = 1000;
    RecordingViewsApp app;
    std::unique_ptr<UICueStatusBar> bar;
};

TEST_F(CueStatusBar, StartsWithAnEmptyPreviousLineAndShowsReadyAtTheFirstChange) {
    EXPECT_EQ(Previous(), "");
    EXPECT_TRUE(bar->CueTimer().IsRunning());
    EXPECT_EQ(bar->CueTimer().Period(), 33);

    // The current value again changes nothing, and the count goes on from creation.
    Advance(2);
    // The active cue starts at 0, so this is no change: the line stays empty and the count is not
    // restarted, which the 2 seconds after the tick confirm.
    bar->SetActiveCue(0);
    EXPECT_EQ(Previous(), "");
    Tick();
    EXPECT_DOUBLE_EQ(bar->Elapsed, 2);

    // The first real change has no earlier cue to name, hence "Ready...". Elapsed is back at 0 at
    // once, without a tick.
    bar->SetActiveCue(12.5);
    EXPECT_EQ(Previous(), "Ready...");
    EXPECT_DOUBLE_EQ(bar->ActiveCue(), 12.5);
    EXPECT_DOUBLE_EQ(bar->Elapsed, 0);
    // Taken as a change, this repeat would have replaced "Ready..." with a line naming Q12.5.
    bar->SetActiveCue(12.5);
    EXPECT_EQ(Previous(), "Ready...");
}

// The time a cue ran must come from the clock at the moment of the change, not from the last tick
// or a sum of ticks. The same 3.25 seconds are therefore split into different numbers of ticks,
// and each split must give the same text.
TEST_F(CueStatusBar, PreviousLineNamesTheCueAndTheTimeItRanWhateverTheTicks) {
    struct Case {
        const char* name;
        int ticksBetween;
    } cases[] = {{"no tick", 0}, {"one tick", 1}, {"late ticks", 7}, {"every tick", 98}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bar for each case starts again at cue 0, so 12.5 is its first change and 13 the
        // one that names a previous cue.
        bar = std::make_unique<UICueStatusBar>();
        bar->SetActiveCue(12.5);
        for (int i = 0; i < c.ticksBetween; ++i) {
            // With 7 ticks each step is about 0.46 s; with 98 it is about 33 ms, the timer's own
            // period. With none the loop body never runs, so there is no division by zero.
            Advance(3.25 / c.ticksBetween);
            Tick();
        }
        // Without ticks the clock still has to move, and the bar first learns of it at the next
        // change of cue.
        if (c.ticksBetween == 0) Advance(3.25);
        bar->SetActiveCue(13);
        EXPECT_EQ(Previous(), "(Previous Q12.5 3.25s )");
    }

    // Two changes on one clock reading: the second still names the first.
    bar->SetActiveCue(14.125);
    bar->SetActiveCue(2);
    EXPECT_EQ(Previous(), "(Previous Q14.125 0.0s )");
    // 61.004 s reads "61.0s" where 3.25 s kept both digits: the time is rounded to two decimals,
    // and a trailing zero is dropped as long as one decimal remains.
    Advance(61.004);
    bar->SetActiveCue(3);
    EXPECT_EQ(Previous(), "(Previous Q2 61.0s )");
}

TEST_F(CueStatusBar, CueLineCountsUpBehindTheCueText) {
    bar->SetActiveCue(5);
    // Setting the text draws the line at once with the present count; no tick is needed for the
    // first look.
    bar->SetCueText("Walk In");
    EXPECT_EQ(CueLine(), "QWalk In 0.0 s");
    EXPECT_EQ(bar->CueText(), "Walk In");
    Advance(1.3);
    Tick();
    EXPECT_EQ(CueLine(), "QWalk In 1.3 s");
    // A change of the active cue alone restarts the count on the same text.
    bar->SetActiveCue(6);
    // 0.25 s must read 0.3: halves are rounded up, where C formatting with round-half-to-even
    // would give 0.2.
    Advance(0.25);
    Tick();
    EXPECT_EQ(CueLine(), "QWalk In 0.3 s");

    // An empty text is shown once; ticks leave it while "CueTime" goes on.
    bar->SetCueText("");
    EXPECT_EQ(CueLine(), "Q 0.3 s");
    // Drops what the earlier steps published, so the exact comparison below covers the two ticks
    // alone.
    app.writes.clear();
    Advance(1);
    Tick();
    Advance(1);
    Tick();
    EXPECT_EQ(CueLine(), "Q 0.3 s");
    // The count was at 0.25 s, so the ticks fall on 1.25 and 2.25 s, published as 1.3 and 2.3. The
    // label stays at 0.3 because its text is empty.
    EXPECT_EQ(app.writes, (Writes{{"CueTime", "1.3 s"}, {"CueTime", "2.3 s"}}));
}

TEST_F(CueStatusBar, NoteReadsBackItsLabel) {
    bar->SetCueNote("Fade slowly");
    EXPECT_EQ(bar->CueNote(), "Fade slowly");
    EXPECT_EQ(bar->LabelCueNote()->text(), "Fade slowly");
    bar->SetCueNote("");
    EXPECT_EQ(bar->CueNote(), "");
}

// Text from outside may hold markup or line breaks. The labels must show markup as typed and each
// break as one space, with "\r\n" counting as a single break, while the note's getter still
// returns the text unchanged.
TEST_F(CueStatusBar, OutsideTextShowsLiterallyOnOneLine) {
    bar->SetCueNote("first\nsecond");
    bar->LabelD3SectionHint()->SetText(std::string("<b>Act 1</b>"));
    bar->SetCueText("1 <i>Top</i>\r\nof show");
    EXPECT_EQ(bar->LabelCueNote()->text(), "first second");
    EXPECT_EQ(bar->CueNote(), "first\nsecond");
    EXPECT_EQ(bar->LabelD3SectionHint()->text(), "<b>Act 1</b>");
    EXPECT_EQ(CueLine(), "Q1 <i>Top</i> of show 0.0 s");
    // QLabel detects rich text by default, so a label left at that setting would draw "<b>" as
    // bold. The search covers all labels below the bar, including ones this test does not fill.
    for (auto* label : bar->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->wordWrap());
    }
}

TEST_F(CueStatusBar, DirectionMarksInTheCueTextCannotMoveWhatIsDrawnAroundIt) {
    // Each marked text is drawn beside a twin whose marks, of the same font fallback, leave the
    // line in order. Kept inside the cue's text, the marks change nothing around it: the "Q"
    // before and the time after land on the same pixels in both. Let out, the time after a
    // right-to-left mark reads "s 0.1".
    const struct {
        const char* name;
        const char* marked;
        const char* twin;
    } kTexts[] = {
        {"a right-to-left override", "\u202E5", "\u202D5"},
        {"a right-to-left embedding", "\u202B5", "\u202A5"},
        {"a right-to-left isolate left open", "\u20675", "\u20665"},
        // The twin closes the isolate itself.
        {"a right-to-left letter before an isolate left open", "\u05D0\u2067",
         "\u05D0\u2067\u2069"},
    };
    auto* label = bar->LabelCueState();
    // A fixed size gives both images the same dimensions, and so makes them comparable pixel by
    // pixel.
    platform::Anchors::SetSize(label, 300, 20);
    // The clock stands still between two calls, so both images carry the same count and can differ
    // only through the cue's text.
    auto drawn = [&](const char* text) {
        bar->SetCueText(text);
        return controlstest::Render(*label);
    };
    for (const auto& text : kTexts) {
        SCOPED_TRACE(text.name);
        const QImage marked = drawn(text.marked);
        const QImage twin = drawn(text.twin);
        EXPECT_TRUE(marked == twin) << "drawn apart";
        // Two empty pictures would also be equal, so the drawing must differ from plain black as
        // well.
        QImage blank(marked.size(), marked.format());
        blank.fill(Qt::black);
        EXPECT_NE(marked, blank) << "nothing drawn";
    }
}

TEST_F(CueStatusBar, OpeningEmptiesTheCueLabelsAndKeepsTheTimeCode) {
    bar->SetCueNote("note");
    bar->SetCueText("text");
    bar->LabelD3SectionHint()->SetText(QStringLiteral("hint"));
    // The first show empties the three cue labels, but not the time code, which already has its
    // idle look.
    bar->show();
    EXPECT_EQ(bar->CueNote(), "");
    EXPECT_EQ(CueLine(), "");
    EXPECT_EQ(bar->LabelD3SectionHint()->text(), "");
    // Only the label was emptied; the stored cue text survives the opening.
    EXPECT_EQ(bar->CueText(), "text");
    EXPECT_EQ(TimeCode(), "00:00:00:00");
    EXPECT_EQ(RateText(), "Idle");
    EXPECT_EQ(TimeCodeColour(), kIdle);
    // Only the first show is the opening.
    bar->hide();
    bar->SetCueNote("again");
    bar->show();
    EXPECT_EQ(bar->CueNote(), "again");
}

// Fields are padded to at least two digits and are not cut or wrapped: 100 minutes and 1000 frames
// appear in full. A rate outside the known ones still shows the time in the live colour, but
// leaves the rate text as it was.
TEST_F(CueStatusBar, NetworkFramesShowTheirTimeAndRate) {
    struct Case {
        const char* name;
        int hours, minutes, seconds, frames;
        Rate rate;
        const char* time;
        const char* rateText;
    } cases[] = {
        {"24", 1, 2, 3, 4, Rate::Fps24, "01:02:03:04", "24 fps"},
        {"25", 0, 0, 0, 0, Rate::Fps25, "00:00:00:00", "25 fps"},
        {"29.97", 31, 59, 59, 29, Rate::Fps2997Drop, "31:59:59:29", "29.97 fps"},
        {"30", 10, 100, 250, 1000, Rate::Fps30, "10:100:250:1000", "30 fps"},
        {"unknown rate keeps the text", 2, 0, 0, 1, Rate{0}, "02:00:00:01", "30 fps"},
        {"rate 5 keeps the text", 2, 0, 0, 2, Rate{5}, "02:00:00:02", "30 fps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.writes.clear();
        // Brings each case back to the idle look, so the live colour and the rate text afterwards
        // are the work of this one frame.
        bar->TimeCodeTimeout();
        EXPECT_EQ(TimeCodeColour(), kIdle);
        bar->TimeCodeUpdate(c.hours, c.minutes, c.seconds, c.frames, c.rate);
        EXPECT_EQ(TimeCode(), c.time);
        EXPECT_EQ(TimeCodeColour(), kLive);
        // The time-out before it showed "Idle"; an unknown rate leaves that.
        const std::string rate = c.rate == Rate{0} || c.rate == Rate{5} ? "Idle" : c.rateText;
        EXPECT_EQ(RateText().toStdString(), rate);
        // The time is published before the status, and the status is whatever the rate label then
        // reads. An unknown rate after a time-out therefore publishes "Idle" a second time.
        EXPECT_EQ(
            app.writes,
            (Writes{{"TimeCodeStatus", "Idle"}, {"TimeCode", c.time}, {"TimeCodeStatus", rate}}));
    }

    // No time-out comes between these two frames, so the unknown rate keeps "30 fps" and not
    // "Idle".
    bar->TimeCodeUpdate(1, 2, 3, 4, Rate::Fps30);
    bar->TimeCodeUpdate(1, 2, 3, 5, Rate{7});
    EXPECT_EQ(RateText(), "30 fps");
}

// A time-out keeps the last digits on screen. It publishes the status but not the time, which has
// not changed.
TEST_F(CueStatusBar, TimeOutDimsTheLastTimeAndSaysIdle) {
    bar->TimeCodeUpdate(1, 2, 3, 4, Rate::Fps25);
    app.writes.clear();
    bar->TimeCodeTimeout();
    EXPECT_EQ(TimeCode(), "01:02:03:04");
    EXPECT_EQ(RateText(), "Idle");
    EXPECT_EQ(TimeCodeColour(), kIdle);
    EXPECT_EQ(app.writes, (Writes{{"TimeCodeStatus", "Idle"}}));
    // Without a reader a tick leaves the look alone and writes only the cue time.
    app.writes.clear();
    Tick();
    EXPECT_EQ(RateText(), "Idle");
    EXPECT_EQ(app.writes, (Writes{{"CueTime", "0.0 s"}}));
    bar->TimeCodeUpdate(1, 2, 3, 5, Rate::Fps25);
    EXPECT_EQ(RateText(), "25 fps");
    EXPECT_EQ(TimeCodeColour(), kLive);
}

TEST_F(CueStatusBar, TimeCodeLabelsAreDrawnGreenWhenLiveAndDarkGreenWhenIdle) {
    bar->show();
    // The two labels overlap, so their areas are joined. The union starts at y = -4, above the
    // bar's top edge, and is clipped to the part that a rendering can contain.
    auto timeCodeArea = [this] {
        return bar->LabelTimeCode()->geometry().united(bar->LabelFrameRate()->geometry()) &
               bar->rect();
    };
    QImage idle = controlstest::Render(*bar);
    EXPECT_TRUE(controlstest::Contains(idle, timeCodeArea(), kIdle, 4));
    EXPECT_FALSE(controlstest::Contains(idle, timeCodeArea(), kLive, 40));

    bar->TimeCodeUpdate(1, 2, 3, 4, Rate::Fps25);
    QImage live = controlstest::Render(*bar);
    EXPECT_TRUE(controlstest::Contains(live, timeCodeArea(), kLive, 4));
    // The idle colour must be gone as well, which catches a label that was not redrawn or changed
    // colour alone.
    EXPECT_FALSE(controlstest::Contains(live, timeCodeArea(), kIdle, 4));
}

// The bar grows by 274 pixels, from 626 to 900. The time code and rate keep their width and move
// right by that amount (456 to 730), while the other four keep their left edge and widen (586 to
// 860).
TEST_F(CueStatusBar, KeepsItsFramesWhenWidened) {
    struct Case {
        const char* name;
        platform::Label* label;
        QRect design;
        QRect widened;
    } cases[] = {
        {"time code", bar->LabelTimeCode(), {456, -4, 167, 29}, {730, -4, 167, 29}},
        {"frame rate", bar->LabelFrameRate(), {454, 17, 167, 29}, {728, 17, 167, 29}},
        {"cue line", bar->LabelCueState(), {5, 16, 586, 29}, {5, 16, 860, 29}},
        {"note", bar->LabelCueNote(), {5, 33, 542, 29}, {5, 33, 816, 29}},
        {"previous cue", bar->LabelPreviousCue(), {5, -4, 483, 29}, {5, -4, 757, 29}},
        {"hint", bar->LabelD3SectionHint(), {135, 33, 488, 29}, {135, 33, 762, 29}},
    };
    EXPECT_EQ(bar->size(), QSize(626, 60));
    platform::Anchors::SetSize(bar.get(), 900, 60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label->geometry(), c.widened);
    }
    // Going back must restore the exact design frames, so resizing may not build up rounding
    // errors.
    platform::Anchors::SetSize(bar.get(), 626, 60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label->geometry(), c.design);
    }
    EXPECT_TRUE(bar->LabelCueNote()->Italic());
    EXPECT_TRUE(bar->LabelD3SectionHint()->Italic());
    EXPECT_FALSE(bar->LabelCueState()->Italic());
    // QFontInfo reports the family Qt really uses, whereas the font itself would only repeat what
    // was asked for.
    EXPECT_EQ(QFontInfo(bar->LabelTimeCode()->font()).family(), "Liberation Mono");
    EXPECT_EQ(bar->LabelTimeCode()->font().pixelSize(), 20);
}

// LTC from libltc's encoder, through a real reader on the fake audio stream.
class CueStatusBarWithLtc : public CueStatusBar {
protected:
    void SetUp() override {
        platform::Dialogs::Fake fake;
        fake.messageBox = [](const std::string&) {};
        platform::Dialogs::SetFake(fake);
        audio = std::make_shared<FakeAudioState>();
        audio->devices = {kDevice};
        reader = LibLTC::Create(std::make_unique<FakeAudio>(audio), nullptr);
        // Set before the base SetUp, so the reader is already available when the bar is built.
        app.ltc = reader.get();
        CueStatusBar::SetUp();
        // The signal starts at 01:02:03:00, so playing through frame 4 must show 01:02:03:04.
        signal = EncodeLtc(kLtcRates[1], 1, 2, 3, 0, 40);
    }
    void TearDown() override {
        // The base class destroys the bar here while the reader still lives. Left to the
        // destructors, the reader would go first, being a member of the derived class.
        CueStatusBar::TearDown();
        platform::Dialogs::SetFake({});
    }

    // Plays the signal up to just past frame k and lets the reader poll it all.
    void PlayThrough(int frame) {
        // Writes only the samples not yet played, so successive calls form one unbroken signal.
        // The ring exists once the reader has asked for its stream; the tests open an input before
        // the first call.
        audio->Play(signal.Slice(played, signal.Through(frame)));
        played = signal.Through(frame);
        while (audio->recording->Available() > 0) reader->TimerEvent();
    }

    const AudioDevice kDevice{1, "Interface", 2};
    std::shared_ptr<FakeAudioState> audio;
    std::shared_ptr<LibLTC> reader;
    LtcSignal signal;
    std::size_t played = 0;
};

TEST_F(CueStatusBarWithLtc, ShowsTheRunningTimeAndPublishesIt) {
    // Without an input the reader is inactive and the labels stay as they are.
    Tick();
    EXPECT_EQ(RateText(), "Idle");
    EXPECT_EQ(app.Of("TimeCode"), std::vector<std::string>{});

    reader->OpenInput(kDevice, 1);
    PlayThrough(4);
    app.writes.clear();
    Tick();
    // One tick publishes the cue time first and then the time code. "SMPTE" appears on the label
    // alone and is not published as a status.
    EXPECT_EQ(app.writes, (Writes{{"CueTime", "0.0 s"}, {"TimeCode", "01:02:03:04"}}));
    EXPECT_EQ(TimeCode(), "01:02:03:04");
    EXPECT_EQ(RateText(), "SMPTE");
    EXPECT_EQ(TimeCodeColour(), kLive);
    // Each pass feeds one more frame before its tick, so each tick has a new time to publish and
    // none is skipped or repeated.
    for (int frame = 5; frame <= 7; ++frame) {
        PlayThrough(frame);
        Advance(0.04);
        Tick();
    }
    EXPECT_EQ(TimeCode(), "01:02:03:07");
    EXPECT_EQ(app.Of("TimeCode"), (std::vector<std::string>{"01:02:03:04", "01:02:03:05",
                                                            "01:02:03:06", "01:02:03:07"}));
    EXPECT_EQ(app.Of("TimeCodeStatus"), std::vector<std::string>{});
}

TEST_F(CueStatusBarWithLtc, GoesIdleOneSecondAfterTheFeedStops) {
    reader->OpenInput(kDevice, 1);
    PlayThrough(4);
    Tick();
    ASSERT_EQ(RateText(), "SMPTE");
    Advance(0.99);
    Tick();
    EXPECT_EQ(RateText(), "SMPTE");
    // The two steps add up to exactly one second, so the limit counts as reached at 1 s and not
    // only beyond it.
    Advance(0.01);
    Tick();
    EXPECT_EQ(TimeCode(), "01:02:03:04");
    EXPECT_EQ(RateText(), "Idle");
    EXPECT_EQ(TimeCodeColour(), kIdle);
    // A network frame now stays; the stale reader does not dim it again.
    bar->TimeCodeUpdate(5, 0, 0, 0, Rate::Fps30);
    Advance(1);
    Tick();
    EXPECT_EQ(RateText(), "30 fps");
    EXPECT_EQ(TimeCodeColour(), kLive);
    // A new frame brings the LTC look back.
    PlayThrough(5);
    Tick();
    EXPECT_EQ(TimeCode(), "01:02:03:05");
    EXPECT_EQ(RateText(), "SMPTE");
    EXPECT_EQ(TimeCodeColour(), kLive);
}

// A reader that stops or disappears must not wait for the one-second limit: the clock does not
// move here, yet the next tick already shows the idle look.
TEST_F(CueStatusBarWithLtc, GoesIdleAtTheTickAfterTheReaderStopsOrGoes) {
    struct Case {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"stopped", [this] { reader->Stop(); }},
        {"gone", [this] { app.ltc = nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.ltc = reader.get();
        reader->OpenInput(kDevice, 1);
        // The second case opens the input again after the first one stopped it, and replays the
        // signal from its start to reach the same frame 4.
        played = 0;
        PlayThrough(4);
        Tick();
        ASSERT_EQ(RateText(), "SMPTE");
        c.end();
        app.writes.clear();
        Tick();
        EXPECT_EQ(TimeCode(), "01:02:03:04");
        EXPECT_EQ(RateText(), "Idle");
        EXPECT_EQ(TimeCodeColour(), kIdle);
        // The end of LTC changes only the look. Unlike a network time-out, it publishes no
        // "TimeCodeStatus".
        EXPECT_EQ(app.writes, (Writes{{"CueTime", "0.0 s"}}));
    }
}

TEST_F(CueStatusBarWithLtc, NetworkTimeOutWhileLtcRunsShowsIdleForOneTick) {
    reader->OpenInput(kDevice, 1);
    PlayThrough(4);
    Tick();
    bar->TimeCodeTimeout();
    EXPECT_EQ(RateText(), "Idle");
    EXPECT_EQ(TimeCodeColour(), kIdle);
    PlayThrough(5);
    Tick();
    EXPECT_EQ(RateText(), "SMPTE");
    EXPECT_EQ(TimeCodeColour(), kLive);
    // The single status comes from the network time-out; the return to LTC does not publish one.
    EXPECT_EQ(app.Of("TimeCodeStatus"), std::vector<std::string>{"Idle"});
    EXPECT_EQ(app.Of("TimeCode"), (std::vector<std::string>{"01:02:03:04", "01:02:03:05"}));
}

// MIDI time code from python3 over 127.0.0.1 to a real socket, wired as the main window does.
TEST_F(CueStatusBar, FollowsNetworkTimeCodeFromARealSocket) {
    TimeCodeSocket socket;
    // Port 0 lets the system choose a free port, which the sender is then told through BoundPort.
    ASSERT_TRUE(socket.Bind(0));
    socket.TimeOutFrames = 3;
    int timeOuts = 0;
    // The socket passes a fifth number before the rate, which the bar does not take.
    socket.TImeCode.Set([this](int h, int m, int s, int f, int, Rate rate) {
        bar->TimeCodeUpdate(h, m, s, f, rate);
    });
    socket.TimedOut.Set([this, &timeOuts] {
        ++timeOuts;
        bar->TimeCodeTimeout();
    });

    QProcess sender;
    // Sends three full-frame messages as hex text. In MIDI time code the hour byte also carries
    // the rate: 0x41 is rate code 2 (29.97 drop) shifted left by five bits, plus hour 1. The frame
    // byte runs from 0 to 2, so the last time is 01:02:03:02.
    const QString script = QStringLiteral(
        "import socket,sys\n"
        "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
        "for f in range(3):\n"
        "  s.sendto(('MIDI f0 7f 7f 01 01 41 02 03 %02x f7' % f).encode(),"
        "('127.0.0.1',int(sys.argv[1])))\n");
    sender.start("python3", {"-c", script, QString::number(socket.BoundPort())});
    ASSERT_TRUE(sender.waitForFinished(30000));
    ASSERT_EQ(sender.exitCode(), 0) << sender.readAllStandardError().toStdString();

    ASSERT_TRUE(testsupport::WaitFor([this] { return TimeCode() == "01:02:03:02"; }));
    EXPECT_EQ(RateText(), "29.97 fps");
    EXPECT_EQ(TimeCodeColour(), kLive);
    EXPECT_EQ(app.Of("TimeCodeStatus").back(), "29.97 fps");

    // Three frame periods later the socket gives up.
    ASSERT_TRUE(testsupport::WaitFor([&] { return timeOuts == 1; }));
    EXPECT_EQ(TimeCode(), "01:02:03:02");
    EXPECT_EQ(RateText(), "Idle");
    EXPECT_EQ(TimeCodeColour(), kIdle);
    EXPECT_EQ(app.Of("TimeCodeStatus").back(), "Idle");
}

}  // namespace
