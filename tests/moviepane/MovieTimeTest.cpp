// Movie time: opening a file, the span of the log its timeline shows, the timeline and the bar
// following each other, and seeking to the console's active cue.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PaneSupport.h"
#include "log/LogFileWriter.h"
#include "media/MovieView.h"
#include "moviepane/MovieSession.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Beep.h"
#include "platform/Errors.h"
#include "platform/FileTimes.h"
#include "platform/Guard.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/LogFiles.h"
#include "show/MacroEvent.h"
#include "show/MovieEventsReader.h"
#include "show/MovieSpan.h"
#include "show/ShowData.h"
#include "tests/common/MovieClips.h"
#include "tests/common/Scoped.h"
#include "tests/common/StepHolder.h"
#include "tests/common/TestSupport.h"
#include "tests/show/ShowFixtures.h"

using platform::DateTime;
using testsupport::Clip;
using testsupport::ClipFile;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A movie view that loads nothing: its duration, position and seeks are the test's.
class FakeMovieView : public platform::MovieView {
public:
    // Reported at load when set; otherwise the view knows no duration until Report.
    std::optional<double> durationAtLoad;
    // Keyframe snapping: a seek lands on the whole second before it.
    bool snapToSeconds = false;
    bool throwOnSeek = false;

    void SetMovie(const platform::Movie& movie) override {
        movie_ = movie;
        position_ = 0;
        duration_ = durationAtLoad.value_or(kNaN);
    }
    platform::Movie CurrentMovie() const override { return movie_; }
    double Duration() const override { return duration_; }
    bool HasFailed() const override { return false; }
    double Position() const override { return position_; }
    void SetPosition(double seconds) override {
        if (throwOnSeek) throw platform::RuntimeException("seek failed");
        position_ = std::clamp(seconds, 0.0, std::isfinite(duration_) ? duration_ : 0.0);
        if (snapToSeconds) position_ = std::floor(position_);
    }
    void Play() override {}
    void Stop() override {}

    void Report(double duration) {
        duration_ = duration;
        DurationChanged.Raise(*this);
    }

private:
    platform::Movie movie_;
    double duration_ = kNaN;
    double position_ = 0;
};

// The log is read off the window thread: the list is whole once it is no longer Reading.
bool WaitForTheRead(const UIMoviePlayer& player) {
    return testsupport::WaitFor([&] { return !player.Timeline->EventList()->Reading; });
}

struct Firing {
    std::int64_t list;
    double number;
    double offset;
};

// Holds the alert and the creation times of files for the test's length; a Preferences folder
// of its own receives the log files, read in Berlin's time.
class MovieTime : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBeepSource([this] { ++beeps; });
        platform::SetFileCreationTimeSource([this](const std::filesystem::path& file) {
            const auto found = created.find(file);
            return found == created.end() ? std::nullopt : std::optional(found->second);
        });
        panetest::ProgramShow().Cues.clear();
        pane.MovieLoaded.Set([this](const std::filesystem::path& file) { loaded.push_back(file); });
    }
    void TearDown() override {
        platform::SetBeepSource({});
        platform::SetFileCreationTimeSource({});
    }

    // A copy of a clip under another name, so that each can have its own creation time.
    std::filesystem::path Copy(Clip clip, const char* name) {
        const auto file = folder.Path() / name;
        std::filesystem::copy_file(ClipFile(clip), file,
                                   std::filesystem::copy_options::overwrite_existing);
        return file;
    }

    // Writes events to the hour files through the program's own writer.
    static void Log(const std::vector<std::shared_ptr<LogEvent>>& events) {
        std::vector<const LogEvent*> batch;
        for (const auto& event : events) batch.push_back(event.get());
        LogFileWriter::WriteLogs(batch);
    }
    static std::shared_ptr<LogEvent> Cue(double number, const DateTime& at) {
        auto cue = std::make_shared<CueEvent>(1, number, 1.0f);
        cue->EventTime = at;
        return cue;
    }
    static std::shared_ptr<LogEvent> Command(const char* text, const DateTime& at) {
        auto command = std::make_shared<CommandLineEvent>(text, 1);
        command->EventTime = at;
        return command;
    }

    // A list placed directly on the timeline, its firings seconds after the origin.
    void ShowFirings(const DateTime& origin, const std::vector<Firing>& firings) {
        auto list = std::make_shared<LogEventList>();
        list->StartTime = origin;
        for (const Firing& f : firings) {
            auto cue = std::make_shared<CueEvent>(panetest::ProgramShow(), f.list, f.number, 1.0f);
            cue->EventTime = origin.AddSeconds(f.offset);
            list->LogEvents.push_back(cue);
        }
        pane.Timeline->SetEventList(list);
    }

    // Seconds after the list's origin of each event, and whether each is a cue.
    static std::vector<std::pair<double, bool>> Offsets(const LogEventList& list) {
        std::vector<std::pair<double, bool>> offsets;
        for (const auto& event : list.LogEvents) {
            const double offset =
                event->EventTime->SecondsFrom1970() - list.StartTime->SecondsFrom1970();
            offsets.emplace_back(std::round(offset * 1000) / 1000,
                                 dynamic_cast<CueEvent*>(event.get()) != nullptr);
        }
        return offsets;
    }

    testsupport::ScopedTimeZone zone{"Europe/Berlin"};
    showtest::ScopedPreferences preferences;
    testsupport::TempFolder folder;
    std::map<std::filesystem::path, DateTime> created;
    int beeps = 0;
    std::vector<std::filesystem::path> loaded;
    UIMoviePlayer pane;
};

// The pane's bar drives a fake view an hour long, so that seeks land anywhere.
class FollowingTheConsole : public MovieTime {
protected:
    void SetUp() override {
        MovieTime::SetUp();
        view.durationAtLoad = 3600;
        pane.Controller->MoviePlayer(&view);
        view.SetMovie(platform::Movie(QStringLiteral("/recordings/show.mov")));
    }
    void MoveTo(double seconds) {
        pane.Controller->SetPosition(seconds);
        ASSERT_EQ(view.Position(), seconds);
        ASSERT_EQ(pane.Timeline->Position(), seconds);
    }

    const DateTime origin{2026, 6, 12, 20, 0, 0};
    FakeMovieView view;
};

struct NearestCase {
    const char* name;
    std::vector<Firing> firings;
    double from;
    double expected;
};

}  // namespace

TEST_F(FollowingTheConsole, SeeksToTheNearestFiringOfTheActiveCueInList1) {
    const std::vector<Firing> worked = {{1, 12, 65}, {1, 12, 1800}, {1, 13, 1500}};
    const NearestCase kCases[] = {
        {"nearer the later firing", worked, 1500, 1800},
        {"equally near both: the earlier", worked, 932.5, 65},
        {"a tie between two firings goes to the earlier", {{1, 12, 100}, {1, 12, 300}}, 200, 100},
        {"a firing at the movie's start", {{1, 12, 0}, {1, 12, 40}}, 15, 0},
        {"fired only in list 2", {{2, 12, 100}}, 50, 50},
        {"never fired", {{1, 11, 100}}, 50, 50},
    };
    for (const NearestCase& c : kCases) {
        SCOPED_TRACE(c.name);
        pane.SetFollowActiveCue(false);
        pane.SetActiveCue(0);
        ShowFirings(origin, c.firings);
        MoveTo(c.from);
        pane.SetFollowActiveCue(true);
        pane.SetActiveCue(12);
        EXPECT_EQ(view.Position(), c.expected);
        EXPECT_EQ(pane.Timeline->Position(), c.expected);
    }
    // A cue logged as -0 is cue 0.
    ShowFirings(origin, {{1, -0.0, 20}});
    pane.SetActiveCue(0);
    EXPECT_EQ(view.Position(), 20);
}

TEST_F(FollowingTheConsole, TheSameCueToldTwiceMovesNothingTheSecondTime) {
    ShowFirings(origin, {{1, 12, 65}, {1, 12, 1800}});
    pane.SetFollowActiveCue(true);
    MoveTo(1500);
    pane.SetActiveCue(12);
    EXPECT_EQ(view.Position(), 1800);
    MoveTo(100);
    pane.SetActiveCue(12);
    EXPECT_EQ(view.Position(), 100);
}

TEST_F(FollowingTheConsole, ACueToldWhileNotFollowingIsSoughtWhenFollowingIsSwitchedOn) {
    ShowFirings(origin, {{1, 12, 65}, {1, 12, 1800}});
    MoveTo(1500);
    pane.SetActiveCue(12);
    EXPECT_EQ(pane.ActiveCue(), 12);
    EXPECT_EQ(view.Position(), 1500);
    pane.SetFollowActiveCue(true);
    EXPECT_TRUE(pane.FollowActiveCue());
    EXPECT_EQ(view.Position(), 1800);
    // Switched on again while on: it seeks again.
    MoveTo(10);
    pane.SetFollowActiveCue(true);
    EXPECT_EQ(view.Position(), 65);
    pane.SetFollowActiveCue(false);
    MoveTo(1000);
    pane.SetActiveCue(13);
    pane.SetActiveCue(12);
    EXPECT_EQ(view.Position(), 1000);
}

TEST_F(FollowingTheConsole, WhileTheSearchPopupIsOpenCuesAreStoredAndNotSought) {
    ShowFirings(origin, {{1, 12, 65}, {1, 13, 400}});
    pane.SetFollowActiveCue(true);
    MoveTo(1000);
    pane.SetSearchWindowOpen(true);
    pane.SetActiveCue(12);
    EXPECT_EQ(pane.ActiveCue(), 12);
    pane.SetFollowActiveCue(true);
    pane.GoToActiveCue();
    EXPECT_EQ(view.Position(), 1000);
    pane.SetSearchWindowOpen(false);
    // The cue told meanwhile is not sought; the next different one is.
    pane.SetActiveCue(12);
    EXPECT_EQ(view.Position(), 1000);
    pane.SetActiveCue(13);
    EXPECT_EQ(view.Position(), 400);
}

TEST_F(FollowingTheConsole, ATimelineDragMovesTheMovieWithoutComingBackToTheTimeline) {
    // The view lands on the whole second, so a position sent back would show.
    view.snapToSeconds = true;
    pane.Timeline->SetPosition(30.4);
    pane.Timeline->PositionChanged();
    EXPECT_EQ(view.Position(), 30);
    EXPECT_EQ(pane.Timeline->Position(), 30.4);
    EXPECT_FALSE(pane.Controller->PreventPositionChangeEvents);
    // The bar's own moves still reach the timeline.
    pane.Controller->SetPosition(50.7);
    EXPECT_EQ(pane.Timeline->Position(), 50);

    view.throwOnSeek = true;
    pane.Timeline->SetPosition(70);
    EXPECT_THROW(pane.Timeline->PositionChanged(), platform::RuntimeException);
    EXPECT_FALSE(pane.Controller->PreventPositionChangeEvents);
    view.throwOnSeek = false;
    pane.Controller->SetPosition(80);
    EXPECT_EQ(pane.Timeline->Position(), 80);
}

struct SecondMovieCase {
    const char* name;
    bool durationAtLoad;
};

TEST_F(MovieTime, ASecondMovieNeverShowsOrSeeksByTheFirstMoviesCues) {
    const DateTime first(2026, 6, 12, 20, 0, 0);
    const DateTime second(2026, 6, 12, 21, 0, 0);
    Log({Cue(12, first.AddSeconds(30)), Cue(13, second.AddSeconds(40)),
         Command("Go", second.AddSeconds(50))});
    const auto a = Copy(Clip::TenSecondMp4, "a.mp4");
    const auto b = Copy(Clip::TenSecondMp4, "b.mp4");
    created = {{a, first}, {b, second}};

    for (const SecondMovieCase c : {SecondMovieCase{"duration known at load", true},
                                    SecondMovieCase{"duration reported later", false}}) {
        SCOPED_TRACE(c.name);
        FakeMovieView view;
        if (c.durationAtLoad) view.durationAtLoad = 600;
        pane.Controller->MoviePlayer(&view);
        const auto arrive = [&] {
            if (!c.durationAtLoad) {
                view.Report(600);
                pane.Controller->DurationCheckTimer.RunAction();
            }
            ASSERT_TRUE(WaitForTheRead(pane));
        };
        pane.SetFollowActiveCue(true);
        pane.SetActiveCue(1);

        pane.OpenMovieFile(a);
        arrive();
        ASSERT_EQ(Offsets(*pane.Timeline->EventList()),
                  (std::vector<std::pair<double, bool>>{{30, true}}));
        pane.SetActiveCue(12);
        EXPECT_EQ(view.Position(), 30);

        pane.OpenMovieFile(b);
        EXPECT_EQ(pane.Timeline->StartTime(), second);
        if (!c.durationAtLoad) {
            // Before the new duration arrives, the timeline holds nothing of the old movie.
            EXPECT_TRUE(pane.Timeline->EventList()->LogEvents.empty());
            pane.SetActiveCue(99);
            pane.SetActiveCue(12);
            EXPECT_EQ(view.Position(), 0);
        }
        arrive();
        EXPECT_EQ(Offsets(*pane.Timeline->EventList()),
                  (std::vector<std::pair<double, bool>>{{40, true}, {50, false}}));
        EXPECT_EQ(pane.Timeline->Duration(), 600);
        EXPECT_EQ(view.Position(), 0);
        pane.SetActiveCue(13);
        EXPECT_EQ(view.Position(), 40);
        pane.SetActiveCue(12);
        EXPECT_EQ(view.Position(), 40);

        // A later change of duration renews the span.
        view.Report(45);
        EXPECT_EQ(pane.Timeline->Duration(), 45);
        ASSERT_TRUE(WaitForTheRead(pane));
        EXPECT_EQ(Offsets(*pane.Timeline->EventList()),
                  (std::vector<std::pair<double, bool>>{{40, true}}));
        pane.Controller->MoviePlayer(pane.Playback);
        pane.SetFollowActiveCue(false);
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(MovieTime, AFileThatGivesNoMovieChangesNothingAndSoundsTheAlert) {
    const auto movie = Copy(Clip::TenSecondMp4, "show.mp4");
    created[movie] = DateTime(2026, 6, 12, 20, 0, 0);
    pane.OpenMovieFile(movie);
    ASSERT_TRUE(testsupport::WaitFor([&] { return pane.Timeline->Duration() > 9; },
                                     testsupport::kSlowFactMs, "the movie's length",
                                     [&] { return pane.Playback->Describe(); }));
    const auto list = pane.Timeline->EventList();
    const auto startTime = pane.Timeline->StartTime();
    const auto shown = pane.Playback->CurrentMovie();
    ASSERT_EQ(loaded, std::vector<std::filesystem::path>{movie});

    std::filesystem::create_directory(folder.Path() / "folder.mov");
    for (const auto& file : {ClipFile(Clip::TextNamedMp4), folder.Path() / "folder.mov",
                             folder.Path() / "missing.mov"}) {
        SCOPED_TRACE(file);
        beeps = 0;
        pane.OpenMovieFile(file);
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(pane.File, movie);
        EXPECT_EQ(pane.Recordings->SelectedFile, movie.string());
        EXPECT_EQ(pane.Playback->CurrentMovie(), shown);
        EXPECT_EQ(pane.Timeline->EventList(), list);
        EXPECT_EQ(pane.Timeline->StartTime(), startTime);
        EXPECT_GT(pane.Timeline->Duration(), 9);
    }
    beeps = 0;
    pane.OpenMovieFile({});
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(MovieTime, ARecordingWithoutItsIndexGivesThePaneBackToTheMovieBefore) {
    const auto movie = Copy(Clip::TenSecondMp4, "show.mp4");
    const auto recording = Copy(Clip::TruncatedMp4, "recording.mp4");
    const DateTime start(2026, 6, 12, 20, 0, 0);
    created = {{movie, start}, {recording, start.AddSeconds(60)}};
    Log({Cue(12, start.AddSeconds(3))});
    pane.OpenMovieFile(movie);
    // Its read whole (one stopped before would read again, into a new list) and on show: the
    // view goes back only to a movie that gave a frame.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            const auto& read = *pane.Timeline->EventList();
            return !read.Reading && !read.LogEvents.empty() && pane.Timeline->Duration() > 9 &&
                   !pane.Playback->CurrentFrame().isNull();
        },
        testsupport::kSlowFactMs, "the first movie's whole read, length and frame",
        [&] { return pane.Playback->Describe(); }));
    const auto list = pane.Timeline->EventList();
    const auto session = pane.Session();
    const auto startTime = pane.Timeline->StartTime();

    // Its head is a movie's: it is opened and announced, and the old movie's cues go at once.
    pane.OpenMovieFile(recording);
    EXPECT_EQ(loaded.back(), recording);
    EXPECT_EQ(pane.Recordings->SelectedFile, recording.string());
    EXPECT_TRUE(pane.Timeline->EventList()->LogEvents.empty());
    EXPECT_EQ(beeps, 0);

    // The view finds no movie in it and goes back to the one before: so does the pane.
    ASSERT_TRUE(testsupport::WaitFor([&] { return beeps > 0; }))
        << "the view's refusal of the recording";
    EXPECT_FALSE(pane.Playback->HasFailed());
    EXPECT_EQ(pane.Playback->CurrentMovie().Path().toStdString(), movie.string());
    EXPECT_EQ(pane.Session(), session);
    EXPECT_EQ(pane.Timeline->EventList(), list);
    EXPECT_EQ(pane.Timeline->StartTime(), startTime);
    EXPECT_GT(pane.Timeline->Duration(), 9);
    EXPECT_GT(pane.Controller->Scrubber->MaximumValue(), 9);
    EXPECT_EQ(pane.File, movie);
    EXPECT_EQ(pane.Recordings->SelectedFile, movie.string());
    EXPECT_EQ(loaded.back(), movie);
    EXPECT_EQ(beeps, 1);

    // With no movie before it, the refusal leaves a pane that covers nothing.
    UIMoviePlayer fresh;
    fresh.OpenMovieFile(recording);
    ASSERT_TRUE(testsupport::WaitFor([&] { return fresh.Playback->HasFailed(); }))
        << "the view's refusal with nothing before";
    EXPECT_EQ(fresh.Timeline->Duration(), 0);
    EXPECT_EQ(fresh.Timeline->Position(), 0);
    EXPECT_TRUE(fresh.Timeline->EventList()->LogEvents.empty());
    EXPECT_EQ(fresh.Controller->Scrubber->MaximumValue(), 0);
    EXPECT_EQ(beeps, 2);
}

struct RoadCase {
    const char* name;
    Clip clip;
    DateTime origin;
};

TEST_F(MovieTime, TheRealPlayerShowsItsSpanOfTheLogAndSeeksToTheActiveCue) {
    const RoadCase kCases[] = {
        {"mp4 across an hour boundary", Clip::TenSecondMp4, DateTime(2026, 6, 12, 20, 59, 55)},
        // 02:59:55 summer time, five seconds before the clocks go back to 02:00.
        {"mov across the autumn change", Clip::MjpegMov,
         DateTime::FromUtcNanoseconds(1792889995LL * 1000000000LL)},
    };
    for (const RoadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        showtest::ScopedPreferences logs;
        const DateTime& o = c.origin;
        auto macro = std::make_shared<MacroEvent>(4, "Macro 4");
        macro->EventTime = o.AddSeconds(6);
        Log({Cue(5, o.AddSeconds(-2)), Cue(1, o), Cue(12, o.AddSeconds(3)),
             Command("Go", o.AddSeconds(4)), macro, Cue(12, o.AddSeconds(8)),
             Command("Chan 1 At Full", o.AddSeconds(9.5)), Cue(7, o.AddSeconds(12))});
        const auto file = Copy(c.clip, c.clip == Clip::MjpegMov ? "road.mov" : "road.mp4");
        created[file] = o;

        UIMoviePlayer player;
        player.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
        player.OpenMovieFile(file);
        ASSERT_TRUE(testsupport::WaitFor([&] { return player.Timeline->Duration() > 9; },
                                         testsupport::kSlowFactMs, "the movie's length",
                                         [&] { return player.Playback->Describe(); }));
        ASSERT_TRUE(WaitForTheRead(player));
        EXPECT_EQ(player.Timeline->Duration(), player.Playback->Duration());
        EXPECT_EQ(player.Timeline->EventList()->StartTime, o);
        EXPECT_EQ(Offsets(*player.Timeline->EventList()),
                  (std::vector<std::pair<double, bool>>{
                      {0, true}, {3, true}, {4, false}, {8, true}, {9.5, false}}));

        player.SetFollowActiveCue(true);
        player.Controller->SetPosition(6.5);
        player.SetActiveCue(12);
        EXPECT_DOUBLE_EQ(player.Playback->Position(), 8);
        EXPECT_DOUBLE_EQ(player.Controller->Position(), 8);
        EXPECT_DOUBLE_EQ(player.Timeline->Position(), 8);
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return std::abs(player.Playback->Position() - 8) < 0.2; }));
        player.SetActiveCue(1);
        EXPECT_DOUBLE_EQ(player.Playback->Position(), 0);
    }
}

TEST_F(MovieTime, WithoutACreationTimeTheOriginIsTheLastWriteLessTheDuration) {
    const auto file = Copy(Clip::TenSecondMp4, "nobirth.mp4");
    const DateTime end(2026, 6, 12, 21, 0, 0);
    std::filesystem::last_write_time(
        file, std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(
                  std::chrono::nanoseconds(end.UtcNanoseconds()))));
    Log({Cue(12, end.AddSeconds(-13)), Cue(13, end.AddSeconds(-8)), Cue(14, end.AddSeconds(-1))});

    pane.OpenMovieFile(file);
    EXPECT_FALSE(pane.Timeline->StartTime());
    ASSERT_TRUE(testsupport::WaitFor([&] { return pane.Timeline->Duration() > 9; },
                                     testsupport::kSlowFactMs, "the movie's length",
                                     [&] { return pane.Playback->Describe(); }));
    ASSERT_TRUE(WaitForTheRead(pane));
    const double duration = pane.Controller->Duration();
    ASSERT_TRUE(pane.Timeline->StartTime());
    EXPECT_NEAR(pane.Timeline->StartTime()->SecondsFrom1970(), end.SecondsFrom1970() - duration,
                1e-6);
    const auto& list = *pane.Timeline->EventList();
    ASSERT_EQ(list.LogEvents.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<CueEvent>(list.LogEvents[0])->Number, 13);
    EXPECT_EQ(std::dynamic_pointer_cast<CueEvent>(list.LogEvents[1])->Number, 14);
}

TEST_F(MovieTime, ASessionReadsTheLogOncePerLengthForEveryoneHoldingIt) {
    const DateTime origin(2026, 6, 12, 20, 0, 0);
    Log({Cue(12, origin.AddSeconds(30))});
    const auto a = Copy(Clip::TenSecondMp4, "a.mp4");
    created = {{a, origin}};
    FakeMovieView view;
    pane.Controller->MoviePlayer(&view);
    pane.OpenMovieFile(a);
    const std::shared_ptr<MovieSession> session = pane.Session();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->StartTime(), origin);
    const auto atOpen = session->EventList();
    EXPECT_EQ(pane.Timeline->EventList(), atOpen);
    // Another holder, as the full-screen window is.
    std::vector<std::shared_ptr<LogEventList>> replacements;
    const auto watch = session->WatchEvents(
        {.replaced = [&](const auto& list) { replacements.push_back(list); }, .grew = {}});
    view.Report(600);
    pane.Controller->DurationCheckTimer.RunAction();
    ASSERT_TRUE(WaitForTheRead(pane));
    // The first read fills the list everyone already holds.
    const auto read = session->EventList();
    EXPECT_EQ(read, atOpen);
    EXPECT_EQ(pane.Timeline->EventList(), read);
    EXPECT_TRUE(replacements.empty());
    EXPECT_EQ(Offsets(*read), (std::vector<std::pair<double, bool>>{{30, true}}));

    // A cue logged since shows only when the span is read again: the same length told by
    // another holder (the full-screen window) is no new read, a corrected one is.
    Log({Cue(13, origin.AddSeconds(40))});
    session->ReadEvents(600);
    EXPECT_EQ(session->EventList(), read);
    session->ReadEvents(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(session->EventList(), read);
    session->ReadEvents(500);
    // The new list reaches every holder at once, once, the pane's strip without a length of
    // its own.
    ASSERT_EQ(replacements.size(), 1u);
    EXPECT_NE(replacements[0], read);
    EXPECT_EQ(replacements[0], session->EventList());
    EXPECT_EQ(pane.Timeline->EventList(), session->EventList());
    ASSERT_TRUE(testsupport::WaitFor([&] { return !session->EventList()->Reading; }));
    EXPECT_EQ(replacements.size(), 1u);
    EXPECT_EQ(pane.Timeline->EventList(), session->EventList());
    EXPECT_EQ(Offsets(*session->EventList()),
              (std::vector<std::pair<double, bool>>{{30, true}, {40, true}}));

    // What is no movie gives no session, and the pane keeps the one it has.
    const auto text = folder.Path() / "notes.mp4";
    std::ofstream(text) << "not a movie\n";
    EXPECT_EQ(MovieSession::Open(text), nullptr);
    pane.OpenMovieFile(text);
    EXPECT_EQ(pane.Session(), session);
    pane.Controller->MoviePlayer(pane.Playback);
}

// A long evening in one hour file, written directly: a command line a line, every tenth line a
// firing of cues 1 to 100, and cue 999 fired once, on the last line.
void WriteLongHour(const DateTime& origin, int lines) {
    std::ofstream out(LogFilePath(origin), std::ios::binary | std::ios::app);
    char line[256];
    for (int i = 0; i < lines; ++i) {
        const double stamp = origin.SecondsFrom1970() + 3000.0 * i / lines;
        if (i + 1 == lines || i % 10 == 0) {
            const int number = i + 1 == lines ? 999 : 1 + (i / 10) % 100;
            std::snprintf(line, sizeof line,
                          "%.4f: {\"EventType\":\"Cue\",\"List\":1,\"Number\":%d,"
                          "\"Progress\":1.0,\"TimeStamp\":%.4f}\n",
                          stamp, number, stamp);
        } else {
            std::snprintf(line, sizeof line,
                          "%.4f: {\"EventType\":\"CommandLine\",\"Command\":\"LIVE: Chan %d At "
                          "Full #\",\"UserID\":1,\"TimeStamp\":%.4f}\n",
                          stamp, i % 512, stamp);
        }
        out << line;
    }
}

TEST_F(MovieTime, ALongLogFillsTheTimelineInOrderAndFollowingWaitsForAllOfIt) {
    const DateTime origin(2026, 6, 12, 20, 0, 0);
    constexpr int kLines = 200000;
    WriteLongHour(origin, kLines);
    const auto file = Copy(Clip::TenSecondMp4, "long.mp4");
    created = {{file, origin}};
    FakeMovieView view;
    view.durationAtLoad = 3600;
    pane.Controller->MoviePlayer(&view);
    pane.SetFollowActiveCue(true);
    pane.SetActiveCue(999);

    pane.OpenMovieFile(file);
    const auto list = pane.Timeline->EventList();
    ASSERT_TRUE(list->Reading);
    std::vector<std::size_t> sizes;
    std::vector<double> positionsWhileReading;
    const auto watch =
        pane.Session()->WatchEvents({.replaced = {}, .grew = [&](bool complete) {
                                         sizes.push_back(list->LogEvents.size());
                                         if (!complete)
                                             positionsWhileReading.push_back(view.Position());
                                     }});
    ASSERT_TRUE(WaitForTheRead(pane));

    // The window took the events in several turns while the read went on, each adding to what
    // the timeline already showed.
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_LT(sizes.front(), static_cast<std::size_t>(kLines));
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
    EXPECT_EQ(pane.Timeline->EventList(), list);
    ASSERT_EQ(list->LogEvents.size(), static_cast<std::size_t>(kLines));
    // In the log's order, and the same as one read in a piece.
    const auto whole =
        GetMovieEvents(Show(), file, origin, platform::FileModificationTime(file), 3600);
    ASSERT_EQ(whole->LogEvents.size(), list->LogEvents.size());
    for (std::size_t i = 0; i < list->LogEvents.size(); ++i) {
        ASSERT_EQ(list->LogEvents[i]->EventTime, whole->LogEvents[i]->EventTime) << i;
        ASSERT_EQ(dynamic_cast<CueEvent*>(list->LogEvents[i].get()) != nullptr,
                  dynamic_cast<CueEvent*>(whole->LogEvents[i].get()) != nullptr)
            << i;
    }
    EXPECT_EQ(list->CueTimes().Between(0, 1e12).size(), static_cast<std::size_t>(kLines / 10 + 1));

    // Cue 999 is on the last line: following moved nothing until the list was whole.
    for (double position : positionsWhileReading) EXPECT_EQ(position, 0);
    // It fired 15 ms before 3000 s; a view that tells no frame rate counts 30 frames a second,
    // and the cue's first frame is the one that begins at 3000 s.
    EXPECT_NEAR(view.Position(), 3000, 1e-3);
    pane.Controller->MoviePlayer(pane.Playback);
}

TEST_F(MovieTime, AReadStopsWhenItsMovieIsReplacedOrItsPaneCloses) {
    const DateTime first(2026, 6, 12, 20, 0, 0);
    const DateTime second(2026, 6, 12, 22, 0, 0);
    WriteLongHour(first, 200000);
    Log({Cue(12, second.AddSeconds(30))});
    const auto a = Copy(Clip::TenSecondMp4, "a.mp4");
    const auto b = Copy(Clip::TenSecondMp4, "b.mp4");
    created = {{a, first}, {b, second}};
    FakeMovieView view;
    view.durationAtLoad = 3600;

    {
        // The pane goes while its read runs, as at quitting: the read stops with it.
        UIMoviePlayer closing;
        closing.Controller->MoviePlayer(&view);
        closing.OpenMovieFile(a);
        EXPECT_TRUE(closing.Timeline->EventList()->Reading);
        closing.Controller->MoviePlayer(closing.Playback);
    }

    pane.Controller->MoviePlayer(&view);
    pane.OpenMovieFile(a);
    const auto abandoned = pane.Timeline->EventList();
    EXPECT_TRUE(abandoned->Reading);
    pane.OpenMovieFile(b);
    ASSERT_TRUE(WaitForTheRead(pane));
    EXPECT_EQ(Offsets(*pane.Timeline->EventList()),
              (std::vector<std::pair<double, bool>>{{30, true}}));
    // The first movie's read stopped before the window took anything of it.
    EXPECT_TRUE(abandoned->LogEvents.empty());
    EXPECT_TRUE(abandoned->Reading);
    pane.Controller->MoviePlayer(pane.Playback);
}

// A fault in the read's thread fails the read as a failed read does: the fault is reported,
// the timeline keeps what came and stops waiting, and the session reads again, for the same
// length, into a new list that the pane's strip takes.
TEST_F(MovieTime, AReadThatFaultsIsReportedAndReadAgain) {
    const DateTime origin(2026, 6, 12, 20, 0, 0);
    constexpr int kLines = 20000;
    WriteLongHour(origin, kLines);
    const auto file = Copy(Clip::TenSecondMp4, "fault.mp4");
    created = {{file, origin}};
    FakeMovieView view;
    view.durationAtLoad = 3600;
    pane.Controller->MoviePlayer(&view);
    std::vector<std::string> reports;
    platform::UnhandledExceptionHandlers.Set(
        [&](std::exception_ptr error) { reports.push_back(platform::DescribeException(error)); });
    const testsupport::Undo restoreHandlers([] { platform::UnhandledExceptionHandlers.Clear(); });

    {
        testsupport::StepHolder holder(platform::ThreadStep::MovieLogPiece);
        holder.LetGo();
        // The span and a chunk come; the next chunk's hand-over throws.
        holder.ThrowAt(3);
        pane.OpenMovieFile(file);
        ASSERT_TRUE(WaitForTheRead(pane));
    }
    const auto failed = pane.Timeline->EventList();
    // The fault is handed to the loop after the read's end, once the thread's catch is done.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !reports.empty(); }, testsupport::kSlowFactMs,
                                     "the read's fault reported"));
    EXPECT_EQ(reports, std::vector<std::string>{"thrown at a held step"});
    EXPECT_EQ(failed->LogEvents.size(), MovieEventsReader::kChunkEvents);

    pane.Session()->ReadEvents(3600);
    EXPECT_NE(pane.Timeline->EventList(), failed);
    ASSERT_TRUE(WaitForTheRead(pane));
    EXPECT_EQ(pane.Timeline->EventList()->LogEvents.size(), static_cast<std::size_t>(kLines));
    platform::UnhandledExceptionHandlers.Clear();
    pane.Controller->MoviePlayer(pane.Playback);
}
