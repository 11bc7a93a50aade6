// Every test program: a QApplication offscreen, the program's media backend and temporary
// Preferences and data folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/Application.h"
#include "tests/common/TestSupport.h"
#include "tests/common/Watchdog.h"

namespace {

// Fails the case during which the media pipeline held the window thread.
class MediaStallCheck : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override {
        for (const std::string& stack : testsupport::watchdog::TakeMediaStalls())
            ADD_FAILURE() << info.test_suite_name() << "." << info.name()
                          << ": the window thread was held inside the media libraries:\n"
                          << stack;
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    QTemporaryDir data;
    setenv("XDG_DATA_HOME", data.path().toUtf8().constData(), 1);
    // The movie tests play through the media backend the program plays through.
    platform::ChooseMediaBackend();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testsupport::RunningCase = [] {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        return info ? std::string(info->test_suite_name()) + "." + info->name()
                    : std::string("the test program");
    };
    testsupport::watchdog::Start();
    testing::UnitTest::GetInstance()->listeners().Append(new MediaStallCheck);
    return RUN_ALL_TESTS();
}
