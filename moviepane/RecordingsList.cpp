#include "moviepane/RecordingsList.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "moviepane/MovieFolderItem.h"
#include "platform/Anchors.h"
#include "platform/Beep.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/Drawing.h"
#include "platform/FileTimes.h"
#include "platform/Files.h"
#include "platform/ListBox.h"
#include "platform/Menu.h"
#include "platform/Reveal.h"
#include "platform/Text.h"
#include "platform/Trash.h"

using platform::Anchors;

namespace {

constexpr platform::Colour kRowBackground{0x000000};
constexpr platform::Colour kActiveSelection{0xD09811};
constexpr platform::Colour kInactiveSelection{0x555555};
constexpr platform::Colour kRowText{0xFFFFFF};
constexpr platform::Colour kSelectedText{0x000000};
constexpr platform::Colour kRecordingText{0xFF0000};
constexpr int kRescanMs = 1000;
// A show stops a take every few minutes; a stop older than the quiet span matters no more.
constexpr std::size_t kRememberedStops = 16;

// Only the extension's letters ignore case; paths themselves compare exactly. A path ends in its
// name, and ".mov" holds no separator.
bool HasMovieName(const std::filesystem::path& entry) {
    const std::string_view name = entry.native();
    if (name.size() < 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    return platform::EqualsIgnoringAsciiCase(tail, ".mov") ||
           platform::EqualsIgnoringAsciiCase(tail, ".mp4");
}

// Only a plain file is a recording: a folder named like one would be renamed or trashed with
// everything in it.
bool IsMovieFile(const std::filesystem::path& entry) {
    return HasMovieName(entry) && platform::IsPlainFile(entry);
}

// Whether OBS's path names the file: the very file when the path is one on this machine, else the
// file of that name. OBS may run on Windows: its path separates with either slash.
bool NamesFile(const std::string& obsPath, const std::filesystem::path& file) {
    if (obsPath.empty()) return false;
    const std::size_t slash = obsPath.find_last_of("/\\");
    const std::string_view name =
        std::string_view(obsPath).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || platform::FileName(file) != name) return false;
    // A path that names no file here is on OBS's own machine: the folder shows it under its name.
    if (!platform::IsPlainFile(obsPath)) return true;
    std::error_code error;
    return std::filesystem::equivalent(file, obsPath, error);
}

std::string TagOf(const platform::ListBox& list, int row) { return list.RowTagAt(row).ToString(); }

std::shared_ptr<platform::MenuItem> Command(const char* caption, const char* tag) {
    auto item = std::make_shared<platform::MenuItem>(caption);
    item->SetTag(platform::Variant(std::string(tag)));
    return item;
}

}  // namespace

RecordingsList::RecordingsList(QWidget* parent) {
    MovieList = new platform::ListBox(parent);
    MovieList->setObjectName(QStringLiteral("MovieList"));
    Anchors::Place(MovieList, 2, 2, 168, 222,
                   Anchors::LockLeft | Anchors::LockTop | Anchors::LockBottom);
    MovieList->DefaultRowHeight = 24;
    MovieList->RequiresSelection = true;
    MovieList->setFocusPolicy(Qt::StrongFocus);
    MovieList->setFont(platform::SystemFont(13));

    FolderRefresh.SetPeriod(kRescanMs);
    FolderRefresh.SetRunMode(platform::Timer::Mode::Off);
    FolderRefresh.Action.Set([this] { FolderRefresh_Action(); });
    WireHandlers();
}

RecordingsList::~RecordingsList() {
    // The items' watches must not reach a list that is going.
    MovieFiles.clear();
}

void RecordingsList::WireHandlers() {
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
    MovieList->DoublePressed.Set([this] { DoublePressed(); });
    MovieList->FocusReceived.Set([this] { MovieList_FocusReceived(); });
    MovieList->EditEnded.Set([this] { MovieList_EditEnded(); });
    MovieList->ConstructContextualMenu.Set(
        [this](std::shared_ptr<platform::MenuItem> base, int, int) {
            return MovieList_ConstructContextualMenu(base);
        });
    MovieList->ContextualMenuItemSelected.Set([this](std::shared_ptr<platform::MenuItem> item) {
        return MovieList_ContextualMenuItemSelected(item);
    });
    MovieList->CellAction.Set([this](int row, int column) { MovieList_CellAction(row, column); });
}

void RecordingsList::SetRecordedFile(std::string file) {
    recordedFile_ = std::move(file);
    for (const auto& item : MovieFiles) item->SetNamedByRecorder(IsRecordedFile(item->Path()));
}

bool RecordingsList::IsRecordedFile(const std::filesystem::path& file) const {
    return NamesFile(recordedFile_, file);
}

void RecordingsList::RecordingStopped(const std::string& file) {
    if (file.empty()) return;
    std::erase(stoppedFiles_, file);
    stoppedFiles_.push_back(file);
    if (stoppedFiles_.size() > kRememberedStops) stoppedFiles_.pop_front();
    for (const auto& item : MovieFiles)
        if (NamesFile(file, item->Path())) item->SetStoppedByRecorder();
}

bool RecordingsList::IsStoppedFile(const std::filesystem::path& file) const {
    return std::any_of(stoppedFiles_.begin(), stoppedFiles_.end(),
                       [&](const std::string& stopped) { return NamesFile(stopped, file); });
}

void RecordingsList::StoppedFilesFollowRename(const std::filesystem::path& old,
                                              const std::filesystem::path& renamed) {
    for (auto& stopped : stoppedFiles_)
        if (auto now = platform::PathAfterRename(stopped, old, renamed)) stopped = now->string();
}

void RecordingsList::FollowRename(const std::filesystem::path& old,
                                  const std::filesystem::path& renamed) {
    StoppedFilesFollowRename(old, renamed);
    for (const auto& item : MovieFiles)
        if (auto now = platform::PathAfterRename(item->Path(), old, renamed))
            item->Renamed(std::move(*now));
    if (auto now = platform::PathAfterRename(SelectedFile, old, renamed))
        SelectedFile = now->string();
    // In place: the order (by creation time) and the selection stay, and no focus moves.
    for (int row = 0; row < MovieList->RowCount(); ++row) {
        if (auto now = platform::PathAfterRename(TagOf(*MovieList, row), old, renamed)) {
            MovieList->SetRowTagAt(row, now->string());
            MovieList->SetCellTextAt(row,
                                     QString::fromStdString(platform::NameWithoutExtension(*now)));
        }
    }
}

void RecordingsList::SetActive(bool value) {
    active_ = value;
    MovieList->viewport()->update();
}

void RecordingsList::Rescan(const std::filesystem::path& openFile) {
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
        if (!HasMovieName(entry)) continue;
        if (auto found = byPath.find(entry.native()); found != byPath.end()) {
            found->second->StillThere = true;
            // Again each time: OBS's file may appear here after OBS named it.
            found->second->SetNamedByRecorder(IsRecordedFile(entry));
            found->second->CheckFileSize();
            continue;
        }
        // Asked of new entries only: a listed one was a file when it was found.
        if (!platform::IsPlainFile(entry)) continue;
        auto item = std::make_shared<MovieFolderItem>(entry);
        item->StillThere = true;
        item->List = MovieList;
        item->SetNamedByRecorder(IsRecordedFile(entry));
        if (IsStoppedFile(entry)) item->SetStoppedByRecorder();
        item->CheckFileSize();
        byPath.emplace(item->ShellPath(), item.get());
        MovieFiles.push_back(std::move(item));
        changed = true;
    }

    bool currentVanished = false;
    const std::string openPath = openFile.string();
    std::erase_if(MovieFiles, [&](const std::shared_ptr<MovieFolderItem>& item) {
        if (item->StillThere) return false;
        if (item->ShellPath() == SelectedFile ||
            (!openFile.empty() && item->ShellPath() == openPath))
            currentVanished = true;
        item->StopWatch();
        changed = true;
        return true;
    });

    if (currentVanished) {
        // Strictly later only: of equal times the one earlier in the array is opened. A file
        // still being written would show nothing, or a part.
        const MovieFolderItem* newest = nullptr;
        for (const auto& item : MovieFiles) {
            if (item->Recording) continue;
            if (!newest ||
                (item->CreationDate() &&
                 (!newest->CreationDate() || *item->CreationDate() > *newest->CreationDate())))
                newest = item.get();
        }
        if (newest) MovieChosen(newest->Path());
    }
    if (changed) RefreshList();
}

void RecordingsList::Clear() {
    for (const auto& old : MovieFiles) old->StopWatch();
    MovieFiles.clear();
}

std::vector<std::filesystem::path> RecordingsList::NewestMoviesIn(
    const std::filesystem::path& folder) const {
    struct Found {
        std::filesystem::path file;
        std::optional<platform::DateTime> created;
    };
    std::vector<Found> found;
    for (const auto& entry :
         platform::FolderEntries(folder).value_or(std::vector<std::filesystem::path>{})) {
        if (!IsMovieFile(entry) || IsRecordedFile(entry)) continue;
        if (MovieFolderItem::RecentlyWritten(entry) && !IsStoppedFile(entry)) continue;
        found.push_back({entry, platform::CreationDate(entry)});
    }
    // Stable: the first met of equal times stays ahead.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.created && (!b.created || *a.created > *b.created);
    });
    std::vector<std::filesystem::path> movies;
    movies.reserve(found.size());
    for (auto& f : found) movies.push_back(std::move(f.file));
    return movies;
}

std::optional<std::filesystem::path> RecordingsList::NewestMovieIn(
    const std::filesystem::path& folder) const {
    auto movies = NewestMoviesIn(folder);
    if (movies.empty()) return std::nullopt;
    return std::move(movies.front());
}

std::shared_ptr<MovieFolderItem> RecordingsList::ListedMovie(const std::string& shellPath) const {
    for (const auto& item : MovieFiles) {
        if (item->ShellPath() == shellPath) return item;
    }
    return nullptr;
}

std::shared_ptr<MovieFolderItem> RecordingsList::SelectedRowMovie() const {
    const int row = MovieList->SelectedRowIndex();
    if (row < 0) return nullptr;
    return ListedMovie(TagOf(*MovieList, row));
}

void RecordingsList::FolderRefresh_Action() {
    RefreshDue();
    // Shows a change of Recording that needed no rebuild.
    MovieList->viewport()->update();
}

int RecordingsList::SortMovies(const std::shared_ptr<MovieFolderItem>& a,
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

void RecordingsList::RefreshList() {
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

void RecordingsList::ReselectRow() {
    const int row = RowOf(SelectedFile);
    if (row < 0) return;
    MovieList->SetSelectedRowIndex(row);
    RowReselected();
}

int RecordingsList::RowOf(const std::string& shellPath) const {
    for (int row = 0; row < MovieList->RowCount(); ++row)
        if (TagOf(*MovieList, row) == shellPath) return row;
    return -1;
}

void RecordingsList::MovieList_PaintCellBackground(QPainter& g, int row) {
    platform::Colour colour = kRowBackground;
    if (row == MovieList->SelectedRowIndex())
        colour = active_ ? kActiveSelection : kInactiveSelection;
    g.fillRect(QRect(0, 0, MovieList->viewport()->width(), MovieList->DefaultRowHeight),
               platform::ToQColor(colour));
}

void RecordingsList::MovieList_PaintCellText(QPainter& g, int row, int x, int y) {
    if (row < 0 || row >= MovieList->RowCount()) return;
    platform::Colour colour = row == MovieList->SelectedRowIndex() ? kSelectedText : kRowText;
    if (const auto item = ListedMovie(TagOf(*MovieList, row))) {
        if (item->Recording) colour = kRecordingText;
        item->DrawnRecording = item->Recording;
    }
    g.setPen(platform::ToQColor(colour));
    const QString text = QFontMetrics(g.font()).elidedText(
        MovieList->CellTextAt(row), Qt::ElideRight, std::max(0, MovieList->width() - 2 * x));
    g.drawText(x, y, platform::Isolated(text));
}

void RecordingsList::MovieList_SelectionChanged() {
    const int row = MovieList->SelectedRowIndex();
    // No selection (a rebuild emptied the list) keeps SelectedFile, so the rebuild finds it.
    if (row >= 0 && row < MovieList->RowCount()) SelectedFile = TagOf(*MovieList, row);
}

void RecordingsList::MovieOpened(const std::filesystem::path& file) {
    SelectedFile = file.string();
}

void RecordingsList::MovieBack(const std::filesystem::path& file) {
    SelectedFile = file.string();
    // The failed file's row, lit as it opened, must not stay lit for a movie it is not.
    const int row = RowOf(SelectedFile);
    MovieList->SetSelectedRowIndex(row);
    if (row >= 0) RowReselected();
    MovieList->viewport()->update();
}

bool RecordingsList::MovieList_CellPressed(int row) {
    if (row < 0 || row >= MovieList->RowCount()) return false;
    const std::string tag = TagOf(*MovieList, row);
    const auto item = ListedMovie(tag);
    if (item) {
        // The length now, not only at the last check: the click may fall between two checks.
        item->CheckFileSize();
        // Refused while it grows, and while its row still shows red.
        if (item->Recording || item->DrawnRecording) {
            platform::Beep();
            MovieList->viewport()->update();
            return true;
        }
    }
    if (tag == SelectedFile) {
        if (item) SelectedRowPressed(item->Path());
        return false;
    }
    if (!item) return false;
    MovieChosen(item->Path());
    // A file that gives no movie has sounded the alert; the open movie's row stays.
    if (SelectedFile != tag) return true;
    MovieList->SetSelectedRowIndex(row);
    return false;
}

void RecordingsList::MovieList_FocusReceived() {
    // The arrow keys belong to the window's playback commands, not to the list.
    MovieList->clearFocus();
}

void RecordingsList::MovieList_EditEnded() {
    if (rebuildPending_) RefreshList();
}

void RecordingsList::RevealSelectedRow() {
    if (const auto item = SelectedRowMovie()) platform::RevealInFileManager(item->Path());
}

bool RecordingsList::MovieList_ConstructContextualMenu(
    const std::shared_ptr<platform::MenuItem>& base) {
    base->AddMenu(Command("Rename File", "Rename"));
    base->AddMenu(Command("Reveal In Finder", "Reveal"));
    base->AddMenu(std::make_shared<platform::MenuItem>("-"));
    base->AddMenu(Command("Move to Trash", "Trash"));
    return true;
}

bool RecordingsList::MovieList_ContextualMenuItemSelected(
    const std::shared_ptr<platform::MenuItem>& item) {
    if (!item) return false;
    const QString tag = QString::fromStdString(item->Tag().ToString());
    auto is = [&](const char* name) {
        return tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // A right click on a row acts on that row; one below the rows, on the open movie.
    const int pointed = MovieList->ContextualRow();
    const bool onRow = pointed >= 0 && pointed < MovieList->RowCount();
    const std::string file = onRow ? TagOf(*MovieList, pointed) : SelectedFile;
    if (is("Rename")) {
        const int row = onRow ? pointed : MovieList->SelectedRowIndex();
        if (row >= 0) MovieList->EditCellAt(row, 0);
        return false;
    }
    if (is("Reveal")) return RevealFile(file);
    if (is("Trash")) TrashFile(file);
    return false;
}

bool RecordingsList::RevealFile(const std::string& file) {
    const auto item = ListedMovie(file);
    return item && platform::RevealInFileManager(item->Path());
}

void RecordingsList::TrashFile(const std::string& file) {
    // Held: the question runs the event loop, and a rescan may drop the item meanwhile.
    const auto item = ListedMovie(file);
    if (!item) return;
    const std::string question =
        "Are you sure you want to trash the file \"" + platform::FileName(item->Path()) + "\"";
    if (!platform::Dialogs::AskAction(question, "Move To Trash", "Cancel")) return;
    std::string reason;
    if (platform::MoveToTrash(item->Path(), reason)) return;
    const std::string text = "Unable to move file to trash.";
    platform::Dialogs::MessageBox(reason.empty() ? text : text + "\n\n" + reason);
}

void RecordingsList::MovieList_CellAction(int row, int) {
    if (row < 0 || row >= MovieList->RowCount()) return;
    // Held: the failure message runs the event loop, and a rescan may drop the item meanwhile.
    const auto item = ListedMovie(MovieList->RowTagAt(row).ToString());
    if (!item) return;
    const std::string name =
        MovieList->CellTextAt(row).toStdString() + "." + platform::NameExtension(item->Path());
    const std::filesystem::path old = item->Path();
    if (const auto renamed = platform::RenameInPlace(old, name)) {
        // Only the open movie's row carries SelectedFile along.
        const bool open = item->ShellPath() == SelectedFile;
        StoppedFilesFollowRename(old, *renamed);
        item->Renamed(*renamed);
        if (open) SelectedFile = item->ShellPath();
        MovieList->SetRowTagAt(row, item->ShellPath());
        Renamed(old, *renamed);
        return;
    }
    platform::Beep();
    platform::Dialogs::MessageBox("Sorry, renaming file failed!");
    if (row < MovieList->RowCount()) MovieList->SetCellTextAt(row, item->NameWithoutExtension());
}
