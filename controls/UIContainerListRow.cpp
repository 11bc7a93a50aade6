#include "controls/UIContainerListRow.h"

#include "controls/UIContainerList.h"

UIContainerListRow::UIContainerListRow(ListObject object, UIContainerList* list)
    : ParentList(list), Reference(std::move(object)) {}

UIContainerListRow::~UIContainerListRow() { Purge(); }

void UIContainerListRow::Purge() {
    Reference = nullptr;
    ParentList = nullptr;
    if (RowBefore) RowBefore->Close();
    RowBefore = nullptr;
    if (RowAfter) RowAfter->Close();
    RowAfter = nullptr;
}

void UIContainerListRow::Close() {
    if (closed_) return;
    closed_ = true;
    hide();
    // Deferred: the row may be closed from inside one of its own event handlers.
    deleteLater();
}
