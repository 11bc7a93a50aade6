// Every test program: a QApplication offscreen, the program's media backend, temporary
// Preferences and data folders, and syncs skipped in the cases not about the disk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>

#include "platform/Application.h"
#include "tests/common/HeldSync.h"
#include "tests/common/RealSyncs.h"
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

// Skips the system's sync through each case whose suite does not keep real syncs.
class SkippedSyncs : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override {
        if (!testsupport::RealSyncs::Keeps(info.test_suite_name()))
            skipped_.emplace(testsupport::HeldSync::Mode::Skipped);
    }
    void OnTestEnd(const testing::TestInfo&) override { skipped_.reset(); }

    std::optional<testsupport::HeldSync> skipped_;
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
    testing::UnitTest::GetInstance()->listeners().Append(new SkippedSyncs);
    return RUN_ALL_TESTS();
}
