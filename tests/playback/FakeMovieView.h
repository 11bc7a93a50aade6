#pragma once
// A movie view whose duration, position and playing the test sets, and which counts what the
// bar asks of it.
#include <cmath>
#include <limits>
#include <vector>

#include "media/MovieView.h"
#include "platform/Errors.h"

namespace playbacktest {

class FakeMovieView : public platform::MovieView {
public:
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    double duration = kNaN;
    double position = 0;
    double rate = 0;
    int volume = 0;
    bool failed = false;
    // What loading the next movie reports at once.
    double durationAtLoad = kNaN;
    std::vector<double> seeks;
    int plays = 0, stops = 0, loads = 0;

    void SetMovie(const platform::Movie& movie) override {
        ++loads;
        movie_ = movie;
        duration = durationAtLoad;
        failed = false;
    }
    platform::Movie CurrentMovie() const override { return movie_; }
    double Duration() const override { return duration; }
    bool HasFailed() const override { return failed; }
    double Position() const override { return position; }
    void SetPosition(double seconds) override {
        seeks.push_back(seconds);
        position = seconds;
    }
    double Rate() const override { return rate; }
    void SetRate(double r) override { rate = r; }
    int Volume() const override { return volume; }
    void SetVolume(int v) override {
        if (v < 0 || v > 100) throw platform::OutOfBoundsException();
        volume = v;
    }
    void Play() override { ++plays; }
    void Stop() override { ++stops; }
    bool IsPlaying() const override { return false; }

    // What the real view does when the player reports.
    void ReportStarted() { Started.Raise(*this); }
    void ReportStopped() { Stopped.Raise(*this); }
    void ReportDuration(double d) {
        duration = d;
        DurationChanged.Raise(*this);
    }
    void ReportFailed() {
        failed = true;
        duration = 0;
        Failed.Raise(*this);
    }

private:
    platform::Movie movie_;
};

}  // namespace playbacktest
