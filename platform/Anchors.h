#pragma once
// Places a child control by Left/Top/Width/Height and keeps it anchored to the edges of its
// parent that it is locked to: a locked edge keeps its design distance from the parent's same
// edge, and a control locked to two opposite edges stretches. Applied synchronously whenever
// code sets a size through SetBounds/SetSize, so geometry reads back at once; also applied when
// Qt resizes the parent (window resized by the user). Sizes never go below 0.
#include <QWidget>

namespace platform {

class Anchors {
public:
    enum Lock : unsigned {
        LockNone = 0,
        LockLeft = 1,
        LockTop = 2,
        LockRight = 4,
        LockBottom = 8,
        LockAll = LockLeft | LockTop | LockRight | LockBottom,
    };

    // Puts child at the given rectangle of its parent and records its distances to the
    // parent's edges at the parent's current size, with the edges it is locked to.
    static void Place(QWidget* child, int left, int top, int width, int height, unsigned locks);

    // Sets a control's position and size (negative sizes become 0), keeps its locks with the
    // new distances, and lays out its anchored children at once.
    static void SetBounds(QWidget* widget, int left, int top, int width, int height);
    static void SetSize(QWidget* widget, int width, int height);
    static void SetLeft(QWidget* widget, int left);
    static void SetWidth(QWidget* widget, int width);

    // Lays out the anchored children of parent for its current size, recursively.
    static void Apply(QWidget* parent);

    static unsigned LocksOf(const QWidget* child);
};

}  // namespace platform
