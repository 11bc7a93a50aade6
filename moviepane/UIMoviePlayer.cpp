#include "moviepane/UIMoviePlayer.h"

#include <QPainter>

#include "platform/Colour.h"
#include "platform/Drawing.h"

namespace {

constexpr platform::Colour kActiveFrame{0xD09811};
constexpr platform::Colour kInactiveFrame{0x555555};

}  // namespace

UIMoviePlayer::UIMoviePlayer(QWidget* parent) : platform::Canvas(parent) {}

void UIMoviePlayer::SetActive(bool value) {
    if (value == activePrv_) return;
    activePrv_ = value;
    Invalidate();
}

void UIMoviePlayer::SetActiveCue(double value) { activeCuePrv_ = value; }

void UIMoviePlayer::OpenMovieFile(const std::filesystem::path& file) {
    if (file.empty()) return;
    SelectedFile = file.string();
    MovieLoaded(file);
}

void UIMoviePlayer::Event_Paint(QPainter& g) {
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(platform::ToQColor(activePrv_ ? kActiveFrame : kInactiveFrame));
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRect(0, 0, width() - 1, height() - 1));
}
