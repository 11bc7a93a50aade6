#pragma once
// Decorations (frames, labels) let presses through to what lies beneath them. Qt skips the whole
// subtree of a widget that is transparent for the mouse when it looks for the widget under the
// pointer, so a decoration that holds controls stops being transparent: its controls take their
// presses, and a press on its own empty area goes on to its parent.
#include <QEvent>
#include <QWidget>

namespace platform {

// Call from the decoration's event(): keeps its transparency in step with its child widgets.
inline void KeepPressesPassingThrough(QWidget& decoration, const QEvent* event) {
    if (event->type() != QEvent::ChildAdded && event->type() != QEvent::ChildRemoved) return;
    bool holdsWidgets = false;
    for (const QObject* child : decoration.children()) holdsWidgets |= child->isWidgetType();
    decoration.setAttribute(Qt::WA_TransparentForMouseEvents, !holdsWidgets);
}

}  // namespace platform
