// The window's frame, the saved views and the layout of the two movie panes.
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/UICommandLine.h"
#include "cues/UICueList.h"
#include "cues/UICueStatusBar.h"
#include "log/UILogList.h"
#include "mainwindow/WindowSupport.h"
#include "mainwindow/winMainWindow.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/MainScreen.h"
#include "platform/ScopedFlag.h"
#include "prefs/Preferences.h"

using platform::Anchors;

namespace {

constexpr double kDefaultSplit = 0.5;
constexpr double kDefaultPaneShare = 0.4;

struct View {
    std::int64_t left;
    std::int64_t top;
    std::int64_t width;
    std::int64_t height;
    std::int64_t cueListWidth;
    double split;
    double paneShare;
    std::int64_t activePane;
};

View DefaultView() {
    const platform::ScreenArea area = platform::MainScreenAvailableArea();
    return {std::int64_t{area.left} + 60,
            std::int64_t{area.top} + 60,
            std::int64_t{area.width} - 120,
            std::int64_t{area.height} - 120,
            300,
            kDefaultSplit,
            kDefaultPaneShare,
            1};
}

View SavedView(std::size_t n) {
    Preferences* prefs = &RequirePrefs();
    return {prefs->PositionX[n],
            prefs->PositionY[n],
            prefs->PositionWidth[n],
            prefs->PositionHeight[n],
            prefs->PositionCueListWidth[n],
            prefs->PositionMoviePlayersX[n],
            prefs->PositionMoviePlayersY[n],
            prefs->PositionSelectedMP[n]};
}

std::int64_t ClampSize(std::int64_t size) {
    return std::clamp<std::int64_t>(size, winMainWindow::kMinimumSize, winMainWindow::kMaximumSize);
}

double ClampShare(double share, double fallback) {
    if (!std::isfinite(share)) return fallback;
    return std::clamp(share, 0.0, 1.0);
}

// Whether any part of the frame lies on the main screen or on any other screen.
bool MeetsAScreen(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height) {
    const auto meets = [&](std::int64_t areaLeft, std::int64_t areaTop, std::int64_t areaWidth,
                           std::int64_t areaHeight) {
        return left < areaLeft + areaWidth && areaLeft < left + width &&
               top < areaTop + areaHeight && areaTop < top + height;
    };
    const platform::ScreenArea main = platform::MainScreenAvailableArea();
    if (meets(main.left, main.top, main.width, main.height)) return true;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        if (meets(area.x(), area.y(), area.width(), area.height())) return true;
    }
    return false;
}

// The least that must stay of the window beside the cue list, and of the log list's height: a
// stored view with less leaves the user a window that shows nothing to click.
constexpr std::int64_t kMinimumRightWidth = 200;
constexpr std::int64_t kMinimumLogHeight = 20;

// Whether a stored view gives a window the user can work with. fixedHeight is the height the
// layout takes whatever the window's: above the panes and below the log.
bool IsUsable(const View& view, std::int64_t fixedHeight) {
    const std::int64_t width = ClampSize(view.width);
    const std::int64_t height = ClampSize(view.height);
    constexpr std::int64_t kFar = std::numeric_limits<int>::max() / 2;
    if (std::abs(view.left) > kFar || std::abs(view.top) > kFar ||
        !MeetsAScreen(view.left, view.top, width, height))
        return false;
    if (width - std::clamp<std::int64_t>(view.cueListWidth, 0, width) < kMinimumRightWidth)
        return false;
    const auto paneHeight = static_cast<std::int64_t>(
        static_cast<double>(height) * ClampShare(view.paneShare, kDefaultPaneShare));
    return height - fixedHeight - paneHeight >= kMinimumLogHeight;
}

// What the window can show: sizes within its limits, shares within 0 to 1, a frame that can be
// reached on some screen.
View Showable(View view) {
    view.width = ClampSize(view.width);
    view.height = ClampSize(view.height);
    constexpr std::int64_t kFar = std::numeric_limits<int>::max() / 2;
    if (std::abs(view.left) > kFar || std::abs(view.top) > kFar ||
        !MeetsAScreen(view.left, view.top, view.width, view.height)) {
        const View fallback = DefaultView();
        view.left = fallback.left;
        view.top = fallback.top;
        view.width = ClampSize(fallback.width);
        view.height = ClampSize(fallback.height);
    }
    view.cueListWidth = std::clamp<std::int64_t>(view.cueListWidth, 0, view.width);
    view.split = ClampShare(view.split, kDefaultSplit);
    view.paneShare = ClampShare(view.paneShare, kDefaultPaneShare);
    return view;
}

}  // namespace

int winMainWindow::Left() const { return x(); }
int winMainWindow::Top() const { return y(); }
int winMainWindow::Width() const { return content_->width(); }
int winMainWindow::Height() const { return content_->height(); }

void winMainWindow::SetFrame(int left, int top, int width, int height) {
    width = std::clamp(width, kMinimumSize, kMaximumSize);
    height = std::clamp(height, kMinimumSize, kMaximumSize);
    move(left, top);
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    resize(width, height + menuHeight);
    // The content takes the size now, so that what follows reads it back; the size the window
    // system grants arrives later as an ordinary resize.
    content_->resize(width, height);
    Anchors::Apply(content_);
}

void winMainWindow::RecallViewPositions(std::int64_t n) {
    platform::ScopedFlag saving(dontSaveViewPositions_);

    View stored = n >= 0 && n <= 9 ? SavedView(static_cast<std::size_t>(n)) : DefaultView();
    // The panes' top and the command line's distance from the bottom do not change with the
    // window's size.
    const std::int64_t fixedHeight = MP1().y() + (Height() - CommandLn().y());
    if (!IsUsable(stored, fixedHeight)) stored = DefaultView();
    const View view = Showable(stored);
    const auto activePane = static_cast<std::int64_t>(
        std::min(2.0, std::max(1.0, static_cast<double>(view.activePane))));

    SetFrame(static_cast<int>(view.left), static_cast<int>(view.top), static_cast<int>(view.width),
             static_cast<int>(view.height));
    const int cueListWidth = static_cast<int>(view.cueListWidth);
    const int rightWidth = static_cast<int>(view.width) - cueListWidth;
    Anchors::SetWidth(&CueList(), cueListWidth);
    UICueStatusBar& bar = CueStatusBar();
    Anchors::SetBounds(&bar, cueListWidth, bar.y(), rightWidth, bar.height());
    UILogList& log = LogList();
    Anchors::SetBounds(&log, cueListWidth, log.y(), rightWidth, log.height());
    MPRatio = view.split;
    for (UIMoviePlayer* pane : {&MP1(), &MP2()}) {
        const auto height = static_cast<int>(static_cast<double>(Height()) * view.paneShare);
        Anchors::SetBounds(pane, pane->x(), pane->y(), pane->width(), height);
    }
    const int logTop = MP1().y() + MP1().height();
    Anchors::SetBounds(&log, log.x(), logTop, log.width(), log.height());
    Anchors::SetBounds(&log, log.x(), log.y(), log.width(), CommandLn().y() - log.y());
    ResizeMoviePlayers();
    if (activePane == 1) {
        MP1().SetActive(true);
        MP2().SetActive(false);
    } else {
        MP1().SetActive(false);
        MP2().SetActive(true);
    }
    viewSize_ = QSize(Width(), Height());
}

void winMainWindow::ResizeMoviePlayers() {
    const UICueStatusBar& bar = CueStatusBar();
    const double width = bar.width();
    // A share outside 0 to 1 would give a pane a negative width; one that is not a number
    // cannot be turned into pixels at all.
    const double ratio = ClampShare(MPRatio, kDefaultSplit);
    UIMoviePlayer& mp1 = MP1();
    Anchors::SetBounds(&mp1, bar.x(), mp1.y(), static_cast<int>(width * ratio), mp1.height());
    mp1.RefreshControls();
    UIMoviePlayer& mp2 = MP2();
    Anchors::SetBounds(&mp2, mp1.x() + mp1.width(), mp2.y(),
                       static_cast<int>((1.0 - ratio) * width), mp2.height());
    mp2.RefreshControls();
}

void winMainWindow::RefreshMovieControls() {
    // A pane that is gone has no bar to lay out.
    if (mp1_) mp1_->RefreshControls();
    if (mp2_) mp2_->RefreshControls();
}

void winMainWindow::Event_Resizing() {
    // Resizes come before the members exist (and after a failed construction) too.
    if (!opened_) return;
    resized_.SetRunMode(platform::Timer::Mode::Single);
    ResizeMoviePlayers();
}

bool winMainWindow::RecallView_Action(int index) {
    RecallViewPositions(index == 0 ? -1 : index);
    // Reset Views: the next start must not bring back the view 0 that made it needed.
    if (index == 0) SaveViewPositions(0);
    return true;
}

void winMainWindow::SaveViewPositions(std::int64_t n) {
    if (!StoreViewPositions(n)) return;
    Preferences& prefs = RequirePrefs();
    // A file never read is not written over with one slot of it; the first save that
    // succeeds later carries this view 0 along, and one already on its way is followed by
    // another once it has landed.
    if (n == 0) {
        prefs.SaveWhenOurs();
        return;
    }
    prefs.Save();
}

void winMainWindow::SaveViewPositionsFromCommand(std::int64_t n) {
    if (!StoreViewPositions(n)) return;
    if (commandViewSave_.IsRunning()) {
        commandViewSaveWaiting_ = true;
        return;
    }
    RequirePrefs().Save();
    commandViewSave_.SetRunMode(platform::Timer::Mode::Single);
}

void winMainWindow::CommandViewSave_Action() {
    if (!commandViewSaveWaiting_) return;
    commandViewSaveWaiting_ = false;
    RequirePrefs().Save();
    // The next write is again a second away.
    commandViewSave_.SetRunMode(platform::Timer::Mode::Single);
}

bool winMainWindow::StoreViewPositions(std::int64_t n) {
    if (n < 0 || n > 9) return false;
    if (dontSaveViewPositions_) return false;
    Preferences& prefs = RequirePrefs();
    const auto slot = static_cast<std::size_t>(n);
    prefs.PositionX[slot] = Left();
    prefs.PositionY[slot] = Top();
    prefs.PositionWidth[slot] = Width();
    prefs.PositionHeight[slot] = Height();
    prefs.PositionCueListWidth[slot] = CueList().width();
    // Only finite numbers reach a slot: the file must read back as the arrangement it held.
    if (std::isfinite(MPRatio)) prefs.PositionMoviePlayersX[slot] = MPRatio;
    const int paneHeight = MP1().height();
    const int windowHeight = Height();
    if (windowHeight > 0) {
        prefs.PositionMoviePlayersY[slot] =
            static_cast<double>(paneHeight) / static_cast<double>(windowHeight);
    }
    prefs.PositionSelectedMP[slot] = MP1().Active() ? 1 : 2;
    viewSize_ = QSize(Width(), Height());
    return true;
}

void winMainWindow::Event_Resized() {
    // The window system confirming a recalled or stored size is no resize by the user, and
    // storing it again would let the panes creep: 113 of 800 recalls as 112.
    if (QSize(Width(), Height()) == viewSize_) return;
    SaveViewPositions(0);
}

bool winMainWindow::SaveView_Action(int index) {
    if (index >= 1 && index <= 9) SaveViewPositions(index);
    return true;
}
