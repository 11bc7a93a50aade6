/*
 * Runs mpv as a child process and talks to it in JSON lines over a local socket. Start launches it
 * and retries the connection; Command sends each request under a new id, and Number waits for the
 * answer bearing that id. Destruction asks mpv to quit and kills it after 10 s.
 */
#include "MpvPeer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <limits>

namespace benchharness {

bool MpvPeer::Start(const QStringList& arguments, const QString& socketPath) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("mpv", QStringList{"--input-ipc-server=" + socketPath} + arguments);
    if (!process_.waitForStarted(30000)) return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        socket_.connectToServer(socketPath);
        if (socket_.waitForConnected(1000)) return true;
        // mpv may not have made its socket yet, and a failed connection can return at once, so
        // each retry waits 100 ms.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

MpvPeer::~MpvPeer() {
    if (socket_.state() == QLocalSocket::ConnectedState) Command({"quit"});
    if (!process_.waitForFinished(10000)) process_.kill();
}

void MpvPeer::Command(const QJsonArray& command) {
    const QJsonObject message{{"command", command}, {"request_id", ++request_}};
    socket_.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
    socket_.flush();
}

double MpvPeer::Number(const QString& property) {
    Command({"get_property", property});
    const int asked = request_;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        // A whole line may already be buffered, and waitForReadyRead reports only new data, so
        // canReadLine is asked first.
        if (!socket_.canReadLine() && !socket_.waitForReadyRead(100)) continue;
        while (socket_.canReadLine()) {
            const QJsonObject reply = QJsonDocument::fromJson(socket_.readLine()).object();
            // Events carry no request_id and read as 0, while ids start at 1, so they and the
            // answers to earlier commands are dropped.
            if (reply.value("request_id").toInt() == asked)
                return reply.value("data").toDouble(std::numeric_limits<double>::quiet_NaN());
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace benchharness
