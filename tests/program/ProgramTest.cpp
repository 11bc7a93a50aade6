// Starts the real program offscreen and ends it the way a system shutdown would.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>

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

}  // namespace

TEST(Program, StartsOffscreenAndQuitsCleanlyOnSigterm) {
    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(ZEVRIN_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // A signal sent before the program handles it would end it the default way, so wait for its
    // handler (however loaded the machine); the signal is then taken once the event loop runs,
    // after the menu bar and the window are made. A program that died early fails below.
    QDeadlineTimer deadline(30000);
    while (program.state() == QProcess::Running && !CatchesSigterm(program.processId()) &&
           !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(CatchesSigterm(program.processId()));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
