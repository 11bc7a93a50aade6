// Starts the real program offscreen and ends it the way a system shutdown would; and quits the
// application object, made as the program makes it, from the Quit menu item.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "menus/MainMenuBar.h"
#include "platform/Application.h"
#include "prefs/Preferences.h"
#include "tests/common/Mounts.h"
#include "tests/common/TestSupport.h"

namespace {

// Whether the process has its own SIGTERM handler yet (Linux: the caught-signal mask).
bool CatchesSigterm(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:")) continue;
        bool ok = false;
        const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (caught & (1ULL << (SIGTERM - 1))) != 0;
    }
    return false;
}

// Starts the program offscreen with its Preferences folder in `config`, and waits (however
// loaded the machine) until it handles SIGTERM and start-up has written the preferences file.
// A signal sent before the program handles it would end it the default way; it is taken once
// the event loop runs, after the menu bar and the window are made.
void StartProgram(QProcess& program, const std::filesystem::path& config,
                  const QProcessEnvironment& more = {}) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
    env.insert(more);
    program.setProcessEnvironment(env);
    program.start(ZEVRIN_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const std::filesystem::path prefsFile = config / Preferences::kFileName;
    QDeadlineTimer deadline(60000);
    while (program.state() == QProcess::Running &&
           (!CatchesSigterm(program.processId()) || !std::filesystem::exists(prefsFile)) &&
           !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(CatchesSigterm(program.processId()));
    ASSERT_TRUE(std::filesystem::exists(prefsFile));
}

}  // namespace

TEST(Program, StartsOffscreenAndQuitsCleanlyOnSigterm) {
    testsupport::TempFolder config;
    const std::filesystem::path prefsFile = config.Path() / Preferences::kFileName;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, config.Path()));
    // Take the file start-up wrote away, so that only closing can bring it back.
    std::filesystem::remove(prefsFile);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(Program, OnSigtermWithAFullDiskKeepsTheSettingsFileAndSaysSoOnStandardError) {
    testsupport::TempFolder config;
    ZEVRIN_MOUNT_TMPFS(disk, config.Path(), "256k");
    const std::filesystem::path prefsFile = config.Path() / Preferences::kFileName;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, config.Path()));
    QFile file(QString::fromStdString(prefsFile.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    ASSERT_FALSE(saved.isEmpty());

    testsupport::FillDiskLeaving(config.Path() / "filler", 0);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // No box waits for an answer: the program ends on its own.
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("The settings could not be saved"), std::string::npos) << errors;
    EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
    // Nothing half-written is left beside it (the sound libraries keep a folder of their own).
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(config.Path()))
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{Preferences::kFileName, "filler"}));
}

// A disk that never answers a sync cannot keep the program: on SIGTERM it waits for the settings'
// save no longer than the quit's bound, says the settings were not saved, and ends.
TEST(Program, OnSigtermWithSyncsHeldForEverEndsWithinTheQuitBound) {
    testsupport::TempFolder config;
    const std::filesystem::path hold = config.Path() / "hold-syncs";
    QProcessEnvironment more;
    more.insert("LD_PRELOAD", ZEVRIN_HELD_SYNC_PRELOAD);
    more.insert("ZEVRIN_TEST_HOLD_SYNCS", QString::fromStdString(hold.string()));
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, config.Path(), more));
    QFile file(QString::fromStdString((config.Path() / Preferences::kFileName).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    std::ofstream(hold) << "from now on";

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    const auto bound = platform::Application::kQuitBound + std::chrono::seconds(1);
    const bool ended = program.waitForFinished(static_cast<int>(bound.count()) + 30000);
    const qint64 tookMs = sinceSignal.elapsed();
    if (!ended) program.kill();
    ASSERT_TRUE(ended) << "the program still ran 30 s past the bound";
    EXPECT_LE(tookMs, bound.count()) << "the program ended " << tookMs << " ms after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("The settings were not saved"), std::string::npos) << errors;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
}

TEST(Program, QuitMenuItemClosesTheApplicationAndSavesThePreferences) {
    testsupport::TempFolder config;
    const std::string previousConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    const std::filesystem::path prefsFile = config.Path() / Preferences::kFileName;

    auto menuBar = MainMenuBar::Shared();
    platform::SetApplicationMenuBar(menuBar);
    AppFactories factories;
    factories.MakeMainWindow = [menuBar] {
        auto* window = new QMainWindow;
        menuBar->AttachWindow(window);
        return window;
    };
    bool opened = false;
    {
        class App app(std::move(factories));
        app.ScheduleEvents();
        // Runs after Opening, which was posted first.
        QTimer::singleShot(0, [&] {
            opened = app.MainWindow() != nullptr && app.MainWindow()->isVisible();
            std::filesystem::remove(prefsFile);
            menuBar->Choose(*platform::ApplicationMenuItem("FileQuit"));
        });
        EXPECT_EQ(QApplication::exec(), 0);
    }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(std::filesystem::exists(prefsFile));
    setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
}
