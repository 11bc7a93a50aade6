/*
 * Gets a full-screen window from the registered factory.
 */
#include "moviepane/FullScreenWindow.h"

FullScreenWindow* FullScreenWindow::Make() {
    // One copy serves both test and call.
    const Factory factory = Factories.Get();
    return factory ? factory() : nullptr;
}
