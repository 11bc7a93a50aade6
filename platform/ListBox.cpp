/*
 * Builds a one-column list on QListWidget by running the owner's handlers around Qt's own event
 * handling and falling back to Qt when a handler declines. Tags sit in a vector beside the items,
 * matched by row number, so rows must be added and removed through this class's methods to keep
 * the two in step. Changes to the selection reach the owner through one connection to
 * itemSelectionChanged, and blocking the list's signals is how code changes the selection
 * silently. A contextual click borrows the selection while its menu is up and then gives it back.
 */
#include "platform/ListBox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

#include "platform/Drawing.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/Keyboard.h"
#include "platform/Menu.h"
#include "platform/PopUpMenu.h"

namespace platform {
namespace {

// Draws through the list's paint events; what a handler leaves undrawn the style draws.
class CellDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent and so deletes it, which is why a plain pointer back
    // is enough.
    explicit CellDelegate(ListBox* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const QRect cell = option.rect;
        bool background = false;
        bool text = false;
        painter->save();
        // Handlers draw with (0, 0) at the cell's top left and are clipped to the cell; the
        // restore afterwards also undoes any pen, font or transform they leave set.
        painter->translate(cell.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), cell.size()));
        Guard([&] { background = list_->PaintCellBackground(*painter, row, 0); });
        painter->restore();
        if (!background) {
            QStyleOptionViewItem plain = option;
            initStyleOption(&plain, index);
            plain.text.clear();
            QStyledItemDelegate::paint(painter, plain, index);
        }
        painter->save();
        painter->translate(cell.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), cell.size()));
        painter->setFont(option.font);
        // Centres the text's ascent and descent in the cell: with height 24, ascent 12 and descent
        // 4 the baseline is (24 + 12 - 4) / 2 = 16, so the text spans 4 to 20.
        const int baseline =
            (cell.height() + option.fontMetrics.ascent() - option.fontMetrics.descent()) / 2;
        Guard([&] { text = list_->PaintCellText(*painter, row, 0, 4, baseline); });
        painter->restore();
        if (!text) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Text));
            // Starts 4 pixels in, the same x that PaintCellText is given, so both kinds of row
            // line up.
            painter->drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              Isolated(index.data(Qt::DisplayRole).toString()));
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list_->DefaultRowHeight);
        return size;
    }

private:
    ListBox* list_;
};

}  // namespace

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new CellDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets Qt measure one row and reuse the result, which holds because sizeHint gives each row
    // the same height.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QListWidget::itemSelectionChanged, this,
            [this] { Guard([this] { SelectionChanged(); }); });
}

// Valid rows are 0 to count() - 1. Callers check before touching the items or tags_, so a bad row
// changes neither.
void ListBox::CheckRow(int row) const {
    if (row < 0 || row >= count()) throw OutOfBoundsException();
}

void ListBox::AddRow(const QString& text) {
    addItem(text);
    tags_.emplace_back();
}

void ListBox::RemoveRowAt(int row) {
    CheckRow(row);
    tags_.erase(tags_.begin() + row);
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete takeItem(row);
}

void ListBox::RemoveAllRows() {
    const bool hadSelection = SelectedRowIndex() >= 0;
    {
        // The owner is told once, after both items and tags are gone, so a handler finds an empty
        // list; nothing is raised if no row was selected.
        const QSignalBlocker blocker(this);
        clear();
    }
    tags_.clear();
    if (hadSelection) SelectionChanged();
}

QString ListBox::CellTextAt(int row) const {
    CheckRow(row);
    return item(row)->text();
}

void ListBox::SetCellTextAt(int row, const QString& text) {
    CheckRow(row);
    item(row)->setText(text);
}

Variant ListBox::RowTagAt(int row) const {
    CheckRow(row);
    return tags_[static_cast<size_t>(row)];
}

void ListBox::SetRowTagAt(int row, Variant tag) {
    CheckRow(row);
    tags_[static_cast<size_t>(row)] = std::move(tag);
}

int ListBox::SelectedRowIndex() const {
    // Reads the selection and not the current row, since a row can be current without being
    // selected.
    const auto rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBox::SetSelectedRowIndex(int row) {
    // A row out of range clears the selection here and does not throw, so -1 deselects.
    if (row < 0 || row >= count()) {
        clearSelection();
        return;
    }
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void ListBox::EditCellAt(int row, int column) {
    CheckRow(row);
    if (column != 0) throw OutOfBoundsException();
    QListWidgetItem* cell = item(row);
    // List items are not editable by default and the view refuses to edit one without this flag.
    // The flag stays set, but the constructor turned edit triggers off, so user input alone opens
    // no editor.
    cell->setFlags(cell->flags() | Qt::ItemIsEditable);
    edited_ = indexFromItem(cell);
    editItem(cell);
}

void ListBox::commitData(QWidget* editor) {
    if (inCellAction_) return;
    QListWidget::commitData(editor);
    if (!edited_.isValid()) return;
    // Read before the handler runs, since the handler may remove rows.
    const int row = edited_.row();
    inCellAction_ = true;
    Guard([&] { CellAction(row, 0); });
    inCellAction_ = false;
}

void ListBox::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (inCellAction_) return;
    QListWidget::closeEditor(editor, hint);
    Guard([this] { EditEnded(); });
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const int row = index.isValid() ? index.row() : -1;
    // On a row, the position becomes relative to its cell: a press at y 53 on a cell whose top is
    // 48 reports y 5. Below the rows it stays in viewport coordinates.
    int x = at.x(), y = at.y();
    if (row >= 0) {
        const QRect cell = visualRect(index);
        x -= cell.left();
        y -= cell.top();
    }
    // A contextual click only opens the menu, which comes as its own event.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    bool taken = false;
    if (event->button() == Qt::LeftButton) Guard([&] { taken = CellPressed(row, 0, x, y); });
    if (taken) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void ListBox::contextMenuEvent(QContextMenuEvent* event) {
    // In the viewport's coordinates, as the scroll area delivers it.
    const QModelIndex pointed =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : QModelIndex();
    auto base = std::make_shared<MenuItem>();
    bool show = false;
    Guard([&] { show = ConstructContextualMenu(base, event->pos().x(), event->pos().y()); });
    if (!show || base->Count() == 0) {
        // An ignored event goes on to the parent widget, which may show a menu of its own.
        event->ignore();
        return;
    }
    event->accept();
    // The pointed row looks selected while its menu is up and its command runs, without telling
    // the owner: the owner's selection stands for what is open, not for what the menu acts on.
    const auto rows = selectionModel()->selectedRows();
    // Persistent indexes follow their rows if others are added or removed while the menu is up,
    // and turn invalid if their own row goes.
    const QPersistentModelIndex before = rows.isEmpty() ? QModelIndex() : rows.first();
    const QPersistentModelIndex shown = pointed;
    const QPersistentModelIndex current = currentIndex();
    const bool moved = pointed.isValid() && shown != before;
    if (moved) Quietly(pointed, QItemSelectionModel::ClearAndSelect);
    contextualRow_ = pointed.isValid() ? pointed.row() : -1;
    QPointer<ListBox> alive(this);
    PopUpMenu(base, event->globalPos(),
              [alive, before, shown, current, moved](std::shared_ptr<MenuItem> item) {
                  // The list may be destroyed while the menu is up or by the command itself, hence
                  // the check on both sides of the handler.
                  if (!alive) return;
                  if (item) alive->ContextualMenuItemSelected(std::move(item));
                  if (!alive) return;
                  alive->contextualRow_ = -1;
                  if (!moved || !shown.isValid()) return;
                  // Back to the row selected before, unless the command moved the selection
                  // itself or the rows were rebuilt meanwhile (which selected the open row).
                  const auto now = alive->selectionModel()->selectedRows();
                  // With row 2 selected and the menu on row 5, a command that selects row 7 leaves
                  // 7 selected; otherwise row 5 is still the only one and the selection returns to
                  // 2.
                  if (now.size() != 1 || now.first() != shown) return;
                  if (alive->IsEditing()) {
                      // Moving the current row would close the editor the command opened.
                      const QSignalBlocker blocker(alive.data());
                      alive->selectionModel()->select(
                          before.isValid() ? QModelIndex(before) : QModelIndex(),
                          QItemSelectionModel::ClearAndSelect);
                  } else if (before.isValid()) {
                      alive->Quietly(before, QItemSelectionModel::ClearAndSelect);
                  } else {
                      alive->Quietly(QModelIndex(), QItemSelectionModel::Clear);
                      // NoUpdate moves only the current row, so keyboard movement resumes from
                      // where it was with nothing selected.
                      if (current.isValid()) alive->Quietly(current, QItemSelectionModel::NoUpdate);
                  }
              });
}

void ListBox::Quietly(const QModelIndex& index, QItemSelectionModel::SelectionFlags flags) {
    // Silences the list's signals but not the selection model's, so the view still repaints. An
    // invalid index clears the selection whatever the flags are.
    const QSignalBlocker blocker(this);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, flags);
    else
        selectionModel()->clearSelection();
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) Guard([this] { DoublePressed(); });
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    bool taken = false;
    const QString key = Keyboard::Key(*event);
    // A key that Keyboard::Key gives as empty skips the handler and goes straight to the list.
    if (!key.isEmpty()) Guard([&] { taken = KeyDown(key); });
    if (taken) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void ListBox::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    Guard([this] { FocusReceived(); });
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const {
    const auto command = QListWidget::selectionCommand(index, event);
    // Until a row is selected Qt's choice stands. Code that clears the selection directly, as
    // SetSelectedRowIndex(-1) does, does not pass through here and can still leave none.
    if (!RequiresSelection || !selectionModel()->hasSelection()) return command;
    // A press below the rows, or a toggle of the selected row, would leave none.
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    // Ctrl-clicking the selected row, for example, asks for Deselect and is turned into no change.
    if ((command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) &&
        selectionModel()->isSelected(index))
        return QItemSelectionModel::NoUpdate;
    return command;
}

}  // namespace platform
