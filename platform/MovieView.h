#pragma once
// Shows and plays one movie at a time. Its promises, which the playback bar and the panes rely
// on:
// - Duration() is NaN until the loaded movie's length is known; a movie that cannot be loaded
//   reads 0 and raises Failed. A movie on show whose length the backend does not tell gets it
//   from the backend's own query, then from the file's boxes, then from a second load; when none
//   has it within a few seconds of the first frame, the movie counts as one that cannot be
//   loaded.
// - Loading never starts playback; the first frame shows once the movie is loaded.
// - Stop() pauses where the movie stands: the position is kept.
// - A position set reads back at once, also one set before loading has finished, which is
//   applied when it has. A position at the end shows the movie's last frame and reads back as
//   the duration.
// - The volume is an integer 0 to 100, 0 when the view is made, and kept across movies.
// - Started and Stopped report changes of playing; the end of the movie counts as stopped.
// - A movie that plays keeps playing: when the media backend breaks off in the middle (Qt's
//   GStreamer sink does when the event loop answers a frame late), the movie is reloaded and
//   goes on from where it stood.
// - Frames are converted only when painted, at the size shown. A view that is not on screen
//   (hidden, or its window minimised) plays on, time and sound alike, and converts and draws
//   no frame; shown again, it draws the frame of where the movie stands.
// Every operation is virtual so a fake can stand in.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QVideoFrame>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Movie.h"
#include "platform/MovieViewFrame.h"

class QAudioOutput;
class QMediaPlayer;
class QPainter;
class QUrl;
class QVideoSink;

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
    // Takes the movie `from` has loaded, with its player, place, play state and frame, without
    // loading it again. The first frame this view draws is the last one `from` drew; frames the
    // player brings meanwhile follow it. `from` keeps its movie, length, place and that frame on
    // show but plays nothing until it takes the movie back or gets another; it reports itself
    // stopped.
    virtual void TakeMovieFrom(MovieView& from);
    // The movie went to another view and has not come back.
    bool GaveMovieAway() const { return !player_ && !movie_.IsEmpty() && !failed_; }
    virtual Movie CurrentMovie() const { return movie_; }
    // Seconds; NaN while not known.
    virtual double Duration() const;
    virtual bool HasFailed() const { return failed_; }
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
    // How the view and its player stand, for the report of a wait that ran out.
    virtual std::string Describe() const;

protected:
    // False stands in for a backend that loses lengths, as GStreamer under load now and then
    // does: the view then learns every length the other ways.
    virtual bool TakesBackendLength() const { return true; }
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QMediaPlayer& Player();
    void ConnectPlayer();
    void OnMediaStatus();
    void OnDuration(qint64 ms);
    void OnPlaybackState();
    void OnError();
    void OnPosition(qint64 ms);
    void OnFrame(const QVideoFrame& frame);
    void Fail();
    void ApplyOwedSeek();
    void SeekLanded();
    double PlayerTarget(double seconds) const;
    double FrameSeconds() const;
    void Reload();
    void ReloadWhereItStands();
    void AwaitLength();
    void CheckLength();
    void LengthFromFile();
    QUrl MovieUrl() const;
    void DropPlayer();
    void RecoverFromBreak();
    void FinishRecovery();
    void RaisePlayingChange();
    void ShowLaterFrame();
    void DrawFrame(QPainter& g);

    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> audio_;
    std::unique_ptr<QVideoSink> sink_;
    Movie movie_;
    // The latest decoded frame, and the picture last made from it at the size shown.
    QVideoFrame frame_;
    // The colours the movie file declares, read when it is loaded.
    FrameColours fileColours_;
    quint64 frameSerial_ = 0;
    QImage shown_;
    quint64 shownSerial_ = 0;
    // The frame last drawn: what a user saw when the movie is handed to another view.
    QVideoFrame drawnFrame_;
    // A handed-over frame is drawn before any the player brings after it; the newest of those
    // waits here until then.
    bool handedFrameHeld_ = false;
    QVideoFrame laterFrame_;
    double duration_;
    bool loaded_ = false;
    // The first frame has arrived: the player now takes seeks.
    bool prerolled_ = false;
    bool seekOwed_ = false;
    // A seek was handed to the player and its frame has not come yet; the next waits for it.
    bool seekInFlight_ = false;
    quint64 seekSerial_ = 0;
    bool failed_ = false;
    bool playing_ = false;
    // Play was asked for before the movie had loaded.
    bool playWanted_ = false;
    int volume_ = 0;
    double rate_ = 1;
    // A seek asked for before loading finished, or one whose result the player has not yet
    // reported; reads back in place of the player's position until then.
    std::optional<double> pendingPosition_;
    int reportsSinceSeek_ = 0;
    // The last seek went to the end: the player stands on the last frame, a frame before it.
    bool atEnd_ = false;
    // Hidden, or in a minimised window: frames are kept but not drawn.
    bool offScreen_ = false;
    // Reloading after a break: the player's own state changes are not the view's.
    bool recovering_ = false;
    int breaksInARow_ = 0;
    double lastBreakPosition_ = -1;
    // Asking for a length the backend has not told once the first frame is on show.
    QTimer lengthCheck_;
    QElapsedTimer lengthWaited_;
    quint64 lengthSerial_ = 0;
    bool reloadedForLength_ = false;
};

}  // namespace platform
