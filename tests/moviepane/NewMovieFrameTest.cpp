// A movie dropped on a pane shows its first frame without being played, whatever the movie
// before it did: read from the frames the pane's view draws.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <functional>
#include <vector>

#include "PaneSupport.h"
#include "controls/UIIconButton.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/MovieClips.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace {

// Writes down the picture each paint pass of a movie view draws: null for black.
class DrawnFrames : public QObject {
public:
    explicit DrawnFrames(platform::MovieView* view) : view_(view) {
        view->installEventFilter(this);
    }
    std::vector<QImage> frames;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) frames.push_back(view_->CurrentFrame());
        return false;
    }

private:
    platform::MovieView* view_;
};

QString ColourMovie() {
    return QString::fromStdString(
        testsupport::ClipFile(testsupport::Clip::ColourSecondsMp4).string());
}

class NewMovie : public ::testing::Test {
protected:
    void SetUp() override {
        pane.resize(638, 250);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        ASSERT_TRUE(panetest::LoadMovie(pane));
        testsrcStart = pane.Playback->CurrentFrame();
        ASSERT_FALSE(testsrcStart.isNull());
    }

    // Drops the file on the movie and waits for the view to draw a picture of it.
    void DropAndSeeFirstFrame(const QString& path,
                              const std::function<bool(const QImage&)>& first) {
        DrawnFrames drawn(pane.Playback);
        ASSERT_TRUE(userinput::DropFiles(pane.Playback, {path}));
        ASSERT_EQ(pane.Playback->CurrentMovie().Path(), path);
        ASSERT_TRUE(testsupport::WaitFor([&] {
            return !drawn.frames.empty() && first(drawn.frames.back());
        })) << "frames drawn: "
            << drawn.frames.size();
        EXPECT_FALSE(pane.Controller->IsPlaying());
        EXPECT_DOUBLE_EQ(pane.Playback->Position(), 0);
    }

    void PlayToTheEnd() {
        pane.Controller->SetPosition(pane.Playback->Duration() - 0.4);
        userinput::Click(pane.Controller->PlayPauseButton);
        ASSERT_TRUE(testsupport::WaitFor([&] { return pane.Controller->IsPlaying(); }));
        ASSERT_TRUE(testsupport::WaitFor([&] { return !pane.Controller->IsPlaying(); }));
    }

    void PlayAndStop() {
        const double from = pane.Playback->Position();
        userinput::Click(pane.Controller->PlayPauseButton);
        ASSERT_TRUE(testsupport::WaitFor([&] { return pane.Playback->Position() > from + 0.5; }));
        userinput::Click(pane.Controller->PlayPauseButton);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !pane.Controller->IsPlaying(); }));
    }

    UIMoviePlayer pane;
    QImage testsrcStart;
};

bool ColourStart(const QImage& frame) { return testsupport::SecondShown(frame) == 0; }

}  // namespace

TEST_F(NewMovie, DroppedAfterOneThatPlayedToItsEndShowsItsFirstFrameAndSoDoesTheNext) {
    PlayToTheEnd();
    DropAndSeeFirstFrame(ColourMovie(), ColourStart);
    DropAndSeeFirstFrame(panetest::FiveSecondMovie(),
                         [&](const QImage& frame) { return frame == testsrcStart; });
    // Played to its end in turn, the next one shows too.
    PlayToTheEnd();
    DropAndSeeFirstFrame(ColourMovie(), ColourStart);
}

TEST_F(NewMovie, DroppedAfterOneThatPlayedAndStoppedShowsItsFirstFrameAndSoDoesTheNext) {
    PlayAndStop();
    DropAndSeeFirstFrame(ColourMovie(), ColourStart);
    PlayAndStop();
    DropAndSeeFirstFrame(panetest::FiveSecondMovie(),
                         [&](const QImage& frame) { return frame == testsrcStart; });
    DropAndSeeFirstFrame(ColourMovie(), ColourStart);
}
