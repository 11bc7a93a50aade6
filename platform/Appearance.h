#pragma once
// A look for the program's windows. The dark one is the Fusion style with a dark palette; a
// window applies it when it opens, and what it holds (labels, buttons, lists) follows.
#include <QPalette>
#include <memory>

#include "platform/Registration.h"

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

// The application object registers the dark look it makes; lower layers read it here.
inline Registration<const Appearance*> RegisteredDarkMode{"dark look"};
// The application's dark look, or null while it has none.
inline const Appearance* DarkMode() { return RegisteredDarkMode.Get(); }

}  // namespace platform
