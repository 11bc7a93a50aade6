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
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// More sound than this waiting means nobody is playing it: the oldest goes.
constexpr double kMostWaitingSeconds = 3.0;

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

std::mutex& PortAudioLock() {
    static std::mutex lock;
    return lock;
}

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
    PaStream* stream = nullptr;
    if (Pa_OpenDefaultStream(&stream, 0, kChannels, paFloat32, kRate, paFramesPerBufferUnspecified,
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

double SecondsOf(const std::vector<float>& samples) {
    return static_cast<double>(samples.size()) / (MovieSound::kChannels * MovieSound::kRate);
}

double EndOf(double start, const std::vector<float>& samples) { return start + SecondsOf(samples); }

}  // namespace

void MovieSound::Push(double start, std::vector<float> samples) {
    if (samples.empty()) return;
    std::lock_guard guard(lock_);
    waitingSeconds_ += SecondsOf(samples);
    chunks_.push_back({start, std::move(samples)});
    while (waitingSeconds_ > kMostWaitingSeconds && chunks_.size() > 1) PopFront();
}

void MovieSound::PopFront() {
    waitingSeconds_ -= SecondsOf(chunks_.front().samples);
    chunks_.pop_front();
    if (chunks_.empty()) waitingSeconds_ = 0;
}

void MovieSound::Clear() {
    std::lock_guard guard(lock_);
    chunks_.clear();
    waitingSeconds_ = 0;
    placed_ = false;
}

void MovieSound::SetClock(double seconds, long long atNs, double rate) {
    std::lock_guard guard(lock_);
    clockSeconds_ = seconds;
    clockAtNs_ = atNs;
    rate_ = rate;
}

std::pair<double, double> MovieSound::Fill(float* out, unsigned long frames, long long askedNs,
                                           double heardAfterSeconds) {
    latency_ = heardAfterSeconds;
    return Render(out, frames, askedNs + static_cast<long long>(heardAfterSeconds * 1e9));
}

std::pair<double, double> MovieSound::Render(float* out, unsigned long frames, long long heardNs) {
    std::memset(out, 0, frames * kChannels * sizeof(float));
    // The device's thread never waits on the decode thread: a period it cannot have is silent.
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock() || rate_ <= 0) return {kNaN, kNaN};
    // Where the movie's clock stands when this period is heard.
    const double now = clockSeconds_ + (heardNs - clockAtNs_) / 1e9 * rate_;
    // Sound whose time has gone is dropped.
    while (!chunks_.empty() && EndOf(chunks_.front().start, chunks_.front().samples) <= now)
        PopFront();
    if (chunks_.empty()) return {kNaN, kNaN};
    const double drift = placed_ ? position_ - now : 0;
    if (!placed_ || std::abs(drift) > kDriftSeconds) position_ = now;
    placed_ = true;
    // A small drift (the device's clock against the system's, a period's rounding) is taken up
    // over about a second.
    double nudge = 0;
    if (std::abs(drift) > kInStepSeconds && std::abs(drift) <= kDriftSeconds)
        nudge = std::clamp(drift / 1.0, -kMostNudge, kMostNudge);
    const float gain = gain_.load();
    // Movie seconds one output frame stands for: more than a sample's at a rate above 1.
    const double step = rate_ / kRate * (1 - nudge);
    const double first = position_;
    bool sounded = false;
    std::size_t at = 0;
    for (unsigned long i = 0; i < frames; ++i) {
        const double t = position_ + static_cast<double>(i) * step;
        while (at < chunks_.size() && EndOf(chunks_[at].start, chunks_[at].samples) <= t) ++at;
        if (at == chunks_.size()) break;
        const Chunk& chunk = chunks_[at];
        // Ahead of its time: silence until it is due (a seam's rounding is no gap).
        if (t < chunk.start - 0.5 / kRate) continue;
        sounded = true;
        const double x = std::max(0.0, (t - chunk.start) * kRate);
        const auto k = static_cast<std::size_t>(x);
        const auto frac = static_cast<float>(x - static_cast<double>(k));
        const std::size_t count = chunk.samples.size() / kChannels;
        const float* firstSample = chunk.samples.data() + std::min(k, count - 1) * kChannels;
        // Between the last sample of a chunk and the first of the next one that follows on.
        const float* second = firstSample;
        if (k + 1 < count) {
            second = firstSample + kChannels;
        } else if (at + 1 < chunks_.size() &&
                   std::abs(chunks_[at + 1].start - EndOf(chunk.start, chunk.samples)) <
                       1.0 / kRate) {
            second = chunks_[at + 1].samples.data();
        }
        for (int c = 0; c < kChannels; ++c)
            out[i * kChannels + c] = (firstSample[c] + (second[c] - firstSample[c]) * frac) * gain;
    }
    // What was played stays until the clock has passed it: a device that runs ahead of the
    // clock is put back, and finds its sound there.
    position_ += static_cast<double>(frames) * step;
    if (!sounded) return {kNaN, kNaN};
    return {first, position_};
}

}  // namespace platform
