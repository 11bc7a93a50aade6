#include "platform/Application.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <optional>

#include "platform/Clock.h"
#include "platform/Guard.h"

namespace platform {
namespace {

int signalPipe[2] = {-1, -1};
bool closingOnSignal = false;
// Clock ticks at which the quit's bound ends; none while no quit has begun.
std::optional<double> quitEndsAtTicks;

void OnSignal(int) {
    char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

void ChooseMediaBackend() {
    // GStreamer: Qt 6.4's FFmpeg backend crashes on a machine with no audio device, in its
    // audio thread. Named, so that a later Qt whose default is another backend still captures
    // through the one tried.
    if (!qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) return;
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    Guard([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void Application::QuitOnTerminationSignals() {
    if (signalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [] {
        char byte;
        [[maybe_unused]] ssize_t got = ::read(signalPipe[1], &byte, 1);
        QuitOnSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void Application::QuitOnSignal() {
    closingOnSignal = true;
    QApplication::closeAllWindows();
    closingOnSignal = false;
    QApplication::quit();
}

bool Application::ClosingOnSignal() { return closingOnSignal; }

void Application::StartQuitBound() {
    if (!quitEndsAtTicks)
        quitEndsAtTicks = Clock::Ticks() + static_cast<double>(kQuitBound.count()) * 60.0 / 1000.0;
}

bool Application::QuitBoundStarted() { return quitEndsAtTicks.has_value(); }

std::chrono::milliseconds Application::QuitTimeLeft() {
    if (!quitEndsAtTicks) return kQuitBound;
    const double leftMs = (*quitEndsAtTicks - Clock::Ticks()) * 1000.0 / 60.0;
    return std::chrono::milliseconds(static_cast<std::int64_t>(
        std::clamp(leftMs, 0.0, static_cast<double>(kQuitBound.count()))));
}

void Application::EndQuitBound() { quitEndsAtTicks = Clock::Ticks(); }

void Application::ForgetQuitBound() { quitEndsAtTicks.reset(); }

}  // namespace platform
