#pragma once
// Shared by the pane tests: a 5 s movie made by ffmpeg once per build folder, a paint counter, a
// wait for the pane's movie to be loaded, and the show data the program registers.
#include <QObject>
#include <QString>

#include "tests/common/TestSupport.h"

class ShowData;
class UIMoviePlayer;

namespace panetest {

// A 5 s 160x120 H.264 .mp4 with a key frame every 30 frames; made on first use.
const QString& FiveSecondMovie();

// Loads the movie into the pane and waits until its length is known.
bool LoadMovie(UIMoviePlayer& pane);

// Registered with SetShow for the whole program: a pane reads the log when a duration arrives.
ShowData& ProgramShow();

using testsupport::PaintCounter;

}  // namespace panetest
