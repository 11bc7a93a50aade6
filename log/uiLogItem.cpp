#include "log/uiLogItem.h"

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

void uiLogItem::SetBackgroundColor(platform::Colour colour) {
    background_ = colour;
    platform::FillBackground(this, colour);
}

uiLogItemHandle::~uiLogItemHandle() { Close(); }

void uiLogItemHandle::Close() {
    if (!row_) return;
    // Later, not now: the row may be closed from inside one of its own handlers.
    uiLogItem* row = row_.data();
    row_ = nullptr;
    row->hide();
    row->deleteLater();
}

std::shared_ptr<LogRowView> MakeRowHandle(uiLogItem* row) {
    return std::make_shared<uiLogItemHandle>(row);
}

uiLogItem* RowOf(const LogRowView* view) {
    auto* handle = dynamic_cast<const uiLogItemHandle*>(view);
    return handle ? handle->Row() : nullptr;
}
