#pragma once
// A one-column list of text rows, each with a tag. The owner may paint cells itself, take a
// press before the selection moves, and see keys before the list handles them. Every change
// of the selection, by the user or by code, raises SelectionChanged before the change returns.
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QString>
#include <memory>
#include <vector>

#include "platform/Event.h"
#include "platform/Variant.h"

class QPainter;

namespace platform {

class MenuItem;

class ListBox : public QListWidget {
public:
    explicit ListBox(QWidget* parent = nullptr);

    // (g, row, column) -> true: the handler drew the background.
    platform::Event<bool(QPainter& g, int row, int column)> PaintCellBackground;
    // (g, row, column, x, y) -> true: the handler drew the text; x and y are where the list
    // would start it.
    platform::Event<bool(QPainter& g, int row, int column, int x, int y)> PaintCellText;
    // A press on a row (-1 below the last), before the selection moves; true takes it.
    platform::Event<bool(int row, int column, int x, int y)> CellPressed;
    platform::Event<void()> SelectionChanged;
    platform::Event<void()> DoublePressed;
    // The key as platform::Keyboard::Key gives it; true takes it.
    platform::Event<bool(const QString& key)> KeyDown;
    platform::Event<void()> FocusReceived;
    // The in-place editor committed its text to the cell.
    platform::Event<void(int row, int column)> CellAction;
    // The in-place editor closed, committed or not.
    platform::Event<void()> EditEnded;
    // A contextual click (the right button): the handler fills base and returns true to show
    // it; the item chosen from it, if any, is then reported. The click presses no row and
    // raises no SelectionChanged: the row under the pointer (ContextualRow) is shown selected
    // while the menu and its command run, then the selection goes back to the row it was on.
    platform::Event<bool(std::shared_ptr<MenuItem> base, int x, int y)> ConstructContextualMenu;
    platform::Event<bool(std::shared_ptr<MenuItem> item)> ContextualMenuItemSelected;

    int DefaultRowHeight = 24;
    // Once a row is selected, no press leaves the list without one.
    bool RequiresSelection = false;

    void AddRow(const QString& text);
    void RemoveRowAt(int row);
    void RemoveAllRows();
    int RowCount() const { return count(); }

    // Throw OutOfBoundsException for a row that does not exist.
    QString CellTextAt(int row) const;
    void SetCellTextAt(int row, const QString& text);
    platform::Variant RowTagAt(int row) const;
    void SetRowTagAt(int row, platform::Variant tag);

    // The row a contextual click is on, while its menu and command run; -1 otherwise (also for
    // a click below the rows or a menu asked for from the keyboard).
    int ContextualRow() const { return contextualRow_; }

    // -1 for none.
    int SelectedRowIndex() const;
    void SetSelectedRowIndex(int row);

    // Opens the in-place editor on a cell.
    void EditCellAt(int row, int column);
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CheckRow(int row) const;
    // Moves the selection or the current row without raising SelectionChanged.
    void Quietly(const QModelIndex& index, QItemSelectionModel::SelectionFlags flags);

    std::vector<platform::Variant> tags_;
    // The cell under the editor, followed through row changes; invalid once its row is gone.
    QPersistentModelIndex edited_;
    // A handler of CellAction that opens a dialog takes the focus from the editor, which
    // commits and closes it again from inside the handler; the outer commit closes it after.
    bool inCellAction_ = false;
    int contextualRow_ = -1;
};

}  // namespace platform
