#pragma once
// The main window as the application object holds it. The window lives in a layer above the
// application, so the application knows it only as a window to show and own and as the holder
// of the movie panes, whose control bars it asks to lay out again when the camera changes.
#include <QWidget>
#include <concepts>

class MoviePanesOwner {
public:
    virtual ~MoviePanesOwner() = default;
    // Lays out the control bars of every movie pane the window holds.
    virtual void RefreshMovieControls() = 0;
};

struct AppMainWindow {
    // A window without movie panes, or none.
    AppMainWindow(QWidget* window = nullptr) : Window(window) {}
    template <typename W>
    requires std::derived_from<W, QWidget> && std::derived_from<W, MoviePanesOwner> AppMainWindow(
        W* window)
        : Window(window), Panes(window) {}

    QWidget* Window;
    MoviePanesOwner* Panes = nullptr;
};
