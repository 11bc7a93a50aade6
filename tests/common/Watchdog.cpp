#include "tests/common/Watchdog.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

namespace testsupport::watchdog {
namespace {

constexpr const char* kReportStart = "The window thread has not turned for ";

constexpr auto kStall = std::chrono::seconds(1);
// A hold is a fault only when the second look, this long after the first, finds the window
// thread still there: one look can land in a burst that a loaded machine stretches past a second.
constexpr auto kSecondLook = std::chrono::seconds(1);
// Still held this long, the stack is taken again: where a long freeze ends up.
constexpr auto kFreeze = std::chrono::seconds(10);
constexpr int kTickMs = 100;
constexpr int kMaxFrames = 64;

using Clock = std::chrono::steady_clock;

std::atomic<Clock::rep> lastTurn{0};
pthread_t windowThread;
// Filled by the window thread in its signal handler, read by the watch once `taken` is set.
void* frames[kMaxFrames];
std::atomic<int> frameCount{0};
std::atomic<bool> taken{false};

std::mutex stallsLock;
std::vector<std::string> mediaStalls;

void TakeStack(int) {
    frameCount = backtrace(frames, kMaxFrames);
    taken = true;
}

}  // namespace

// A library's one-time start for the process (GStreamer's plugin registry and Qt Multimedia's
// device monitor for the capture devices, PortAudio's device scan for the time code input) and
// GObject's set-up of a class on its first use (the first capture session makes GStreamer's
// elements: QMediaCaptureSession() -> gst_element_factory_make -> g_type_class_ref) are no hold
// of a movie's.
bool HeldInMedia(const std::string& stack) {
    for (const char* start : {"gst_init", "gst_registry", "gst_plugin", "g_type_class_ref",
                              "QPlatformMediaIntegration8instance", "Pa_Initialize"}) {
        if (stack.find(start) != std::string::npos) return false;
    }
    for (const char* library :
         {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample", "libgst",
          "libQt6Multimedia", "libportaudio", "libasound", "libpulse"}) {
        if (stack.find(library) != std::string::npos) return true;
    }
    return false;
}

namespace {

// The window thread's stack now; empty when it did not answer.
std::string WindowStack() {
    taken = false;
    pthread_kill(windowThread, SIGURG);
    for (int i = 0; i < 100 && !taken; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!taken) return {};
    std::string stack;
    char** symbols = backtrace_symbols(frames, frameCount);
    for (int i = 0; symbols && i < frameCount; ++i) stack += std::string("  ") + symbols[i] + "\n";
    std::free(symbols);
    return stack;
}

long long Milliseconds(Clock::duration span) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}

// Takes the window thread's stack and writes it down; empty when the thread did not answer.
std::string Look(Clock::duration since) {
    std::string stack = WindowStack();
    if (stack.empty()) return stack;
    std::fprintf(stderr, "%s%lld ms%s; its stack:\n%s", kReportStart, Milliseconds(since),
                 HeldInMedia(stack) ? ", held inside the media libraries" : "", stack.c_str());
    return stack;
}

void Watch() {
    // The present stall: the turn it follows, its first look (a second in) and when that was,
    // whether the second look has been taken, and whether the freeze's has.
    struct Stall {
        Clock::rep after = 0;
        std::string first;
        Clock::time_point firstAt;
        bool secondTaken = false;
        bool freezeTaken = false;
    } stall;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        const Clock::rep turn = lastTurn.load();
        const auto now = Clock::now();
        const auto since = now - Clock::time_point(Clock::duration(turn));
        if (since < kStall || stall.after != turn) {
            stall = Stall{};
            stall.after = turn;
        }
        if (since < kStall) continue;
        if (stall.first.empty()) {
            stall.first = Look(since);
            stall.firstAt = now;
        } else if (!stall.secondTaken && now - stall.firstAt >= kSecondLook) {
            stall.secondTaken = true;
            const std::string second = Look(since);
            if (!second.empty() && HeldInMedia(stall.first) && HeldInMedia(second)) {
                std::lock_guard lock(stallsLock);
                mediaStalls.push_back("first:\n" + stall.first + "and a second later:\n" + second);
            }
        } else if (!stall.freezeTaken && since >= kFreeze) {
            stall.freezeTaken = true;
            Look(since);
        }
    }
}

}  // namespace

void Start() {
#ifdef __SANITIZE_THREAD__
    // Under ThreadSanitizer every turn is slow, and a stack taken in a signal handler is its
    // report of its own.
    return;
#endif
    windowThread = pthread_self();
    // Loaded before any stall: the first backtrace may allocate.
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction action {};
    action.sa_handler = TakeStack;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGURG, &action, nullptr);
    lastTurn = Clock::now().time_since_epoch().count();
    auto* turn = new QTimer;
    QObject::connect(turn, &QTimer::timeout,
                     [] { lastTurn = Clock::now().time_since_epoch().count(); });
    turn->start(kTickMs);
    std::thread(Watch).detach();
}

std::vector<std::string> TakeMediaStalls() {
    std::lock_guard lock(stallsLock);
    return std::exchange(mediaStalls, {});
}

std::string WithoutReports(const std::string& captured) {
    std::string kept;
    bool inReport = false;
    std::size_t from = 0;
    while (from < captured.size()) {
        const std::size_t end = captured.find('\n', from);
        const std::size_t next = end == std::string::npos ? captured.size() : end + 1;
        const std::string_view line(captured.data() + from, next - from);
        if (line.starts_with(kReportStart)) {
            inReport = true;
        } else if (!(inReport && line.starts_with("  "))) {
            inReport = false;
            kept += line;
        }
        from = next;
    }
    return kept;
}

}  // namespace testsupport::watchdog
