#pragma once
// The Qt application with the last net: no exception ever leaves an event handler.
#include <QApplication>
#include <chrono>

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

    // One bound for the whole quit, whichever way it comes (Quit, closing the window, SIGTERM):
    // its first step starts it and every later wait takes what is left of it, so the program
    // is gone within the bound and a second, however slow the disk, with what it could not
    // finish told. Long enough for a busy disk's few slow syncs, short enough for a system
    // shutdown.
    static constexpr std::chrono::milliseconds kQuitBound{5000};
    // From now, unless a bound is running already. Measured on Clock::Ticks.
    static void StartQuitBound();
    static bool QuitBoundStarted();
    // What is left of the bound: all of it before the quit has begun, none once it has passed
    // or the user quit at once.
    static std::chrono::milliseconds QuitTimeLeft();
    // Nothing more is waited for: the user quit at once.
    static void EndQuitBound();
    // A new run begins (a main window opens): no quit has begun in it.
    static void ForgetQuitBound();
};

}  // namespace platform
