#pragma once
// LTC audio for tests, made by libltc's own encoder.
#include <ltc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

struct LtcRate {
    const char* name;
    double fps;
    LTC_TV_STANDARD standard;
};

inline constexpr LtcRate kLtcRates[] = {
    {"24", 24, LTC_TV_FILM_24},
    {"25", 25, LTC_TV_625_50},
    {"29.97 drop", 29.97, LTC_TV_525_60},
    {"30", 30, LTC_TV_1125_60},
};

// LTC audio at 48000 Hz from libltc's own encoder, one continuous signal of `count` frames from
// the time given. A frame is decoded once its last bit cell has closed, which takes the first
// transition of the next frame: Through(k) is the signal up to just past the end of frame k.
struct LtcSignal {
    std::vector<float> samples;
    std::vector<std::size_t> frameEnds;

    std::size_t Through(int frame) const {
        std::size_t frameLength = frameEnds[0];
        return std::min(samples.size(), frameEnds[frame] + frameLength / 10);
    }
    std::vector<float> Slice(std::size_t from, std::size_t to) const {
        return std::vector<float>(samples.begin() + from, samples.begin() + to);
    }
    std::vector<float> UpTo(int frame) const { return Slice(0, Through(frame)); }
};

inline LtcSignal EncodeLtc(const LtcRate& rate, int hours, int minutes, int seconds, int frame,
                           int count) {
    LTCEncoder* encoder = ltc_encoder_create(48000, rate.fps, rate.standard, 0);
    SMPTETimecode time{};
    std::snprintf(time.timezone, sizeof time.timezone, "+0000");
    time.hours = static_cast<unsigned char>(hours);
    time.mins = static_cast<unsigned char>(minutes);
    time.secs = static_cast<unsigned char>(seconds);
    time.frame = static_cast<unsigned char>(frame);
    ltc_encoder_set_timecode(encoder, &time);
    LtcSignal signal;
    for (int i = 0; i < count; ++i) {
        ltc_encoder_encode_frame(encoder);
        ltcsnd_sample_t* buffer = nullptr;
        int size = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
        for (int s = 0; s < size; ++s) signal.samples.push_back((buffer[s] - 128) / 128.0f);
        signal.frameEnds.push_back(signal.samples.size());
        ltc_encoder_inc_timecode(encoder);
    }
    ltc_encoder_free(encoder);
    return signal;
}
