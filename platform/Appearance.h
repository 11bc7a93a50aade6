#pragma once
// A look for the program's windows. The dark one is the Fusion style with a dark palette; a
// window applies it when it opens, and what it holds (labels, buttons, lists) follows.
#include <QPalette>
#include <memory>

class QWidget;

namespace platform {

class Appearance {
public:
    // The dark look.
    static std::shared_ptr<Appearance> Dark();

    explicit Appearance(QPalette palette);

    const QPalette& Palette() const { return palette_; }
    // Gives the window and its children this look. The style is the application's: a style set
    // on one widget would not reach its children.
    void ApplyTo(QWidget& window) const;

private:
    QPalette palette_;
};

// The application's dark look, or null while it has none. The application object registers
// the one it makes; lower layers read it here.
const Appearance* DarkMode();
void SetDarkMode(const Appearance* look);

}  // namespace platform
