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

}  // namespace platform
