#pragma once
// Shared by the pane tests: a 5 s movie made by ffmpeg once per program, a paint counter, and
// a wait for the pane's movie to be loaded.
#include <QObject>
#include <QString>

class UIMoviePlayer;

namespace panetest {

// A 5 s 160x120 H.264 .mp4 with a key frame every 30 frames; made on first use.
const QString& FiveSecondMovie();

// Loads the movie into the pane and waits until its length is known.
bool LoadMovie(UIMoviePlayer& pane);

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override;
    int paints = 0;
};

}  // namespace panetest
