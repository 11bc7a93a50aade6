// The recordings list's toolbar: dragging the list's width with the grip and revealing the
// selected recording.
#include <QPainter>
#include <algorithm>

#include "controls/UIIconButton.h"
#include "controls/UIToolbar.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Colour.h"
#include "platform/Drawing.h"
#include "platform/ListBox.h"

using platform::Anchors;

namespace {

constexpr platform::Colour kGripLines{0xCCCCCC};

}  // namespace

void UIMoviePlayer::WireFileCommands() {
    ListDragger->Paint.Set([this](QPainter& g) { ListDragger_Paint(g); });
    ListDragger->MouseDown.Set([this](int x, int y) { return ListDragger_MouseDown(x, y); });
    ListDragger->MouseDrag.Set([this](int x, int y) { ListDragger_MouseDrag(x, y); });
    ListDragger_Opening();
    GoToFileButton->Pressed.Set([this] { GoToFileButton_Pressed(); });
}

void UIMoviePlayer::ListDragger_Opening() { ListDragger->setCursor(Qt::SizeHorCursor); }

void UIMoviePlayer::ListDragger_Paint(QPainter& g) {
    const double w = ListDragger->width();
    const double h = ListDragger->height();
    g.setRenderHint(QPainter::Antialiasing, false);
    for (const double left : {w / 2 - 3, w / 2, w / 2 + 3})
        g.fillRect(QRectF(left, h / 3 - 2, 1, h / 3 + 1), platform::ToQColor(kGripLines));
}

bool UIMoviePlayer::ListDragger_MouseDown(int x, int) {
    MouseDownX = x;
    return true;
}

void UIMoviePlayer::ListDragger_MouseDrag(int x, int) {
    // The grip moves with the list's edge, so d is the travel since the last applied step.
    const int d = x - MouseDownX;
    if (ListDragger->x() + d < GoToFileButton->x() + GoToFileButton->width()) return;
    int listWidth = MovieList->width() + d;
    // The list stops where the movie view would have no width left, never giving it less.
    if (d > 0) listWidth = std::max(MovieList->width(), std::min(listWidth, width() - 4));
    if (listWidth == MovieList->width()) return;
    Anchors::SetWidth(MovieList, listWidth);
    Anchors::SetWidth(FolderToolbar, listWidth);
    PlaceMovieBesideList();
}

void UIMoviePlayer::GoToFileButton_Pressed() { Recordings->RevealSelectedRow(); }
