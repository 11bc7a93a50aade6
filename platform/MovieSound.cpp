#include "platform/MovieSound.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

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

// PortAudio is not made for calls from several threads at once; each movie's thread opens and
// closes its stream under this.
std::mutex portAudioLock;

// PortAudio counts its users; it is set up once for the process and never taken down, so a
// stream of another user (the time code input) does not end with ours. Under portAudioLock.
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

MovieSound::~MovieSound() {
    if (!stream_) return;
    std::lock_guard guard(portAudioLock);
    Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
}

bool MovieSound::Open() {
    if (stream_) return true;
    std::lock_guard guard(portAudioLock);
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
        offset_ = 0;
    }
}

void MovieSound::Clear() {
    std::lock_guard guard(lock_);
    chunks_.clear();
    offset_ = 0;
}

void MovieSound::SetClock(double seconds, long long atNs, bool moving) {
    std::lock_guard guard(lock_);
    clockSeconds_ = seconds;
    clockAtNs_ = atNs;
    moving_ = moving;
}

void MovieSound::Fill(float* out, unsigned long frames) {
    std::memset(out, 0, frames * kChannels * sizeof(float));
    // The device's thread never waits on the decode thread: a period it cannot have is silent.
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock() || !moving_) return;
    const double now = clockSeconds_ + (SteadyNs() - clockAtNs_) / 1e9 + latency_;
    // Sound whose time has gone is dropped.
    while (!chunks_.empty()) {
        const Chunk& front = chunks_.front();
        const double end =
            front.start + static_cast<double>(front.samples.size()) / (kChannels * kRate);
        if (end > now) break;
        chunks_.pop_front();
        offset_ = 0;
    }
    if (chunks_.empty()) return;
    const float gain = gain_.load();
    const long long due = std::llround((now - chunks_.front().start) * kRate);
    if (std::abs(due - offset_) > kDriftSeconds * kRate) offset_ = due;
    unsigned long written = 0;
    // Ahead of its time: silence until it is due.
    if (offset_ < 0) {
        const auto wait = static_cast<unsigned long>(std::min<long long>(-offset_, frames));
        written = wait;
        offset_ += static_cast<long long>(wait);
    }
    while (written < frames && !chunks_.empty()) {
        const Chunk& front = chunks_.front();
        const long long have = static_cast<long long>(front.samples.size()) / kChannels - offset_;
        if (have <= 0) {
            chunks_.pop_front();
            offset_ = 0;
            continue;
        }
        const auto take = static_cast<unsigned long>(
            std::min<long long>(have, static_cast<long long>(frames - written)));
        const float* from = front.samples.data() + offset_ * kChannels;
        for (unsigned long i = 0; i < take * kChannels; ++i)
            out[written * kChannels + i] = from[i] * gain;
        written += take;
        offset_ += static_cast<long long>(take);
    }
}

}  // namespace platform
