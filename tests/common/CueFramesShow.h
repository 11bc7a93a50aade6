#pragma once
// A show recorded by a real OBS 29 through the whole program and reviewed as a desk does, for
// the real-OBS test and the bench of cue frames. A console stand-in fires each cue a moment after
// OBS, asked by a client of the show's own, has filled the frame with the cue's colour, at
// moments that step through OBS's frame by a twentieth of a frame; then the movie opens in the
// left pane, and every cue is found by the cue search and by following the console.
//
// Each jump is graded by the recording itself, not by the program's reading of OBS's counts: a
// colour asked for at A and answered at B that first shows on the frame of tick k puts the
// recording's first frame between A - k frames and B - (k - 1) frames on our clock, and the
// colours together pin it; a cue's own first frame is then the first frame at or after its
// logged moment. Where the recording cannot tell between two frames, either counts.
#include <QRgb>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {
class RealOBSHelper;
}

namespace cueframes {

struct Plan {
    // Cues firstCue to firstCue + cues - 1, in order.
    int firstCue = 1;
    int cues = 24;
    // Each cue this many frames and a twentieth of a frame after the one before.
    int framesApart = 16;
    // OBS's file format: "mp4" or "mov".
    std::string format = "mp4";
    // Started, paused, resumed and stopped from the Video menu; else from OBS.
    bool fromVideoMenu = false;
    // A pause after this many cues (0: none), of this many ms.
    int pauseAfter = 0;
    int pauseMs = 10000;
    // Where the console's fires, landing late on a busy machine, left a twentieth of the frame
    // without a cue (by the program's reading of OBS's ticks), up to this many cues more are
    // fired at the twentieths missed; the Stage needs them in its list.
    int refires = 0;
    // Cues fired while OBS is paused, a second apart from a second into the pause; each is to
    // show the first frame recorded after the resume. They come on top of `cues`.
    int cuesInPause = 0;
    // The program's link goes and a new one joins the recording, as a restarted program's
    // does: at once before the pause, or as the pause begins, a third of the pause later.
    bool rejoinBeforePause = false;
    bool rejoinInPause = false;
};

struct Jump {
    double number = 0;
    // The cue's own first frame, as the tick it was drawn at counted from the first frame; a
    // later one too when the recording cannot tell which.
    long ownFirst = 0;
    long ownLast = 0;
    // The cue came within the grid reading's precision of one of OBS's ticks, by the recording's
    // own frames: the program may place it on either side of that tick, the frames from
    // nearFirst to nearLast.
    bool nearTick = false;
    long nearFirst = 0;
    long nearLast = 0;
    // Where the pane's clock puts the cue's moment in the movie, seconds, and the frame its rule
    // shows for it: the first from a quarter of a frame before, where the clock has no grid.
    double placedSeconds = 0;
    long placedFrame = -1;
    // The frame at the pane's position after the jump; -1 for none.
    long shown = -1;
    double position = 0;
    // The pane showed the cue's colour.
    bool colourShown = false;
    bool Exact() const { return colourShown && shown >= ownFirst && shown <= ownLast; }
    // Exact, or a cue near a tick on a frame either side of it.
    bool Lands() const { return Exact() || (nearTick && shown >= nearFirst && shown <= nearLast); }
};

struct Result {
    // Why the show could not be graded; empty when it was.
    std::string failure;
    std::filesystem::path movie;
    double frameSeconds = 0;
    // Each cue's moment within its frame of OBS's (0 to 1), by the recording's own frames.
    std::vector<double> phases;
    std::vector<Jump> search;
    std::vector<Jump> follow;
    // Cues whose colour OBS drew later than its frames allow, with how late.
    std::vector<std::string> drawnLate;
    // What OBS counted of its own frames over the show: skipped drawing and encoding.
    std::string obsFrames;
    // The frames OBS skipped, drawing from just before the start and encoding; -1 where it did
    // not tell.
    long obsSkipped = -1;
    // How closely the recording pins its first frame on our clock, at the most.
    double gridSpreadSeconds = 0;
    // Cues the recording cannot tell to one frame.
    int undecided = 0;
    // Cues fired again at twentieths of the frame the fires before had missed.
    int refired = 0;
    // The program read the recording's frame grid from OBS's counts: its first frame on our
    // clock, beside where the recording's own colours put it (the middle of what they allow).
    bool gridRead = false;
    double programFrameZeroSeconds = 0;
    double recordingFrameZeroSeconds = 0;
    // With a pause: how many ticks of OBS's after the first one at or after the logged Paused
    // the recording's frames stop, and after the first one at or after the logged Resumed they
    // start again (by the recording's own colours; a cue in the pause is needed for both), and
    // the clock the pane read from the hour files.
    std::optional<double> pauseTicksLate;
    std::optional<double> resumeTicksLate;
    std::string paneClock;
    // The logged pause or resume lies within the grid reading's precision, and the program's
    // grid's distance from the recording's, of one of OBS's ticks: the program may put that
    // edge a tick to either side, and every jump from the pause's first cue (numbered
    // firstCueFromPause) on a frame to either side of its own.
    bool pauseEdgeNearTick = false;
    double firstCueFromPause = 0;

    int ExactSearches() const;
    int ExactFollows() const;
    int LandedSearches() const;
    int LandedFollows() const;
    // The jumps of the search, and of following, that landed off their cue's own first frame on
    // the other side of a tick within the grid reading's precision.
    int SearchesNearATick() const;
    int FollowsNearATick() const;
    // How many of the search's, or of following's, jumps may land across a tick: as many as the
    // grid reading's precision either side of a tick spans of the frame, and one more.
    int MostNearATick() const;
    // One line per jump not on its cue's own first frame.
    std::string Misses() const;
};

// The program with its OBS link and console, ready for shows; what could not be made ready is
// in Failure().
class Stage {
public:
    // `cueCount` cues, numbered from 1, in the console's list.
    Stage(testsupport::RealOBSHelper& obs, int cueCount);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    const std::string& Failure() const { return failure_; }
    Result Run(const Plan& plan);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::string failure_;
};

}  // namespace cueframes
