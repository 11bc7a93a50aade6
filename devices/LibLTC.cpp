#include "devices/LibLTC.h"

#include <ltc.h>

#include "platform/Dialogs.h"

void LibLTC::DecoderDeleter::operator()(LTCDecoder* decoder) const { ltc_decoder_free(decoder); }

LibLTC::LibLTC(std::unique_ptr<AudioSystem> audio)
    : audio_(std::move(audio)), recording_(kRecordingSamples), buffer_(kReadSamples) {
    ResetDecoder();
    stream_ = audio_->CreateInputStream(recording_);
    processTimer_.SetPeriod(kPollMs);
    processTimer_.Action.Set([this] { TimerEvent(); });
}

LibLTC::~LibLTC() {
    processTimer_.SetRunMode(platform::Timer::Mode::Off);
    stream_->Stop();
    stream_->Close();
}

bool LibLTC::Active() const { return stream_->IsOpen() && stream_->IsActive(); }

void LibLTC::ResetDecoder() {
    decoder_.reset(ltc_decoder_create(kSamplesPerVideoFrame, kDecodedFrameQueue));
    totalFrames_ = 0;
}

void LibLTC::OpenInput(const std::optional<AudioDevice>& device, int channel) {
    if (!device || channel <= 0) return;
    stream_->Stop();
    stream_->Close();
    processTimer_.SetRunMode(platform::Timer::Mode::Off);
    selectedDevice_ = device;
    selectedChannelNumber_ = channel;

    // Nothing of the earlier input may reach the decoder of the new one.
    recording_.Flush();
    ResetDecoder();

    if (stream_->Open(*device, channel, kSampleRate) != 0) {
        platform::Dialogs::MessageBox("Could not open timecode stream.");
        return;
    }
    if (stream_->Start() != 0) {
        // Release the device: a stream that will never run need not hold it.
        stream_->Close();
        platform::Dialogs::MessageBox("Could not start timecode stream.");
        return;
    }
    processTimer_.SetPeriod(kPollMs);
    processTimer_.SetRunMode(platform::Timer::Mode::Multiple);
}

void LibLTC::Stop() {
    if (stream_->IsOpen()) {
        stream_->Stop();
        stream_->Close();
    }
    processTimer_.SetRunMode(platform::Timer::Mode::Off);
    selectedDevice_.reset();
    selectedChannelNumber_ = -1;
}

void LibLTC::TimerEvent() {
    if (!stream_->IsOpen()) {
        processTimer_.SetRunMode(platform::Timer::Mode::Off);
        return;
    }
    std::size_t count = recording_.Read(buffer_.data(), buffer_.size());
    if (count > 0) ProcessFrames(buffer_.data(), count);
}

void LibLTC::ProcessFrames(float* samples, std::size_t count) {
    if (!decoder_) return;
    ltc_decoder_write_float(decoder_.get(), samples, count, totalFrames_);
    LTCFrameExt frame;
    while (ltc_decoder_read(decoder_.get(), &frame)) {
        SMPTETimecode time;
        ltc_frame_to_time(&time, &frame.ltc, 0);
        Hours = time.hours;
        Minutes = time.mins;
        Seconds = time.secs;
        Frames = time.frame;
    }
    totalFrames_ += static_cast<std::int64_t>(count);
}
