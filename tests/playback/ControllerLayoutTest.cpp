// The bar's run-time layout and its painting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "FakeCamera.h"
#include "FakeMovieView.h"
#include "platform/Anchors.h"
#include "platform/BundleImage.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/TestSupport.h"

using platform::Anchors;
using playbacktest::FakeCamera;
using playbacktest::FakeMovieView;

namespace {

// The cases fill this by position, so the order of the fields matters: folder, full screen, link,
// live camera, search, step, timeline, volume. Inserting a field in the middle would silently
// shift the values of each literal.
struct Flags {
    bool folder = true, fullScreen = true, link = true, liveCamera = false, search = true,
         step = true, timeline = false, volume = true;
};
// The member initialisers above: everything on except the live camera and the timeline.
constexpr Flags kDefaults{};
constexpr Flags kAllOn{true, true, true, true, true, true, true, true};
// Everything but the step controls, so the two skip buttons give up 44 pixels to the slider.
constexpr Flags kPane{true, true, true, true, true, false, true, true};
constexpr Flags kFullScreen{false, true, false, true, true, false, true, true};

// Writes each flag, so a case never depends on what the bar started with. Setting flags moves
// nothing by itself; the layout follows with RefreshControls().
void Apply(UIMediaPlayerController& bar, const Flags& f) {
    bar.HasFolderButton = f.folder;
    bar.HasFullScreenButton = f.fullScreen;
    bar.HasLinkButton = f.link;
    bar.HasLiveCameraButton = f.liveCamera;
    bar.HasSearchButton = f.search;
    bar.HasStepControls = f.step;
    bar.HasTimelineButton = f.timeline;
    bar.HasVolumeControl = f.volume;
}

// The left edge of each shown child by name; hidden children are left out.
std::map<std::string, int> ShownLefts(UIMediaPlayerController& bar) {
    // Comparing this map checks two things at once: where a child stands, and that no child is
    // shown or hidden against expectation.
    std::map<std::string, int> lefts;
    for (QObject* object : bar.children())
        if (auto* w = qobject_cast<QWidget*>(object); w && !w->isHidden())
            lefts[w->objectName().toStdString()] = w->x();
    return lefts;
}

}  // namespace

// Buttons are 22 wide with a margin of 3 at both ends. From the right they follow each other
// without gaps: at 604 the full-screen button starts at 604 - 25 = 579 and the next at 557. On the
// left, folder and timeline come first, then a gap of 3, then play. A hidden button leaves no
// hole: without the folder the timeline moves to 3, and without both play does.
TEST(ControllerLayout, PlacesTheShownChildrenByTheRoomThereIs) {
    struct Case {
        const char* name;
        Flags flags;
        int width;
        // A name that is absent here must be hidden, which is how the cases state that a time
        // label has no room.
        std::map<std::string, int> lefts;  // every shown child but Scrubber and ScrubDistance
        // The slider takes what is left, with 5 pixels free on both sides. At 604 with defaults,
        // ElapsedTimer ends at 100 and EndTimer starts at 414, so it runs from 105 to 409, a width
        // of 304.
        int scrubberLeft, scrubberWidth;
    };
    // Free room is the distance from the play button's right edge to the leftmost right-hand
    // button. EndTimer, 55 wide, needs 150 of it: at 334 there are 199 - 50 = 149 and it hides, at
    // 335 it shows. ElapsedTimer, 50 wide, needs 200 left after that: 304 - 50 - 55 = 199 at 439
    // is too little, 440 is enough. Below the width of the buttons they run past the left edge,
    // and the slider's width stops at 0 instead of turning negative.
    const std::vector<Case> cases = {
        {"class defaults at 604",
         kDefaults,
         604,
         {{"FolderButton", 3},
          {"PlayPauseButton", 28},
          {"FullScreenButton", 579},
          {"LinkButton", 557},
          {"SearchButton", 535},
          {"VolumeButton", 513},
          {"SkipForwardButton", 491},
          {"SkipBackButton", 469},
          {"EndTimer", 414},
          {"ElapsedTimer", 50}},
         105,
         304},
        {"every flag at 604",
         kAllOn,
         604,
         {{"FolderButton", 3},
          {"TimelineButton", 25},
          {"PlayPauseButton", 50},
          {"FullScreenButton", 579},
          {"LiveCameraButton", 557},
          {"LinkButton", 535},
          {"SearchButton", 513},
          {"VolumeButton", 491},
          {"SkipForwardButton", 469},
          {"SkipBackButton", 447},
          {"EndTimer", 392},
          {"ElapsedTimer", 72}},
         127,
         260},
        {"the pane's flags at 604",
         kPane,
         604,
         {{"FolderButton", 3},
          {"TimelineButton", 25},
          {"PlayPauseButton", 50},
          {"FullScreenButton", 579},
          {"LiveCameraButton", 557},
          {"LinkButton", 535},
          {"SearchButton", 513},
          {"VolumeButton", 491},
          {"EndTimer", 436},
          {"ElapsedTimer", 72}},
         127,
         304},
        {"defaults at 334: 149 free, no labels",
         kDefaults,
         334,
         {{"FolderButton", 3},
          {"PlayPauseButton", 28},
          {"FullScreenButton", 309},
          {"LinkButton", 287},
          {"SearchButton", 265},
          {"VolumeButton", 243},
          {"SkipForwardButton", 221},
          {"SkipBackButton", 199}},
         55,
         139},
        {"defaults at 335: 150 free, the remaining time only",
         kDefaults,
         335,
         {{"FolderButton", 3},
          {"PlayPauseButton", 28},
          {"FullScreenButton", 310},
          {"LinkButton", 288},
          {"SearchButton", 266},
          {"VolumeButton", 244},
          {"SkipForwardButton", 222},
          {"SkipBackButton", 200},
          {"EndTimer", 145}},
         55,
         85},
        {"defaults at 439: 199 left after the remaining time",
         kDefaults,
         439,
         {{"FolderButton", 3},
          {"PlayPauseButton", 28},
          {"FullScreenButton", 414},
          {"LinkButton", 392},
          {"SearchButton", 370},
          {"VolumeButton", 348},
          {"SkipForwardButton", 326},
          {"SkipBackButton", 304},
          {"EndTimer", 249}},
         55,
         189},
        {"defaults at 440: 200 left, both labels",
         kDefaults,
         440,
         {{"FolderButton", 3},
          {"PlayPauseButton", 28},
          {"FullScreenButton", 415},
          {"LinkButton", 393},
          {"SearchButton", 371},
          {"VolumeButton", 349},
          {"SkipForwardButton", 327},
          {"SkipBackButton", 305},
          {"EndTimer", 250},
          {"ElapsedTimer", 50}},
         105,
         140},
        {"every flag at 378",
         kAllOn,
         378,
         {{"FolderButton", 3},
          {"TimelineButton", 25},
          {"PlayPauseButton", 50},
          {"FullScreenButton", 353},
          {"LiveCameraButton", 331},
          {"LinkButton", 309},
          {"SearchButton", 287},
          {"VolumeButton", 265},
          {"SkipForwardButton", 243},
          {"SkipBackButton", 221}},
         77,
         139},
        {"every flag at 379",
         kAllOn,
         379,
         {{"FolderButton", 3},
          {"TimelineButton", 25},
          {"PlayPauseButton", 50},
          {"FullScreenButton", 354},
          {"LiveCameraButton", 332},
          {"LinkButton", 310},
          {"SearchButton", 288},
          {"VolumeButton", 266},
          {"SkipForwardButton", 244},
          {"SkipBackButton", 222},
          {"EndTimer", 167}},
         77,
         85},
        {"every flag at 483",
         kAllOn,
         483,
         {{"FolderButton", 3},
          {"TimelineButton", 25},
          {"PlayPauseButton", 50},
          {"FullScreenButton", 458},
          {"LiveCameraButton", 436},
          {"LinkButton", 414},
          {"SearchButton", 392},
          {"VolumeButton", 370},
          {"SkipForwardButton", 348},
          {"SkipBackButton", 326},
          {"EndTimer", 271}},
         77,
         189},
        {"every flag at 484",
         kAllOn,
         484,
         {{"FolderButton", 3},
          {"TimelineButton", 25},
          {"PlayPauseButton", 50},
          {"FullScreenButton", 459},
          {"LiveCameraButton", 437},
          {"LinkButton", 415},
          {"SearchButton", 393},
          {"VolumeButton", 371},
          {"SkipForwardButton", 349},
          {"SkipBackButton", 327},
          {"EndTimer", 272},
          {"ElapsedTimer", 72}},
         127,
         140},
        {"folder hidden, timeline shown",
         {false, true, true, false, true, true, true, true},
         604,
         {{"TimelineButton", 3},
          {"PlayPauseButton", 28},
          {"FullScreenButton", 579},
          {"LinkButton", 557},
          {"SearchButton", 535},
          {"VolumeButton", 513},
          {"SkipForwardButton", 491},
          {"SkipBackButton", 469},
          {"EndTimer", 414},
          {"ElapsedTimer", 50}},
         105,
         304},
        {"folder and timeline hidden",
         {false, true, true, false, true, true, false, true},
         604,
         {{"PlayPauseButton", 3},
          {"FullScreenButton", 579},
          {"LinkButton", 557},
          {"SearchButton", 535},
          {"VolumeButton", 513},
          {"SkipForwardButton", 491},
          {"SkipBackButton", 469},
          {"EndTimer", 414},
          {"ElapsedTimer", 25}},
         80,
         329},
        {"full-screen button hidden",
         {true, false, true, false, true, true, false, true},
         604,
         {{"FolderButton", 3},
          {"PlayPauseButton", 28},
          {"LinkButton", 579},
          {"SearchButton", 557},
          {"VolumeButton", 535},
          {"SkipForwardButton", 513},
          {"SkipBackButton", 491},
          {"EndTimer", 436},
          {"ElapsedTimer", 50}},
         105,
         326},
        {"narrower than its buttons",
         kDefaults,
         100,
         {{"FolderButton", 3},
          {"PlayPauseButton", 28},
          {"FullScreenButton", 75},
          {"LinkButton", 53},
          {"SearchButton", 31},
          {"VolumeButton", 9},
          {"SkipForwardButton", -13},
          {"SkipBackButton", -35}},
         55,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIMediaPlayerController bar;
        Apply(bar, c.flags);
        // Comes before the refresh, because the layout works from the bar's current width.
        Anchors::SetSize(&bar, c.width, 24);
        bar.RefreshControls();
        // Kept whole for the second pass at the end; the copy below loses the two entries that are
        // checked separately.
        const auto placed = ShownLefts(bar);
        auto lefts = placed;
        // The count of 1 also proves that the slider is shown in each case, even where its width
        // is 0.
        EXPECT_EQ(lefts.erase("Scrubber"), 1u);
        // Its visibility is not a matter of room, so whether it was in the map is left open.
        lefts.erase("ScrubDistance");
        EXPECT_EQ(lefts, c.lefts);
        EXPECT_EQ(bar.Scrubber->x(), c.scrubberLeft);
        EXPECT_EQ(bar.Scrubber->width(), c.scrubberWidth);
        // The drag label is lined up with EndTimer only while that is shown. What happens to it
        // otherwise is the subject of the next test.
        if (!bar.EndTimer->isHidden()) {
            EXPECT_EQ(bar.ScrubDistance->x(), bar.EndTimer->x());
        }
        // Tops and heights stay as designed.
        for (QObject* object : bar.children()) {
            // Goes through hidden children as well, since they too must keep their vertical place.
            auto* w = qobject_cast<QWidget*>(object);
            if (!w) continue;
            // ScrubDistance sits on the bottom edge: 11 + 13 = 24.
            EXPECT_EQ(w->y(), w == bar.ScrubDistance ? 11 : 0);
            EXPECT_EQ(w->height(), w == bar.ScrubDistance ? 13 : 24);
        }
        // A second pass changes nothing.
        bar.RefreshControls();
        // The layout also runs when the bar paints, so it must reach the same places from its own
        // result. Otherwise children would drift from paint to paint.
        EXPECT_EQ(ShownLefts(bar), placed);
    }
}

TEST(ControllerLayout, TheDragLabelKeepsItsPlaceWhileTheTimeLabelsHide) {
    UIMediaPlayerController bar;
    Anchors::SetSize(&bar, 604, 24);
    bar.RefreshControls();
    EXPECT_EQ(bar.ScrubDistance->x(), 414);
    // At 300 the leftmost right-hand button starts at 165, which leaves 165 - 50 = 115 free, less
    // than the 150 the remaining time needs.
    Anchors::SetSize(&bar, 300, 24);
    bar.RefreshControls();
    EXPECT_TRUE(bar.EndTimer->isHidden());
    EXPECT_EQ(bar.ScrubDistance->x(), 414 - 304);  // where the right lock took it, not re-placed
}

TEST(ControllerLayout, TheVolumeImageFollowsTheViewsVolume) {
    struct Case {
        int volume;
        const char* image;
    };
    // Both sides of each boundary: 0 is mute, 1 to 34 low, 35 to 69 medium, 70 to 100 high.
    const Case cases[] = {{0, "icon_volume_mute"},    {1, "icon_volume_low"},
                          {34, "icon_volume_low"},    {35, "icon_volume_medium"},
                          {69, "icon_volume_medium"}, {70, "icon_volume_high"},
                          {100, "icon_volume_high"}};
    UIMediaPlayerController bar;
    FakeMovieView view;
    // Set to a loud value before the view is attached, so an image changed too early would show up
    // as something other than mute.
    view.volume = 70;
    bar.RefreshControls();  // no view: the image stays
    EXPECT_EQ(bar.VolumeButton->Icon.cacheKey(),
              platform::BundleImage("icon_volume_mute").cacheKey());
    bar.MoviePlayer(&view);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        view.volume = c.volume;
        // The volume is written straight into the fake, which the bar learns of only when it
        // refreshes.
        bar.RefreshControls();
        EXPECT_EQ(bar.VolumeButton->Icon.cacheKey(), platform::BundleImage(c.image).cacheKey());
    }
    // With the control switched off the refresh hides the button and skips its image. The last
    // case left the high image, and a volume of 0 must not replace it.
    bar.HasVolumeControl = false;
    view.volume = 0;
    bar.RefreshControls();
    EXPECT_TRUE(bar.VolumeButton->isHidden());
    EXPECT_EQ(bar.VolumeButton->Icon.cacheKey(),
              platform::BundleImage("icon_volume_high").cacheKey());
}

// There is no RefreshControls() after either toggle, so the toggle itself has to update the image.
// The second one brings back the volume of 50, which lies in the medium range.
TEST(ControllerLayout, MuteShowsTheMuteImageAtOnce) {
    UIMediaPlayerController bar;
    FakeMovieView view;
    view.volume = 50;
    bar.MoviePlayer(&view);
    bar.MuteToggle();
    EXPECT_EQ(bar.VolumeButton->Icon.cacheKey(),
              platform::BundleImage("icon_volume_mute").cacheKey());
    bar.MuteToggle();
    EXPECT_EQ(bar.VolumeButton->Icon.cacheKey(),
              platform::BundleImage("icon_volume_medium").cacheKey());
}

TEST(ControllerLayout, TheCameraButtonIsLitExactlyWhileACameraIsInUse) {
    FakeCamera camera;
    UIMediaPlayerController bar;
    // The lit state must follow the camera even while the button is hidden, so that it is already
    // right when the button appears.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        bar.HasLiveCameraButton = shown;
        // The round before leaves a camera in use, so the unlit half has to start by clearing it.
        camera.device = nullptr;
        bar.RefreshControls();
        EXPECT_FALSE(bar.LiveCameraButton->Value());
        camera.device = &camera.cameras[0];
        bar.RefreshControls();
        EXPECT_TRUE(bar.LiveCameraButton->Value());
        EXPECT_EQ(bar.LiveCameraButton->isHidden(), !shown);
    }
}

TEST(ControllerLayout, FullScreenSwapsTheImageWithoutALayoutPass) {
    UIMediaPlayerController bar;
    bar.RefreshControls();
    // A probe: the flag takes effect only at the next layout. If IsFullScreen() ran one, the
    // folder button would be hidden by the check below.
    bar.HasFolderButton = false;
    bar.IsFullScreen(true);
    EXPECT_EQ(bar.FullScreenButton->Icon.cacheKey(),
              platform::BundleImage("icon_exit_fullscreen").cacheKey());
    EXPECT_FALSE(bar.FolderButton->isHidden());
    bar.IsFullScreen(false);
    EXPECT_EQ(bar.FullScreenButton->Icon.cacheKey(),
              platform::BundleImage("icon_enter_fullscreen").cacheKey());
}

namespace {

// Draws the widget without showing it on screen. Magenta is no grey, so a pixel the widget fails
// to paint cannot pass for part of the gradient.
QImage Render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

// Each colour channel has to lie within the tolerance of the same grey, so a tint fails even if
// its brightness fits. For grey 40 and tolerance 3, (40, 41, 43) passes and (40, 40, 44) does not.
// Alpha is not looked at.
bool Near(QRgb actual, int grey, int tolerance) {
    for (int channel : {qRed(actual), qGreen(actual), qBlue(actual)})
        if (std::abs(channel - grey) > tolerance) return false;
    return true;
}

// Handling one event can post another, such as a paint that triggers a layout, so a single pass is
// not enough. The number of rounds is fixed so that a bar that kept repainting would end in a
// failed count and not in a hang.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

}  // namespace

TEST(ControllerPainting, FillsAGradientWithAHardEdgeAtHalfHeight) {
    struct Case {
        int height, row, grey;
    };
    // Rows are the first, the last of the upper half, the first of the lower half and the last. At
    // 24 the edge falls between 11 and 12, at 34 between 16 and 17. The greys there, 40 and 25,
    // are 15 apart, so a tolerance of 3 cannot mix up the halves.
    const Case cases[] = {{24, 0, 0x3D}, {24, 11, 0x28}, {24, 12, 0x19}, {24, 23, 0x07},
                          {34, 0, 0x3D}, {34, 16, 0x28}, {34, 17, 0x19}, {34, 33, 0x06}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        SCOPED_TRACE(c.row);
        UIMediaPlayerController bar;
        Anchors::SetSize(&bar, 604, c.height);
        const QImage image = Render(bar);
        // Column 1 lies left of every child.
        EXPECT_TRUE(Near(image.pixel(1, c.row), c.grey, 3)) << std::hex << image.pixel(1, c.row);
    }
}

TEST(ControllerPainting, AnIdleBarStopsPaintingAndAVolumeChangeShowsAfterThePaint) {
    QWidget owner;
    owner.resize(604, 50);
    auto* bar = new UIMediaPlayerController(&owner);
    FakeMovieView view;
    view.volume = 80;
    bar->MoviePlayer(&view);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // Lets the paints caused by showing the window finish before the counter goes in.
    Settle();
    testsupport::PaintCounter counter;
    bar->installEventFilter(&counter);
    bar->update();
    Settle();
    // At least the paint that was asked for, and at most one more. The layout inside a paint may
    // cause a single follow-up but must not keep the bar busy.
    EXPECT_GE(counter.paints, 1);
    EXPECT_LE(counter.paints, 2);
    counter.paints = 0;
    // Nothing asks for a paint here, so even one would mean that the bar wakes itself up.
    Settle();
    EXPECT_EQ(counter.paints, 0);

    // Set on the view, not through the bar: the next paint's layout shows it.
    view.volume = 20;
    // No RefreshControls() on purpose: the paint alone has to pick up the new volume. 80 showed
    // the high image, 20 falls in the low range.
    bar->update();
    Settle();
    EXPECT_EQ(bar->VolumeButton->Icon.cacheKey(),
              platform::BundleImage("icon_volume_low").cacheKey());
    bar->removeEventFilter(&counter);
}
