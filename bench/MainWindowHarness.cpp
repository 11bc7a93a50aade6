#include "bench/MainWindowHarness.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

    // Message boxes are counted, never shown: nobody is there to close them.
    platform::Dialogs::Fake dialogs;
    dialogs.messageBox = [](const std::string&) {};
    platform::Dialogs::SetFake(dialogs);
    platform::SetMainScreenSource([] { return platform::ScreenArea{0, 25, 1440, 875}; });
    platform::SetApplicationMenuBar(MainMenuBar::Shared());

    AppFactories factories;
    factories.MakeAudioSystem = [] {
        return std::make_unique<FakeAudio>(std::make_shared<FakeAudioState>());
    };
    factories.MakeMainWindow = []() -> AppMainWindow {
        return &winMainWindow::Instance(kAnyPorts);
    };
    factories.Quit = [] {};
    app_ = std::make_unique<class App>(std::move(factories));
    app_->Event_Opening();
}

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
    link.UseSLIP = console_->CurrentFraming() == Framing::SLIP;
    link.Address = "127.0.0.1";
    link.Port = console_->Port();
    link.Connect();
    return WaitFor([&] { return console_->HasClient() && link.IsConnected(); }, timeoutMs);
}

bool MainWindowHarness::WaitForSynchronisation(int timeoutMs) {
    EOSOSC& link = Window().SocketEOS();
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
    console_->CurrentShow() = std::move(show);
    console_->Send("/eos/out/event/show/loaded", {});
}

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
    if (asked_ >= 0 || (menu_ && menu_->isVisible())) return;
    asked_ = clock_.nsecsElapsed();
    // A system's pointer press waits for the loop's next turn like any other event.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QMenuBar* bar = Bar();
            QAction* title = bar ? TitleNamed(bar, title_) : nullptr;
            if (!title || !title->menu()) {
                asked_ = -1;
                return;
            }
            if (menu_ != title->menu()) {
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

bool MenuOpenProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || watched != menu_ || asked_ < 0 || painting_) return false;
    // Painted here, so that the time taken includes the painting itself.
    painting_ = true;
    static_cast<QObject*>(menu_.data())->event(event);
    painting_ = false;
    delaysMs.push_back(static_cast<double>(clock_.nsecsElapsed() - asked_) / 1e6);
    asked_ = -1;
    QTimer::singleShot(0, this, [this] {
        if (menu_ && menu_->isVisible()) Close();
    });
    return true;
}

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
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
    }
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    const auto index = static_cast<std::size_t>(std::clamp(rank, 1.0, double(values.size()))) - 1;
    return values[index];
}

}  // namespace benchharness
