#pragma once
// mpv as a bench's peer, driven over its IPC socket (JSON lines): a jump is its exact seek, as a
// script or a key bound to `seek ... absolute+exact` makes one.
#include <QJsonArray>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace benchharness {

class MpvPeer {
public:
    MpvPeer() = default;
    ~MpvPeer();
    MpvPeer(const MpvPeer&) = delete;
    MpvPeer& operator=(const MpvPeer&) = delete;

    // Starts mpv with `arguments` (its options and the movie) and its IPC server at
    // `socketPath`; true once the socket answers.
    bool Start(const QStringList& arguments, const QString& socketPath);
    void Command(const QJsonArray& command);
    // A property's value, or NaN when mpv does not tell within 10 s.
    double Number(const QString& property);

private:
    QProcess process_;
    QLocalSocket socket_;
    int request_ = 0;
};

}  // namespace benchharness
