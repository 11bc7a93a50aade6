/*
 * Lets the user pick an audio input and carries its samples through libltc to the public time
 * fields. Choosing a menu item leads to OpenInput, which restarts the stream, the decoder and the
 * poll timer together. The stream fills recording_ on the audio library's thread, while TimerEvent
 * empties it on the event loop and passes each block to ProcessFrames. The stream therefore has to
 * be stopped before recording_ is flushed or destroyed.
 */
#include "devices/LibLTC.h"

#include <ltc.h>

#include <QString>

#include "devices/LTCInputMenu.h"
#include "platform/Dialogs.h"

namespace {

// The TimeCode menu's own items, kept by PopulateMenu: the UDP item and its separator.
constexpr int kFixedItems = 2;

bool SameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

// libltc allocates the decoder, so it must be released through libltc and not with delete.
void LibLTC::DecoderDeleter::operator()(LTCDecoder* decoder) const { ltc_decoder_free(decoder); }

std::shared_ptr<LibLTC> LibLTC::Create(std::unique_ptr<AudioSystem> audio,
                                       std::shared_ptr<platform::MenuItem> timeCodeMenu) {
    auto reader = std::make_shared<LibLTC>(std::move(audio), std::move(timeCodeMenu));
    // This cannot move into the constructor: weak_from_this() is empty until a shared_ptr owns the
    // reader, and the menu items would get no reader to open.
    reader->PopulateMenu();
    return reader;
}

LibLTC::LibLTC(std::unique_ptr<AudioSystem> audio, std::shared_ptr<platform::MenuItem> timeCodeMenu)
    : audio_(std::move(audio)),
      timeCodeMenu_(timeCodeMenu),
      recording_(kRecordingSamples),
      buffer_(kReadSamples) {
    ResetDecoder();
    // The stream writes into recording_, which is declared before it and so is destroyed after it.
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
    // 48000 samples a second divided by 1600 is 30 video frames a second. A new decoder also drops
    // any half-read frame.
    decoder_.reset(ltc_decoder_create(kSamplesPerVideoFrame, kDecodedFrameQueue));
    totalFrames_ = 0;
}

// The old input is fully shut down first, so after a failed open or start nothing runs and the
// timer stays off.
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
    if (auto menu = timeCodeMenu_.lock()) {
        // Reached only once the stream has started, so a failure leaves the UDP item's mark as it
        // was.
        if (auto udp = menu->Child("TimeCodeUDP")) udp->SetHasCheckMark(false);
    }
    processTimer_.SetPeriod(kPollMs);
    processTimer_.SetRunMode(platform::Timer::Mode::Multiple);
}

// Matches by name, ignoring case, and not by index; two devices with the same name are both
// marked.
bool LibLTC::IsSelected(const AudioDevice& device) const {
    return selectedDevice_ && SameName(selectedDevice_->Name, device.Name);
}

void LibLTC::PopulateMenu() {
    auto menu = timeCodeMenu_.lock();
    if (!menu) return;
    while (menu->Count() > kFixedItems) menu->RemoveMenuAt(kFixedItems);

    // No library or no devices: the menu keeps its UDP item, and nobody is told off for it.
    for (const AudioDevice& device : audio_->Devices()) {
        // A single-channel device becomes one item, and one with 2 channels a submenu holding
        // "Channel 1" and "Channel 2". Devices without inputs are left out.
        if (device.MaxInputChannels == 1) {
            auto item = std::make_shared<LTCInputMenu>(device.Name, device, 1);
            item->SetReader(weak_from_this());
            item->SetHasCheckMark(IsSelected(device));
            menu->AddMenu(item);
        } else if (device.MaxInputChannels > 1) {
            auto submenu =
                std::make_shared<platform::MenuItem>(platform::PlainTextCaption(device.Name));
            submenu->SetHasCheckMark(IsSelected(device));
            for (int channel = 1; channel <= device.MaxInputChannels; ++channel) {
                auto item = std::make_shared<LTCInputMenu>("Channel " + std::to_string(channel),
                                                           device, channel);
                item->SetReader(weak_from_this());
                item->SetHasCheckMark(submenu->HasCheckMark() && channel == selectedChannelNumber_);
                submenu->AddMenu(item);
            }
            menu->AddMenu(submenu);
        }
    }
}

void LibLTC::Stop() {
    if (stream_->IsOpen()) {
        stream_->Stop();
        stream_->Close();
    }
    processTimer_.SetRunMode(platform::Timer::Mode::Off);
    selectedDevice_.reset();
    // No channel equals -1, as they count from 1. The time fields keep their last values.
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
    // totalFrames_ is the position of the block's first sample, so it grows only after decoding:
    // blocks of 960 start at 0, 960, 1920.
    ltc_decoder_write_float(decoder_.get(), samples, count, totalFrames_);
    LTCFrameExt frame;
    // One block can complete several frames: 19200 samples hold 12 at 30 frames a second. The loop
    // empties the queue, and the newest frame's time remains.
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
