#pragma once
// Feeds a movie's sound to its output (MovieSound) on the decode thread: read on a reading of the
// file of its own, decoded, made the output's stereo floats, and kept ahead of the movie's clock
// whatever the file's interleaving.
#include <QString>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>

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
    // Reads on until the sound reaches past where `clock` will be when what is handed over now
    // is heard.
    void TopUp(const MovieClock& clock);

private:
    void Decode(AVPacket* packet);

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
};

}  // namespace platform
