// One 20 ms poll of the LTC reader: ring buffer to libltc, for the audio that arrives in 20 ms
// (960 samples) and for the most one poll takes (19,200 samples). The poll must stay far
// inside its 20 ms period.
#include <benchmark/benchmark.h>
#include <ltc.h>

#include <QCoreApplication>
#include <vector>

#include "devices/LibLTC.h"

namespace {

struct BenchState {
    SampleRingBuffer* recording = nullptr;
    bool open = false;
};

class BenchStream : public AudioInputStream {
public:
    explicit BenchStream(BenchState& state) : state_(state) {}
    // The comma expression marks the stream open and returns 0, as Start does. IsActive follows
    // the same flag, so an opened stream counts as running.
    int Open(const AudioDevice&, int, double) override { return (state_.open = true), 0; }
    int Start() override { return 0; }
    void Stop() override {}
    void Close() override { state_.open = false; }
    bool IsOpen() const override { return state_.open; }
    bool IsActive() const override { return state_.open; }

private:
    BenchState& state_;
};

class BenchAudio : public AudioSystem {
public:
    explicit BenchAudio(BenchState& state) : state_(state) {}
    bool IsAvailable() const override { return true; }
    std::vector<AudioDevice> Devices() const override { return {}; }
    std::unique_ptr<AudioInputStream> CreateInputStream(SampleRingBuffer& recording) override {
        // Hands the reader's own buffer to the benchmark, which plays the part of the audio
        // callback.
        state_.recording = &recording;
        return std::make_unique<BenchStream>(state_);
    }

private:
    BenchState& state_;
};

// 250 frames at 25 per second and 48,000 Hz: 1,920 samples a frame, 480,000 in all.
std::vector<float> TenSecondsOfLtc() {
    LTCEncoder* encoder = ltc_encoder_create(48000, 25, LTC_TV_625_50, 0);
    std::vector<float> samples;
    for (int i = 0; i < 250; ++i) {
        ltc_encoder_encode_frame(encoder);
        ltcsnd_sample_t* buffer = nullptr;
        // The last argument flushes the encoder's buffer, so each turn yields just its own frame.
        int size = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
        // Unsigned 8-bit samples centred on 128 become floats: 0 gives -1.0, 128 gives 0.0.
        for (int s = 0; s < size; ++s) samples.push_back((buffer[s] - 128) / 128.0f);
        ltc_encoder_inc_timecode(encoder);
    }
    ltc_encoder_free(encoder);
    return samples;
}

void BM_LtcPoll(benchmark::State& state) {
    BenchState audio;
    LibLTC reader(std::make_unique<BenchAudio>(audio), nullptr);
    reader.OpenInput(AudioDevice{0, "Bench", 1}, 1);
    const std::vector<float> signal = TenSecondsOfLtc();
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    std::size_t at = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Starts the signal over when no whole block is left: after 500 polls of 960 samples, or
        // 25 of 19,200.
        if (at + block > signal.size()) at = 0;
        // Needs the buffer caught in CreateInputStream, so the input is opened before the loop.
        // Writing falls in the paused stretch and is not timed.
        audio.recording->Write(signal.data() + at, block);
        at += block;
        state.ResumeTiming();
        reader.TimerEvent();
    }
    benchmark::DoNotOptimize(reader.Frames);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(block));
}
BENCHMARK(BM_LtcPoll)->Arg(960)->Arg(19200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
