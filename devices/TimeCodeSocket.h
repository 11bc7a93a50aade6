#pragma once
// Receives MIDI time code that a gateway sends as text datagrams over UDP. Every valid frame is
// stored and raised as TImeCode; when valid frames stop for TimeOutFrames frame periods,
// TimedOut is raised once.
#include <QByteArray>
#include <cstdint>

#include "platform/Event.h"
#include "platform/Timer.h"
#include "platform/UdpSocket.h"

class TimeCodeSocket {
public:
    enum class FrameRates : std::int64_t { Fps24 = 1, Fps25 = 2, Fps2997Drop = 3, Fps30 = 4 };

    TimeCodeSocket();
    TimeCodeSocket(const TimeCodeSocket&) = delete;
    TimeCodeSocket& operator=(const TimeCodeSocket&) = delete;

    int TimeOutFrames = 30;
    int Hours = 0;
    int Minutes = 0;
    int Seconds = 0;
    int Frames = 0;
    int FramesPerSecond = 0;
    FrameRates FrameRate = FrameRates{0};

    // Raised once per valid frame, after the fields hold its values.
    platform::Event<void(int hours, int minutes, int seconds, int frames, int framesPerSecond,
                         FrameRates frameRate)>
        TImeCode;
    platform::Event<void()> TimedOut;
    // The socket's own errors (port in use, bad port).
    platform::Event<void(int code)> Error;

    void Init() {}

    // Binds to the UDP port (0: the system picks one).
    bool Bind(int port);
    void Close();
    bool IsBound() const;
    int BoundPort() const;

    // Reads one datagram; malformed ones are ignored without any change.
    void HandleDatagram(const QByteArray& data);

    // The time-out armed by the last valid frame, if it has not run yet.
    bool TimeOutPending() const;
    int TimeOutPeriodMs() const;
    // TimeOutFrames / framesPerSecond seconds in whole milliseconds, never below 0.
    static int TimeOutMilliseconds(int timeOutFrames, int framesPerSecond);

private:
    void DidTimeout();

    platform::UdpSocket socket_;
    platform::Timer timeOut_;
};
