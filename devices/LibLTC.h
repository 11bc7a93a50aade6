#pragma once
// Decodes SMPTE linear time code from one channel of an audio input. The audio library records
// the channel at 48000 Hz into a ring buffer from its own thread; every 20 ms the event loop
// takes what has arrived and feeds it to libltc. The time of the last decoded frame stays in
// Hours, Minutes, Seconds and Frames until the next one. It offers the audio inputs in the
// TimeCode menu, after that menu's UDP item and separator.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "devices/AudioInput.h"
#include "devices/SampleRingBuffer.h"
#include "platform/Menu.h"
#include "platform/Timer.h"

struct LTCDecoder;

class LibLTC : public std::enable_shared_from_this<LibLTC> {
public:
    static constexpr double kSampleRate = 48000;
    static constexpr int kSamplesPerVideoFrame = 1600;
    static constexpr int kDecodedFrameQueue = 32;
    // 400 ms per poll at most, against about 960 samples that arrive in 20 ms.
    static constexpr std::size_t kReadSamples = 19200;
    // 19.2 s of recording.
    static constexpr std::size_t kRecordingSamples = 48 * kReadSamples;
    static constexpr int kPollMs = 20;

    // A reader on the audio library with the TimeCode menu's input items built. The menu may be
    // null: the reader then offers no items.
    static std::shared_ptr<LibLTC> Create(std::unique_ptr<AudioSystem> audio,
                                          std::shared_ptr<platform::MenuItem> timeCodeMenu);
    // Only a reader held by a shared_ptr can be opened from its menu items; Create makes one.
    LibLTC(std::unique_ptr<AudioSystem> audio, std::shared_ptr<platform::MenuItem> timeCodeMenu);
    ~LibLTC();
    LibLTC(const LibLTC&) = delete;
    LibLTC& operator=(const LibLTC&) = delete;

    int Hours = 0;
    int Minutes = 0;
    int Seconds = 0;
    int Frames = 0;

    // True exactly while an input stream runs.
    bool Active() const;
    // Opens `channel` (from 1) of the device and starts decoding, replacing a running input.
    // No device or a channel below 1 does nothing.
    void OpenInput(const std::optional<AudioDevice>& device, int channel);
    // Rebuilds the TimeCode menu's input items from the audio library's devices, with check
    // marks on the selection. The UDP item and the separator stay.
    void PopulateMenu();
    // Ends the input and the polling, and forgets the selection.
    void Stop();
    // The poll: what the timer runs every 20 ms.
    void TimerEvent();

    const std::optional<AudioDevice>& SelectedDevice() const { return selectedDevice_; }
    // Counted from 1; -1 after Stop.
    int SelectedChannelNumber() const { return selectedChannelNumber_; }
    // Samples handed to the decoder since the input was opened.
    std::int64_t TotalFrames() const { return totalFrames_; }
    bool IsPolling() const { return processTimer_.IsRunning(); }

private:
    struct DecoderDeleter {
        void operator()(LTCDecoder* decoder) const;
    };

    void ProcessFrames(float* samples, std::size_t count);
    void ResetDecoder();
    bool IsSelected(const AudioDevice& device) const;

    std::unique_ptr<AudioSystem> audio_;
    std::weak_ptr<platform::MenuItem> timeCodeMenu_;
    SampleRingBuffer recording_;
    std::unique_ptr<AudioInputStream> stream_;
    std::unique_ptr<LTCDecoder, DecoderDeleter> decoder_;
    std::vector<float> buffer_;
    platform::Timer processTimer_;
    std::optional<AudioDevice> selectedDevice_;
    int selectedChannelNumber_ = 0;
    std::int64_t totalFrames_ = 0;
};
