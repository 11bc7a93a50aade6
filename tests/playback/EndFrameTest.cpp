// The picture at the movie's end: every road that puts a bar at its movie's duration (a drag to
// the end, a skip past it, a seek there, a linked partner held there) shows the movie's last
// frame, read from the picture drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cmath>
#include <functional>
#include <memory>

#include "controls/UIIconButton.h"
#include "controls/UIScroller.h"
#include "media/MovieView.h"
#include "platform/Anchors.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/MovieClips.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

using testsupport::Clip;
using testsupport::SecondShown;
using testsupport::WaitFor;

namespace {

// A window of its own with a movie view and its bar under it, as a pane shows them.
struct Player {
    Player() {
        window.resize(600, 150);
        view = new platform::MovieView(&window);
        platform::Anchors::Place(view, 0, 0, 600, 120, platform::Anchors::LockAll);
        bar = new UIMediaPlayerController(&window);
        platform::Anchors::Place(bar, 0, 122, 600, 24, platform::Anchors::LockAll);
        bar->HasStepControls = true;
        bar->MoviePlayer(view);
        bar->RefreshControls();
        window.show();
    }

    // Loads the clip and waits until its length is known and a first frame is drawn.
    bool Load(Clip clip) {
        bar->Movie(platform::Movie(QString::fromStdString(testsupport::ClipFile(clip).string())));
        return WaitFor([&] { return std::isfinite(bar->Duration()) && Shown() >= 0; },
                       testsupport::kSlowFactMs, "the movie's length and its first frame drawn",
                       [&] { return view->Describe(); });
    }

    // The second of the clip the view draws now.
    int Shown() const { return SecondShown(view->grab().toImage()); }

    // Seeks to the middle of second 3 and waits until it is drawn.
    bool StandInSecondThree() {
        bar->SetPosition(3.5);
        return WaitFor([&] { return Shown() == 3; });
    }

    QWidget window;
    platform::MovieView* view;
    UIMediaPlayerController* bar;
};

}  // namespace

TEST(EndFrame, EveryRoadToTheEndShowsTheLastFrame) {
    Player player;
    ASSERT_TRUE(player.Load(Clip::ColourSecondsMp4));
    Player partner;
    ASSERT_TRUE(partner.Load(Clip::ColourSecondsMp4));
    UIMediaPlayerController& bar = *player.bar;

    struct Road {
        const char* name;
        std::function<void()> go;
        // The player whose picture must show the end.
        Player* reaching;
    };
    const Road kRoads[] = {
        {"a drag of the scrubber past its end",
         [&] {
             const int y = bar.Scrubber->height() / 2;
             userinput::Drag(bar.Scrubber, QPoint(bar.Scrubber->width() / 2, y),
                             QPoint(bar.Scrubber->width() + 40, y));
         },
         &player},
        {"a skip forward past the end", [&] { userinput::Click(bar.SkipForwardButton); }, &player},
        // As the cue search seeks to a hit.
        {"a seek to exactly the duration", [&] { bar.SeekTo(bar.Duration()); }, &player},
        {"a linked partner held at its end by the leader's drag",
         [&] {
             // The partner stands 5 s ahead, linked as the main window links two panes; the
             // user drags the leader's scrubber on, which puts the partner past its end.
             partner.bar->SetPosition(8.5);
             ASSERT_TRUE(WaitFor([&] { return partner.Shown() == 8; }));
             bar.EnableLink();
             partner.bar->EnableLink();
             bar.LinkOffset.Set([&](double offset) { partner.bar->LinkPosition(offset); });
             const int y = bar.Scrubber->height() / 2;
             userinput::Drag(bar.Scrubber, QPoint(bar.Scrubber->width() * 35 / 100, y),
                             QPoint(bar.Scrubber->width() + 40, y));
         },
         &partner},
    };
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(player.StandInSecondThree());
        road.go();
        Player& reaching = *road.reaching;
        EXPECT_EQ(reaching.bar->Scrubber->Value(), reaching.bar->Duration());
        EXPECT_TRUE(WaitFor([&] { return reaching.Shown() == 9; }))
            << "the picture shows second " << reaching.Shown() << " at "
            << reaching.view->Position() << " s of " << reaching.bar->Duration();
        // The bar and the view agree on where the movie stands.
        EXPECT_NEAR(reaching.view->Position(), reaching.bar->Duration(), 0.15);
    }
}
