/*
 * Runs the application's main window against a fake console so that benches can measure it without
 * a screen or a user, and supplies the loads and figures they need. The offscreen environment has
 * to be in place before the harness, which reads the configuration folder from it and opens the
 * application with fake audio, dialogs and screen. A bench then connects the window, waits for its
 * synchronisation and has the console send cues, macros and command lines. The menu probe works on
 * the Qt loop, while the disk and processor loads run on their own threads until their objects are
 * destroyed.
 */
#include "bench/MainWindowHarness.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/App.h"
#include "console/EOSOSC.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "platform/Dialogs.h"
#include "platform/MainScreen.h"
#include "tests/common/UserInput.h"
#include "tests/devices/FakeAudio.h"

namespace benchharness {

namespace {

constexpr MainWindowPorts kAnyPorts{0, 0, 0};

}  // namespace

// Has to run before the QApplication is made, since Qt reads its platform there. The platform is
// set only if the environment names none, so a run can still choose another; the two folders
// replace any existing value, which keeps the user's own out of the run.
OffscreenSession::OffscreenSession() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
}

OffscreenSession::~OffscreenSession() = default;

MainWindowHarness::MainWindowHarness(fakeconsole::Show show, Framing framing) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    folder_ = config ? config : "";
    console_ = std::make_unique<fakeconsole::FakeConsole>(framing, std::move(show));
    // As a console does on every connection: each user's current line, nothing typed yet. A
    // line resent then sets state only, so the benches' first lines are executions.
    for (const int user : {1, 2, 6})
        console_->SendOnConnect("/eos/out/user/" + std::to_string(user) + "/cmd",
                                {fakeconsole::S("LIVE: ")});

    // Message boxes are counted, never shown: nobody is there to close them.
    platform::Dialogs::Fake dialogs;
    dialogs.messageBox = [](const std::string&) {};
    platform::Dialogs::SetFake(dialogs);
    // A fixed screen area keeps the window's placement the same on every machine.
    platform::SetMainScreenSource([] { return platform::ScreenArea{0, 25, 1440, 875}; });
    platform::SetApplicationMenuBar(MainMenuBar::Shared());

    AppFactories factories;
    factories.MakeAudioSystem = [] {
        return std::make_unique<FakeAudio>(std::make_shared<FakeAudioState>());
    };
    factories.MakeMainWindow = []() -> AppMainWindow {
        return &winMainWindow::Instance(kAnyPorts);
    };
    // Quitting does nothing, so the process goes on and the harness's destructor does the tearing
    // down.
    factories.Quit = [] {};
    app_ = std::make_unique<class App>(std::move(factories));
    // Comes last: the fakes, the menu bar and the factories must be in place before the
    // application opens.
    app_->Event_Opening();
}

// The link closes first, from the window's end, while the console still exists. The application
// goes before the window, whose address its factory handed out. The screen source and the dialogs
// are reset last, when neither is left to ask for them.
MainWindowHarness::~MainWindowHarness() {
    if (winMainWindow* window = winMainWindow::Existing()) window->SocketEOS().Close();
    console_.reset();
    app_.reset();
    delete winMainWindow::Existing();
    platform::SetMainScreenSource({});
    platform::Dialogs::SetFake({});
}

winMainWindow& MainWindowHarness::Window() { return winMainWindow::Instance(); }

bool MainWindowHarness::Connect(int timeoutMs) {
    EOSOSC& link = Window().SocketEOS();
    // Both ends must use the same framing, so it is taken from the console, as is the port.
    link.UseSLIP = console_->CurrentFraming() == Framing::SLIP;
    link.Address = "127.0.0.1";
    link.Port = console_->Port();
    link.Connect();
    // Waits for both ends, because either may learn of the connection before the other.
    return WaitFor([&] { return console_->HasClient() && link.IsConnected(); }, timeoutMs);
}

bool MainWindowHarness::WaitForSynchronisation(int timeoutMs) {
    EOSOSC& link = Window().SocketEOS();
    // Only requests from here on count, so the call has to come before the items are asked for. A
    // show with 3 cues and 2 targets needs 5 requests containing "/index/".
    const std::size_t firstRequest = console_->Requests().size();
    const std::size_t items =
        console_->CurrentShow().cues.size() + console_->CurrentShow().targets.size();
    // Every item of the console's show asked for by its index since the call, then nothing
    // left to send or to answer.
    return WaitFor(
        [&] {
            std::size_t asked = 0;
            const auto& requests = console_->Requests();
            for (std::size_t i = firstRequest; i < requests.size(); ++i)
                asked += requests[i].find("/index/") != std::string::npos;
            return asked >= items && link.SyncBuffer.empty() && !link.SyncTimer->IsRunning() &&
                   console_->Idle();
        },
        timeoutMs);
}

bool MainWindowHarness::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    return testsupport::WaitFor(condition, timeoutMs);
}

void MainWindowHarness::FireCue(double cue, int cueList) {
    console_->Send("/eos/out/event/cue/" + std::to_string(cueList) + "/" +
                       fakeconsole::NumberText(cue) + "/fire",
                   {});
}

void MainWindowHarness::SendActiveCue(double cue, float progress, int cueList) {
    console_->Send(
        "/eos/out/active/cue/" + std::to_string(cueList) + "/" + fakeconsole::NumberText(cue),
        {fakeconsole::F(progress)});
}

void MainWindowHarness::SendCommandLine(int user, const std::string& text) {
    console_->Send("/eos/out/user/" + std::to_string(user) + "/cmd", {fakeconsole::S(text)});
}

void MainWindowHarness::SendMacro(int macro) {
    console_->Send("/eos/out/event/macro/" + std::to_string(macro), {});
}

void MainWindowHarness::LoadShow(fakeconsole::Show show) {
    // Replaced before the message goes out, so that whatever the message sets off finds the new
    // show.
    console_->CurrentShow() = std::move(show);
    console_->Send("/eos/out/event/show/loaded", {});
}

// Runs a nested event loop until all messages are sent, so the window keeps working meanwhile.
// Each due time is counted from the start, not from the previous send, so delays do not add up: at
// 50 per second, message 3 is due at 60 ms. At most one message goes out per timer tick, so a late
// sender catches up one tick at a time.
void MainWindowHarness::SendAtRate(int count, double perSecond,
                                   const std::function<void(int)>& send) {
    if (count <= 0) return;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer pacer;
    pacer.setTimerType(Qt::PreciseTimer);
    pacer.setInterval(1);
    int sent = 0;
    QObject::connect(&pacer, &QTimer::timeout, [&] {
        const double dueMs = 1000.0 * sent / perSecond;
        if (sent < count && static_cast<double>(clock.nsecsElapsed()) / 1e6 >= dueMs) send(sent++);
        if (sent >= count) loop.quit();
    });
    pacer.start();
    loop.exec();
}

namespace {

// There is room for one earlier handler, so only one probe may exist at a time.
QtMessageHandler handlerBeforeProbe = nullptr;

// The offscreen platform says for every pop-up that it cannot raise it or grab the keyboard:
// hundreds of lines that would bury the figures.
void DropPopupNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (handlerBeforeProbe) {
        handlerBeforeProbe(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

MenuOpenProbe::MenuOpenProbe(QWidget& window, QString title, int periodMs)
    : window_(window), title_(std::move(title)) {
    handlerBeforeProbe = qInstallMessageHandler(DropPopupNotes);
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Open(); });
    timer_.start(periodMs);
}

// The timer stops first so that no new opening starts. An opening that was never painted counts as
// unfinished instead of vanishing from the figures. The filter comes off before the closing click,
// and the earlier message handler returns last.
MenuOpenProbe::~MenuOpenProbe() {
    timer_.stop();
    if (asked_ >= 0) ++unfinished;
    if (menu_) {
        menu_->removeEventFilter(this);
        if (menu_->isVisible()) Close();
    }
    qInstallMessageHandler(handlerBeforeProbe);
}

QMenuBar* MenuOpenProbe::Bar() const { return window_.findChild<QMenuBar*>(); }

namespace {

// The shown text may mark its shortcut letter with '&', so "&Video" matches "Video".
QAction* TitleNamed(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions()) {
        QString shown = action->text();
        shown.remove(QLatin1Char('&'));
        if (shown == title) return action;
    }
    return nullptr;
}

}  // namespace

void MenuOpenProbe::Open() {
    // One opening at a time: asked_ is the start time while a measurement runs and -1 otherwise. A
    // tick that finds one running, or the menu still open, is skipped.
    if (asked_ >= 0 || (menu_ && menu_->isVisible())) return;
    asked_ = clock_.nsecsElapsed();
    // A system's pointer press waits for the loop's next turn like any other event.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QMenuBar* bar = Bar();
            QAction* title = bar ? TitleNamed(bar, title_) : nullptr;
            if (!title || !title->menu()) {
                // Gives this attempt up, so that a later tick can try again once the title has a
                // menu.
                asked_ = -1;
                return;
            }
            if (menu_ != title->menu()) {
                // The filter is installed only when the menu is a different one from last time.
                menu_ = title->menu();
                menu_->installEventFilter(this);
            }
            userinput::Click(bar, bar->actionGeometry(title).center());
        },
        Qt::QueuedConnection);
}

void MenuOpenProbe::Close() {
    QMenuBar* bar = Bar();
    QAction* title = bar ? TitleNamed(bar, title_) : nullptr;
    // A second click on the title closes its menu, as for a user.
    if (title) userinput::Click(bar, bar->actionGeometry(title).center());
}

// Only the first paint after a request is measured. painting_ lets the paint event pass when it
// comes round again from within the painting below.
bool MenuOpenProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || watched != menu_ || asked_ < 0 || painting_) return false;
    // Painted here, so that the time taken includes the painting itself.
    painting_ = true;
    // Called through QObject because event() is public there and protected in QWidget; the call is
    // virtual, so the menu's own painting runs.
    static_cast<QObject*>(menu_.data())->event(event);
    painting_ = false;
    delaysMs.push_back(static_cast<double>(clock_.nsecsElapsed() - asked_) / 1e6);
    asked_ = -1;
    // Closing waits for the loop's next turn, when this paint event is over.
    QTimer::singleShot(0, this, [this] {
        if (menu_ && menu_->isVisible()) Close();
    });
    // The menu has already painted, so the event stops here and is not painted twice.
    return true;
}

// Takes "name value" pairs out of the arguments and leaves the rest in order. With {bench, --n, 5,
// x} and an option "--n", its function hears "5" and {bench, x} remains with argc 2. A name that
// comes last, without a value, stays.
void TakeOptions(
    int& argc, char** argv,
    const std::vector<std::pair<std::string, std::function<void(const char*)>>>& options) {
    for (int i = 1; i + 1 < argc;) {
        auto option = std::find_if(options.begin(), options.end(),
                                   [&](const auto& named) { return named.first == argv[i]; });
        if (option == options.end()) {
            ++i;
            continue;
        }
        option->second(argv[i + 1]);
        // Moves the terminating null along too. The index i stays put, because the next argument
        // now sits there.
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
    }
}

// Shared by the owner and both threads. The mutex guards the two lists of times; the paths are set
// before the threads start and do not change afterwards.
struct BusyDisk::State {
    std::filesystem::path data;
    std::filesystem::path probe;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::vector<double> syncMs;
    std::vector<double> writeMs;
    std::thread writer;
    std::thread prober;
};

// The writer keeps a steady stream going to one file while the prober times small appends and
// syncs on another in the same folder. The threads refer to the state on the heap, whose address
// stays fixed. If a file cannot be opened its thread just ends, and without the prober the lists
// stay empty.
BusyDisk::BusyDisk(const std::filesystem::path& folder) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.data = folder / "busy-disk.bin";
    state.probe = folder / "busy-disk-probe.txt";
    // Named, so that a bench can leave the stand-in's own CPU out of the program's.
    state.writer = std::thread([&state] {
        pthread_setname_np(pthread_self(), BusyDisk::kThreadName);
        const int fd = ::open(state.data.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        const std::string chunk(1 << 20, 'r');
        const auto start = std::chrono::steady_clock::now();
        auto lastSync = start;
        double written = 0;
        long long inFile = 0;
        while (!state.stop.load()) {
            // Bytes due since the start. After a slow sync the total written lags behind, and
            // chunks follow without a pause until it has caught up. This total is not reset when
            // the file starts again; only inFile is.
            const double due =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                kBytesPerSecond;
            if (written < due) {
                if (::write(fd, chunk.data(), chunk.size()) < 0) break;
                written += static_cast<double>(chunk.size());
                inFile += static_cast<long long>(chunk.size());
                // A long show's recording would fill the disk: the file starts again at 2 GiB.
                if (inFile >= (2LL << 30)) {
                    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) break;
                    inFile = 0;
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (std::chrono::steady_clock::now() - lastSync >= std::chrono::seconds(1)) {
                ::fdatasync(fd);
                lastSync = std::chrono::steady_clock::now();
            }
        }
        ::close(fd);
    });
    state.prober = std::thread([&state] {
        pthread_setname_np(pthread_self(), BusyDisk::kThreadName);
        const int fd = ::open(state.probe.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return;
        while (!state.stop.load()) {
            const std::string line = "probe line of about the length of a console's line\n";
            const auto beforeWrite = std::chrono::steady_clock::now();
            if (::write(fd, line.data(), line.size()) < 0) break;
            const auto before = std::chrono::steady_clock::now();
            ::fdatasync(fd);
            const auto after = std::chrono::steady_clock::now();
            {
                // Locked only for the two additions, so a reader never waits for the disk.
                std::lock_guard lock(state.mutex);
                state.writeMs.push_back(
                    std::chrono::duration<double, std::milli>(before - beforeWrite).count());
                state.syncMs.push_back(
                    std::chrono::duration<double, std::milli>(after - before).count());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::close(fd);
    });
}

// Both threads must have ended before the state they use goes away, and before the files are
// removed. Stopping can take as long as a sync under way.
BusyDisk::~BusyDisk() {
    state_->stop.store(true);
    state_->writer.join();
    state_->prober.join();
    std::error_code error;
    std::filesystem::remove(state_->data, error);
    std::filesystem::remove(state_->probe, error);
}

std::vector<double> BusyDisk::SyncTimesMs() const {
    std::lock_guard lock(state_->mutex);
    return state_->syncMs;
}

std::vector<double> BusyDisk::WriteTimesMs() const {
    std::lock_guard lock(state_->mutex);
    return state_->writeMs;
}

// The two lists are copied one after the other while the prober runs on, so their lengths may
// differ. Percentile 100 is the maximum.
std::string DescribeBusyDisk(const BusyDisk& disk) {
    const std::vector<double> ms = disk.SyncTimesMs();
    const std::vector<double> writes = disk.WriteTimesMs();
    char text[320];
    std::snprintf(text, sizeof text,
                  "busy disk: %.0f MiB/s buffered, synced each second; the hour folder's "
                  "fdatasync meanwhile (%zu) p50 %.1f ms, p99 %.1f ms, max %.1f ms; a buffered "
                  "append of a line p99 %.3f ms, max %.3f ms",
                  BusyDisk::kBytesPerSecond / (1024 * 1024), ms.size(), Percentile(ms, 50),
                  Percentile(ms, 99), Percentile(ms, 100), Percentile(writes, 99),
                  Percentile(writes, 100));
    return text;
}

// Only code that reads TMPDIR afterwards is affected, so this belongs at the start of a bench. If
// the program's path cannot be read, the variable stays as it was.
void TemporaryFoldersBesideTheProgram() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) setenv("TMPDIR", here.parent_path().c_str(), 1);
}

// A type not listed is given as its hex number, and "unknown" means that the path could not be
// examined.
std::string FileSystemName(const std::filesystem::path& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0xEF53:
            return "ext4";
        case 0x01021994:
            return "tmpfs";
        case 0x9123683E:
            return "btrfs";
        case 0x58465342:
            return "xfs";
        case 0x794C7630:
            return "overlayfs";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(info.f_type));
            return text;
        }
    }
}

// Removes the first occurrence only; a repeated flag stays among the arguments.
bool TakeFlag(int& argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != flag) continue;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}

// The one-minute average, or -1 when the system gives none.
double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

BusyThreads::BusyThreads(int count) {
    for (int i = 0; i < count; ++i) {
        threads_.emplace_back([this] {
            // Volatile, so that the compiler has to carry out each addition.
            volatile unsigned long spin = 0;
            while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
        });
    }
}

// The flag is set before joining, as the threads spin until they see it.
BusyThreads::~BusyThreads() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
}

// Nearest rank, so the result is always one of the values: of 4 values, percentile 50 is the
// second smallest, and of 10, percentile 99 is the largest (9.9 rounds up to 10). The clamp makes
// percentile 0 the smallest. An empty list gives 0. The list is taken by value, so sorting leaves
// the caller's order alone.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    const auto index = static_cast<std::size_t>(std::clamp(rank, 1.0, double(values.size()))) - 1;
    return values[index];
}

}  // namespace benchharness
