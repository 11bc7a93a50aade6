// The "/zevrin/playback" commands from the console link and the UDP port.
#include <QPointer>

#include "app/App.h"
#include "fullscreen/FullScreenVideo.h"
#include "mainwindow/PlaybackMessage.h"
#include "mainwindow/winMainWindow.h"
#include "moviepane/UIMoviePlayer.h"

// Runs one remote playback command in three steps: it picks a target from the side in the address,
// passes the command on through the MoviePlayerControls interface, then refreshes that target's
// controls. A Left or Right address goes to that pane even while a full-screen window is open;
// without a side, the open window comes before the active pane. A command that matches no branch
// changes nothing but still ends in the refresh.
void winMainWindow::PlaybackMethodInvoked(ObrelOSC::OSCMethodDelegate& /*delegate*/,
                                          const std::string& address,
                                          const std::vector<ObrelOSC::OSCParameter>& parameters,
                                          const std::string& /*remoteAddress*/,
                                          std::int64_t /*port*/, ObrelOSC::OSCSocket* /*socket*/) {
    const PlaybackMessage message = ReadPlaybackMessage(address);
    FullScreenVideo* fullScreen = nullptr;
    UIMoviePlayer* pane = nullptr;
    if (message.Side == PlaybackMessage::Sides::Left) {
        pane = &MP1();
    } else if (message.Side == PlaybackMessage::Sides::Right) {
        pane = &MP2();
    } else if (!(fullScreen = App().FullScreenVideoWindow())) {
        // With neither pane active, MP2 is the target. From here on exactly one of pane and
        // fullScreen is set, so target is never null.
        pane = MP1().Active() ? &MP1() : &MP2();
    }
    MoviePlayerControls* const target = pane ? static_cast<MoviePlayerControls*>(pane)
                                             : static_cast<MoviePlayerControls*>(fullScreen);
    QWidget* const targetWidget = pane ? static_cast<QWidget*>(pane) : fullScreen;
    // The command may close the window that is the target; it is then not refreshed.
    const QPointer<QWidget> held(targetWidget);
    // A QPointer clears only once its widget is destroyed, so this flag covers a closed window
    // whose object still exists.
    bool targetClosed = false;

    if (message.Is("Select")) {
        // Without a side, Select does nothing while a full-screen window is open.
        if (!fullScreen) {
            const bool left = pane == &MP1();
            MP1().SetActive(left);
            MP2().SetActive(!left);
        }
    } else if (message.Is("Play")) {
        target->Play();
    } else if (message.Is("Pause") || message.Is("Stop")) {
        target->Stop();
    } else if (message.Is("PlayPause")) {
        target->PlayPause();
    } else if (message.Is("Volume")) {
        const std::optional<double> value = message.Value(parameters);
        const std::optional<int> volume = value ? PlaybackVolume(*value) : std::nullopt;
        // Refused like the movie view refuses it: the message ends without a refresh.
        if (!volume) return;
        target->SetVolume(*volume);
    } else if (message.Is("Mute")) {
        target->MuteToggle();
    } else if (message.Is("FullScreen")) {
        if (FullScreenVideo* open = App().FullScreenVideoWindow()) {
            // A command with a side left fullScreen null, so its pane is still refreshed after the
            // window closes.
            targetClosed = open == fullScreen;
            open->Close();
        } else {
            target->EnterFullScreen();
        }
    } else if (message.Is("Scrub")) {
        const std::optional<double> value = message.Value(parameters);
        if (!value) return;
        target->StepAmount(*value);
    } else if (message.Is("Overlay")) {
        const std::optional<double> value = message.Value(parameters);
        if (!value) return;
        // The value arrives as a percentage: 50 becomes an opacity of 0.5.
        target->SetOpacity(*value / 100);
    } else if (message.Is("GoToCue")) {
        target->GoToActiveCue();
    } else if (message.Is("FollowConsole")) {
        target->SetFollowActiveCue(!target->FollowActiveCue());
    }
    if (held && !targetClosed) target->RefreshControls();
}
