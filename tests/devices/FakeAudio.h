#pragma once
// An audio library for tests: a device list set by the test and a stream that records what it
// was asked to do and plays prepared samples into the reader's ring, as the audio callback would.
#include <memory>
#include <string>
#include <vector>

#include "devices/AudioInput.h"
#include "devices/SampleRingBuffer.h"

// What the fake audio library was asked to do, in order.
struct FakeAudioState {
    std::vector<AudioDevice> devices;
    bool available = true;
    int openError = 0;
    int startError = 0;
    bool open = false;
    bool active = false;
    std::vector<std::string> calls;
    SampleRingBuffer* recording = nullptr;

    // What the audio callback would do: append recorded samples to the ring.
    std::size_t Play(const std::vector<float>& samples) {
        return recording->Write(samples.data(), samples.size());
    }
};

class FakeStream : public AudioInputStream {
public:
    explicit FakeStream(std::shared_ptr<FakeAudioState> state) : state_(std::move(state)) {}
    int Open(const AudioDevice& device, int channel, double sampleRate) override {
        state_->calls.push_back("open " + device.Name + " " + std::to_string(channel) + " " +
                                std::to_string(static_cast<int>(sampleRate)));
        if (state_->openError) return state_->openError;
        state_->open = true;
        return 0;
    }
    int Start() override {
        state_->calls.push_back("start");
        if (state_->startError) return state_->startError;
        state_->active = true;
        return 0;
    }
    void Stop() override {
        if (state_->active) state_->calls.push_back("stop");
        state_->active = false;
    }
    void Close() override {
        if (state_->open) state_->calls.push_back("close");
        state_->open = false;
        state_->active = false;
    }
    bool IsOpen() const override { return state_->open; }
    bool IsActive() const override { return state_->active; }

private:
    std::shared_ptr<FakeAudioState> state_;
};

class FakeAudio : public AudioSystem {
public:
    explicit FakeAudio(std::shared_ptr<FakeAudioState> state) : state_(std::move(state)) {}
    bool IsAvailable() const override { return state_->available; }
    std::vector<AudioDevice> Devices() const override { return state_->devices; }
    std::unique_ptr<AudioInputStream> CreateInputStream(SampleRingBuffer& recording) override {
        state_->recording = &recording;
        return std::make_unique<FakeStream>(state_);
    }

private:
    std::shared_ptr<FakeAudioState> state_;
};
