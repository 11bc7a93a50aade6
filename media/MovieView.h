#pragma once
// Shows and plays one movie at a time, through an engine of its own (media/MovieEngine): a
// decode thread per movie, so opening, seeking, decoding and closing never hold the window. Its
// promises, which the playback bar and the panes rely on:
// - Duration() is NaN until the loaded movie's length is known: libavformat's, where the frames
//   the file holds bear it out, else where those frames end (MovieFacts::length). A movie whose
//   length nothing tells counts as one that cannot be loaded.
// - A movie that cannot be loaded (a file that does not open, gives no picture, or faults on its
//   decode thread) raises Failed. When another movie was on show, that one stays:
//   drawn, where it stood, with its own length, and it plays. Otherwise the view reads 0.
// - Loading never starts playback; the first frame shows once the movie is loaded.
// - Play and Stop take effect at once (Started and Stopped are raised from inside them); Stop
//   pauses where the movie stands: the position is kept.
// - A position set reads back at once, also one set before loading has finished. A seek shows
//   the frame whose time holds the position; a newer seek replaces one not yet begun. A
//   position at the end shows the movie's last frame and reads back as the duration.
// - The volume is an integer 0 to 100, 0 when the view is made, and kept across movies. At a
//   rate other than 1 the picture and the sound move at that rate, the sound with its pitch.
// - Started and Stopped report changes of playing; the end of the movie counts as stopped.
// - With no sound device the movie plays silent, timed by the system clock as always.
// - Pictures are drawn in the shape ffplay draws: at their pixels' aspect, turned as the
//   stream's display matrix says (DecodedFrame::Size).
// - Frames are converted on the decode thread at the size shown. A view that is not on screen
//   (hidden, or its window minimised) plays on, time and sound alike, and converts and draws
//   no frame; shown again, it draws the frame of where the movie stands.
// Every operation is virtual so a fake can stand in.
#include <QImage>
#include <QWidget>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/Movie.h"
#include "media/MovieEngine.h"

class QPainter;

namespace platform {

class MovieView;

// A notification of a movie view that any number of handlers attach to and detach from.
class MovieNotification {
public:
    using Handler = std::function<void(MovieView& view)>;

    // Returns the key that Detach takes.
    int Attach(Handler handler);
    void Detach(int key);
    int HandlerCount() const { return static_cast<int>(handlers_.size()); }
    void Raise(MovieView& view) const;

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int nextKey_ = 1;
};

class MovieView : public QWidget {
public:
    explicit MovieView(QWidget* parent = nullptr);
    ~MovieView() override;

    MovieNotification Started;
    MovieNotification Stopped;
    // The loaded movie's duration became a number, or another one.
    MovieNotification DurationChanged;
    // The loaded movie cannot be played.
    MovieNotification Failed;

    virtual void SetMovie(const Movie& movie);
    // Takes the movie `from` has loaded, with its engine, place, play state and frame, without
    // loading it again. The first frame this view draws is the last one `from` drew; frames the
    // engine brings meanwhile follow it. `from` keeps its movie, length, place and that frame on
    // show but plays nothing until it takes the movie back or gets another; it reports itself
    // stopped.
    virtual void TakeMovieFrom(MovieView& from);
    // The movie went to another view and has not come back.
    bool GaveMovieAway() const {
        return !state_.engine && !state_.movie.IsEmpty() && !state_.failed;
    }
    virtual Movie CurrentMovie() const { return state_.movie; }
    // The loaded movie's file now has this name: a load still under way opens it by that name.
    // The movie stays the one that was set.
    void FileRenamed(const QString& path);
    // Seconds; NaN while not known.
    virtual double Duration() const;
    virtual bool HasFailed() const { return state_.failed; }
    // Seconds.
    virtual double Position() const;
    virtual void SetPosition(double seconds);
    // Where to seek to show a moment by its own first frame: the first frame that begins at or
    // after the moment less a quarter of a frame. A change fired between two frames is first
    // seen on the later one, and a seek shows the frame that holds its position.
    double FirstFrameFrom(double moment) const;
    virtual double Rate() const;
    virtual void SetRate(double rate);
    virtual int Volume() const { return volume_; }
    // Throws OutOfBoundsException outside 0 to 100 and changes nothing then.
    virtual void SetVolume(int volume);
    virtual void Play();
    virtual void Stop();
    virtual bool IsPlaying() const;

    // The frame on show at its own size; null before the first one.
    QImage CurrentFrame() const;
    // Whether a frame is on show, without making its picture: a large one takes long to convert.
    bool HasFrame() const { return state_.frame.frame != nullptr; }
    // How the view and its engine stand, for the report of a wait that ran out.
    virtual std::string Describe() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // How far loading has come. A failed movie counts as not loaded whatever its phase.
    enum class Phase { Loading, Loaded, Prerolled };

    // Everything of the movie on show that goes with it to another view.
    struct MovieState {
        Movie movie;
        std::unique_ptr<MovieEngine> engine;
        MovieFacts facts;
        // The latest frame the engine brought.
        ShownFrame frame;
        // The frame last drawn: what a user saw when the movie is handed to another view.
        ShownFrame drawnFrame;
        // A handed-over frame is drawn before any the engine brings after it; the newest of
        // those waits here until then.
        bool handedFrameHeld = false;
        ShownFrame laterFrame;
        double duration = std::numeric_limits<double>::quiet_NaN();
        Phase phase = Phase::Loading;
        // The file's name after a rename that came while it loaded: a load that failed for the
        // old name is made again by this one.
        QString renamedPath;
        bool failed = false;
        bool playing = false;
        // A seek not yet answered by its frame; reads back in place of the clock until then.
        std::optional<double> pendingPosition;
        unsigned seekSerial = 0;
        // Stands on the last frame, at the end.
        bool atEnd = false;
        // Where the engine's clock stood, and how it moves.
        double clockSeconds = 0;
        bool clockMoving = false;
        double clockRate = 1;
        long long clockAtNs = 0;
    };

    bool Loaded() const { return state_.phase != Phase::Loading && !state_.failed; }
    bool Prerolled() const { return state_.phase == Phase::Prerolled; }
    MovieEngine::Events EventsFor(MovieEngine* engine);
    void OnOpened(const MovieFacts& facts);
    void OnFrame(const ShownFrame& frame, unsigned seek);
    void OnClock(double seconds, bool moving, double rate, long long atNs);
    void OnEnded();
    void Fail();
    void SetDuration(double seconds);
    void RaisePlayingChange(bool playing);
    void ShowLaterFrame();
    void DrawFrame(QPainter& g);
    QSize PictureBox() const;
    void TellPictureBox();

    MovieState state_;
    // The movie on show before this one, kept drawn and playable until this one has given a
    // frame: a file that gives none leaves it on show.
    std::unique_ptr<MovieState> previous_;
    // Its movies' opens, one at a time.
    std::shared_ptr<MovieEngine::Lane> lane_ = MovieEngine::NewLane();
    // The picture last made from the frame, at the size shown.
    quint64 frameSerial_ = 0;
    QImage shown_;
    quint64 shownSerial_ = 0;
    int volume_ = 0;
    double rate_ = 1;
    // Hidden, or in a minimised window: frames are kept but not drawn.
    bool offScreen_ = false;
};

}  // namespace platform
