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

// Begins each case with no failed wait, and skips the system's sync through it unless its suite
// keeps real syncs.
class EachCase : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override {
        testsupport::BeginCase();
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
    testsupport::WaitRanOut = [](const std::string& what, const std::source_location& where) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << what << "; the case's later waits return at once";
    };
    testsupport::watchdog::Start();
    testing::UnitTest::GetInstance()->listeners().Append(new MediaStallCheck);
    testing::UnitTest::GetInstance()->listeners().Append(new EachCase);
    return RUN_ALL_TESTS();
}
