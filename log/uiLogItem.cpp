#include "log/uiLogItem.h"

#include <QEvent>
#include <QPalette>

#include "log/UILogList.h"
#include "platform/Drawing.h"

uiLogItem::uiLogItem(QWidget* parent) : QWidget(parent) {}

UILogList* uiLogItem::ParentList() const { return parentList_.data(); }

void uiLogItem::SetParentList(UILogList* list) { parentList_ = list; }

void uiLogItem::ShowTimeStamp(bool visible, int width) {
    MinimumTimeStampWidth = width;
    UpdateTimeStampVisibility(visible);
}

void uiLogItem::UpdateTimeStampVisibility(bool) {}

bool uiLogItem::event(QEvent* event) {
    ++eventsRunning_;
    const QPointer<uiLogItem> self = this;
    const bool handled = QWidget::event(event);
    if (self) --eventsRunning_;
    return handled;
}

bool uiLogItem::HandlingEvent() const {
    if (eventsRunning_ > 0) return true;
    // Input the row does not take goes on to the list (through the rows' area it stands in),
    // with the row still Qt's receiver.
    for (const QWidget* above = parentWidget(); above; above = above->parentWidget())
        if (const auto* list = dynamic_cast<const UILogList*>(above)) return list->HandlingInput();
    return false;
}

void uiLogItem::SetBackgroundColor(platform::Colour colour) {
    // A new palette spreads to every control of the row; building a row often sets the colour
    // it already has.
    if (colour == background_) return;
    background_ = colour;
    platform::FillBackground(this, colour);
}

uiLogItemHandle::~uiLogItemHandle() { Close(); }

void uiLogItemHandle::Close() {
    if (!row_) return;
    // At once, so that closed rows never pile up among the list's children while events
    // stream in; later only when the row is inside one of its own events.
    uiLogItem* row = row_.data();
    row_ = nullptr;
    if (row->HandlingEvent()) {
        row->hide();
        row->deleteLater();
        return;
    }
    UILogList* list = row->Reusable() ? row->ParentList() : nullptr;
    if (!list || !list->KeepFreeRow(row)) delete row;
}

std::shared_ptr<LogRowView> MakeRowHandle(uiLogItem* row) {
    return std::make_shared<uiLogItemHandle>(row);
}

uiLogItem* RowOf(const LogRowView* view) {
    auto* handle = dynamic_cast<const uiLogItemHandle*>(view);
    return handle ? handle->Row() : nullptr;
}
