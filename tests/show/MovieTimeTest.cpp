/*
 * Checks how a movie file is matched to the recording that made it, and how moments on our clock
 * then map to seconds of that movie and back. MatchRecording reads timed marks beside what is
 * known of the file and gives a MovieClock, or nothing when no recording fits. The clock holds an
 * origin, the pauses and sometimes a frame grid. Two tests build a clock by hand to pin down its
 * arithmetic; the others go through the matching, driven by marks that always reach it in time
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "show/MovieTime.h"

namespace {

// Ends a pause that was never resumed: with {1010, kInf} the movie stays at second 10, so 2000
// maps to 10 just as 1011 does.
constexpr double kInf = std::numeric_limits<double>::infinity();
using Step = RecordStep;

// A moment on our clock and the movie second it must map to.
struct At {
    double wall;
    double movie;
};

struct Case {
    const char* name;
    // Listed in time order, since the test hands them on unsorted. The number in each mark is the
    // link it was logged on, and links may interleave: a pause on link 2 leaves link 1's recording
    // without one.
    std::vector<RecordMark> marks;
    const char* file;
    // On the same clock as the marks. A start fits when it lies a little before the birth: 1000
    // fits 1000.85, but 1000 against 1003.5 or 1001 against 1000.5 does not.
    std::optional<double> birth;
    std::optional<double> origin;  // none: no recording matches
    // Compared exactly, so these are the marks' own stamps. A pause still open at the stop ends
    // with Stopped, not with Stopping: paused at 1060, stopping at 1080 and stopped at 1081 gives
    // {1060, 1081}.
    std::vector<std::pair<double, double>> pauses;
    std::vector<At> moments;
    std::optional<double> lastWrite = std::nullopt;
    // NaN stands for a length that is not known. Matched by length alone, the room is small: a
    // recording of 60 s up to its Stopping takes a file of 60.08 but not one of 60.3, and with two
    // pauses it also takes 60.29.
    double duration = std::numeric_limits<double>::quiet_NaN();
};

// 1000 s after 1970 keeps the numbers readable; the arithmetic is the same at any epoch.
const std::vector<Case> kCases = {
    {"no pause",
     {{1000, Step::Started, 1, ""}, {1060, Step::Stopped, 1, "/rec/a.mp4"}},
     "/rec/a.mp4",
     1000.85,
     1000,
     {},
     {{1000, 0}, {1000.85, 0.85}, {1030, 30}, {1060, 60}, {999, -1}}},
    {"one pause",
     {{1000, Step::Started, 1, ""},
      {1010, Step::Paused, 1, ""},
      {1016.5, Step::Resumed, 1, ""},
      {1060, Step::Stopped, 1, "/rec/a.mp4"}},
     "/rec/a.mp4",
     1000.85,
     1000,
     {{1010, 1016.5}},
     {{1005, 5}, {1010, 10}, {1016.5, 10}, {1020, 13.5}, {1060, 53.5}}},
    {"two pauses",
     {{1000, Step::Started, 1, ""},
      {1010, Step::Paused, 1, ""},
      {1015, Step::Resumed, 1, ""},
      {1030, Step::Paused, 1, ""},
      {1040, Step::Resumed, 1, ""},
      {1060, Step::Stopped, 1, "/rec/a.mp4"}},
     "/rec/a.mp4",
     1000.85,
     1000,
     {{1010, 1015}, {1030, 1040}},
     {{1012, 10}, {1020, 15}, {1035, 25}, {1050, 35}}},
    {"a cue inside a pause lands on the resume",
     {{1000, Step::Started, 1, ""},
      {1010, Step::Paused, 1, ""},
      {1020, Step::Resumed, 1, ""},
      {1030, Step::Stopped, 1, "/rec/a.mp4"}},
     "/rec/a.mp4",
     std::nullopt,
     1000,
     {{1010, 1020}},
     {{1010.001, 10}, {1015, 10}, {1019.999, 10}, {1020, 10}, {1021, 11}}},
    {"a recording without stop maps as far as its records go",
     {{1000, Step::Started, 1, ""}, {1010, Step::Paused, 1, ""}, {1012, Step::Resumed, 1, ""}},
     "/rec/a.mp4",
     1000.85,
     1000,
     {{1010, 1012}},
     {{1100, 98}, {5000, 3998}}},
    {"a recording that ends paused holds its last picture",
     {{1000, Step::Started, 1, ""}, {1010, Step::Paused, 1, ""}},
     "/rec/a.mp4",
     1000.85,
     1000,
     {{1010, kInf}},
     {{1005, 5}, {1011, 10}, {2000, 10}}},
    {"a renamed folder matches by file name",
     {{900, Step::Started, 1, ""},
      {920, Step::Stopped, 1, "/old/b.mp4"},
      {1000, Step::Started, 1, ""},
      {1060, Step::Stopped, 1, "/old/a.mp4"}},
     "/new/place/a.mp4",
     5000,
     1000,
     {},
     {{1030, 30}}},
    {"the exact path wins over the file name",
     {{900, Step::Started, 1, ""},
      {960, Step::Stopped, 1, "/rec/a.mp4"},
      {1000, Step::Started, 2, ""},
      {1060, Step::Stopped, 2, "/other/a.mp4"}},
     "/rec/a.mp4",
     std::nullopt,
     900,
     {},
     {{930, 30}}},
    {"a file matched by time only",
     {{1000, Step::Started, 7, ""}, {1010, Step::Paused, 7, ""}, {1020, Step::Resumed, 7, ""}},
     "/rec/renamed.mp4",
     1000.85,
     1000,
     {{1010, 1020}},
     {{1025, 15}}},
    {"a start more than 3 s before the birth is another recording",
     {{1000, Step::Started, 1, ""}},
     "/rec/a.mp4",
     1003.5,
     std::nullopt,
     {},
     {}},
    {"a start after the birth is another recording",
     {{1001, Step::Started, 1, ""}},
     "/rec/a.mp4",
     1000.5,
     std::nullopt,
     {},
     {}},
    {"a renamed file matches by its birth",
     {{1000, Step::Started, 1, ""}, {1060, Step::Stopped, 1, "/rec/before.mp4"}},
     "/rec/after.mp4",
     1000.85,
     1000,
     {},
     {{1030, 30}}},
    {"a movie without records", {}, "/rec/a.mp4", 1000.85, std::nullopt, {}, {}},
    {"pauses of another link belong to its own recording",
     {{1000, Step::Started, 1, ""},
      {1000.2, Step::Started, 2, ""},
      {1010, Step::Paused, 2, ""},
      {1020, Step::Resumed, 2, ""},
      {1030, Step::Stopped, 2, "/rec/b.mp4"},
      {1040, Step::Stopped, 1, "/rec/a.mp4"}},
     "/rec/a.mp4",
     std::nullopt,
     1000,
     {},
     {{1025, 25}}},
    {"the path named on the start counts when the stop names none",
     {{1000, Step::Started, 1, "/rec/a.mp4"}, {1060, Step::Stopped, 1, ""}},
     "/rec/a.mp4",
     std::nullopt,
     1000,
     {},
     {{1030, 30}}},
    {"a start without the last one's stop begins a new recording",
     {{1000, Step::Started, 1, ""},
      {1010, Step::Paused, 1, ""},
      {2000, Step::Started, 1, ""},
      {2060, Step::Stopped, 1, "/rec/b.mp4"}},
     "/rec/a.mp4",
     1000.5,
     1000,
     {{1010, kInf}},
     {{1005, 5}, {3000, 10}}},
    // 2026-10-25 00:59:00 UTC, 02:59 summer time in Berlin: a minute later the clock turns
    // back to 02:00, and the recording runs through both hours 02 and into 03.
    {"the hour and the summer-time change crossed",
     {{1792889940, Step::Started, 1, ""},
      {1792889990, Step::Paused, 1, ""},
      {1792890030, Step::Resumed, 1, ""},
      {1792893600, Step::Stopped, 1, "/rec/night.mp4"}},
     "/rec/night.mp4",
     1792889940.9,
     1792889940,
     {{1792889990, 1792890030}},
     {{1792890000, 50}, {1792890060, 80}, {1792893600, 3620}}},
    // A copy renamed elsewhere keeps neither path nor birth, only its last write.
    {"a copy matches by its stop and its length",
     {{1000, Step::Started, 1, ""},
      {1010, Step::Paused, 1, ""},
      {1020, Step::Resumed, 1, ""},
      {1060, Step::Stopped, 1, "/rec/a.mp4"}},
     "/copies/show.mp4",
     90000,
     1000,
     {{1010, 1020}},
     {{1030, 20}},
     1060.04,
     49.2},
    {"a stop at the last write with another length is another recording",
     {{1000, Step::Started, 1, ""}, {1060, Step::Stopped, 1, "/rec/a.mp4"}},
     "/copies/show.mp4",
     90000,
     std::nullopt,
     {},
     {},
     1060,
     57.5},
    {"a stop more than 2 s from the last write is another recording",
     {{1000, Step::Started, 1, ""}, {1060, Step::Stopped, 1, "/rec/a.mp4"}},
     "/copies/show.mp4",
     std::nullopt,
     std::nullopt,
     {},
     {},
     1062.5,
     60},
    {"its own path before a birth and a last write that fit another recording",
     {{1000, Step::Started, 1, ""},
      {1060, Step::Stopped, 1, "/rec/other.mp4"},
      {5000, Step::Started, 2, "/rec/a.mp4"},
      {5060, Step::Stopped, 2, ""}},
     "/rec/a.mp4",
     1000.85,
     5000,
     {},
     {{5030, 30}},
     1060,
     60},
    {"of two stops that fit, the nearest to the last write",
     {{1000, Step::Started, 1, ""},
      {1001.5, Step::Started, 2, ""},
      {1060, Step::Stopped, 1, "/rec/a.mp4"},
      {1061.3, Step::Stopped, 2, "/rec/b.mp4"}},
     "/copies/show.mp4",
     std::nullopt,
     1001.5,
     {},
     {{1031.5, 30}},
     1061,
     60},
    {"a recording still running has no stop to match",
     {{1000, Step::Started, 1, ""}},
     "/copies/show.mp4",
     std::nullopt,
     std::nullopt,
     {},
     {},
     1060,
     60},
    // A plain copy keeps no time of its recording's: born and written when it was copied.
    {"a plain copy renamed matches by its length to the stopping",
     {{1000, Step::Started, 1, ""},
      {1060, Step::Stopping, 1, ""},
      {1060.9, Step::Stopped, 1, "/rec/a.mp4"},
      {2000, Step::Started, 1, ""},
      {2090, Step::Stopping, 1, ""},
      {2090.9, Step::Stopped, 1, "/rec/b.mp4"}},
     "/copies/plain copy.mp4",
     90000,
     1000,
     {},
     {{1030, 30}},
     90000,
     60.08},
    {"a length further from the recording's is another recording",
     {{1000, Step::Started, 1, ""},
      {1060, Step::Stopping, 1, ""},
      {1060.9, Step::Stopped, 1, "/rec/a.mp4"}},
     "/copies/plain copy.mp4",
     90000,
     std::nullopt,
     {},
     {},
     90000,
     60.3},
    {"each pause leaves the length a little more room",
     {{1000, Step::Started, 1, ""},
      {1010, Step::Paused, 1, ""},
      {1020, Step::Resumed, 1, ""},
      {1030, Step::Paused, 1, ""},
      {1040, Step::Resumed, 1, ""},
      {1080, Step::Stopping, 1, ""},
      {1081, Step::Stopped, 1, "/rec/a.mp4"}},
     "/copies/plain copy.mp4",
     90000,
     1000,
     {{1010, 1020}, {1030, 1040}},
     {{1050, 30}},
     90000,
     60.29},
    {"the length leaves the pauses out, one that runs to the stop included",
     {{1000, Step::Started, 1, ""},
      {1010, Step::Paused, 1, ""},
      {1020, Step::Resumed, 1, ""},
      {1060, Step::Paused, 1, ""},
      {1080, Step::Stopping, 1, ""},
      {1081, Step::Stopped, 1, "/rec/a.mp4"}},
     "/copies/plain copy.mp4",
     90000,
     1000,
     {{1010, 1020}, {1060, 1081}},
     {{1030, 20}},
     90000,
     50},
    {"two recordings of the same length are not matched by length alone",
     {{1000, Step::Started, 1, ""},
      {1060, Step::Stopping, 1, ""},
      {1060.9, Step::Stopped, 1, "/rec/a.mp4"},
      {5000, Step::Started, 2, ""},
      {5060.05, Step::Stopping, 2, ""},
      {5060.9, Step::Stopped, 2, "/rec/b.mp4"}},
     "/copies/plain copy.mp4",
     90000,
     std::nullopt,
     {},
     {},
     90000,
     60},
    {"of two of the same length, the copy under one's name is that one",
     {{1000, Step::Started, 1, ""},
      {1060, Step::Stopping, 1, ""},
      {1060.9, Step::Stopped, 1, "/rec/a.mp4"},
      {5000, Step::Started, 2, ""},
      {5060.05, Step::Stopping, 2, ""},
      {5060.9, Step::Stopped, 2, "/rec/b.mp4"}},
     "/copies/a.mp4",
     90000,
     1000,
     {},
     {{1030, 30}},
     90000,
     60},
    {"one logged without its stopping could have the length too: no match",
     {{1000, Step::Started, 1, ""},
      {1060, Step::Stopping, 1, ""},
      {1060.9, Step::Stopped, 1, "/rec/a.mp4"},
      {5000, Step::Started, 2, ""},
      {5061.5, Step::Stopped, 2, "/rec/b.mp4"}},
     "/copies/plain copy.mp4",
     90000,
     std::nullopt,
     {},
     {},
     90000,
     60},
    {"one logged without its stopping is not matched by its length",
     {{1000, Step::Started, 1, ""}, {1060.9, Step::Stopped, 1, "/rec/a.mp4"}},
     "/copies/plain copy.mp4",
     90000,
     std::nullopt,
     {},
     {},
     90000,
     60},
    {"of recordings of one name, the one whose length fits",
     {{1000, Step::Started, 1, ""},
      {1060, Step::Stopping, 1, ""},
      {1060.9, Step::Stopped, 1, "/rec/show.mp4"},
      {5000, Step::Started, 1, ""},
      {5090, Step::Stopping, 1, ""},
      {5090.9, Step::Stopped, 1, "/rec/show.mp4"}},
     "/copies/show.mp4",
     90000,
     1000,
     {},
     {{1030, 30}},
     90000,
     60},
    {"of recordings of one name none of whose lengths fits, the latest",
     {{1000, Step::Started, 1, ""},
      {1060, Step::Stopping, 1, ""},
      {1060.9, Step::Stopped, 1, "/rec/show.mp4"},
      {5000, Step::Started, 1, ""},
      {5090, Step::Stopping, 1, ""},
      {5090.9, Step::Stopped, 1, "/rec/show.mp4"}},
     "/copies/show.mp4",
     90000,
     5000,
     {},
     {{5030, 30}},
     90000,
     75},
};

}  // namespace

// Runs each row through the matching, then takes its moments to the movie and back. In the row
// with one pause, 1020 is 20 s after the origin, less 6.5 s of pause, so 13.5.
TEST(MovieTime, MapsTheMatchedRecordingsSeconds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<MovieClock> clock =
            MatchRecording(c.marks, {.file = c.file,
                                     .birthSeconds = c.birth,
                                     .lastWriteSeconds = c.lastWrite,
                                     .durationSeconds = c.duration});
        // ASSERT returns from the test body, so a wrong or missed match leaves the rows after it
        // unread. It also guards the reading of c.origin below, which has a value whenever the
        // clock does.
        ASSERT_EQ(clock.has_value(), c.origin.has_value());
        if (!clock) continue;
        EXPECT_EQ(clock->Origin(), *c.origin);
        EXPECT_EQ(clock->Pauses(), c.pauses);
        for (const At& at : c.moments) {
            SCOPED_TRACE(at.wall);
            EXPECT_NEAR(clock->MovieSeconds(at.wall), at.movie, 1e-6);
            // Back again: the moment, or the span of the pause it lies in.
            EXPECT_LE(clock->EarliestWall(at.movie), at.wall + 1e-6);
            // Inside a pause many moments share one movie second, so only the bounds of the way
            // back can be checked. For 1015 in a pause from 1010 to 1020, movie second 10 must
            // reach from 1015 or earlier to 1015 or later.
            EXPECT_GE(clock->LatestWall(at.movie), at.wall - 1e-6);
        }
    }
}

// A movie second goes back to the origin plus itself plus the pauses before it: 15 gives 1000 + 15
// + 10 = 1025, and 30 gives 1000 + 30 + 15 = 1045. Where it falls on a pause, the earliest moment
// is the pause's begin and the latest its end. Whole numbers let the results be compared exactly.
TEST(MovieTime, TurnsMovieSecondsBackIntoTheSpanOfAPause) {
    MovieClock clock(1000);
    clock.AddPause(1010, 1020);
    // Added in time order, because a pause that begins before the last one's end is dropped, as
    // the next test shows.
    clock.AddPause(1030, 1035);
    EXPECT_EQ(clock.EarliestWall(5), 1005);
    EXPECT_EQ(clock.LatestWall(5), 1005);
    EXPECT_EQ(clock.EarliestWall(10), 1010);
    EXPECT_EQ(clock.LatestWall(10), 1020);
    EXPECT_EQ(clock.EarliestWall(15), 1025);
    EXPECT_EQ(clock.EarliestWall(20), 1030);
    EXPECT_EQ(clock.LatestWall(20), 1035);
    EXPECT_EQ(clock.EarliestWall(30), 1045);
    // Before the origin the line simply runs on, with no stop at zero.
    EXPECT_EQ(clock.EarliestWall(-2), 998);
}

// Since three bad pauses come first, this also shows that a refused pause does not become the one
// the next is measured against: 1010 to 1020 still enters after a pause with the end 1020 was
// turned away.
TEST(MovieTime, IgnoresPausesThatWouldRunTheClockBackwards) {
    MovieClock clock(1000);
    clock.AddPause(1010, 1005);          // ends before it begins
    clock.AddPause(990, 995);            // before the origin
    // Comparisons of order with NaN are false, so a check that only looks for an end before its
    // begin would let this one in.
    clock.AddPause(std::nan(""), 1020);  // no moment
    clock.AddPause(1010, 1020);
    clock.AddPause(1015, 1030);  // overlaps the last
    // The overlapping pause is dropped whole, not cut down to 1020 to 1030.
    EXPECT_EQ(clock.Pauses(), (std::vector<std::pair<double, double>>{{1010, 1020}}));
}

// A recording whose frame grid OBS's counts gave: a moment maps to the first frame recorded at or
// after it, and a pause leaves out the whole frames of its ticks, each end a tick late.
TEST(MovieTime, PutsMomentsOnTheFirstFrameTheirRecordingsGridDrewAtOrAfterThem) {
    // 25 frames a second keep the numbers readable: ticks at 1000.00, 1000.04 and so on.
    const FrameGrid grid{1000.0, 0.04};
    // The start's stamp lies 0.02 s after the grid's first frame, so the origin shows which of the
    // two was used. The Grid mark must stay at index 1: the cases further down erase it there or
    // insert right behind it.
    std::vector<RecordMark> marks = {{1000.02, Step::Started, 1, ""},
                                     {1000.5, Step::Grid, 1, "", grid},
                                     {1010.013, Step::Paused, 1, ""},
                                     {1016.5, Step::Resumed, 1, ""},
                                     {1060, Step::Stopped, 1, "/rec/a.mp4"}};
    const std::optional<MovieClock> clock = MatchRecording(marks, "/rec/a.mp4", std::nullopt);
    ASSERT_TRUE(clock);
    // Taken from the grid's first frame, in place of the stamp 1000.02.
    EXPECT_EQ(clock->Origin(), 1000.0);
    EXPECT_EQ(clock->GridFrameSeconds(), 0.04);
    // OBS still records the tick 251, at or after the pause's stamp; the pause holds the ticks
    // 252 to 413, one after the resume's: 162 frames. A moment in it shows the first frame after.
    const At moments[] = {
        {1000.0, 0},      {1000.001, 0.04}, {1000.039999, 0.04}, {1000.04, 0.04},
        {999.97, 0},      {999.9, -0.08},   {1010.0, 10.0},      {1010.013, 10.04},
        {1010.05, 10.08}, {1012, 10.08},    {1016.5, 10.08},     {1016.51, 10.08},
        {1016.55, 10.08}, {1016.57, 10.12}, {1020, 13.52},       {1059.99, 53.52},
    };
    for (const At& at : moments) {
        SCOPED_TRACE(at.wall);
        // Counted in ticks: 1020 is tick 500, less the 162 left out is 338, and 338 times 0.04 is
        // 13.52. 1016.57 goes up to tick 415, which is frame 253, hence 10.12.
        EXPECT_NEAR(clock->MovieSeconds(at.wall), at.movie, 1e-9);
        // One frame of room each way, because a moment between ticks is moved up to the next:
        // 1000.001 maps to 0.04, which belongs to the tick at 1000.04.
        EXPECT_LE(clock->EarliestWall(at.movie), at.wall + 0.04);
        EXPECT_GE(clock->LatestWall(at.movie), at.wall - 0.04);
    }

    // A grid the recording cannot have had leaves today's clock: another connection's, one
    // whose first frame is far from the start, one of no frame time, and one after the stop. Of
    // two, the first read stands.
    struct Case {
        const char* name;
        RecordMark grid;
        // The frame time the clock must end up with; none when the grid is refused and the clock
        // runs on the stamps alone.
        std::optional<double> frameSeconds;
    };
    const Case cases[] = {
        {"another connection's", {1000.5, Step::Grid, 2, "", grid}, std::nullopt},
        {"far from the start", {1000.5, Step::Grid, 1, "", FrameGrid{995, 0.04}}, std::nullopt},
        {"of no frame time", {1000.5, Step::Grid, 1, "", FrameGrid{1000, 0}}, std::nullopt},
        {"after the stop", {1061, Step::Grid, 1, "", grid}, std::nullopt},
        {"read after the first", {1000.6, Step::Grid, 1, "", FrameGrid{1000.01, 0.05}}, 0.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RecordMark> with = marks;
        if (c.frameSeconds) {
            // Index 2 is right behind the good grid and still before the pause, so the marks stay
            // in time order without a sort: 1000.5, 1000.6, 1010.013.
            with.insert(with.begin() + 2, c.grid);
        } else {
            // The good grid has to go first, or it would be used and hide whether the row's own is
            // refused.
            with.erase(with.begin() + 1);
            with.push_back(c.grid);
            // Puts the appended grid in its place by time: 1000.5 goes between the start and the
            // pause, while 1061 stays behind the stop, as its row needs.
            std::stable_sort(with.begin(), with.end(),
                             [](const auto& x, const auto& y) { return x.seconds < y.seconds; });
        }
        const std::optional<MovieClock> matched = MatchRecording(with, "/rec/a.mp4", std::nullopt);
        ASSERT_TRUE(matched);
        EXPECT_EQ(matched->GridFrameSeconds(), c.frameSeconds);
        // With a refused grid the origin falls back to the start's stamp. In the last row it is
        // the first grid's 1000.0, not the second's 1000.01.
        EXPECT_EQ(matched->Origin(), c.frameSeconds ? 1000.0 : 1000.02);
    }
}

// A take the program was restarted in: each run of it logged what it saw on a link of its own.
// A run that watched the start names OBS's path on its Started; one that joined late dates its
// Started by OBS's count, which leaves out the pauses so far, and names the path on its Stopped.
// Every road to a movie (its path, a copy's name and length, a plain copy's length) reads the
// same recording of the take.
TEST(MovieTime, ReadsOneRecordingOfATakeFromEveryRunThatSawIt) {
    const FrameGrid watchedGrid{1000.0, 0.04};
    // Differs from the watched grid in both numbers, so a clock tells by its origin and frame time
    // which one it took. In the first row, where both are logged, it is the watched one.
    const FrameGrid joinedGrid{1000.2, 0.05};
    struct Row {
        const char* name;
        // Listed run by run for reading, so a joined run's Started may stand behind later marks.
        // The test sorts them before use.
        std::vector<RecordMark> marks;
        double origin;
        std::vector<std::pair<double, double>> pauses;
        std::vector<At> moments;
        // Seconds recorded up to the Stopping, pauses left out: 1000 to 1030 less the pause from
        // 1010 to 1020 is 20. The two copies are matched by it, so runs merged wrongly can make
        // them miss.
        double length;
        // None unless the clock runs on a grid. In the row with the middle run gone, a joined
        // run's grid is logged beside a watched start that has none, and it is not taken.
        std::optional<double> frameSeconds = std::nullopt;
    };
    // The two last rows share the marks of link 2. With the watched run beside it, both pauses
    // count from 1000, so 1040 gives 30. Alone, its start at 1005.1 already leaves the first pause
    // out, so only the second is taken off and 1040 gives 29.9. Taking both off the later start
    // would give 24.9.
    const Row rows[] = {
        {"a watched run gone and a joined one",
         {{1000.01, Step::Started, 1, "/rec/a.mp4"},
          {1000.5, Step::Grid, 1, "", watchedGrid},
          {1000.15, Step::Started, 2, ""},
          {1008, Step::Grid, 2, "", joinedGrid},
          {1010, Step::Paused, 2, ""},
          {1020, Step::Resumed, 2, ""},
          {1030, Step::Stopping, 2, ""},
          {1030.8, Step::Stopped, 2, "/rec/a.mp4"}},
         1000,
         {{1010, 1020}},
         {{1005, 5}, {1015, 10.04}, {1025, 15}},
         20,
         0.04},
        {"a run gone during a pause",
         {{1000, Step::Started, 1, "/rec/a.mp4"},
          {1010, Step::Paused, 1, ""},
          {1004.2, Step::Started, 2, ""},
          {1014, Step::Paused, 2, ""},
          {1020, Step::Resumed, 2, ""},
          {1030, Step::Stopping, 2, ""},
          {1030.8, Step::Stopped, 2, "/rec/a.mp4"}},
         1000,
         {{1010, 1020}},
         {{1005, 5}, {1012, 10}, {1017, 10}, {1025, 15}},
         20},
        {"a watched run and two joined ones, the middle one gone",
         {{1000, Step::Started, 1, "/rec/a.mp4"},
          {1000.1, Step::Started, 2, ""},
          {1008, Step::Grid, 2, "", joinedGrid},
          {1010, Step::Paused, 2, ""},
          {1006.3, Step::Started, 3, ""},
          {1016, Step::Paused, 3, ""},
          {1020, Step::Resumed, 3, ""},
          {1030, Step::Stopping, 3, ""},
          {1030.8, Step::Stopped, 3, "/rec/a.mp4"}},
         1000,
         {{1010, 1020}},
         {{1005, 5}, {1025, 15}},
         20},
        // The second take is joined 20 s after its start; the first recorded 10 s before it
        // paused.
        {"one name used by two takes in turn, the first never stopped",
         {{1000, Step::Started, 1, "/rec/a.mp4"},
          {1010, Step::Paused, 1, ""},
          {2000, Step::Started, 2, ""},
          {2020, Step::Grid, 2, "", FrameGrid{2000, 0.04}},
          {2030, Step::Stopping, 2, ""},
          {2030.8, Step::Stopped, 2, "/rec/a.mp4"}},
         2000,
         {},
         {{2010, 10}, {2025, 25}},
         30,
         0.04},
        {"a joined run after pauses a gone run saw counts them once",
         {{1000, Step::Started, 1, "/rec/a.mp4"},
          {1010, Step::Paused, 1, ""},
          {1015, Step::Resumed, 1, ""},
          {1005.1, Step::Started, 2, ""},
          {1025, Step::Paused, 2, ""},
          {1030, Step::Resumed, 2, ""},
          {1050, Step::Stopping, 2, ""},
          {1050.8, Step::Stopped, 2, "/rec/a.mp4"}},
         1000,
         {{1010, 1015}, {1025, 1030}},
         {{1012, 10}, {1020, 15}, {1040, 30}},
         40},
        {"a take only a joined run saw",
         {{1005.1, Step::Started, 2, ""},
          {1025, Step::Paused, 2, ""},
          {1030, Step::Resumed, 2, ""},
          {1050, Step::Stopping, 2, ""},
          {1050.8, Step::Stopped, 2, "/rec/a.mp4"}},
         1005.1,
         {{1025, 1030}},
         {{1020, 14.9}, {1040, 29.9}},
         39.9},
    };
    // On the first row's grid, the pause stamped at ticks 250 and 500 leaves out ticks 251 to 500,
    // which is 250 frames. So 1015 shows tick 501 as frame 251, at 10.04 s, and 1025, tick 625, is
    // frame 375, at 15 s.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<RecordMark> marks = row.marks;
        std::stable_sort(marks.begin(), marks.end(),
                         [](const auto& x, const auto& y) { return x.seconds < y.seconds; });
        // Birth and last write lie at 90000, far from the marks, so a copy's times cannot decide.
        // The first copy shares its name with the recording; the second has a name that no mark
        // carries, which leaves the length alone.
        const struct {
            const char* road;
            std::optional<MovieClock> clock;
        } roads[] = {
            {"its path", MatchRecordingAtPath(marks, "/rec/a.mp4")},
            {"a copy's name and length", MatchRecording(marks, {.file = "/copies/a.mp4",
                                                                .birthSeconds = 90000,
                                                                .lastWriteSeconds = 90000,
                                                                .durationSeconds = row.length})},
            {"a plain copy's length", MatchRecording(marks, {.file = "/copies/plain.mp4",
                                                             .birthSeconds = 90000,
                                                             .lastWriteSeconds = 90000,
                                                             .durationSeconds = row.length})},
        };
        for (const auto& [road, clock] : roads) {
            SCOPED_TRACE(road);
            // EXPECT with the skip below, rather than ASSERT, lets the other roads and rows run on
            // when one finds nothing.
            EXPECT_TRUE(clock);
            if (!clock) continue;
            EXPECT_NEAR(clock->Origin(), row.origin, 1e-9);
            EXPECT_EQ(clock->GridFrameSeconds(), row.frameSeconds);
            // The stamps as they were logged, also on a grid: the rounding to ticks shows only in
            // the movie seconds.
            EXPECT_EQ(clock->Pauses(), row.pauses);
            for (const At& at : row.moments) {
                SCOPED_TRACE(at.wall);
                EXPECT_NEAR(clock->MovieSeconds(at.wall), at.movie, 1e-6);
            }
        }
    }
}
