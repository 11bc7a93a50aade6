#include "media/MovieSound.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "media/PortAudioLock.h"
#include "media/ThreadNames.h"

namespace platform {
namespace {

// Sound further than this from where the clock says is put right with a jump (a lead past
// about 45 ms shows; the first period's times may be the device's before it runs); closer, it
// plays on smoothly, a hair faster or slower until it is back in step.
constexpr double kDriftSeconds = 0.02;
// Closer than this is in step: a period's times wobble by about this much.
constexpr double kInStepSeconds = 0.002;
// Half a percent, taking up a drift at 5 ms a second: a pitch change too small to hear.
constexpr double kMostNudge = 0.005;
// A device that says its sound is heard further ahead than this is not believed.
constexpr double kMostLatencySeconds = 2.0;
// The sound the device holds ahead of what it plays. A device's default (about 35 ms on ALSA
// into PulseAudio) ran dry whenever its thread was held longer, as it is on cores busy with an
// encoder (its periods came up to 131 ms apart there); 150 ms outlasts such holds, and each
// period is placed by the device's own times, so the sound stays with the picture all the same.
constexpr double kDeviceBufferSeconds = 0.150;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Chunks the ring holds at most: an AAC frame's 1024 samples make about 235 in the most that
// waits, so only a stream of far smaller frames finds the chunks before the frames run out.
constexpr std::size_t kMostWaitingChunks = 1024;

long long SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// PortAudio counts its users; it is set up once for the process and never taken down, so a
// stream of another user (the time code input) does not end with ours. Under PortAudioLock().
bool AudioReady() {
    static int state = 0;  // 0: not tried, 1: ready, 2: failed
    if (state == 0) state = Pa_Initialize() == paNoError ? 1 : 2;
    return state == 1;
}

std::atomic<SoundTap> soundTap{nullptr};
std::atomic<SoundHandOverHold> handOverHold{nullptr};

struct Stream {
    MovieSound* sound;
    double openedLatency;
};

int Play(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* times,
         PaStreamCallbackFlags, void* opened) {
    const auto* stream = static_cast<const Stream*>(opened);
    const long long askedNs = SteadyNs();
    // The device's own word on when this period is heard; its latency at opening where it
    // gives none.
    double said = kNaN;
    if (times && times->currentTime > 0 && times->outputBufferDacTime >= times->currentTime &&
        times->outputBufferDacTime - times->currentTime < kMostLatencySeconds)
        said = times->outputBufferDacTime - times->currentTime;
    const double ahead = std::isnan(said) ? stream->openedLatency : said;
    const auto [first, end] =
        stream->sound->Fill(static_cast<float*>(output), frames, askedNs, ahead);
    if (const SoundTap tap = soundTap.load()) tap({askedNs, said, frames, first, end});
    return paContinue;
}

}  // namespace

void ReplaceSoundTap(SoundTap tap) { soundTap = tap; }

void ReplaceSoundHandOverHold(SoundHandOverHold hold) { handOverHold = hold; }

std::mutex& PortAudioLock() {
    static std::mutex lock;
    return lock;
}

MovieSound::MovieSound()
    : ring_(static_cast<std::size_t>(kMostWaitingSeconds * kRate), kMostWaitingChunks, kChannels) {}

MovieSound::~MovieSound() {
    if (!stream_) return;
    {
        std::lock_guard guard(PortAudioLock());
        Pa_AbortStream(stream_);
        Pa_CloseStream(stream_);
    }
    delete static_cast<Stream*>(opened_);
}

bool MovieSound::Open() {
    if (stream_) return true;
    std::lock_guard guard(PortAudioLock());
    if (!AudioReady() || Pa_GetDefaultOutputDevice() == paNoDevice) return false;
    auto opened = std::make_unique<Stream>(Stream{this, 0});
    // The device's thread, and its sound server's where it has one, start with the stream.
    const NamesThreadsStarted named("movie sound");
    PaStreamParameters output{};
    output.device = Pa_GetDefaultOutputDevice();
    output.channelCount = kChannels;
    output.sampleFormat = paFloat32;
    output.suggestedLatency = kDeviceBufferSeconds;
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, nullptr, &output, kRate, paFramesPerBufferUnspecified, paNoFlag,
                      &Play, opened.get()) != paNoError) {
        return false;
    }
    if (const PaStreamInfo* info = Pa_GetStreamInfo(stream)) {
        opened->openedLatency = std::clamp(info->outputLatency, 0.0, kMostLatencySeconds);
        latency_ = opened->openedLatency;
    }
    if (Pa_StartStream(stream) != paNoError) {
        Pa_CloseStream(stream);
        return false;
    }
    stream_ = stream;
    opened_ = opened.release();
    return true;
}

namespace {

double EndOf(const SoundRing::Chunk& chunk) {
    return chunk.startSeconds + static_cast<double>(chunk.frames) / MovieSound::kRate;
}

// Generations count up and wrap: `a` is of a seek before `b`'s.
bool Before(unsigned a, unsigned b) { return static_cast<int>(a - b) < 0; }

}  // namespace

std::size_t MovieSound::Push(double start, std::span<const float> samples) {
    if (const SoundHandOverHold hold = handOverHold.load()) hold(handedOverUntil_);
    const std::size_t taken = ring_.Write(told_.generation, start, samples);
    if (taken > 0)
        handedOverUntil_ = std::max(handedOverUntil_, start + static_cast<double>(taken) / kRate);
    return taken;
}

void MovieSound::Clear() {
    ++told_.generation;
    // Stopped until the seek lands and sets the clock: the old clock's moment would let the
    // device's thread take the new place's sound for sound already played, and drop it.
    told_.rate = 0;
    handedOverUntil_ = -std::numeric_limits<double>::infinity();
    clock_.Write(told_);
}

void MovieSound::SetClock(double seconds, long long atNs, double rate) {
    told_.seconds = seconds;
    told_.atNs = atNs;
    told_.rate = rate;
    clock_.Write(told_);
}

std::pair<double, double> MovieSound::Fill(float* out, unsigned long frames, long long askedNs,
                                           double heardAfterSeconds) {
    latency_ = heardAfterSeconds;
    return Render(out, frames, askedNs + static_cast<long long>(heardAfterSeconds * 1e9));
}

std::size_t MovieSound::ChunksDue(const SoundClock& clock, double now) {
    std::size_t waiting = ring_.Chunks();
    while (waiting > 0) {
        const SoundRing::Chunk& oldest = ring_.ChunkAt(0);
        const bool gone =
            Before(oldest.generation, clock.generation) ||
            (oldest.generation == clock.generation && clock.rate > 0 && EndOf(oldest) <= now);
        if (!gone) break;
        ring_.LetGoOfOldest();
        --waiting;
    }
    std::size_t due = 0;
    while (due < waiting && ring_.ChunkAt(due).generation == clock.generation) ++due;
    return due;
}

std::pair<double, double> MovieSound::Render(float* out, unsigned long frames, long long heardNs) {
    std::memset(out, 0, frames * kChannels * sizeof(float));
    const SoundClock clock = clock_.Read();
    if (clock.generation != playedGeneration_) {
        // A seek: the sound is placed afresh where the clock stands.
        playedGeneration_ = clock.generation;
        placed_ = false;
    }
    // Where the movie's clock stands when this period is heard.
    const double now = clock.seconds + (heardNs - clock.atNs) / 1e9 * clock.rate;
    const std::size_t due = ChunksDue(clock, now);
    if (clock.rate <= 0 || due == 0) return {kNaN, kNaN};
    const double drift = placed_ ? position_ - now : 0;
    if (!placed_ || std::abs(drift) > kDriftSeconds) position_ = now;
    placed_ = true;
    // A small drift (the device's clock against the system's, a period's rounding) is taken up
    // over about a second.
    double nudge = 0;
    if (std::abs(drift) > kInStepSeconds && std::abs(drift) <= kDriftSeconds)
        nudge = std::clamp(drift / 1.0, -kMostNudge, kMostNudge);
    // Movie seconds one output frame stands for: more than a sample's at a rate above 1.
    const double step = clock.rate / kRate * (1 - nudge);
    const double first = position_;
    const bool sounded = PlayDue(out, frames, step, due, gain_.load());
    // What was played stays until the clock has passed it: a device that runs ahead of the
    // clock is put back, and finds its sound there.
    position_ += static_cast<double>(frames) * step;
    if (!sounded) return {kNaN, kNaN};
    return {first, position_};
}

bool MovieSound::PlayDue(float* out, unsigned long frames, double step, std::size_t due,
                         float gain) {
    bool sounded = false;
    std::size_t at = 0;
    for (unsigned long i = 0; i < frames; ++i) {
        const double t = position_ + static_cast<double>(i) * step;
        while (at < due && EndOf(ring_.ChunkAt(at)) <= t) ++at;
        if (at == due) break;
        const SoundRing::Chunk& chunk = ring_.ChunkAt(at);
        // Ahead of its time: silence until it is due (a seam's rounding is no gap).
        if (t < chunk.startSeconds - 0.5 / kRate) continue;
        sounded = true;
        const double x = std::max(0.0, (t - chunk.startSeconds) * kRate);
        const auto k = std::min(static_cast<std::size_t>(x), chunk.frames - 1);
        const auto frac = static_cast<float>(std::min(x - static_cast<double>(k), 1.0));
        const float* firstSample = ring_.Frame(chunk, k);
        // Between the last sample of a chunk and the first of the next one that follows on.
        const float* second = firstSample;
        if (k + 1 < chunk.frames) {
            second = ring_.Frame(chunk, k + 1);
        } else if (at + 1 < due &&
                   std::abs(ring_.ChunkAt(at + 1).startSeconds - EndOf(chunk)) < 1.0 / kRate) {
            second = ring_.Frame(ring_.ChunkAt(at + 1), 0);
        }
        for (int c = 0; c < kChannels; ++c)
            out[i * kChannels + c] = (firstSample[c] + (second[c] - firstSample[c]) * frac) * gain;
    }
    return sounded;
}

}  // namespace platform
