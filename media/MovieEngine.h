#pragma once
// One movie's decode thread, its mailbox and its clock: the thread drives the movie's decoder
// (MovieDecoder) and its sound's feed (MovieSoundFeed), times the frames by the movie's clock and
// hands them over made at the size shown (FrameScaler), so the window never waits on a decoder or
// the disk. The window talks to it through a mailbox (the newest seek replaces one
// not yet begun) and hears from it through the event loop, in the order things happened.
// Destroying the engine never waits: the thread is told to stop between two packets and is
// joined on the movie chores thread. The engines of one view share a lane: one of libavformat's
// opens at a time, so at most one left to end on its own (a newer one waits for it).
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "media/DecodedFrame.h"
#include "media/MovieDecoder.h"

namespace platform {

class MovieEngine {
public:
    // Heard on the window thread, in order, as long as the engine exists.
    struct Events {
        std::function<void(const MovieFacts&)> opened;
        // A new picture to show; `seek` is the number of the newest seek it answers, or 0.
        std::function<void(const ShownFrame&, unsigned seek)> frame;
        // Where the movie stands and whether it moves; `atNs` is the steady clock's reading
        // when it stood at `seconds`.
        std::function<void(double seconds, bool playing, double rate, long long atNs)> clock;
        // Played to the end: it stands on its last frame.
        std::function<void()> ended;
        // The file gives no movie.
        std::function<void(const std::string& why)> failed;
    };

    // The opens of one view's movies, one at a time. Held by the view and by each engine, also
    // one left to end on its own.
    struct Lane;
    static std::shared_ptr<Lane> NewLane();

    // `lane`: the view's; none gives the engine one of its own.
    MovieEngine(const QString& path, Events events, std::shared_ptr<Lane> lane = nullptr);
    ~MovieEngine();
    MovieEngine(const MovieEngine&) = delete;
    MovieEngine& operator=(const MovieEngine&) = delete;

    // Another listener, as when the movie goes to another view.
    void SetEvents(Events events);
    // The file was renamed: an open the decode thread has not made yet, or one that failed for
    // the old name as the rename came, opens it by its new name.
    void FileRenamed(const QString& path);
    void Play();
    void Pause();
    // Shows the frame whose time holds `seconds` (the last one past the end). `serial` comes back
    // with its frame.
    void Seek(double seconds, unsigned serial);
    void SetRate(double rate);
    void SetVolume(int volume);
    // The box pictures are made to fit, in device pixels; empty: make none, the view is not on
    // screen. A paused movie's frame is made again at a new size.
    void SetPictureBox(QSize box);

    // The steady clock, in the engine's units.
    static long long NowNs();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// Steps of a decode thread where a test can hold it, to show that nothing waits on it. A hold
// that throws stands for a fault of the thread at that step: the movie fails, the program goes on.
enum class DecodeStep { Open, CatchUp, Close };
using DecodeHold = void (*)(DecodeStep step);
// Called on every decode thread as it comes to each step; nullptr: none (as in the program).
void ReplaceDecodeHold(DecodeHold hold);

}  // namespace platform
