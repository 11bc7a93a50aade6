// The list box the panes build their lists from: presses the owner takes, selections from code,
// keys seen first, owner-drawn cells and the in-place editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/ListBox.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace {

// Each test starts with a fresh, shown list of rows 0 to 2. At 24 pixels a row they end near y =
// 72 of the 150, so a click at (100, 140) lands on the blank part below them.
struct ThreeRows : ::testing::Test {
    void SetUp() override {
        list.resize(200, 150);
        for (const char* text : {"one", "two", "three"}) list.AddRow(QString::fromLatin1(text));
        list.show();
        // Row rectangles and clicks need a window that is on screen and laid out, so a test does
        // not start before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // The point is in the viewport's coordinates, as visualRect gives them, so clicks at it go to
    // list.viewport() and not to the list itself.
    QPoint RowCentre(int row) const {
        return list.visualRect(list.model()->index(row, 0)).center();
    }
    platform::ListBox list;
};

}  // namespace

TEST_F(ThreeRows, SelectionChangedComesBeforeTheSetterReturnsAndOnlyOnAChange) {
    std::vector<int> seen;
    // The handler reads the selection back from the list, so what it records shows that the new
    // row was already in place when the signal ran.
    list.SelectionChanged.Set([&] { seen.push_back(list.SelectedRowIndex()); });
    list.SetSelectedRowIndex(1);
    EXPECT_EQ(seen, std::vector<int>{1});
    list.SetSelectedRowIndex(1);
    EXPECT_EQ(seen, std::vector<int>{1});
    list.SetSelectedRowIndex(-1);
    EXPECT_EQ(seen, (std::vector<int>{1, -1}));
    list.SetSelectedRowIndex(2);
    // Clearing the list while row 2 is selected takes the selection with it, which counts as one
    // more change and is reported as -1.
    list.RemoveAllRows();
    EXPECT_EQ(seen, (std::vector<int>{1, -1, 2, -1}));
    EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(ThreeRows, ATakenPressLeavesTheSelectionWhereItWas) {
    list.SetSelectedRowIndex(0);
    // (row pressed, row selected while the handler runs)
    std::vector<std::pair<int, int>> pressed;
    // The handler holds this by reference, so changing it between clicks changes the handler's
    // answer: true takes the press and keeps the list from selecting, false lets it through.
    bool take = true;
    list.CellPressed.Set([&](int row, int column, int, int) {
        EXPECT_EQ(column, 0);
        pressed.emplace_back(row, list.SelectedRowIndex());
        return take;
    });
    userinput::Click(list.viewport(), RowCentre(2));
    EXPECT_EQ(list.SelectedRowIndex(), 0);
    take = false;
    userinput::Click(list.viewport(), RowCentre(2));
    EXPECT_EQ(list.SelectedRowIndex(), 2);
    // A press below the last row reaches the handler as row -1, still with column 0. Row 2 is
    // selected from the click before, which gives the last pair, {-1, 2}.
    userinput::Click(list.viewport(), QPoint(100, 140));
    EXPECT_EQ(pressed, (std::vector<std::pair<int, int>>{{2, 0}, {2, 0}, {-1, 2}}));
}

// Tries both clicks that would clear a selection: a Ctrl click on the selected row, which toggles
// it off, and a click on the blank part. With the flag set, row 1 stays selected through both.
TEST_F(ThreeRows, RequiresSelectionKeepsARowSelected) {
    for (bool required : {false, true}) {
        SCOPED_TRACE(required);
        list.RequiresSelection = required;
        list.SetSelectedRowIndex(1);
        userinput::Click(list.viewport(), RowCentre(1), Qt::LeftButton, Qt::ControlModifier);
        EXPECT_EQ(list.SelectedRowIndex(), required ? 1 : -1);
        // Without the flag the Ctrl click has left nothing selected, so the row is selected again
        // to give the second click something to clear.
        list.SetSelectedRowIndex(1);
        userinput::Click(list.viewport(), QPoint(100, 140));
        EXPECT_EQ(list.SelectedRowIndex(), required ? 1 : -1);
    }
}

TEST_F(ThreeRows, KeysReachTheOwnerFirst) {
    list.setFocus();
    list.SetSelectedRowIndex(0);
    std::vector<QString> keys;
    bool take = true;
    list.KeyDown.Set([&](const QString& key) {
        keys.push_back(key);
        return take;
    });
    userinput::Key(&list, Qt::Key_Down);
    EXPECT_EQ(list.SelectedRowIndex(), 0);
    take = false;
    userinput::Key(&list, Qt::Key_Down);
    EXPECT_EQ(list.SelectedRowIndex(), 1);
    // The Down key arrives as the character with code 31. It is recorded twice because the handler
    // sees the key whether or not it then takes it.
    EXPECT_EQ(keys, (std::vector<QString>{QString(QChar(31)), QString(QChar(31))}));
}

TEST_F(ThreeRows, TagsFollowTheirRowsAndBadRowsThrow) {
    list.SetRowTagAt(0, platform::Variant("a"));
    list.SetRowTagAt(2, platform::Variant(12.5));
    // With row 1 gone, the row tagged 12.5 moves from 2 to 1 and takes its tag and text along. Two
    // rows are left, so 2 is now past the end.
    list.RemoveRowAt(1);
    EXPECT_EQ(list.RowTagAt(0).ToString(), "a");
    EXPECT_EQ(list.RowTagAt(1).ToDouble(), 12.5);
    EXPECT_EQ(list.CellTextAt(1), QStringLiteral("three"));
    EXPECT_THROW(list.RowTagAt(2), platform::OutOfBoundsException);
    EXPECT_THROW(list.RemoveRowAt(-1), platform::OutOfBoundsException);
}

TEST_F(ThreeRows, CellsTheOwnerPaintsShowItsColoursAndRowsAre24High) {
    // Answering true says the owner has painted the cell, false leaves it to the list. The
    // rectangle starts at (0, 0) and still has to colour row 1 and not row 0, so the painter's
    // origin is the cell's corner and not the viewport's.
    list.PaintCellBackground.Set([](QPainter& g, int row, int) {
        if (row != 1) return false;
        g.fillRect(QRect(0, 0, 400, 24), QColor(0xD0, 0x98, 0x11));
        return true;
    });
    // The text of row 1 is claimed as well and nothing is drawn for it, so no letter can cover the
    // centre pixel looked at below.
    list.PaintCellText.Set([](QPainter&, int row, int, int, int) { return row == 1; });
    EXPECT_EQ(list.visualRect(list.model()->index(1, 0)).height(), 24);
    const QImage image = list.viewport()->grab().toImage();
    // The mask drops the alpha byte, leaving red, green and blue to compare.
    EXPECT_EQ(image.pixel(RowCentre(1)) & 0xFFFFFFu, 0xD09811u);
    EXPECT_NE(image.pixel(RowCentre(0)) & 0xFFFFFFu, 0xD09811u);
}

TEST_F(ThreeRows, DoublePressAndTheEditorsCommitAreReported) {
    int doubles = 0;
    list.DoublePressed.Set([&] { ++doubles; });
    userinput::DoubleClick(list.viewport(), RowCentre(0));
    EXPECT_EQ(doubles, 1);

    std::vector<std::pair<int, QString>> actions;
    list.CellAction.Set([&](int row, int column) {
        // Row and column are folded into one number, so row 2, column 0 gives 20. The text is read
        // inside the handler, which shows that the list holds the new text before it reports the
        // action.
        actions.emplace_back(row * 10 + column, list.CellTextAt(row));
    });
    list.SetSelectedRowIndex(2);
    list.EditCellAt(2, 0);
    auto* editor = list.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(userinput::TypeInto(editor, QStringLiteral("renamed")));
    userinput::Key(editor, Qt::Key_Return);
    // The editor commits on the next turn of the loop.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !actions.empty(); }, 5000));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].first, 20);
    EXPECT_EQ(actions[0].second, QStringLiteral("renamed"));
}

TEST_F(ThreeRows, ADialogOpenedOnCommitNeitherCommitsNorClosesTheEditorTwice) {
    // The case turns on the editor losing the focus to the dialog, and the editor has no focus to
    // lose unless its window is active.
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    int actions = 0, ended = 0;
    list.EditEnded.Set([&] { ++ended; });
    list.CellAction.Set([&](int row, int) {
        ++actions;
        // The box takes the focus from the editor while it is open.
        QTimer::singleShot(0, [] {
            // This runs inside the message box's own event loop. It waits for the box to be up
            // before closing it, as the timer may fire first.
            ASSERT_TRUE(testsupport::WaitFor([] { return QApplication::activeModalWidget(); }));
            QApplication::activeModalWidget()->close();
        });
        // Does not return until the box is closed, so the timer that closes it has to be set
        // before this call.
        platform::Dialogs::MessageBox("Sorry");
        // Puts the old text back over "refused", as an owner does that turns an edit down; the
        // last check expects it to stay.
        list.SetCellTextAt(row, QStringLiteral("two"));
    });
    list.SetSelectedRowIndex(1);
    list.EditCellAt(1, 0);
    auto* editor = list.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(userinput::TypeInto(editor, QStringLiteral("refused")));
    userinput::Key(editor, Qt::Key_Return);
    // Waits for the end of the edit and not for the commit, which comes first and is still running
    // while the box is open. The extra turn of the loop afterwards lets a second commit or close
    // that is still queued show up in the counts.
    ASSERT_TRUE(testsupport::WaitFor([&] { return ended > 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(list.IsEditing());
    EXPECT_EQ(list.CellTextAt(1), QStringLiteral("two"));
}
