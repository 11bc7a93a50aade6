#include "media/MovieSoundFeed.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "media/MovieDecoder.h"
#include "media/MovieSound.h"

namespace platform {
namespace {

// Sound is read this far (movie seconds, at rate 1) past where the clock will be when it is heard:
// more than the decode thread's longest wait between two looks.
constexpr double kSoundAheadSeconds = 0.5;
constexpr double kMostSoundAheadSeconds = 2.5;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

}  // namespace

MovieSoundFeed::MovieSoundFeed(QString path, const AVStream* stream, const std::atomic<bool>* stop)
    : path_(std::move(path)), stop_(stop) {
    if (!stream) return;
    audio_ = OpenStreamDecoder(*stream, false);
    if (audio_) index_ = stream->index;
}

MovieSoundFeed::~MovieSoundFeed() {
    sound_.reset();
    swr_free(&resampler_);
    avcodec_free_context(&audio_);
    avformat_close_input(&format_);
}

void MovieSoundFeed::Start(double seconds, int volume) {
    if (!audio_ || sound_) return;
    auto sound = std::make_unique<MovieSound>();
    if (!sound->Open()) return;
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_FLT, MovieSound::kRate,
                            &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(resampler_) < 0) {
        swr_free(&resampler_);
        return;
    }
    // The header again, not the streams' probing: the first reading knows the codecs.
    format_ = OpenReading(path_, stop_);
    if (!format_ || static_cast<int>(format_->nb_streams) <= index_ ||
        format_->streams[index_]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        avformat_close_input(&format_);
        swr_free(&resampler_);
        return;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (static_cast<int>(i) != index_) format_->streams[i]->discard = AVDISCARD_ALL;
    }
    from_ = seconds;
    sound->SetVolume(volume);
    sound_ = std::move(sound);
}

void MovieSoundFeed::SeekTo(double seconds) {
    from_ = seconds;
    if (sound_) sound_->Clear();
}

void MovieSoundFeed::SetClock(const MovieClock& clock) {
    if (sound_) sound_->SetClock(clock.seconds, clock.atNs, clock.moving ? clock.rate : 0);
}

void MovieSoundFeed::SetVolume(int volume) {
    if (sound_) sound_->SetVolume(volume);
}

void MovieSoundFeed::TopUp(const MovieClock& clock) {
    if (!sound_ || !format_) return;
    if (from_) {
        const AVRational base = format_->streams[index_]->time_base;
        const auto stamp = static_cast<int64_t>(std::floor(*from_ / av_q2d(base)));
        av_seek_frame(format_, index_, stamp, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(audio_);
        from_.reset();
        end_ = -std::numeric_limits<double>::infinity();
        atEnd_ = false;
    }
    const double rate = clock.moving ? std::max(clock.rate, 1e-3) : 1.0;
    const double reach = std::min(kMostSoundAheadSeconds,
                                  (sound_->Latency() + kSoundAheadSeconds) * std::max(rate, 1.0));
    if (atEnd_ || end_ >= clock.Now() + reach) return;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    while (!atEnd_ && end_ < clock.Now() + reach) {
        if (av_read_frame(format_, packet.get()) < 0) {
            atEnd_ = true;
            break;
        }
        if (packet->stream_index == index_) Decode(packet.get());
        av_packet_unref(packet.get());
    }
}

void MovieSoundFeed::Decode(AVPacket* packet) {
    if (!sound_ || !resampler_) return;
    if (avcodec_send_packet(audio_, packet) < 0) return;
    const AVRational base = format_->streams[index_]->time_base;
    AVFrame* frame = av_frame_alloc();
    while (avcodec_receive_frame(audio_, frame) >= 0) {
        const double start = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                 ? std::nan("")
                                 : static_cast<double>(frame->best_effort_timestamp) * av_q2d(base);
        const int most = swr_get_out_samples(resampler_, frame->nb_samples);
        std::vector<float> samples(static_cast<std::size_t>(std::max(most, 0)) *
                                   MovieSound::kChannels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
        const int made =
            swr_convert(resampler_, out, most, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        if (made > 0 && !std::isnan(start)) {
            samples.resize(static_cast<std::size_t>(made) * MovieSound::kChannels);
            end_ = std::max(end_, start + static_cast<double>(made) / MovieSound::kRate);
            sound_->Push(start, std::move(samples));
        }
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
}

}  // namespace platform
