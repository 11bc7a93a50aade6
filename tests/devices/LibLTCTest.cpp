/*
 * Checks how recorded audio becomes hours, minutes, seconds and frames, and how the sample ring
 * underneath behaves. The reader tests open an input on a fake audio backend; where a signal is
 * needed they play encoded LTC into the recording ring and call the timer handler by hand. The
 * results are read from the time fields, the sample count and the backend's list of calls. An
 * input has to be open before a test plays or polls. One last test drives the ring on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/LibLTC.h"
#include "devices/SampleRingBuffer.h"
#include "platform/Dialogs.h"
#include "tests/devices/FakeAudio.h"
#include "tests/devices/LtcSignal.h"

namespace {

std::vector<float> Silence(std::size_t count) { return std::vector<float>(count, 0.0f); }

const AudioDevice kInterface{3, "Interface", 8};
const AudioDevice kMicrophone{1, "Microphone", 1};

class LtcReader : public ::testing::Test {
protected:
    // The dialog fake goes in before the reader exists, so a box the reader raises lands in
    // messages. The fake audio device is moved into the reader, and the shared state is how a test
    // still reaches it.
    void SetUp() override {
        platform::Dialogs::Fake fake;
        fake.messageBox = [this](const std::string& text) { messages.push_back(text); };
        platform::Dialogs::SetFake(fake);
        audio = std::make_shared<FakeAudioState>();
        audio->devices = {kMicrophone, kInterface};
        reader = LibLTC::Create(std::make_unique<FakeAudio>(audio), nullptr);
    }
    // The installed lambda captures this fixture, so it is removed before the fixture is
    // destroyed.
    void TearDown() override { platform::Dialogs::SetFake({}); }

    // Polls until the ring is empty, as the 20 ms timer would.
    void PollAll() {
        while (audio->recording->Available() > 0) reader->TimerEvent();
    }
    std::vector<int> Time() const {
        return {reader->Hours, reader->Minutes, reader->Seconds, reader->Frames};
    }

    std::shared_ptr<FakeAudioState> audio;
    std::shared_ptr<LibLTC> reader;
    std::vector<std::string> messages;
};

// Each rate starts at frame 0 and plays through index 4, so the last complete frame is 1:02:03:04.
// The start avoids the first second of a minute, where drop-frame numbering skips frames 0 and 1.
TEST_F(LtcReader, DecodesTimeAtEachFrameRate) {
    for (const auto& rate : kLtcRates) {
        SCOPED_TRACE(rate.name);
        reader->OpenInput(kInterface, 3);
        ASSERT_TRUE(reader->Active());
        audio->Play(EncodeLtc(rate, 1, 2, 3, 0, 8).UpTo(4));
        PollAll();
        EXPECT_EQ(Time(), (std::vector<int>{1, 2, 3, 4}));
        reader->Stop();
        // Stop keeps the last time, so the fields are zeroed by hand; otherwise a rate that
        // decodes nothing would pass on the previous rate's result.
        reader->Hours = reader->Minutes = reader->Seconds = reader->Frames = 0;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(LtcReader, TwoFramesInOneBlockLeaveTheSecond) {
    for (const auto& rate : kLtcRates) {
        SCOPED_TRACE(rate.name);
        reader->OpenInput(kMicrophone, 1);
        // Lock on first, then one poll that completes exactly two frames.
        LtcSignal signal = EncodeLtc(rate, 1, 2, 2, 10, 6);
        audio->Play(signal.UpTo(2));
        PollAll();
        ASSERT_EQ(Time(), (std::vector<int>{1, 2, 2, 12}));
        // The signal starts at frame 10, so index 2 is frame 12 and this slice closes 13 and 14.
        // At 24 frames/s that is about 2 * 2000 = 4000 samples, which must fit into a single read.
        std::vector<float> two = signal.Slice(signal.Through(2), signal.Through(4));
        ASSERT_LE(two.size(), LibLTC::kReadSamples);
        audio->Play(two);
        std::int64_t before = reader->TotalFrames();
        reader->TimerEvent();
        // TotalFrames counts audio samples, not timecode frames: the whole slice was taken in one
        // poll.
        EXPECT_EQ(reader->TotalFrames() - before, static_cast<std::int64_t>(two.size()));
        EXPECT_EQ(Time(), (std::vector<int>{1, 2, 2, 14}));
    }
}

TEST_F(LtcReader, KeepsTheLastTimeThroughAGap) {
    const LtcRate& rate = kLtcRates[1];
    reader->OpenInput(kMicrophone, 1);
    audio->Play(EncodeLtc(rate, 1, 2, 3, 0, 8).UpTo(4));
    PollAll();
    ASSERT_EQ(Time(), (std::vector<int>{1, 2, 3, 4}));

    std::int64_t before = reader->TotalFrames();
    audio->Play(Silence(48000));  // one second of nothing, more than two polls' worth
    reader->TimerEvent();
    // One poll takes at most kReadSamples even when more is waiting, so the rest of the second
    // stays in the ring for later polls.
    EXPECT_EQ(reader->TotalFrames() - before, static_cast<std::int64_t>(LibLTC::kReadSamples));
    PollAll();
    EXPECT_EQ(reader->TotalFrames() - before, 48000);
    EXPECT_EQ(Time(), (std::vector<int>{1, 2, 3, 4}));
    reader->TimerEvent();  // nothing new: nothing written
    EXPECT_EQ(reader->TotalFrames() - before, 48000);

    audio->Play(EncodeLtc(rate, 2, 0, 0, 16, 8).UpTo(4));
    PollAll();
    EXPECT_EQ(Time(), (std::vector<int>{2, 0, 0, 20}));
}

TEST_F(LtcReader, RunsBeforeTheFirstFrameWithTimeZero) {
    EXPECT_FALSE(reader->Active());
    EXPECT_FALSE(reader->IsPolling());
    reader->OpenInput(kInterface, 2);
    EXPECT_TRUE(reader->Active());
    EXPECT_TRUE(reader->IsPolling());
    EXPECT_EQ(Time(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(audio->calls, (std::vector<std::string>{"open Interface 2 48000", "start"}));
    EXPECT_EQ(reader->SelectedDevice()->Name, "Interface");
    EXPECT_EQ(reader->SelectedChannelNumber(), 2);
}

TEST_F(LtcReader, IgnoresNoDeviceAndChannelZero) {
    reader->OpenInput(kInterface, 2);
    audio->calls.clear();
    reader->OpenInput(std::nullopt, 1);
    reader->OpenInput(kMicrophone, 0);
    reader->OpenInput(kMicrophone, -1);
    // Not even a stop is sent: a refused request is turned away before the running stream is
    // touched.
    EXPECT_TRUE(audio->calls.empty());
    EXPECT_TRUE(reader->Active());
    EXPECT_EQ(reader->SelectedChannelNumber(), 2);
}

TEST_F(LtcReader, SecondInputReplacesTheFirstWithAFreshDecoder) {
    const LtcRate& rate = kLtcRates[3];
    reader->OpenInput(kInterface, 2);
    audio->Play(EncodeLtc(rate, 5, 5, 5, 0, 8).UpTo(5));
    PollAll();
    ASSERT_EQ(Time(), (std::vector<int>{5, 5, 5, 5}));
    // Half a frame reaches the decoder and more waits in the ring when the input changes.
    std::vector<float> stale = EncodeLtc(rate, 6, 6, 6, 6, 4).samples;
    audio->Play(std::vector<float>(stale.begin(), stale.begin() + stale.size() / 8));
    // At 30 frames/s four frames are about 6400 samples, so an eighth is 800, half a frame. This
    // poll hands them to the decoder; the other 5600 wait in the ring.
    reader->TimerEvent();
    audio->Play(std::vector<float>(stale.begin() + stale.size() / 8, stale.end()));
    audio->calls.clear();

    reader->OpenInput(kMicrophone, 1);
    EXPECT_EQ(audio->calls,
              (std::vector<std::string>{"stop", "close", "open Microphone 1 48000", "start"}));
    EXPECT_EQ(audio->recording->Available(), 0u);
    EXPECT_EQ(reader->TotalFrames(), 0);
    std::vector<float> fresh = EncodeLtc(rate, 1, 2, 3, 0, 8).UpTo(4);
    audio->Play(fresh);
    PollAll();
    EXPECT_EQ(Time(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(reader->TotalFrames(), static_cast<std::int64_t>(fresh.size()));
}

TEST_F(LtcReader, StopEndsInputAndPollingAndKeepsTheTime) {
    reader->OpenInput(kMicrophone, 1);
    audio->Play(EncodeLtc(kLtcRates[0], 1, 2, 3, 0, 8).UpTo(4));
    PollAll();
    audio->calls.clear();
    reader->Stop();
    EXPECT_EQ(audio->calls, (std::vector<std::string>{"stop", "close"}));
    EXPECT_FALSE(reader->Active());
    EXPECT_FALSE(reader->IsPolling());
    EXPECT_FALSE(reader->SelectedDevice().has_value());
    EXPECT_EQ(reader->SelectedChannelNumber(), -1);
    EXPECT_EQ(Time(), (std::vector<int>{1, 2, 3, 4}));

    // A stream that is not open is left alone.
    audio->calls.clear();
    reader->Stop();
    EXPECT_TRUE(audio->calls.empty());
}

TEST_F(LtcReader, FailedOpenOrStartSaysSoAndKeepsTheSelection) {
    struct Case {
        const char* name;
        int openError, startError;
        const char* message;
    };
    const Case cases[] = {
        {"open fails", -9996, 0, "Could not open timecode stream."},
        {"start fails", 0, -9985, "Could not start timecode stream."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a working stream, so the failure also has to end the earlier input
        // rather than leave it running.
        reader->OpenInput(kMicrophone, 1);
        ASSERT_TRUE(reader->Active());
        messages.clear();
        audio->openError = c.openError;
        audio->startError = c.startError;
        reader->OpenInput(kInterface, 5);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_FALSE(reader->Active());
        EXPECT_FALSE(reader->IsPolling());
        // When only the start fails, the stream was already open and must have been closed again.
        EXPECT_FALSE(audio->open);
        EXPECT_EQ(reader->SelectedDevice()->Name, "Interface");
        EXPECT_EQ(reader->SelectedChannelNumber(), 5);
        audio->openError = audio->startError = 0;
    }
}

TEST(SampleRingBuffer, WrapsDropsWhenFullAndFlushes) {
    SampleRingBuffer ring(5);
    const float in[] = {1, 2, 3, 4, 5, 6, 7};
    float out[8] = {};
    EXPECT_EQ(ring.Write(in, 3), 3u);
    EXPECT_EQ(ring.Read(out, 2), 2u);
    // One sample is left after the read, so 5 - 1 = 4 slots are free and all four new samples fit.
    EXPECT_EQ(ring.Write(in + 3, 4), 4u);  // wraps round the end
    EXPECT_EQ(ring.Write(in, 2), 0u);      // full: dropped, counted
    EXPECT_EQ(ring.Dropped(), 2u);
    EXPECT_EQ(ring.Read(out, 8), 5u);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{3, 4, 5, 6, 7}));
    ring.Write(in, 4);
    ring.Flush();
    EXPECT_EQ(ring.Available(), 0u);
    EXPECT_EQ(ring.Read(out, 8), 0u);
}

}  // namespace
