#include "moviepane/FullScreenWindow.h"

namespace {

FullScreenWindow::Factory& RegisteredFactory() {
    static FullScreenWindow::Factory factory;
    return factory;
}

}  // namespace

void FullScreenWindow::SetFactory(Factory factory) { RegisteredFactory() = std::move(factory); }

FullScreenWindow* FullScreenWindow::Make() {
    return RegisteredFactory() ? RegisteredFactory()() : nullptr;
}
