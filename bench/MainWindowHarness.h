#pragma once
// The real main window, offscreen, with a fresh Preferences folder, driven by the fake console
// on 127.0.0.1 through the real console link, connected the way the console popover's Connect
// connects it. Benchmarks make the console send tables, cues and command lines, at a rate when
// they like, and read back what the program wrote to its hour files. The application must have
// made its QApplication first (offscreen, see StartOffscreen).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/FakeConsole.h"
#include "tests/common/TestSupport.h"

class App;
class winMainWindow;

namespace benchharness {

// Before the QApplication is made: the offscreen platform and temporary config and data
// folders for this run (removed when the returned object goes).
class OffscreenSession {
public:
    OffscreenSession();
    ~OffscreenSession();

private:
    testsupport::TempFolder config_;
    testsupport::TempFolder data_;
};

class MainWindowHarness {
public:
    using Framing = fakeconsole::FakeConsole::Framing;

    // Starts the application object and opens its main window, with a console that serves
    // `show`; nothing is connected yet.
    explicit MainWindowHarness(fakeconsole::Show show = {},
                               Framing framing = Framing::LengthPrefix);
    ~MainWindowHarness();
    MainWindowHarness(const MainWindowHarness&) = delete;
    MainWindowHarness& operator=(const MainWindowHarness&) = delete;

    winMainWindow& Window();
    fakeconsole::FakeConsole& Console() { return *console_; }
    // The Preferences folder, where the hour files are written.
    const std::filesystem::path& Folder() const { return folder_; }

    // Connects the window's console link to the fake console as the user's Connect does;
    // true once the console has the connection.
    bool Connect(int timeoutMs = 10000);
    // True once the link has asked for every item of the console's show by its index (counted
    // from the call), has nothing more queued, and the console has written every answer.
    // Call it before the synchronisation starts (before Connect or LoadShow returns, or right
    // after).
    bool WaitForSynchronisation(int timeoutMs = 120000);
    // Runs the event loop until the condition holds or the time is up.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000);

    // What the console sends unasked.
    void FireCue(double cue, int cueList = 1);
    void SendActiveCue(double cue, float progress = 0, int cueList = 1);
    void SendCommandLine(int user, const std::string& text);
    void SendMacro(int macro);
    // A new show on the console: it replaces the served table and tells the link that a show
    // was loaded, which starts a synchronisation.
    void LoadShow(fakeconsole::Show show);

    // Calls send(i) for i in [0, count), `perSecond` calls a second on the event loop's clock,
    // and returns after the last one (the loop runs meanwhile); the event loop may fall
    // behind the rate, never ahead of it.
    static void SendAtRate(int count, double perSecond, const std::function<void(int)>& send);

private:
    std::filesystem::path folder_;
    std::unique_ptr<fakeconsole::FakeConsole> console_;
    std::unique_ptr<class App> app_;
};

// Posts a click to a window every 50 ms and notes how long each takes to be delivered: how soon
// the window answers a user while the loop is busy.
class ClickProbe : public QObject {
public:
    explicit ClickProbe(QWidget& target) : target_(target) {
        clock_.start();
        target_.installEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Post(); });
        timer_.start(50);
    }
    ~ClickProbe() override { target_.removeEventFilter(this); }
    std::vector<double> delaysMs;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && posted_ >= 0) {
            delaysMs.push_back(static_cast<double>(clock_.nsecsElapsed() - posted_) / 1e6);
            posted_ = -1;
        }
        return false;
    }

private:
    void Post() {
        if (posted_ >= 0) return;  // the last one is still on its way
        const QPointF at(2, 2);
        posted_ = clock_.nsecsElapsed();
        QCoreApplication::postEvent(
            &target_, new QMouseEvent(QEvent::MouseButtonPress, at, target_.mapToGlobal(at),
                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            &target_, new QMouseEvent(QEvent::MouseButtonRelease, at, target_.mapToGlobal(at),
                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }

    QWidget& target_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 posted_ = -1;
};

// Opens a menu of the window's menu bar as a user does, every `periodMs`: a press and release
// at the menu's title in the bar, through the window (Qt's hit test finds the bar), handed over
// on the loop's next turn as the system's input would be. Each opening is timed from then until
// the menu's first paint has ended; a click on the title closes it again before the next one.
class MenuOpenProbe : public QObject {
public:
    explicit MenuOpenProbe(QWidget& window, QString title = QStringLiteral("File"),
                           int periodMs = 100);
    ~MenuOpenProbe() override;
    std::vector<double> delaysMs;
    // Openings asked for whose menu was not painted before the probe went.
    int unfinished = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Open();
    void Close();
    QMenuBar* Bar() const;

    QWidget& window_;
    QString title_;
    QTimer timer_;
    QElapsedTimer clock_;
    QPointer<QMenu> menu_;
    qint64 asked_ = -1;
    bool painting_ = false;
};

// A disk kept busy the way a recording keeps it: a thread writes buffered data to a file in the
// folder (beside the hour files) at kBytesPerSecond, 1 MiB at a time, and syncs it every second;
// a second thread appends one short line to a file of its own every 50 ms and syncs it, timing
// the write and the fdatasync: what an hour file's append and sync cost on that disk meanwhile.
// Both run until it goes, and their files go with it.
class BusyDisk {
public:
    static constexpr double kBytesPerSecond = 40.0 * 1024 * 1024;
    // Its writing and probing threads' name.
    static constexpr const char* kThreadName = "busy disk";

    explicit BusyDisk(const std::filesystem::path& folder);
    ~BusyDisk();
    BusyDisk(const BusyDisk&) = delete;
    BusyDisk& operator=(const BusyDisk&) = delete;

    // The probe's fdatasync times so far, in ms, and its buffered appends' (the write alone).
    std::vector<double> SyncTimesMs() const;
    std::vector<double> WriteTimesMs() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// What a bench started with --busy-disk prints of it: the rate and the probe's sync times.
std::string DescribeBusyDisk(const BusyDisk& disk);
// Puts the bench's temporary folders beside its program, on the disk that holds the build,
// when the bench is to make that disk busy (a tmpfs, where /tmp may be, has no disk to busy).
void TemporaryFoldersBesideTheProgram();

// The file system that holds the path, by name ("ext4", "tmpfs", ...), or its magic number.
std::string FileSystemName(const std::filesystem::path& path);

// Takes a flag without a value ("--busy-disk") out of the arguments; whether it was there.
bool TakeFlag(int& argc, char** argv, const char* flag);

// The p-th percentile (0–100) of the values, nearest rank; 0 for none.
double Percentile(std::vector<double> values, double p);

// The system's load average over the last minute; -1 where it cannot be read.
double LoadAverage();

// Threads that spin beside a bench for as long as it lives, like an encoder on the same machine.
class BusyThreads {
public:
    explicit BusyThreads(int count);
    ~BusyThreads();
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Takes the bench's own "--name value" options out of the arguments, before Google Benchmark
// reads the rest: each value goes to its handler.
void TakeOptions(
    int& argc, char** argv,
    const std::vector<std::pair<std::string, std::function<void(const char*)>>>& options);

}  // namespace benchharness
