// The Video menu's connection settings commands, chosen through the menu bar.
#include <QApplication>

#include "AppFixture.h"
#include "platform/Appearance.h"
#include "platform/Popover.h"
#include "popovers/winMatrixConnect.h"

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
    EXPECT_LE(offset.manhattanLength(), 2);

    EXPECT_TRUE(Choose(platform::ApplicationMenuItem("CameraMatrixSettings")));
    EXPECT_EQ(platform::Popover::OpenInstance<winMatrixConnect>(), window);
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        open += widget->isVisible() && dynamic_cast<winMatrixConnect*>(widget) != nullptr;
    }
    EXPECT_EQ(open, 1);
    window->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(AppTest, TheDarkLookIsRegisteredForTheLowerLayersWhileTheApplicationLives) {
    class App& made = MakeApp();
    EXPECT_EQ(platform::DarkMode(), nullptr);
    made.Event_Opening();
    EXPECT_EQ(platform::DarkMode(), made.DarkMode());
    EXPECT_NE(platform::DarkMode(), nullptr);
    app.reset();
    EXPECT_EQ(platform::DarkMode(), nullptr);
}
