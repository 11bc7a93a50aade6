// Starts the real program offscreen and ends it the way a system shutdown would.
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

TEST(Program, StartsOffscreenAndQuitsCleanlyOnSigterm) {
    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(ZEVRIN_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Give it time to open its window; a program that died early fails below.
    QThread::msleep(700);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
