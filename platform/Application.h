#pragma once
// The Qt application with the last net: no exception ever leaves an event handler.
#include <QApplication>

namespace platform {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // SIGTERM and SIGINT quit through the normal path, so closing handlers run.
    void QuitOnTerminationSignals();
};

}  // namespace platform
