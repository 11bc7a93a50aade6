// The audio library behind the LTC reader: PortAudio. The only code of the program that runs on
// a foreign thread is RecordCallback, and it touches nothing but the ring buffer. Every other call
// into PortAudio is made under platform::PortAudioLock, as the movies' sound makes its own.
#include <portaudio.h>

#include <algorithm>

#include "devices/AudioInput.h"
#include "devices/SampleRingBuffer.h"
#include "media/PortAudioLock.h"

namespace {

using Locked = std::lock_guard<std::mutex>;

// Wraps one PortAudio input stream. stream_ is null whenever none is open, and Start, Stop, Close
// and IsActive test it first. The order of use is Open, Start, Stop, Close. The ring buffer is
// only referenced, so it must outlive the stream: RecordCallback writes into it until the stream
// stops.
class PortAudioStream : public AudioInputStream {
public:
    explicit PortAudioStream(SampleRingBuffer& recording) : recording_(recording) {}
    ~PortAudioStream() override {
        Stop();
        Close();
    }

    // Close comes before the lock because it takes the same mutex, which is not recursive. Channel
    // numbers count from 1. An earlier stream is gone even when this call then fails.
    int Open(const AudioDevice& device, int channel, double sampleRate) override {
        Close();
        if (channel < 1) return paInvalidChannelCount;
        Locked locked(platform::PortAudioLock());
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device.Index);
        if (!info) return paInvalidDevice;
        // No channel map here: open every channel up to the chosen one and keep that one alone.
        PaStreamParameters input{};
        input.device = device.Index;
        input.channelCount = channel;
        input.sampleFormat = paFloat32;
        input.suggestedLatency = info->defaultLowInputLatency;
        input.hostApiSpecificStreamInfo = nullptr;
        // Set while no stream is running, because RecordCallback reads it without a lock.
        channels_ = channel;
        PaError error =
            Pa_OpenStream(&stream_, &input, nullptr, sampleRate, paFramesPerBufferUnspecified,
                          paNoFlag, &RecordCallback, this);
        // A failed open has to leave stream_ null, or the later calls would take it for an open
        // stream.
        if (error != paNoError) stream_ = nullptr;
        return error;
    }

    int Start() override {
        if (!stream_) return paBadStreamPtr;
        Locked locked(platform::PortAudioLock());
        return Pa_StartStream(stream_);
    }

    void Stop() override {
        if (!stream_) return;
        Locked locked(platform::PortAudioLock());
        // Pa_IsStreamActive reports failure as a negative code, so only a result above 0 means
        // active.
        if (Pa_IsStreamActive(stream_) > 0) Pa_StopStream(stream_);
    }

    void Close() override {
        if (!stream_) return;
        Locked locked(platform::PortAudioLock());
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }

    bool IsOpen() const override { return stream_ != nullptr; }
    bool IsActive() const override {
        if (!stream_) return false;
        Locked locked(platform::PortAudioLock());
        return Pa_IsStreamActive(stream_) > 0;
    }

private:
    // Picks one channel out of the interleaved frames and hands it on in chunks from the stack, so
    // this thread neither allocates nor locks: 600 frames go out as 256, 256 and 88. The result of
    // Write is not needed, since the ring counts what did not fit.
    static int RecordCallback(const void* input, void*, unsigned long frameCount,
                              const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
        auto* stream = static_cast<PortAudioStream*>(self);
        const auto* samples = static_cast<const float*>(input);
        // Without input there is nothing to store; paContinue keeps the stream running.
        if (!samples) return paContinue;
        const int channels = stream->channels_;
        float mono[256];
        unsigned long done = 0;
        while (done < frameCount) {
            unsigned long n = std::min<unsigned long>(frameCount - done, std::size(mono));
            // The wanted channel is the last of each frame: with 3 channels open, frame 256 is
            // read at index 256 * 3 + 2 = 770.
            for (unsigned long i = 0; i < n; ++i)
                mono[i] = samples[(done + i) * channels + (channels - 1)];
            stream->recording_.Write(mono, n);
            done += n;
        }
        return paContinue;
    }

    SampleRingBuffer& recording_;
    PaStream* stream_ = nullptr;
    int channels_ = 1;
};

class PortAudioSystem : public AudioSystem {
public:
    PortAudioSystem() {
        Locked locked(platform::PortAudioLock());
        initialised_ = Pa_Initialize() == paNoError;
    }
    ~PortAudioSystem() override {
        Locked locked(platform::PortAudioLock());
        // Pa_Terminate may only balance a successful Pa_Initialize. Streams made by this object
        // have to be destroyed before it.
        if (initialised_) Pa_Terminate();
    }

    bool IsAvailable() const override { return initialised_; }

    // Output-only devices are listed too, with 0 input channels, so the caller has to tell them
    // apart. The list is empty when PortAudio did not start.
    std::vector<AudioDevice> Devices() const override {
        std::vector<AudioDevice> devices;
        if (!initialised_) return devices;
        Locked locked(platform::PortAudioLock());
        const PaHostApiIndex apis = Pa_GetHostApiCount();
        for (PaHostApiIndex api = 0; api < apis; ++api) {
            const PaHostApiInfo* apiInfo = Pa_GetHostApiInfo(api);
            if (!apiInfo) continue;
            for (int i = 0; i < apiInfo->deviceCount; ++i) {
                // i counts within one host API, while Pa_GetDeviceInfo and Open need the index
                // that holds across all of them.
                PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(api, i);
                if (index < 0) continue;
                const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
                if (!info) continue;
                devices.push_back({index, info->name ? info->name : "", info->maxInputChannels});
            }
        }
        return devices;
    }

    std::unique_ptr<AudioInputStream> CreateInputStream(SampleRingBuffer& recording) override {
        return std::make_unique<PortAudioStream>(recording);
    }

private:
    bool initialised_ = false;
};

}  // namespace

std::unique_ptr<AudioSystem> MakePortAudioSystem() { return std::make_unique<PortAudioSystem>(); }
