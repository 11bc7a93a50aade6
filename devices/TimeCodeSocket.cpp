/*
 * Turns each valid datagram into a time code event and notices when they stop. The socket passes
 * its data to HandleDatagram, which stores the frame, raises TImeCode and then arms a single-shot
 * timer. The next valid frame switches that timer off and arms it anew; if none comes in time, the
 * timer raises TimedOut through DidTimeout.
 */
#include "devices/TimeCodeSocket.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "devices/MidiTimeCode.h"

namespace {

struct Rate {
    int framesPerSecond;
    TimeCodeSocket::FrameRates member;
};

// Indexed by the rate bits of the hours byte. Drop-frame 29.97 is counted as 29.
constexpr Rate kRates[] = {
    {24, TimeCodeSocket::FrameRates::Fps24},
    {25, TimeCodeSocket::FrameRates::Fps25},
    {29, TimeCodeSocket::FrameRates::Fps2997Drop},
    {30, TimeCodeSocket::FrameRates::Fps30},
};

}  // namespace

TimeCodeSocket::TimeCodeSocket() {
    timeOut_.Action.Set([this] { DidTimeout(); });
    socket_.DatagramReceived.Set(
        [this](const platform::Datagram& datagram) { HandleDatagram(datagram.Data); });
    socket_.Error.Set([this](int code) { Error(code); });
}

bool TimeCodeSocket::Bind(int port) { return socket_.Bind(port); }

void TimeCodeSocket::Close() { socket_.Close(); }

bool TimeCodeSocket::IsBound() const { return socket_.IsBound(); }

int TimeCodeSocket::BoundPort() const { return socket_.BoundPort(); }

void TimeCodeSocket::HandleDatagram(const QByteArray& data) {
    auto frame = ParseMidiTimeCode(std::string_view(data.constData(), data.size()));
    // A rejected datagram also leaves the running time-out alone, so malformed traffic does not
    // hold TimedOut back.
    if (!frame) return;

    Hours = frame->Hours;
    Minutes = frame->Minutes;
    Seconds = frame->Seconds;
    Frames = frame->Frames;
    // The table has four entries and the lookup checks no range, so the rate bits have to be 0 to
    // 3.
    const Rate& rate = kRates[frame->RateBits];
    // Switched off before the handlers run, so the time-out of the previous frame cannot fire
    // while this one is being handled.
    timeOut_.SetRunMode(platform::Timer::Mode::Off);
    FramesPerSecond = rate.framesPerSecond;
    TImeCode(Hours, Minutes, Seconds, Frames, FramesPerSecond, rate.member);

    // Read after the handlers ran: they may change either field. A handler that throws leaves
    // this frame without a time-out.
    timeOut_.SetPeriod(TimeOutMilliseconds(TimeOutFrames, FramesPerSecond));
    timeOut_.SetRunMode(platform::Timer::Mode::Single);
}

bool TimeCodeSocket::TimeOutPending() const { return timeOut_.IsRunning(); }

int TimeCodeSocket::TimeOutPeriodMs() const { return timeOut_.Period(); }

// The division is done in double, as whole numbers would lose the fraction: 30 frames at 25 per
// second give 1200 ms, and at 29 per second 1034 ms. A zero or negative argument gives 0, and a
// result too large for int is held at its maximum.
int TimeCodeSocket::TimeOutMilliseconds(int timeOutFrames, int framesPerSecond) {
    if (framesPerSecond <= 0 || timeOutFrames <= 0) return 0;
    double ms = static_cast<double>(timeOutFrames) / framesPerSecond * 1000.0;
    if (ms >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(ms));
}

void TimeCodeSocket::DidTimeout() { TimedOut(); }
