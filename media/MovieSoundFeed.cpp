/*
 * Keeps a movie's sound output supplied: packets of one audio stream are decoded, resampled to
 * interleaved floats at MovieSound's rate, stamped with movie time and pushed into its ring.
 * SeekTo only leaves a place in from_; the next TopUp moves the file and the decoder there. TopUp
 * then reads until end_, the movie time decoded so far, lies far enough past the clock, or until
 * the ring is full and the rest waits in held_. Without a sound_ the feeding calls do nothing.
 */
#include "media/MovieSoundFeed.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "media/MovieDecoder.h"
#include "media/MovieSound.h"

namespace platform {
namespace {

// However fast the movie plays, no more than this is read ahead (movie seconds): the output holds
// at most MovieSound::kMostWaitingSeconds.
constexpr double kMostSoundAheadSeconds = 4.0;
static_assert(kMostSoundAheadSeconds < MovieSound::kMostWaitingSeconds,
              "the most read ahead fits in the output");

constexpr double kNever = std::numeric_limits<double>::infinity();

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Takes a count of interleaved values, not frames: 96000 values are 48000 stereo frames, one
// second.
double SecondsOf(std::size_t samples) {
    return static_cast<double>(samples / MovieSound::kChannels) / MovieSound::kRate;
}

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
    // The index came with the constructor's stream, so it must name an audio stream in this
    // reading too.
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
    // Set last: a sound_ that exists means the resampler and the file are ready as well.
    sound_ = std::move(sound);
}

void MovieSoundFeed::SeekTo(double seconds) {
    from_ = seconds;
    // Push stamps samples with the newest generation, so old ones left here would pass for the new
    // place's sound.
    held_.clear();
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
        // Rounded down to the stream's units: with a time base of 1/48000, 1.5 s is stamp 72000.
        // The seek aims at or before it; chunks that end before the clock are dropped in
        // HandOverHeld.
        const auto stamp = static_cast<int64_t>(std::floor(*from_ / av_q2d(base)));
        av_seek_frame(format_, index_, stamp, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(audio_);
        from_.reset();
        // Decoding only ever raises end_, so after a jump from 60 s back to 10 s the old value
        // would look like sound read far enough.
        end_ = -std::numeric_limits<double>::infinity();
        atEnd_ = false;
    }
    const double reach = Reach(clock);
    // A full output reads nothing more: what waits for room goes first.
    if (!HandOverHeld(clock) || atEnd_ || end_ >= clock.Now() + reach) return;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    while (!atEnd_ && held_.empty() && end_ < clock.Now() + reach) {
        if (av_read_frame(format_, packet.get()) < 0) {
            // A read error counts as the end too; reading resumes only after a seek.
            atEnd_ = true;
            break;
        }
        if (packet->stream_index == index_) Decode(packet.get(), clock);
        av_packet_unref(packet.get());
    }
}

double MovieSoundFeed::Reach(const MovieClock& clock) const {
    // Latency is real time, so a fast movie needs more movie seconds: at rate 2, 0.15 s of latency
    // takes 0.3. A slow or standing movie counts as rate 1.
    const double rate = clock.moving ? std::max(clock.rate, 1.0) : 1.0;
    return std::min(kMostSoundAheadSeconds, (sound_->Latency() + kLeadSeconds) * rate);
}

double MovieSoundFeed::LookAgainBy(const MovieClock& clock) const {
    // A full output makes room at its own pace; the next frame's look hands over into it.
    if (!sound_ || !format_ || atEnd_ || !clock.moving || !held_.empty()) return kNever;
    // A seek waiting to be read is read at once.
    if (from_) return -kNever;
    // A movie time: when the clock gets there, what is read ahead has shrunk to kLookAgainShare of
    // the reach.
    return end_ - Reach(clock) * kLookAgainShare;
}

bool MovieSoundFeed::HandOverHeld(const MovieClock& clock) {
    const double now = clock.Now();
    while (!held_.empty()) {
        Held& held = held_.front();
        const std::size_t left = held.samples.size() - held.from * MovieSound::kChannels;
        const double start = held.start + static_cast<double>(held.from) / MovieSound::kRate;
        // Sound whose time has gone while it waited is of no use.
        if (start + SecondsOf(left) > now) {
            const std::size_t taken = sound_->Push(
                start,
                std::span<const float>(held.samples).subspan(held.from * MovieSound::kChannels));
            // If 400 of 1024 frames fit, the other 624 stay at the front and start 400/48000 s,
            // about 8.3 ms, later.
            held.from += taken;
            if (taken * MovieSound::kChannels < left) return false;
        }
        held_.pop_front();
    }
    return true;
}

// Goes through the queue because one packet can give several frames: pushed directly, a later one
// could overtake one still held.
void MovieSoundFeed::HandOver(double start, std::vector<float> samples, const MovieClock& clock) {
    held_.push_back({start, std::move(samples)});
    HandOverHeld(clock);
}

void MovieSoundFeed::Decode(AVPacket* packet, const MovieClock& clock) {
    if (!sound_ || !resampler_) return;
    if (avcodec_send_packet(audio_, packet) < 0) return;
    const AVRational base = format_->streams[index_]->time_base;
    AVFrame* frame = av_frame_alloc();
    while (avcodec_receive_frame(audio_, frame) >= 0) {
        const double start = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                 ? std::nan("")
                                 : static_cast<double>(frame->best_effort_timestamp) * av_q2d(base);
        // An upper bound that sizes the buffer, cut to what was made below: 1024 frames at 44100
        // Hz give about 1115.
        const int most = swr_get_out_samples(resampler_, frame->nb_samples);
        std::vector<float> samples(static_cast<std::size_t>(std::max(most, 0)) *
                                   MovieSound::kChannels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
        const int made =
            swr_convert(resampler_, out, most, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        // Sound without a timestamp cannot be placed, so it is dropped and end_ stays.
        if (made > 0 && !std::isnan(start)) {
            samples.resize(static_cast<std::size_t>(made) * MovieSound::kChannels);
            HandOver(start, std::move(samples), clock);
            end_ = std::max(end_, start + static_cast<double>(made) / MovieSound::kRate);
        }
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
}

}  // namespace platform
