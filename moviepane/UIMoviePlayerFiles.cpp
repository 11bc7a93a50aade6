// The pane's recordings folder: list and single-file layouts, the rescan, the recordings list
// view and the ways a folder or movie is chosen (the two folder buttons and drops).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "controls/UIIconButton.h"
#include "moviepane/MovieFolderItem.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Beep.h"
#include "platform/Colour.h"
#include "platform/Drawing.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/ListBox.h"
#include "platform/MovieView.h"
#include "playback/UIMediaPlayerController.h"

using platform::Anchors;

namespace {

constexpr platform::Colour kRowBackground{0x000000};
constexpr platform::Colour kActiveSelection{0xD09811};
constexpr platform::Colour kInactiveSelection{0x555555};
constexpr platform::Colour kRowText{0xFFFFFF};
constexpr platform::Colour kSelectedText{0x000000};
constexpr platform::Colour kRecordingText{0xFF0000};

// Only the extension's letters ignore case; paths themselves compare exactly.
bool IsMovieName(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".mov" || tail == ".mp4";
}

std::string TagOf(const platform::ListBox& list, int row) { return list.RowTagAt(row).ToString(); }

void SetFrameX(QWidget* w, int left, int width) {
    Anchors::SetBounds(w, left, w->y(), width, w->height());
}

}  // namespace

void UIMoviePlayer::WireFileHandlers() {
    // Rows a rebuild does not reach, and an empty folder, stay black.
    QPalette palette = MovieList->palette();
    palette.setColor(QPalette::Base, platform::ToQColor(kRowBackground));
    MovieList->setPalette(palette);
    MovieList->PaintCellBackground.Set([this](QPainter& g, int row, int) {
        MovieList_PaintCellBackground(g, row);
        return true;
    });
    MovieList->PaintCellText.Set([this](QPainter& g, int row, int, int x, int y) {
        MovieList_PaintCellText(g, row, x, y);
        return true;
    });
    MovieList->SelectionChanged.Set([this] { MovieList_SelectionChanged(); });
    MovieList->CellPressed.Set(
        [this](int row, int, int, int) { return MovieList_CellPressed(row); });
    MovieList->DoublePressed.Set([this] { MovieList_DoublePressed(); });
    MovieList->FocusReceived.Set([this] { MovieList_FocusReceived(); });
    MovieList->EditEnded.Set([this] { MovieList_EditEnded(); });
    FolderButton->Pressed.Set([this] { FolderButton_Pressed(); });
    Controller->FolderButtonPressed.Set([this] { Controller_FolderButtonPressed(); });
    setAcceptDrops(true);
}

void UIMoviePlayer::RefreshFiles() {
    const bool haveFolder = !Folder.empty() && platform::IsFolder(Folder);
    if (!haveFolder || !ShowFolderList) {
        if (!haveFolder) FolderRefresh.SetRunMode(platform::Timer::Mode::Off);
        ApplySingleFileLayout();
        return;
    }
    ApplyListLayout();
    Rescan();
}

void UIMoviePlayer::ApplySingleFileLayout() {
    MovieList->hide();
    SetFrameX(Playback, 2, std::max(0, width() - 4));
    SetFrameX(Controller, Playback->x(), Playback->width());
    Controller->HasFolderButton = true;
    Controller->FolderButton->setEnabled(true);
    Controller->RefreshControls();
    FolderButton->hide();
    GoToFileButton->hide();
    ListDragger->hide();
}

void UIMoviePlayer::ApplyListLayout() {
    MovieList->show();
    PlaceMovieBesideList();
    Controller->HasFolderButton = false;
    Controller->RefreshControls();
    FolderButton->show();
    GoToFileButton->show();
    ListDragger->show();
}

void UIMoviePlayer::PlaceMovieBesideList() {
    SetFrameX(Playback, MovieList->x() + MovieList->width(),
              std::max(0, width() - MovieList->width() - 4));
    SetFrameX(Controller, Playback->x(), Playback->width());
}

void UIMoviePlayer::Rescan() {
    // A folder that cannot be listed now (a stale mount) removes nothing; the next tick retries.
    const auto entries = platform::FolderEntries(Folder);
    if (!entries) return;
    // Keys view the items' own paths, which live as long as the items.
    std::unordered_map<std::string_view, MovieFolderItem*> byPath;
    byPath.reserve(MovieFiles.size() + entries->size());
    for (const auto& item : MovieFiles) {
        item->StillThere = false;
        byPath.emplace(item->ShellPath(), item.get());
    }
    bool changed = false;
    for (const auto& entry : *entries) {
        // A path ends in its name, and ".mov" holds no separator.
        if (!IsMovieName(entry.native())) continue;
        if (auto found = byPath.find(entry.native()); found != byPath.end()) {
            found->second->StillThere = true;
            found->second->CheckFileSize();
            continue;
        }
        auto item = std::make_shared<MovieFolderItem>(entry);
        item->StillThere = true;
        item->MoviePlayer = this;
        item->CheckFileSize();
        byPath.emplace(item->ShellPath(), item.get());
        MovieFiles.push_back(std::move(item));
        changed = true;
    }

    bool currentVanished = false;
    const std::string openPath = File.string();
    std::erase_if(MovieFiles, [&](const std::shared_ptr<MovieFolderItem>& item) {
        if (item->StillThere) return false;
        if (item->ShellPath() == SelectedFile || (!File.empty() && item->ShellPath() == openPath))
            currentVanished = true;
        item->StopWatch();
        changed = true;
        return true;
    });

    if (currentVanished && !MovieFiles.empty()) {
        // Strictly later only: of equal times the one earlier in the array is opened.
        const MovieFolderItem* newest = MovieFiles.front().get();
        for (const auto& item : MovieFiles) {
            if (item->CreationDate() &&
                (!newest->CreationDate() || *item->CreationDate() > *newest->CreationDate()))
                newest = item.get();
        }
        OpenMovieFile(newest->Path());
    }
    if (changed) RefreshList();
}

std::shared_ptr<MovieFolderItem> UIMoviePlayer::ListedMovie(const std::string& shellPath) const {
    for (const auto& item : MovieFiles) {
        if (item->ShellPath() == shellPath) return item;
    }
    return nullptr;
}

void UIMoviePlayer::FolderRefresh_Action() {
    RefreshFiles();
    // Shows a change of Recording that needed no rebuild.
    MovieList->viewport()->update();
}

int UIMoviePlayer::SortMovies(const std::shared_ptr<MovieFolderItem>& a,
                              const std::shared_ptr<MovieFolderItem>& b) {
    if (!a) return 1;
    if (!b) return -1;
    const auto& ta = a->CreationDate();
    const auto& tb = b->CreationDate();
    // A file without any time sorts as the oldest.
    if (!ta && !tb) return 0;
    if (!ta) return 1;
    if (!tb) return -1;
    if (*ta < *tb) return 1;
    if (*tb < *ta) return -1;
    return 0;
}

void UIMoviePlayer::RefreshList() {
    // A rebuild would close a rename editor and lose the typing.
    if (MovieList->IsEditing()) {
        rebuildPending_ = true;
        return;
    }
    rebuildPending_ = false;
    MovieList->RemoveAllRows();
    MovieList->RequiresSelection = false;
    std::stable_sort(MovieFiles.begin(), MovieFiles.end(),
                     [](const auto& a, const auto& b) { return SortMovies(a, b) < 0; });
    for (const auto& item : MovieFiles) {
        MovieList->AddRow(item->NameWithoutExtension());
        MovieList->SetRowTagAt(MovieList->RowCount() - 1, item->ShellPath());
    }
    ReselectRow();
    MovieList->RequiresSelection = true;
    MovieList->viewport()->update();
}

void UIMoviePlayer::ReselectRow() {
    for (int row = 0; row < MovieList->RowCount(); ++row) {
        if (TagOf(*MovieList, row) != SelectedFile) continue;
        MovieList->SetSelectedRowIndex(row);
        setFocus();
        return;
    }
}

void UIMoviePlayer::MovieList_PaintCellBackground(QPainter& g, int row) {
    platform::Colour colour = kRowBackground;
    if (row == MovieList->SelectedRowIndex())
        colour = Active() ? kActiveSelection : kInactiveSelection;
    g.fillRect(QRect(0, 0, MovieList->viewport()->width(), MovieList->DefaultRowHeight),
               platform::ToQColor(colour));
}

void UIMoviePlayer::MovieList_PaintCellText(QPainter& g, int row, int x, int y) {
    if (row < 0 || row >= MovieList->RowCount()) return;
    platform::Colour colour = row == MovieList->SelectedRowIndex() ? kSelectedText : kRowText;
    if (const auto item = ListedMovie(TagOf(*MovieList, row)); item && item->Recording)
        colour = kRecordingText;
    g.setPen(platform::ToQColor(colour));
    const QString text = QFontMetrics(g.font()).elidedText(
        MovieList->CellTextAt(row), Qt::ElideRight, std::max(0, MovieList->width() - 2 * x));
    g.drawText(x, y, text);
}

void UIMoviePlayer::MovieList_SelectionChanged() {
    const int row = MovieList->SelectedRowIndex();
    // No selection (a rebuild emptied the list) keeps SelectedFile, so the rebuild finds it.
    if (row >= 0 && row < MovieList->RowCount()) SelectedFile = TagOf(*MovieList, row);
}

bool UIMoviePlayer::MovieList_CellPressed(int row) {
    if (row < 0 || row >= MovieList->RowCount()) return false;
    const std::string tag = TagOf(*MovieList, row);
    if (tag == SelectedFile) return false;
    const auto item = ListedMovie(tag);
    if (!item) return false;
    if (item->Recording) {
        platform::Beep();
        return true;
    }
    OpenMovieFile(item->Path());
    // A file that gives no movie has sounded the alert; the open movie's row stays.
    if (SelectedFile != tag) return true;
    MovieList->SetSelectedRowIndex(row);
    return false;
}

void UIMoviePlayer::MovieList_DoublePressed() { EnterFullScreen(); }

void UIMoviePlayer::MovieList_FocusReceived() {
    // The arrow keys belong to the window's playback commands, not to the list.
    MovieList->clearFocus();
}

void UIMoviePlayer::MovieList_EditEnded() {
    if (rebuildPending_) RefreshList();
}

void UIMoviePlayer::FolderButton_Pressed() {
    const int row = MovieList->SelectedRowIndex();
    if (row < 0) return;
    const auto item = ListedMovie(TagOf(*MovieList, row));
    if (!item) return;
    File = item->Path();
    ShowFolderList = false;
    RefreshFiles();
}

void UIMoviePlayer::Controller_FolderButtonPressed() {
    if (!Folder.empty() && platform::IsFolder(Folder)) {
        ShowFolderList = !ShowFolderList;
        RefreshFiles();
        return;
    }
    if (File.empty()) return;
    const auto parent = platform::ParentFolder(File);
    if (!parent) return;
    Folder = *parent;
    ShowFolderList = true;
    FolderRefresh.SetRunMode(platform::Timer::Mode::Multiple);
    RefreshFiles();
}

void UIMoviePlayer::Event_DropObject(const std::filesystem::path& item) {
    if (item.empty()) return;
    for (const auto& old : MovieFiles) old->StopWatch();
    MovieFiles.clear();
    if (platform::IsFolder(item)) {
        Folder = item;
        ShowFolderList = true;
        std::optional<std::filesystem::path> candidate;
        std::optional<platform::DateTime> candidateTime;
        for (const auto& entry :
             platform::FolderEntries(item).value_or(std::vector<std::filesystem::path>{})) {
            if (!IsMovieName(platform::FileName(entry))) continue;
            const auto created = platform::CreationDate(entry);
            if (!candidate || (created && (!candidateTime || *created > *candidateTime))) {
                candidate = entry;
                candidateTime = created;
            }
        }
        if (candidate) OpenMovieFile(*candidate);
    } else {
        if (const auto parent = platform::ParentFolder(item)) Folder = *parent;
        ShowFolderList = false;
        OpenMovieFile(item);
    }
    const bool haveFolder = !Folder.empty() && platform::IsFolder(Folder);
    FolderRefresh.SetRunMode(haveFolder ? platform::Timer::Mode::Multiple
                                        : platform::Timer::Mode::Off);
    RefreshFiles();
    // The emptied list is shown even when the rescan found nothing to add.
    RefreshList();
    SetOpacity(0);
}

void UIMoviePlayer::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    event->ignore();
}

void UIMoviePlayer::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls()) return event->ignore();
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const std::filesystem::path item = url.toLocalFile().toStdString();
        event->acceptProposedAction();
        platform::Guard([&] { Event_DropObject(item); });
        return;
    }
    event->ignore();
}
