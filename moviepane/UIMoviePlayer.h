#pragma once
// One movie player pane of the main window. For now it holds only what the window uses: its
// frame (amber while it is the active pane, grey otherwise), the cue and file it was given, and
// the events the window listens to. Presses reach the owner as a canvas raises them.
#include <filesystem>
#include <string>

#include "platform/Canvas.h"
#include "platform/Event.h"

class UIMoviePlayer : public platform::Canvas {
public:
    explicit UIMoviePlayer(QWidget* parent = nullptr);

    // The offset of this pane's position from its link anchor, in seconds.
    platform::Event<void(double offset)> LinkOffset;
    platform::Event<void()> LinkEnable;
    platform::Event<void()> LinkDisable;
    platform::Event<void()> MovieStarted;
    platform::Event<void()> MovieStopped;
    platform::Event<void()> DoubleClicked;
    platform::Event<void(const std::filesystem::path& file)> MovieLoaded;

    bool Active() const { return activePrv_; }
    // Repaints only on a change.
    void SetActive(bool value);
    double ActiveCue() const { return activeCuePrv_; }
    void SetActiveCue(double value);

    // The path of the movie open or selected in the pane; empty for none.
    std::string SelectedFile;
    bool AllowSelectionChange = false;
    bool ShowFolderList = false;

    // An empty path does nothing; any other is taken as the pane's file and announced through
    // MovieLoaded.
    void OpenMovieFile(const std::filesystem::path& file);
    void RefreshControls() {}
    void Stop() {}
    void EnableLink() {}
    void DisableLink() {}
    void EnterFullScreen() {}

protected:
    void Event_Paint(QPainter& g) override;

private:
    bool activePrv_ = false;
    double activeCuePrv_ = 0;
};
