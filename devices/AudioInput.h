#pragma once
// What the LTC reader needs of an audio library: its input devices and one input stream that
// records a single channel as mono 32-bit float samples into a ring buffer. PortAudio provides
// it in the program; tests provide a fake that plays prepared samples.
#include <memory>
#include <string>
#include <vector>

class SampleRingBuffer;

// One device of the audio library, as the TimeCode menu offers it.
struct AudioDevice {
    int Index = -1;  // the device's global index in the library's list
    std::string Name;
    int MaxInputChannels = 0;
};

class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    // Opens `channel` (from 1) of the device at the sample rate; 0 or the library's error number.
    virtual int Open(const AudioDevice& device, int channel, double sampleRate) = 0;
    virtual int Start() = 0;
    // Each does nothing when there is nothing to stop or close.
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsActive() const = 0;
};

class AudioSystem {
public:
    virtual ~AudioSystem() = default;
    // False when the library could not be initialised; it then lists no devices.
    virtual bool IsAvailable() const = 0;
    // Every device, host API after host API and device after device within each.
    virtual std::vector<AudioDevice> Devices() const = 0;
    // A closed stream whose samples go to `recording` from the library's own thread.
    virtual std::unique_ptr<AudioInputStream> CreateInputStream(SampleRingBuffer& recording) = 0;
};

// PortAudio, initialised for as long as the object lives.
std::unique_ptr<AudioSystem> MakePortAudioSystem();
