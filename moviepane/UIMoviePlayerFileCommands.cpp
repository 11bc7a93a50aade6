// The recordings list's own commands: dragging its width with the grip, and revealing,
// renaming and trashing a recording. They act on the file and its row only; the list follows
// the folder at the next rescan.
#include <QPainter>
#include <algorithm>

#include "controls/UIIconButton.h"
#include "controls/UIToolbar.h"
#include "moviepane/MovieFolderItem.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Beep.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/Drawing.h"
#include "platform/Files.h"
#include "platform/ListBox.h"
#include "platform/Menu.h"
#include "platform/Reveal.h"
#include "platform/Trash.h"

using platform::Anchors;

namespace {

constexpr platform::Colour kGripLines{0xCCCCCC};

std::shared_ptr<platform::MenuItem> Command(const char* caption, const char* tag) {
    auto item = std::make_shared<platform::MenuItem>(caption);
    item->SetTag(platform::Variant(std::string(tag)));
    return item;
}

}  // namespace

void UIMoviePlayer::WireFileCommands() {
    ListDragger->Paint.Set([this](QPainter& g) { ListDragger_Paint(g); });
    ListDragger->MouseDown.Set([this](int x, int y) { return ListDragger_MouseDown(x, y); });
    ListDragger->MouseDrag.Set([this](int x, int y) { ListDragger_MouseDrag(x, y); });
    ListDragger_Opening();
    GoToFileButton->Pressed.Set([this] { GoToFileButton_Pressed(); });
    MovieList->ConstructContextualMenu.Set(
        [this](std::shared_ptr<platform::MenuItem> base, int, int) {
            return MovieList_ConstructContextualMenu(base);
        });
    MovieList->ContextualMenuItemSelected.Set([this](std::shared_ptr<platform::MenuItem> item) {
        return MovieList_ContextualMenuItemSelected(item);
    });
    MovieList->CellAction.Set([this](int row, int column) { MovieList_CellAction(row, column); });
}

void UIMoviePlayer::ListDragger_Opening() { ListDragger->setCursor(Qt::SizeHorCursor); }

void UIMoviePlayer::ListDragger_Paint(QPainter& g) {
    const double w = ListDragger->width();
    const double h = ListDragger->height();
    g.setRenderHint(QPainter::Antialiasing, false);
    for (const double left : {w / 2 - 3, w / 2, w / 2 + 3})
        g.fillRect(QRectF(left, h / 3 - 2, 1, h / 3 + 1), platform::ToQColor(kGripLines));
}

bool UIMoviePlayer::ListDragger_MouseDown(int x, int) {
    MouseDownX = x;
    return true;
}

void UIMoviePlayer::ListDragger_MouseDrag(int x, int) {
    // The grip moves with the list's edge, so d is the travel since the last applied step.
    const int d = x - MouseDownX;
    if (ListDragger->x() + d < GoToFileButton->x() + GoToFileButton->width()) return;
    int listWidth = MovieList->width() + d;
    // The list stops where the movie view would have no width left, never giving it less.
    if (d > 0) listWidth = std::max(MovieList->width(), std::min(listWidth, width() - 4));
    if (listWidth == MovieList->width()) return;
    Anchors::SetWidth(MovieList, listWidth);
    Anchors::SetWidth(FolderToolbar, listWidth);
    PlaceMovieBesideList();
}

void UIMoviePlayer::GoToFileButton_Pressed() {
    const int row = MovieList->SelectedRowIndex();
    if (row < 0) return;
    if (const auto item = ListedMovie(MovieList->RowTagAt(row).ToString()))
        platform::RevealInFileManager(item->Path());
}

bool UIMoviePlayer::MovieList_ConstructContextualMenu(
    const std::shared_ptr<platform::MenuItem>& base) {
    base->AddMenu(Command("Rename File", "Rename"));
    base->AddMenu(Command("Reveal In Finder", "Reveal"));
    base->AddMenu(std::make_shared<platform::MenuItem>("-"));
    base->AddMenu(Command("Move to Trash", "Trash"));
    return true;
}

bool UIMoviePlayer::MovieList_ContextualMenuItemSelected(
    const std::shared_ptr<platform::MenuItem>& item) {
    if (!item) return false;
    const QString tag = QString::fromStdString(item->Tag().ToString());
    auto is = [&](const char* name) {
        return tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("Rename")) {
        const int row = MovieList->SelectedRowIndex();
        if (row >= 0) MovieList->EditCellAt(row, 0);
        return false;
    }
    if (is("Reveal")) return RevealSelectedFile();
    if (is("Trash")) TrashSelectedFile();
    return false;
}

bool UIMoviePlayer::RevealSelectedFile() {
    const auto item = ListedMovie(SelectedFile);
    return item && platform::RevealInFileManager(item->Path());
}

void UIMoviePlayer::TrashSelectedFile() {
    // Held: the question runs the event loop, and a rescan may drop the item meanwhile.
    const auto item = ListedMovie(SelectedFile);
    if (!item) return;
    const std::string question =
        "Are you sure you want to trash the file \"" + platform::FileName(item->Path()) + "\"";
    if (!platform::Dialogs::AskAction(question, "Move To Trash", "Cancel")) return;
    std::string reason;
    if (platform::MoveToTrash(item->Path(), reason)) return;
    const std::string text = "Unable to move file to trash.";
    platform::Dialogs::MessageBox(reason.empty() ? text : text + "\n\n" + reason);
}

void UIMoviePlayer::MovieList_CellAction(int row, int) {
    if (row < 0 || row >= MovieList->RowCount()) return;
    // Held: the failure message runs the event loop, and a rescan may drop the item meanwhile.
    const auto item = ListedMovie(MovieList->RowTagAt(row).ToString());
    if (!item) return;
    const std::string name =
        MovieList->CellTextAt(row).toStdString() + "." + platform::NameExtension(item->Path());
    const std::filesystem::path old = item->Path();
    if (const auto renamed = platform::RenameInPlace(old, name)) {
        item->Renamed(*renamed);
        SelectedFile = item->ShellPath();
        MovieList->SetRowTagAt(row, item->ShellPath());
        // The owner remembers the open movie by its path.
        if (File == old && *renamed != old) {
            File = *renamed;
            MovieLoaded(File);
        }
        return;
    }
    platform::Beep();
    platform::Dialogs::MessageBox("Sorry, renaming file failed!");
    if (row < MovieList->RowCount()) MovieList->SetCellTextAt(row, item->NameWithoutExtension());
}
