#pragma once
// The cue search fixture on a real X display: the real full-screen request and the window
// manager's real report, and a full-screen window that covers the screen with the keyboard.
#include <QProcess>
#include <QString>
#include <vector>

#include "EventSearchSupport.h"

namespace x11test {

class FullScreenOnX11 : public searchtest::EventSearchTest {
protected:
    void SetUp() override;

    // A full-screen window with the 60 s movie and the recording's events, covering the screen
    // and holding the activation; null (the case failed) when it never did.
    FullScreenVideo* OpenFullScreen(const std::vector<searchtest::Firing>& firings);
    // Opens the search from the window's bar, waits until it has the keyboard and types.
    EventSearch* OpenSearch(FullScreenVideo& window, const QString& typed);
    // Starts another program with a small window and waits until the window manager has taken
    // its window in; its X id, or empty (the case failed).
    static QString ShowAnotherProgram(QProcess& other);
};

}  // namespace x11test
