#include "tests/common/TestSupport.h"

#include <sys/mount.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>

namespace testsupport {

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

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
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
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (asking) return;
        asking = true;
        met = condition();
        asking = false;
        if (met || elapsed.elapsed() > timeoutMs) loop.quit();
    });
    check.start();
    loop.exec();
    check.stop();
    return met || condition();
}

bool RunQueuedWork(int timeoutMs) {
    // Shared: after a timeout the calls may still run.
    auto done = std::make_shared<bool>(false);
    QTimer::singleShot(0, [done] { QTimer::singleShot(0, [done] { *done = true; }); });
    return WaitFor([&] { return *done; }, timeoutMs);
}

void StartPythonPeer(QProcess& process, const QString& script, std::string& output,
                     const QStringList& arguments) {
    // The Debian interpreter, which has python3-websockets.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const QString root = qEnvironmentVariable("ZEVRIN_SOURCE_DIR", ZEVRIN_TEST_SOURCE_DIR);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process, &QProcess::readyReadStandardOutput,
                     [&] { output += process.readAllStandardOutput().toStdString(); });
    process.start(python, QStringList{root + "/" + script} + arguments);
}

int StartPortPeer(QProcess& process, const QString& script, std::string& output,
                  const QStringList& arguments) {
    StartPythonPeer(process, script, output, arguments);
    WaitFor([&] {
        return output.find('\n') != std::string::npos || process.state() == QProcess::NotRunning;
    });
    return output.rfind("PORT ", 0) == 0 ? std::stoi(output.substr(5)) : 0;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("TZ", zone, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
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
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

ScopedTmpfs::ScopedTmpfs(const std::filesystem::path& folder, const char* size) : folder_(folder) {
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
}

ScopedTmpfs::~ScopedTmpfs() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

void FillDiskLeaving(const std::filesystem::path& path, std::size_t freeBytes) {
    {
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
    return false;
}

}  // namespace testsupport
