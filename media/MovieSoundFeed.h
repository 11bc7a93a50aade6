#pragma once
// Feeds a movie's sound to its output (MovieSound) on the decode thread: read on a reading of the
// file of its own, decoded, made the output's stereo floats, and kept ahead of the movie's clock
// whatever the file's interleaving.
#include <QString>
#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "media/MovieClock.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace platform {

class MovieSound;

class MovieSoundFeed {
public:
    // Each look (TopUp) reads on until the sound handed over reaches this far (movie seconds at
    // rate 1, further at a higher rate) past where the clock will be when a period asked now is
    // heard. The decode thread looks between packets and frames and wakes to look once a quarter
    // of it is gone: on cores held by busy loops its wakes came hundreds of milliseconds late, on
    // a movie whose frames stand for seconds those wakes are its only looks, and on a machine
    // busy past its cores a frame's decoding held the thread 1.5 s between two looks; so a
    // couple of seconds are left for a late one.
    static constexpr double kLeadSeconds = 3.0;
    // The share of the lead still ahead when the decode thread wakes to look again.
    static constexpr double kLookAgainShare = 0.75;

    // `stream`: the movie's sound stream, as its decoder's reading of the file found it; none,
    // or one that cannot be decoded, leaves the movie silent. `stop`, where given, ends the
    // sound's reading of the file at once once set (OpenReading).
    MovieSoundFeed(QString path, const AVStream* stream, const std::atomic<bool>* stop = nullptr);
    ~MovieSoundFeed();
    MovieSoundFeed(const MovieSoundFeed&) = delete;
    MovieSoundFeed& operator=(const MovieSoundFeed&) = delete;

    // The movie has sound that decodes.
    bool HasSound() const { return audio_ != nullptr; }
    // Opens the sound's output and its reading, to play from `seconds`; nothing where either
    // cannot be opened (the movie then plays silent).
    void Start(double seconds, int volume);
    // The next reading begins at `seconds`, with nothing of before left to play.
    void SeekTo(double seconds);
    void SetClock(const MovieClock& clock);
    void SetVolume(int volume);
    // Reads on until the sound reaches kLeadSeconds past where `clock` will be when what is
    // handed over now is heard.
    void TopUp(const MovieClock& clock);
    // The movie time by which TopUp must be called again for the lead to stay above
    // kLookAgainShare of what it restores; infinity where it need not be (no sound, all of it read,
    // the movie standing, an output with no room).
    double LookAgainBy(const MovieClock& clock) const;

private:
    // Decoded sound the output had no room for yet, in order, from its frame `from` on.
    struct Held {
        double start;
        std::vector<float> samples;
        std::size_t from = 0;
    };
    // How far past the clock a look reads, in movie seconds.
    double Reach(const MovieClock& clock) const;
    void Decode(AVPacket* packet, const MovieClock& clock);
    // Hands over what waits and then `samples`, as far as there is room; the rest waits here.
    void HandOver(double start, std::vector<float> samples, const MovieClock& clock);
    // Hands over what waits; true when nothing is left waiting.
    bool HandOverHeld(const MovieClock& clock);

    QString path_;
    const std::atomic<bool>* stop_;
    int index_ = -1;
    AVCodecContext* audio_ = nullptr;
    SwrContext* resampler_ = nullptr;
    std::unique_ptr<MovieSound> sound_;
    // The sound's own reading of the file, where it must seek to next, and how far it has read.
    AVFormatContext* format_ = nullptr;
    std::optional<double> from_;
    double end_ = -std::numeric_limits<double>::infinity();
    bool atEnd_ = false;
    std::deque<Held> held_;
};

}  // namespace platform
