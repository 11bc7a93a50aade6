// The two movie panes together: linked positions, one linked pane playing at a time, each pane's
// last movie remembered; and the window's own menu commands that act on the panes and on the
// time-code source.
#include <cmath>
#include <filesystem>
#include <optional>

#include "app/App.h"
#include "controls/UIIconButton.h"
#include "devices/LibLTC.h"
#include "mainwindow/WindowSupport.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "playback/UIMediaPlayerController.h"
#include "prefs/Preferences.h"

namespace {

UIMediaPlayerController& Bar(UIMoviePlayer& pane) {
    if (!pane.Controller) throw platform::NilObjectException("pane without a control bar");
    return *pane.Controller;
}

bool LinkOn(UIMoviePlayer& pane) { return Bar(pane).LinkButton->Value(); }

void FollowOffset(UIMoviePlayer& partner, double offset) {
    // A view reports NaN until its movie has loaded; such an offset is no place to seek to.
    if (!std::isfinite(offset)) return;
    if (LinkOn(partner)) Bar(partner).LinkPosition(offset);
}

void LinkPartner(UIMoviePlayer& clicked, UIMoviePlayer& partner) {
    // Two linked panes that both play would seek each other at every refresh; the pane whose
    // button was clicked leads. The partner is stopped first so that its anchor is where it rests.
    if (Bar(clicked).IsPlaying() && Bar(partner).IsPlaying()) partner.Stop();
    partner.EnableLink();
}

void StopPartnerWhenLinked(UIMoviePlayer& started, UIMoviePlayer& partner) {
    if (LinkOn(started) && LinkOn(partner)) partner.Stop();
}

// Every load is remembered and written at once. A failed write leaves the location in memory,
// and the next save that succeeds writes it.
void Remember(std::optional<std::filesystem::path> Preferences::*location,
              const std::filesystem::path& file) {
    Preferences& prefs = RequirePrefs();
    // A copy: the pane may pass the very path that the preferences hold.
    prefs.*location = std::filesystem::path(file);
    prefs.Save();
}

}  // namespace

UIMoviePlayer& winMainWindow::PartnerOf(const UIMoviePlayer& pane) const {
    return &pane == &MP1() ? MP2() : MP1();
}

void winMainWindow::Pane_LinkOffset(UIMoviePlayer& pane, double offset) {
    FollowOffset(PartnerOf(pane), offset);
}

void winMainWindow::Pane_LinkEnable(UIMoviePlayer& pane) { LinkPartner(pane, PartnerOf(pane)); }

void winMainWindow::Pane_LinkDisable(UIMoviePlayer& pane) { PartnerOf(pane).DisableLink(); }

void winMainWindow::Pane_MovieStarted(UIMoviePlayer& pane) {
    StopPartnerWhenLinked(pane, PartnerOf(pane));
}

// A stopped partner raises this; answering it would only start a chain.
void winMainWindow::Pane_MovieStopped(UIMoviePlayer& /*pane*/) {}

void winMainWindow::Pane_MovieLoaded(UIMoviePlayer& pane, const std::filesystem::path& file) {
    Remember(&pane == &MP1() ? &Preferences::FileLocation1 : &Preferences::FileLocation2, file);
}

void winMainWindow::Pane_RecordingRenamed(UIMoviePlayer& pane, const std::filesystem::path& old,
                                          const std::filesystem::path& renamed) {
    PartnerOf(pane).FollowRename(old, renamed);
    // A last movie that did not open at the start is no pane's file, and is remembered still.
    Preferences& prefs = RequirePrefs();
    bool moved = false;
    for (auto location : {&Preferences::FileLocation1, &Preferences::FileLocation2}) {
        if (!(prefs.*location)) continue;
        if (auto now = platform::PathAfterRename(*(prefs.*location), old, renamed);
            now && *now != *(prefs.*location)) {
            prefs.*location = std::move(*now);
            moved = true;
        }
    }
    if (moved) prefs.Save();
}

bool winMainWindow::TimeCodeUDP_Action() {
    if (LibLTC* ltc = App().LTC()) ltc->Stop();
    auto udp = MainMenuBar::Shared()->FindItem("TimeCodeUDP");
    if (!udp) throw platform::NilObjectException("no menu item TimeCodeUDP");
    // Only sets the mark: the socket opens when the console next connects.
    udp->SetHasCheckMark(true);
    return true;
}

bool winMainWindow::ViewFullScreen_Action() {
    if (MP1().Active()) {
        MP1().EnterFullScreen();
    } else if (MP2().Active()) {
        MP2().EnterFullScreen();
    }
    return true;
}

bool winMainWindow::ViewNext_Action() {
    // Only the left pane's flag decides, and both are written, so exactly one ends up active.
    if (MP1().Active()) {
        MP1().SetActive(false);
        MP2().SetActive(true);
    } else {
        MP1().SetActive(true);
        MP2().SetActive(false);
    }
    return true;
}
