// The main window's keys, pressed on the real window with its menu bar attached and the
// modifier keys injected, over panes that play ffmpeg-made clips.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>

#include "controls/UIIconButton.h"
#include "fullscreen/FullScreenVideo.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Keyboard.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/Scoped.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/PaneMovies.h"

using mainwindowtest::kClipSeconds;
using mainwindowtest::Load;
using mainwindowtest::Movies;
using testsupport::WaitFor;

namespace {

// Presses keys on the real main window and checks what its two panes do: swap which is active,
// seek, change volume, play, mute, search and go full screen. A test opens the window through the
// fixture, chooses the active panes, sets `held`, presses, then reads the panes back. Modifiers
// travel by two routes: on the key event itself, and through the keyboard source that SetUp points
// at `held`. Only the test of unconsumed keys puts them on the event; the others rely on the
// source alone. Every test but the one with a throwing command ends by requiring `reports` to be
// empty.
constexpr double kSeekTolerance = 0.01;
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kControl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kOption = Qt::AltModifier;

class KeysTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The source reads `held` on each call, so a test changes the modifiers by assigning the
        // field, with no need to install a new source.
        platform::Keyboard::SetModifiersSource([this] { return held; });
    }

    void TearDown() override {
        // The source captures this fixture, which is destroyed after the test, so it has to be
        // cleared here or a later read would reach a dead object.
        platform::Keyboard::SetModifiersSource({});
        MainWindowTest::TearDown();
    }

    // A load that fails is recorded with EXPECT and the window is still returned: ASSERT cannot be
    // used in a function that returns a value.
    winMainWindow& OpenWithMovies() {
        winMainWindow& window = Open();
        EXPECT_TRUE(Load(window.MP1(), Movies().one));
        EXPECT_TRUE(Load(window.MP2(), Movies().two));
        return window;
    }

    // One press as the window system delivers it; true when the window consumed it.
    static bool Press(QWidget& window, Qt::Key key, const QString& text,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The modifiers go on the event only and leave `held` as it is, so a test that needs both
        // to agree sets both.
        return userinput::KeyTaken(&window, key, text, modifiers);
    }

    // Sets both panes each time, so that no table row inherits the activity left by the row before
    // it.
    void SetActive(winMainWindow& window, bool mp1, bool mp2) {
        window.MP1().SetActive(mp1);
        window.MP2().SetActive(mp2);
    }

    Qt::KeyboardModifiers held = Qt::NoModifier;
};

}  // namespace

TEST_F(KeysTest, BackquoteAndTabSwapTheActivePaneWhateverModifiersAreHeld) {
    winMainWindow& window = Open();
    // The key handler swaps on its own when the View menu does not take Tab.
    bar->WindowHandlers(&window).Remove("ViewNext");
    struct Case {
        const char* name;
        bool mp1, mp2;
        bool mp1After, mp2After;
    };
    // Whatever the start, exactly one pane is active afterwards: the right one if the left was
    // active, otherwise the left. So "neither" ends on the left and "both" ends on the right.
    const Case cases[] = {
        {"left active", true, false, false, true},
        {"right active", false, true, true, false},
        {"neither", false, false, true, false},
        {"both", true, true, false, true},
    };
    for (const Qt::Key key : {Qt::Key_QuoteLeft, Qt::Key_Tab}) {
        // Two keys, four modifiers and four starting states make 32 presses. The modifiers are
        // given through `held` only.
        for (const Qt::KeyboardModifiers modifiers : {kNone, kShift, kOption, kControl}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << c.name << " key " << key << " modifiers " << modifiers.toInt());
                held = modifiers;
                SetActive(window, c.mp1, c.mp2);
                EXPECT_TRUE(Press(window, key, key == Qt::Key_Tab ? "\t" : "`"));
                EXPECT_EQ(window.MP1().Active(), c.mp1After);
                EXPECT_EQ(window.MP2().Active(), c.mp2After);
            }
        }
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(KeysTest, OneTabPressMakesOneSwapWithTheMenuShortcutAndWithout) {
    winMainWindow& window = Open();
    window.activateWindow();
    // Activation comes from the window system some time after the request, and the menu's shortcut
    // needs an active window to fire.
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
    int menuSwaps = 0;
    // Counts the menu's calls and still runs the real action, handing back its result, so the swap
    // itself is the program's.
    bar->WindowHandlers(&window).Add("ViewNext", [&] {
        ++menuSwaps;
        return window.ViewNext_Action();
    });
    SetActive(window, true, false);
    userinput::Key(&window, Qt::Key_Tab);
    // The menu took the key once. Had the key handler swapped as well, the second swap would have
    // made the left pane active again and the next two checks would fail.
    EXPECT_EQ(menuSwaps, 1);
    EXPECT_FALSE(window.MP1().Active());
    EXPECT_TRUE(window.MP2().Active());

    bar->WindowHandlers(&window).Remove("ViewNext");
    // From a child that has the focus, where Qt would move the focus on.
    window.MP1().Controller->SearchButton->setFocusPolicy(Qt::StrongFocus);
    // The button can take the focus only because its focus policy was changed just before.
    window.MP1().Controller->SearchButton->setFocus();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    userinput::Key(focus, Qt::Key_Tab);
    // Still 1 from the first press: with the menu's handler removed, this swap came from the
    // window's own key handling.
    EXPECT_EQ(menuSwaps, 1);
    EXPECT_TRUE(window.MP1().Active());
    EXPECT_FALSE(window.MP2().Active());
    // The focus has not moved, so Tab was used up by the swap and did not also go on to Qt's focus
    // chain.
    EXPECT_EQ(QApplication::focusWidget(), focus);
    EXPECT_TRUE(reports.empty());
}

TEST_F(KeysTest, ArrowsStepEachActivePaneByTheHeldModifiers) {
    winMainWindow& window = OpenWithMovies();
    SetActive(window, true, true);
    struct Case {
        Qt::KeyboardModifiers held;
        double step;
    };
    // Control with Shift comes first (1/30 s), then Shift (1 s), then Option (30 s), and anything
    // else steps 10 s; Control alone changes nothing. Even the smallest step, about 0.033 s, is
    // over three times kSeekTolerance, so a press that did nothing would fail.
    const Case cases[] = {
        {kNone, 10},
        {kControl, 10},
        {kOption, 30},
        {kControl | kOption, 30},
        {kShift, 1},
        {kShift | kOption, 1},
        {kControl | kShift, 1.0 / 30},
        {kControl | kShift | kOption, 1.0 / 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.toInt());
        held = c.held;
        // A step of 30 s does not fit the 20 s clip: the ends hold it.
        const auto clamp = [](double seconds) { return std::clamp(seconds, 0.0, kClipSeconds); };
        for (UIMoviePlayer* pane : {&window.MP1(), &window.MP2()})
            pane->Controller->SetPosition(10);
        // The panes start 2 s apart, so a step worked out from the other pane's position would
        // show.
        window.MP2().Controller->SetPosition(12);
        EXPECT_TRUE(Press(window, Qt::Key_Left, {}));
        // With a 10 s step the panes go from 10 to 0 and from 12 to 2, and Right brings them back
        // to 10 and 12. With 30 s both stop at 0, and Right then takes both to the end at 20, not
        // back to where they started.
        const double left1 = clamp(10 - c.step), left2 = clamp(12 - c.step);
        EXPECT_NEAR(window.MP1().Controller->Position(), left1, kSeekTolerance);
        EXPECT_NEAR(window.MP2().Controller->Position(), left2, kSeekTolerance);
        EXPECT_TRUE(Press(window, Qt::Key_Right, {}));
        EXPECT_NEAR(window.MP1().Controller->Position(), clamp(left1 + c.step), kSeekTolerance);
        EXPECT_NEAR(window.MP2().Controller->Position(), clamp(left2 + c.step), kSeekTolerance);
    }

    // The modifiers are read again for the right pane, after the left one stepped.
    held = kNone;
    int reads = 0;
    // The first three reads give no modifier and later ones give Shift, so the left pane steps 10
    // s to 20 and the right pane 1 s to 11. The 3 is tied to how often the key handling reads the
    // modifiers per pane; if that changes, this number may have to follow.
    platform::Keyboard::SetModifiersSource([&] { return ++reads > 3 ? kShift : kNone; });
    window.MP1().Controller->SetPosition(10);
    window.MP2().Controller->SetPosition(10);
    EXPECT_TRUE(Press(window, Qt::Key_Right, {}));
    EXPECT_NEAR(window.MP1().Controller->Position(), 20, kSeekTolerance);
    EXPECT_NEAR(window.MP2().Controller->Position(), 11, kSeekTolerance);
    // The counting source refers to the local `reads`, so it is replaced before that goes out of
    // scope; the presses below use `held` again, now without modifiers.
    platform::Keyboard::SetModifiersSource([this] { return held; });

    // Held within the movie.
    SetActive(window, true, false);
    // A 10 s step from 4 would reach -6 and stops at 0; from 16 it would reach 26 and stops at the
    // clip's 20.
    window.MP1().Controller->SetPosition(4);
    EXPECT_TRUE(Press(window, Qt::Key_Left, {}));
    EXPECT_NEAR(window.MP1().Controller->Position(), 0, kSeekTolerance);
    window.MP1().Controller->SetPosition(kClipSeconds - 4);
    EXPECT_TRUE(Press(window, Qt::Key_Right, {}));
    EXPECT_NEAR(window.MP1().Controller->Position(), kClipSeconds, 0.1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(KeysTest, UpAndDownChangeTheVolumeWithinItsScale) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    SetActive(window, true, false);
    struct Case {
        const char* name;
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers held;
        int to;
    };
    // A press changes the volume by 20, or by 10 with Shift; Option and Control make no
    // difference. Results are held to 0 to 100: 95 + 10 gives 100 and 5 - 20 gives 0.
    const Case cases[] = {
        {"up", 50, Qt::Key_Up, kNone, 70},
        {"shift up", 50, Qt::Key_Up, kShift, 60},
        {"down", 50, Qt::Key_Down, kNone, 30},
        {"shift down", 50, Qt::Key_Down, kShift, 40},
        {"option up", 50, Qt::Key_Up, kOption, 70},
        {"control shift up", 50, Qt::Key_Up, kControl | kShift, 60},
        {"up to the top", 95, Qt::Key_Up, kShift, 100},
        {"at the top", 100, Qt::Key_Up, kNone, 100},
        {"down to the bottom", 5, Qt::Key_Down, kNone, 0},
        {"at the bottom", 0, Qt::Key_Down, kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        held = c.held;
        mp1.SetVolume(c.from);
        EXPECT_TRUE(Press(window, c.key, {}));
        EXPECT_EQ(mp1.Volume(), c.to);
    }

    held = kNone;
    mp1.SetVolume(50);
    EXPECT_TRUE(Press(window, Qt::Key_M, "m"));
    EXPECT_EQ(mp1.Volume(), 0);
    // Up on a muted pane counts from the 0 it shows, giving 20; counting from the 50 set before
    // the mute would give 70.
    EXPECT_TRUE(Press(window, Qt::Key_Up, {}));
    EXPECT_EQ(mp1.Volume(), 20);

    // Two active panes each change from their own volume.
    SetActive(window, true, true);
    // 10 goes to 30, while 90 would go to 110 and is held at 100.
    mp1.SetVolume(10);
    window.MP2().SetVolume(90);
    EXPECT_TRUE(Press(window, Qt::Key_Up, {}));
    EXPECT_EQ(mp1.Volume(), 30);
    EXPECT_EQ(window.MP2().Volume(), 100);
    EXPECT_TRUE(reports.empty());
}

TEST_F(KeysTest, SpaceAndMActOnEachActivePaneFromItsOwnState) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    SetActive(window, true, true);
    // Starts the left pane alone, so the two are in opposite states and one Space has to start one
    // and stop the other.
    userinput::Click(mp1.Controller->PlayPauseButton);
    ASSERT_TRUE(WaitFor([&] { return mp1.Controller->IsPlaying(); }));
    EXPECT_TRUE(Press(window, Qt::Key_Space, " "));
    // Both conditions sit in one wait because a pane's playing state may change some time after
    // the key press returns.
    ASSERT_TRUE(
        WaitFor([&] { return !mp1.Controller->IsPlaying() && mp2.Controller->IsPlaying(); }));
    EXPECT_TRUE(Press(window, Qt::Key_Space, " "));
    ASSERT_TRUE(
        WaitFor([&] { return mp1.Controller->IsPlaying() && !mp2.Controller->IsPlaying(); }));
    userinput::Click(mp1.Controller->PlayPauseButton);
    ASSERT_TRUE(WaitFor([&] { return !mp1.Controller->IsPlaying(); }));

    mp1.SetVolume(70);
    mp2.SetVolume(40);
    // Muting the right pane first puts the two in opposite states: M then takes the left from 70
    // to 0 and brings the right back to its 40.
    mp2.MuteToggle();
    ASSERT_EQ(mp2.Volume(), 0);
    EXPECT_TRUE(Press(window, Qt::Key_M, "m"));
    EXPECT_EQ(mp1.Volume(), 0);
    EXPECT_EQ(mp2.Volume(), 40);

    // Nothing active: the keys are still consumed.
    SetActive(window, false, false);
    for (const auto& [key, text] : {std::pair{Qt::Key_Space, " "},
                                    {Qt::Key_M, "m"},
                                    {Qt::Key_F, "f"},
                                    {Qt::Key_Q, "q"},
                                    {Qt::Key_Left, ""},
                                    {Qt::Key_Up, ""}}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Press(window, key, text));
    }
    // The left pane is still muted from above, so either M or Up reaching it would have raised
    // this from 0.
    EXPECT_EQ(mp1.Volume(), 0);
    EXPECT_EQ(app->FullScreenMediaPlayer(), nullptr);
    EXPECT_TRUE(reports.empty());
}

TEST_F(KeysTest, FAndQServeTheLeftPaneFirst) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer* const mp1 = &window.MP1();
    UIMoviePlayer* const mp2 = &window.MP2();
    int searches1 = 0, searches2 = 0;
    // The pane's own handler opens the popup; counting the presses is enough here.
    const testsupport::ScopedHook onSearchButtonPressed1(mp1->Controller->SearchButtonPressed,
                                                         [&] { ++searches1; });
    const testsupport::ScopedHook onSearchButtonPressed2(mp2->Controller->SearchButtonPressed,
                                                         [&] { ++searches2; });
    struct Case {
        const char* name;
        bool mp1, mp2;
        UIMoviePlayer* goes;
    };
    // With both panes active only the left one is served; the right one gets the key when it is
    // active alone.
    const Case cases[] = {
        {"both", true, true, mp1},
        {"right alone", false, true, mp2},
        {"left alone", true, false, mp1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetActive(window, c.mp1, c.mp2);
        searches1 = searches2 = 0;
        EXPECT_TRUE(Press(window, Qt::Key_Q, "q"));
        EXPECT_EQ(searches1, c.goes == mp1 ? 1 : 0);
        EXPECT_EQ(searches2, c.goes == mp2 ? 1 : 0);
        EXPECT_FALSE(c.goes->Controller->SearchButton->Value());

        EXPECT_TRUE(Press(window, Qt::Key_F, "f"));
        // The cast gives null when nothing is open and also when the player is of another type, so
        // the check below covers both before `full` is used.
        auto* full = dynamic_cast<FullScreenVideo*>(app->FullScreenMediaPlayer());
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(full->Source(), c.goes);
        // Each row has to start without a full-screen player, or the next F would be judged by the
        // one left open here.
        full->Close();
        ASSERT_EQ(app->FullScreenMediaPlayer(), nullptr);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(KeysTest, OtherKeysAndControlCharactersAreNotConsumedAndTouchNothing) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    struct Case {
        const char* name;
        Qt::Key key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"M", Qt::Key_M, "M", kShift},
        {"F", Qt::Key_F, "F", kShift},
        {"Q", Qt::Key_Q, "Q", kShift},
        {"Esc", Qt::Key_Escape, "\x1b", kNone},
        {"Return", Qt::Key_Return, "\r", kNone},
        {"Enter", Qt::Key_Enter, "\r", kNone},
        {"line feed", Qt::Key_J, "\n", kControl},
        {"code 11", Qt::Key_K, "\x0b", kControl},
        {"Ctrl+I", Qt::Key_I, "\t", kControl},
        {"Ctrl+\\", Qt::Key_Backslash, "\x1c", kControl},
        {"Ctrl+]", Qt::Key_BracketRight, "\x1d", kControl},
        {"Ctrl+^", Qt::Key_AsciiCircum, "\x1e", kControl | kShift},
        {"Ctrl+_", Qt::Key_Underscore, "\x1f", kControl | kShift},
        {"a letter", Qt::Key_A, "a", kNone},
    };
    SetActive(window, true, true);
    // Volumes and positions differ between the panes and lie away from the ends of their ranges,
    // so a step in either direction would show.
    mp1.SetVolume(50);
    mp2.SetVolume(60);
    mp1.Controller->SetPosition(5);
    mp2.Controller->SetPosition(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        held = c.modifiers;
        // Here the event and `held` carry the same modifiers, as with a real press.
        EXPECT_FALSE(Press(window, c.key, QString::fromLatin1(c.text), c.modifiers));
        // Both panes staying active rules out a swap, which would have left only the right one
        // active.
        EXPECT_TRUE(mp1.Active());
        EXPECT_TRUE(mp2.Active());
        EXPECT_EQ(mp1.Volume(), 50);
        EXPECT_EQ(mp2.Volume(), 60);
        EXPECT_NEAR(mp1.Controller->Position(), 5, kSeekTolerance);
        EXPECT_NEAR(mp2.Controller->Position(), 6, kSeekTolerance);
        EXPECT_FALSE(mp1.Controller->IsPlaying());
        EXPECT_EQ(app->FullScreenMediaPlayer(), nullptr);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(KeysTest, AnErrorEndsTheCommandAndTheKeyIsNotConsumed) {
    winMainWindow& window = Open();
    SetActive(window, true, true);
    // The factory is shared by the whole program, so the one in place is kept and put back for the
    // tests that follow.
    const FullScreenWindow::Factory application = FullScreenWindow::Factories.Get();
    FullScreenWindow::Factories.Set(
        []() -> FullScreenWindow* { throw platform::RuntimeException("no window"); });
    EXPECT_FALSE(Press(window, Qt::Key_F, "f"));
    // Put back before the ASSERT below, which leaves the test at once when it fails and would
    // otherwise leave the throwing factory in place.
    FullScreenWindow::Factories.Set(application);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(app->FullScreenMediaPlayer(), nullptr);
    // The next key is served as usual.
    EXPECT_TRUE(Press(window, Qt::Key_QuoteLeft, "`"));
    // Both panes were active, so a swap that works leaves the left one inactive.
    EXPECT_FALSE(window.MP1().Active());
}
