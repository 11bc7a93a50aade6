#pragma once
// The Qt application with the last net: no exception ever leaves an event handler.
#include <QApplication>

namespace platform {

// Picks Qt's media backend, which the capture preview goes through (movies play through the
// views' own engine), unless QT_MEDIA_BACKEND already names one. Called before the
// QApplication is made.
void ChooseMediaBackend();

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // SIGTERM and SIGINT quit through the normal path, so closing handlers run.
    void QuitOnTerminationSignals();
    // What such a signal does: closes every window, then quits.
    static void QuitOnSignal();
    // True while the windows close for a signal: nobody may be there to answer a box, and a
    // system shutdown must not wait on one.
    static bool ClosingOnSignal();
};

}  // namespace platform
