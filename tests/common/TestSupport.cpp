/*
 * Gives test cases waits that keep the event loop running, Python peer processes to talk to, and
 * scoped changes of time zone, folders and mounts. The waits share one flag: once a wait has run
 * out and a handler is set, later ones ask their condition once and return, until BeginCase clears
 * it. The peer functions are built on these waits and gather the peer's standard output in a
 * string the caller owns, from which lines are then taken.
 */
#include "tests/common/TestSupport.h"

#include <sys/mount.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>

namespace testsupport {

// Two lower-case digits a byte with a space between: the bytes 10 and 255 give "0a ff".
std::string ToHex(std::span<const std::uint8_t> bytes) {
    std::string out;
    char buffer[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        if (i) out += ' ';
        out += buffer;
    }
    return out;
}

std::string ToHex(std::string_view bytes) {
    return ToHex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size()));
}

// Other characters are skipped, even between the two digits of a byte, and an odd last digit is
// dropped. So "0a ff" gives two bytes, while "0x41" gives just the byte 4: 0 pairs with 4, and the
// 1 is left over.
std::string FromHex(std::string_view hex) {
    std::string out;
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    return out;
}

namespace {

// Whether a wait of the running case has run out; only where the test main hears of it.
bool aWaitRanOut = false;

bool RunLoopUntil(const std::function<bool()>& condition, int timeoutMs) {
    // Runs no events: after the first failure a case gets through its remaining waits quickly.
    if (aWaitRanOut) return condition();
    if (condition()) return true;
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer check;
    check.setInterval(1);
    // A condition that clicks or types runs events itself; the timer must not ask it again
    // meanwhile, nor after the loop has ended.
    bool asking = false;
    bool met = false;
    // With `loop` as the context, the connection ends when the loop does.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (asking) return;
        asking = true;
        met = condition();
        asking = false;
        // A wait inside the condition that ran out ends this one too.
        if (met || elapsed.elapsed() > timeoutMs || aWaitRanOut) loop.quit();
    });
    check.start();
    loop.exec();
    check.stop();
    // Asks once more after a timeout, so a condition that came true at the last moment still
    // counts.
    return met || condition();
}

void RanOut(const std::string& what, const std::source_location& where) {
    // Without a handler the flag stays unset, so each later wait still takes its full time.
    if (!WaitRanOut) {
        std::fprintf(stderr, "%s:%u: %s\n", where.file_name(), where.line(), what.c_str());
        return;
    }
    aWaitRanOut = true;
    WaitRanOut(what, where);
}

std::string Seconds(const QElapsedTimer& elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", elapsed.elapsed() / 1000.0);
    return text;
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, int timeoutMs, std::source_location where) {
    QElapsedTimer elapsed;
    elapsed.start();
    if (RunLoopUntil(condition, timeoutMs)) return true;
    // When a wait inside the condition has already reported, this one fails silently, leaving one
    // report for the case.
    if (!aWaitRanOut) RanOut("waited " + Seconds(elapsed) + " in vain", where);
    return false;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs, const std::string& awaited,
             const std::function<std::string()>& state, std::source_location where) {
    QElapsedTimer elapsed;
    elapsed.start();
    if (RunLoopUntil(condition, timeoutMs)) return true;
    if (!aWaitRanOut)
        RanOut("waited " + Seconds(elapsed) + " for " + awaited + " in vain" +
                   (state ? "; then: " + state() : std::string()),
               where);
    return false;
}

// For a condition that may rightly stay false: running out is neither reported nor remembered.
bool LookFor(const std::function<bool()>& condition, int timeoutMs) {
    return RunLoopUntil(condition, timeoutMs);
}

void BeginCase() { aWaitRanOut = false; }

bool RunQueuedWork(int timeoutMs) {
    // Shared: after a timeout the calls may still run.
    auto done = std::make_shared<bool>(false);
    // The second timer is started only when the first fires, which gives work that was queued by
    // waiting work a turn too.
    QTimer::singleShot(0, [done] { QTimer::singleShot(0, [done] { *done = true; }); });
    return WaitFor([&] { return *done; }, timeoutMs);
}

namespace {

// Starts the script with standard output gathered in `output`. Standard error passes through,
// or, with `heldErrors`, is held there until `heldErrors->forwarding` is set.
struct HeldErrors {
    bool forwarding = false;
    std::string text;
};

// The handlers keep references to `process` and `output`, so `output` must live as long as the
// process can still signal. They are connected before the start, so no early output is missed.
void StartPeer(QProcess& process, const QString& script, std::string& output,
               const QStringList& arguments, std::shared_ptr<HeldErrors> heldErrors) {
    // The Debian interpreter, which has python3-websockets.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The environment variable wins over the folder compiled in; `script` is relative to either.
    const QString root = qEnvironmentVariable("ZEVRIN_SOURCE_DIR", ZEVRIN_TEST_SOURCE_DIR);
    QObject::connect(&process, &QProcess::readyReadStandardOutput,
                     [&] { output += process.readAllStandardOutput().toStdString(); });
    if (heldErrors) {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Holds its own share of `heldErrors`, as the process goes on writing after StartPortPeer
        // has returned.
        QObject::connect(&process, &QProcess::readyReadStandardError, [&process, heldErrors] {
            const QByteArray text = process.readAllStandardError();
            if (heldErrors->forwarding) {
                std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
            } else {
                heldErrors->text += text.toStdString();
            }
        });
    } else {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    process.start(python, QStringList{root + "/" + script} + arguments);
}

}  // namespace

void StartPythonPeer(QProcess& process, const QString& script, std::string& output,
                     const QStringList& arguments) {
    StartPeer(process, script, output, arguments, nullptr);
}

// Gives 0 when no port came, with the peer's held errors printed. The port line is not taken out
// of `output`, so a later TakeLine gives it first.
int StartPortPeer(QProcess& process, const QString& script, std::string& output,
                  const QStringList& arguments) {
    auto heldErrors = std::make_shared<HeldErrors>();
    StartPeer(process, script, output, arguments, heldErrors);
    WaitFor(
        [&] {
            // A peer that dies early ends the wait at once instead of using up the whole time.
            return output.find('\n') != std::string::npos ||
                   process.state() == QProcess::NotRunning;
        },
        kSlowFactMs, script.toStdString() + "'s port line",
        [&] {
            return HowItEnded(process) + ", its words so far \"" + output.substr(0, 200) + "\"";
        });
    // "PORT 4455" is read from its sixth character on and gives 4455; any other opening gives 0.
    const int port = output.rfind("PORT ", 0) == 0 ? std::atoi(output.c_str() + 5) : 0;
    if (port <= 0) {
        // Fetches what the process wrote but no signal has delivered yet, so the report has its
        // last words.
        heldErrors->text += process.readAllStandardError().toStdString();
        std::fprintf(stderr,
                     "%s gave no port: %s; its first words \"%s\"; its standard error:\n%s\n",
                     script.toStdString().c_str(), HowItEnded(process).c_str(),
                     output.substr(0, 200).c_str(), heldErrors->text.c_str());
    } else {
        std::fwrite(heldErrors->text.data(), 1, heldErrors->text.size(), stderr);
    }
    heldErrors->text.clear();
    // Set after the held text is printed, so the peer's errors keep their order.
    heldErrors->forwarding = true;
    return port;
}

// Takes the line without its newline and leaves the rest: "a\nb" gives "a" and leaves "b". An
// unfinished line gives nullopt and stays in `output`.
std::optional<std::string> TakeLine(QProcess& process, std::string& output) {
    WaitFor(
        [&] {
            return output.find('\n') != std::string::npos ||
                   process.state() == QProcess::NotRunning;
        },
        kSlowFactMs,
        "a line from " + process.program().toStdString() + " " +
            process.arguments().join(' ').toStdString(),
        [&] {
            return HowItEnded(process) + ", its words so far \"" + output.substr(0, 200) + "\"";
        });
    const std::size_t end = output.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = output.substr(0, end);
    output.erase(0, end + 1);
    return line;
}

std::string HowItEnded(const QProcess& process) {
    if (process.state() != QProcess::NotRunning) return "still running";
    // Asked before the exit status, since a process that never started would otherwise read as a
    // normal exit.
    if (process.error() == QProcess::FailedToStart)
        return "did not start (" + process.errorString().toStdString() + ")";
    if (process.exitStatus() == QProcess::CrashExit) return "ended by a signal";
    return "exited with " + std::to_string(process.exitCode());
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
        // Copied, because setenv may invalidate the pointer getenv gave.
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("TZ", zone, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    // An empty TZ and an unset one mean different things, so the flag decides and not the string.
    if (hadPrevious_)
        setenv("TZ", previous_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TempFolder::TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("zevrin-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

ScopedTmpfs::ScopedTmpfs(const std::filesystem::path& folder, const char* size) : folder_(folder) {
    const std::string options = std::string("size=") + size;
    // Mounting needs privileges the test may lack; the reason is kept in `why_` instead of thrown.
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
}

ScopedTmpfs::~ScopedTmpfs() {
    // Detaching succeeds even while a file in the folder is still open.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

// Writes until the file system refuses more, then shortens the file by `freeBytes`. Meant for a
// small file system, and the filler must have grown to at least `freeBytes`.
void FillDiskLeaving(const std::filesystem::path& path, std::size_t freeBytes) {
    {
        // The inner scope closes the stream before the file's size is read.
        std::ofstream filler(path, std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - freeBytes);
}

PaintCounter::PaintCounter(QWidget* widget) { widget->installEventFilter(this); }

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) ++paints;
    // False lets the widget go on to paint as usual.
    return false;
}

void WrittenAnHourAgo(const std::filesystem::path& file) {
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

}  // namespace testsupport
