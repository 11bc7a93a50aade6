#include "platform/Anchors.h"

#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <unordered_map>

#include "platform/Guard.h"

namespace platform {
namespace {

class AnchorRecord;

// Every child's record by the child, so that a lookup on each redraw of a log row costs no walk
// of the child's own children. The record comes and goes with its child (Qt's thread only).
std::unordered_map<const QWidget*, AnchorRecord*>& Records() {
    static std::unordered_map<const QWidget*, AnchorRecord*> records;
    return records;
}

// The distances a child keeps, stored on the child itself.
class AnchorRecord : public QObject {
public:
    explicit AnchorRecord(QWidget* child) : QObject(child), child_(child) {
        setObjectName(kName);
        Records()[child] = this;
    }
    ~AnchorRecord() override { Records().erase(child_); }
    AnchorRecord(const AnchorRecord&) = delete;
    AnchorRecord& operator=(const AnchorRecord&) = delete;
    static constexpr const char* kName = "zevrin.anchor";

    unsigned locks = 0;
    int left = 0, top = 0, width = 0, height = 0;
    int rightDistance = 0, bottomDistance = 0;

private:
    const QWidget* child_;
};

AnchorRecord* RecordOf(const QWidget* child) {
    const auto& records = Records();
    const auto found = records.find(child);
    return found == records.end() ? nullptr : found->second;
}

// Follows the parent's resizes that Qt makes (the user resizing a window, a layout).
class ParentWatcher : public QObject {
public:
    explicit ParentWatcher(QWidget* parent) : QObject(parent) {
        setObjectName(kName);
        parent->installEventFilter(this);
    }
    static constexpr const char* kName = "zevrin.anchorwatcher";

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == parent()) {
            Guard([&] { Anchors::Apply(static_cast<QWidget*>(watched)); });
        }
        return false;
    }
};

void Watch(QWidget* parent) {
    if (!parent->findChild<ParentWatcher*>(ParentWatcher::kName, Qt::FindDirectChildrenOnly)) {
        new ParentWatcher(parent);
    }
}

void Record(AnchorRecord* record, const QWidget* parent, const QRect& bounds) {
    record->left = bounds.x();
    record->top = bounds.y();
    record->width = bounds.width();
    record->height = bounds.height();
    record->rightDistance = parent ? parent->width() - (bounds.x() + bounds.width()) : 0;
    record->bottomDistance = parent ? parent->height() - (bounds.y() + bounds.height()) : 0;
}

bool Recorded(const AnchorRecord& record, const QWidget* parent, const QRect& bounds) {
    const int rightDistance = parent ? parent->width() - (bounds.x() + bounds.width()) : 0;
    const int bottomDistance = parent ? parent->height() - (bounds.y() + bounds.height()) : 0;
    return record.left == bounds.x() && record.top == bounds.y() &&
           record.width == bounds.width() && record.height == bounds.height() &&
           record.rightDistance == rightDistance && record.bottomDistance == bottomDistance;
}

// One axis: where the control starts and how long it is for a parent of the given length.
void Axis(bool lockStart, bool lockEnd, int start, int length, int endDistance, int parentLength,
          int& outStart, int& outLength) {
    if (lockStart && lockEnd) {
        outStart = start;
        outLength = parentLength - start - endDistance;
    } else if (lockEnd) {
        outLength = length;
        outStart = parentLength - endDistance - length;
    } else {
        outStart = start;
        outLength = length;
    }
    outLength = std::max(0, outLength);
}

}  // namespace

void Anchors::Place(QWidget* child, int left, int top, int width, int height, unsigned locks) {
    QWidget* parent = child->parentWidget();
    QRect bounds(left, top, std::max(0, width), std::max(0, height));
    child->setGeometry(bounds);
    auto* record = RecordOf(child);
    if (!record) record = new AnchorRecord(child);
    record->locks = locks;
    Record(record, parent, bounds);
    if (parent) Watch(parent);
    Apply(child);
}

void Anchors::SetBounds(QWidget* widget, int left, int top, int width, int height) {
    QRect bounds(left, top, std::max(0, width), std::max(0, height));
    auto* record = RecordOf(widget);
    // Nothing changed: its children already stand where they belong, and a row placed again on
    // every redraw costs nothing.
    if (widget->geometry() == bounds &&
        (!record || Recorded(*record, widget->parentWidget(), bounds)))
        return;
    // Children stand relative to the control's size: a move alone leaves them where they are,
    // also when the parent's scroll has already moved the control and only its record is behind.
    const bool sizeKept = widget->size() == bounds.size();
    widget->setGeometry(bounds);
    if (record) Record(record, widget->parentWidget(), bounds);
    if (!sizeKept) Apply(widget);
}

void Anchors::SetSize(QWidget* widget, int width, int height) {
    SetBounds(widget, widget->x(), widget->y(), width, height);
}

void Anchors::SetLeft(QWidget* widget, int left) {
    SetBounds(widget, left, widget->y(), widget->width(), widget->height());
}

void Anchors::SetWidth(QWidget* widget, int width) {
    SetBounds(widget, widget->x(), widget->y(), width, widget->height());
}

void Anchors::Apply(QWidget* parent) {
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow()) continue;
        auto* record = RecordOf(child);
        if (!record) continue;
        int x, y, w, h;
        Axis(record->locks & LockLeft, record->locks & LockRight, record->left, record->width,
             record->rightDistance, parent->width(), x, w);
        Axis(record->locks & LockTop, record->locks & LockBottom, record->top, record->height,
             record->bottomDistance, parent->height(), y, h);
        QRect bounds(x, y, w, h);
        if (child->geometry() != bounds) child->setGeometry(bounds);
        Apply(child);
    }
}

unsigned Anchors::LocksOf(const QWidget* child) {
    auto* record = RecordOf(child);
    return record ? record->locks : LockNone;
}

}  // namespace platform
