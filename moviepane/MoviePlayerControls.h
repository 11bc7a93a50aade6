#pragma once
// What the remote playback commands and the cue search drive a movie player through, without
// knowing whether it is a pane or the full-screen window.
#include <filesystem>

#include "media/Movie.h"

class MoviePlayerControls {
public:
    virtual ~MoviePlayerControls() = default;

    virtual void EnterFullScreen() = 0;
    virtual bool FollowActiveCue() const = 0;
    virtual void SetFollowActiveCue(bool value) = 0;
    virtual void GoToActiveCue() = 0;
    virtual void Movie(const platform::Movie& movie) = 0;
    virtual void MuteToggle() = 0;
    virtual void OpenMovieFile(const std::filesystem::path& file) = 0;
    virtual void Play() = 0;
    virtual void PlayPause() = 0;
    virtual void RefreshControls() = 0;
    virtual bool SearchWindowOpen() const = 0;
    virtual void SetSearchWindowOpen(bool value) = 0;
    // 0 hides the live camera, 1 shows it fully.
    virtual void SetOpacity(double opacity) = 0;
    // Seconds; negative steps back.
    virtual void StepAmount(double seconds) = 0;
    virtual void Stop() = 0;
    // 0 silent to 100 full.
    virtual int Volume() const = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void VolumeAdjust(int change) = 0;
};
