#include "platform/Reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QStringList>
#include <QUrl>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

// A connection of our own rather than the shared session bus: Qt keeps the shared one for the
// rest of the run even when it never connected, while a named one can be dropped on failure and
// tried afresh by the next reveal.
const QString kConnectionName = QStringLiteral("zevrin_reveal");
// The window waits for the answer. A file manager that the bus starts on first use may take a
// few seconds; giving up sooner would open the folder in a second window as well.
constexpr int kShowItemsTimeoutMs = 5000;

std::function<bool(const fs::path&)>& Fake() {
    static std::function<bool(const fs::path&)> fake;
    return fake;
}

QUrl FileUrl(const fs::path& path) { return QUrl::fromLocalFile(QFile::decodeName(path.c_str())); }

bool ShowItems(const fs::path& file) {
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(kConnectionName);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // Fully encoded: file managers read the argument as a URI, not as a path.
    call << QStringList{QString::fromLatin1(FileUrl(file).toEncoded())} << QString();
    // Block waits on the connection alone; the event loop is not entered.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kShowItemsTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool RevealInFileManager(const fs::path& file) {
    if (Fake()) return Fake()(file);
    if (file.empty()) return false;
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    if (error) return false;
    return ShowItems(absolute) || QDesktopServices::openUrl(FileUrl(absolute.parent_path()));
}

void SetRevealFake(std::function<bool(const fs::path& file)> fake) { Fake() = std::move(fake); }

}  // namespace platform
