#include "platform/MovieSound.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/PortAudioLock.h"

namespace platform {
namespace {

// Sound further than this from where the clock says is put right with a jump; closer, it
// plays on smoothly.
constexpr double kDriftSeconds = 0.04;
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

int Play(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
         PaStreamCallbackFlags, void* sound) {
    static_cast<MovieSound*>(sound)->Fill(static_cast<float*>(output), frames);
    return paContinue;
}

}  // namespace

std::mutex& PortAudioLock() {
    static std::mutex lock;
    return lock;
}

MovieSound::~MovieSound() {
    if (!stream_) return;
    std::lock_guard guard(PortAudioLock());
    Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
}

bool MovieSound::Open() {
    if (stream_) return true;
    std::lock_guard guard(PortAudioLock());
    if (!AudioReady() || Pa_GetDefaultOutputDevice() == paNoDevice) return false;
    PaStream* stream = nullptr;
    if (Pa_OpenDefaultStream(&stream, 0, kChannels, paFloat32, kRate, paFramesPerBufferUnspecified,
                             &Play, this) != paNoError) {
        return false;
    }
    if (const PaStreamInfo* info = Pa_GetStreamInfo(stream)) latency_ = info->outputLatency;
    if (Pa_StartStream(stream) != paNoError) {
        Pa_CloseStream(stream);
        return false;
    }
    stream_ = stream;
    return true;
}

namespace {

double EndOf(double start, const std::vector<float>& samples) {
    return start +
           static_cast<double>(samples.size()) / (MovieSound::kChannels * MovieSound::kRate);
}

}  // namespace

void MovieSound::Push(double start, std::vector<float> samples) {
    if (samples.empty()) return;
    std::lock_guard guard(lock_);
    chunks_.push_back({start, std::move(samples)});
    double waiting = 0;
    for (const Chunk& chunk : chunks_)
        waiting += static_cast<double>(chunk.samples.size()) / (kChannels * kRate);
    while (waiting > kMostWaitingSeconds && chunks_.size() > 1) {
        waiting -= static_cast<double>(chunks_.front().samples.size()) / (kChannels * kRate);
        chunks_.pop_front();
    }
}

void MovieSound::Clear() {
    std::lock_guard guard(lock_);
    chunks_.clear();
    placed_ = false;
}

void MovieSound::SetClock(double seconds, long long atNs, double rate) {
    std::lock_guard guard(lock_);
    clockSeconds_ = seconds;
    clockAtNs_ = atNs;
    rate_ = rate;
}

void MovieSound::Fill(float* out, unsigned long frames) { Render(out, frames, SteadyNs()); }

void MovieSound::Render(float* out, unsigned long frames, long long nowNs) {
    std::memset(out, 0, frames * kChannels * sizeof(float));
    // The device's thread never waits on the decode thread: a period it cannot have is silent.
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock() || rate_ <= 0) return;
    // What is played now is heard a latency later, when the movie has moved on at its rate.
    const double now = clockSeconds_ + ((nowNs - clockAtNs_) / 1e9 + latency_) * rate_;
    // Sound whose time has gone is dropped.
    while (!chunks_.empty() && EndOf(chunks_.front().start, chunks_.front().samples) <= now)
        chunks_.pop_front();
    if (chunks_.empty()) return;
    if (!placed_ || std::abs(position_ - now) > kDriftSeconds) position_ = now;
    placed_ = true;
    const float gain = gain_.load();
    // Movie seconds one output frame stands for: more than a sample's at a rate above 1.
    const double step = rate_ / kRate;
    std::size_t at = 0;
    for (unsigned long i = 0; i < frames; ++i) {
        const double t = position_ + static_cast<double>(i) * step;
        while (at < chunks_.size() && EndOf(chunks_[at].start, chunks_[at].samples) <= t) ++at;
        if (at == chunks_.size()) break;
        const Chunk& chunk = chunks_[at];
        // Ahead of its time: silence until it is due (a seam's rounding is no gap).
        if (t < chunk.start - 0.5 / kRate) continue;
        const double x = std::max(0.0, (t - chunk.start) * kRate);
        const auto k = static_cast<std::size_t>(x);
        const auto frac = static_cast<float>(x - static_cast<double>(k));
        const std::size_t count = chunk.samples.size() / kChannels;
        const float* first = chunk.samples.data() + std::min(k, count - 1) * kChannels;
        // Between the last sample of a chunk and the first of the next one that follows on.
        const float* second = first;
        if (k + 1 < count) {
            second = first + kChannels;
        } else if (at + 1 < chunks_.size() &&
                   std::abs(chunks_[at + 1].start - EndOf(chunk.start, chunk.samples)) <
                       1.0 / kRate) {
            second = chunks_[at + 1].samples.data();
        }
        for (int c = 0; c < kChannels; ++c)
            out[i * kChannels + c] = (first[c] + (second[c] - first[c]) * frac) * gain;
    }
    position_ += static_cast<double>(frames) * step;
    while (!chunks_.empty() && EndOf(chunks_.front().start, chunks_.front().samples) <= position_)
        chunks_.pop_front();
}

}  // namespace platform
