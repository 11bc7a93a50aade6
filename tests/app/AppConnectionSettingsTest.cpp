// The Video menu's connection settings commands, chosen through the menu bar.
#include <QApplication>

#include "AppFixture.h"
#include "obs/AppOBS.h"
#include "platform/Appearance.h"
#include "platform/Keychain.h"
#include "platform/Popover.h"
#include "popovers/winMatrixConnect.h"
#include "popovers/winOBSConnect.h"
#include "tests/common/EmptyKeychain.h"
#include "tests/common/Scoped.h"

// Chooses commands through the menu bar and checks which window each one leaves on screen. Both
// window tests take the same path: open the application, put the main window at a known place,
// choose the command and find the window through OpenInstance, then choose again and require the
// same pointer back. Between them, another test follows the registered dark look from before
// opening until the application is destroyed.
TEST_F(AppTest, MatrixSettingsShowsOneFramedRouterWindowCentredOnTheMainWindow) {
    class App& made = MakeApp();
    made.Event_Opening();
    made.MainWindow()->setGeometry(50, 60, 800, 500);

    EXPECT_TRUE(Choose(platform::ApplicationMenuItem("CameraMatrixSettings")));
    auto* window = platform::Popover::OpenInstance<winMatrixConnect>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowType(), Qt::Window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled"));
    const QPoint offset =
        window->frameGeometry().center() - made.MainWindow()->frameGeometry().center();
    // Centres are whole pixels, so centring an odd size on an even one can miss by one on each
    // axis; manhattanLength adds both axes, hence 2.
    EXPECT_LE(offset.manhattanLength(), 2);

    EXPECT_TRUE(Choose(platform::ApplicationMenuItem("CameraMatrixSettings")));
    EXPECT_EQ(platform::Popover::OpenInstance<winMatrixConnect>(), window);
    // An unchanged pointer does not rule out a second window beside the first, so the visible ones
    // are counted, each match adding 1.
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        open += widget->isVisible() && dynamic_cast<winMatrixConnect*>(widget) != nullptr;
    }
    EXPECT_EQ(open, 1);
    window->Close();
    // No event loop runs here, so a delete that closing has posted would stay pending; this
    // delivers it before the test ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(AppTest, TheDarkLookIsRegisteredForTheLowerLayersWhileTheApplicationLives) {
    class App& made = MakeApp();
    EXPECT_EQ(platform::DarkMode(), nullptr);
    made.Event_Opening();
    EXPECT_EQ(platform::DarkMode(), made.DarkMode());
    // Without this, the comparison above would also pass with both sides null.
    EXPECT_NE(platform::DarkMode(), nullptr);
    app.reset();
    EXPECT_EQ(platform::DarkMode(), nullptr);
}

TEST_F(AppTest, OBSSettingsShowsOneUnanchoredOBSPopoverCentredOnTheMainWindow) {
    testsupport::EmptyKeychain keychain;
    platform::Keychain::SetFake(&keychain);
    // Declared after the keychain, so it is destroyed first and the fake is unregistered while it
    // still exists.
    const testsupport::Undo restoreKeychain([] { platform::Keychain::SetFake(nullptr); });
    class App& made = MakeApp();
    made.Event_Opening();
    EXPECT_EQ(AppOBS(), made.OBS());
    made.MainWindow()->setGeometry(50, 60, 800, 500);

    EXPECT_TRUE(Choose(platform::ApplicationMenuItem("CameraOBSSettings")));
    auto* popover = platform::Popover::OpenInstance<winOBSConnect>();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->Anchor(), nullptr);
    EXPECT_EQ(popover->OBSIP->text(), QStringLiteral("127.0.0.1"));
    const QPoint offset =
        popover->frameGeometry().center() - made.MainWindow()->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2);

    EXPECT_TRUE(Choose(platform::ApplicationMenuItem("CameraOBSSettings")));
    EXPECT_EQ(platform::Popover::OpenInstance<winOBSConnect>(), popover);
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        open += widget->isVisible() && dynamic_cast<winOBSConnect*>(widget) != nullptr;
    }
    EXPECT_EQ(open, 1);
    popover->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    app.reset();
    EXPECT_EQ(AppOBS(), nullptr);
}
