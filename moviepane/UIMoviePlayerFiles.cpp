// The pane's recordings folder: list and single-file layouts, the wiring of its recordings
// list, the ways a folder or movie is chosen (the two folder buttons and drops) and the note that
// says which chosen file cannot be read.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "controls/UIIconButton.h"
#include "media/MovieView.h"
#include "moviepane/MovieFolderItem.h"
#include "moviepane/MovieSession.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Colour.h"
#include "platform/Drawing.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/Label.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"

using platform::Anchors;

namespace {

constexpr int kFileNoteHeight = 20;
constexpr int kFileNoteInset = 6;
constexpr platform::Colour kFileNoteBackground{0x7A1616};
constexpr platform::Colour kFileNoteText{0xFFFFFF};

void SetFrameX(QWidget* w, int left, int width) {
    Anchors::SetBounds(w, left, w->y(), width, w->height());
}

}  // namespace

void UIMoviePlayer::CreateFileNote() {
    // Not one of the pane's designed members: it has no name among theirs.
    FileNote = new platform::Label(this);
    Anchors::Place(FileNote, Playback->x(), Playback->y(), Playback->width(), kFileNoteHeight,
                   Anchors::LockLeft | Anchors::LockRight | Anchors::LockTop);
    platform::FillBackground(FileNote, kFileNoteBackground, true);
    FileNote->SetTextColour(kFileNoteText);
    // A long name wraps, anywhere in it if it must, rather than run off the pane's edge.
    FileNote->SetMultiline(true);
    FileNote->setVisible(false);
    FileNote->installEventFilter(this);
    FileNoteTimer.SetPeriod(kFileNoteMs);
    FileNoteTimer.SetRunMode(platform::Timer::Mode::Off);
    FileNoteTimer.Action.Set([this] { HideFileNote(); });
}

void UIMoviePlayer::ShowFileNote(const std::filesystem::path& file) {
    if (file.empty()) return;
    FileNote->SetText("The file \"" + platform::FileName(file) + "\" cannot be read as a movie.");
    FitFileNote();
    FileNote->setVisible(true);
    FileNote->raise();
    // Again from now, for a second failure while the first is shown.
    FileNoteTimer.SetRunMode(platform::Timer::Mode::Off);
    FileNoteTimer.SetRunMode(platform::Timer::Mode::Single);
}

void UIMoviePlayer::FitFileNote() {
    const int lineHeight = std::max(1, QFontMetrics(FileNote->font()).lineSpacing());
    // One line sits centred in the note's design height, as it did before it could wrap.
    const int pad = std::max(0, kFileNoteHeight - lineHeight) / 2;
    FileNote->setContentsMargins(kFileNoteInset, pad, kFileNoteInset, pad);
    FileNote->SetMostLines(std::max(1, (Playback->height() - 2 * pad) / lineHeight));
    const int height = std::max(kFileNoteHeight, FileNote->ShownLineCount() * lineHeight + 2 * pad);
    if (height != FileNote->height())
        Anchors::SetBounds(FileNote, FileNote->x(), FileNote->y(), FileNote->width(), height);
}

void UIMoviePlayer::HideFileNote() {
    FileNoteTimer.SetRunMode(platform::Timer::Mode::Off);
    FileNote->setVisible(false);
}

void UIMoviePlayer::WireFileHandlers() {
    Recordings->MovieChosen.Set([this](const std::filesystem::path& file) { OpenMovieFile(file); });
    Recordings->SelectedRowPressed.Set([this](const std::filesystem::path& file) {
        // The open movie again only when its file is no longer the one that was opened, as a
        // recording opened before it was finished; a row chosen whose file gave no movie, again.
        const bool open = Session() && Session()->File() == file && !Playback->HasFailed();
        if (open && !Session()->FileChangedSinceOpened()) return;
        // Where it stood; a movie that never loaded starts at 0.
        const double position =
            !open || !std::isfinite(Playback->Duration()) ? 0.0 : Playback->Position();
        OpenMovieFile(file);
        if (File == file && position > 0) Playback->SetPosition(position);
    });
    Recordings->DoublePressed.Set([this] { EnterFullScreen(); });
    Recordings->RefreshDue.Set([this] { RefreshFiles(); });
    Recordings->RowReselected.Set([this] { setFocus(); });
    Recordings->Renamed.Set(
        [this](const std::filesystem::path& old, const std::filesystem::path& renamed) {
            Recordings_Renamed(old, renamed);
        });
    FolderButton->Pressed.Set([this] { FolderButton_Pressed(); });
    Controller->FolderButtonPressed.Set([this] { Controller_FolderButtonPressed(); });
    setAcceptDrops(true);
}

void UIMoviePlayer::RefreshFiles() {
    const std::filesystem::path& folder = Recordings->Folder;
    const bool haveFolder = !folder.empty() && platform::IsFolder(folder);
    if (!haveFolder || !ShowFolderList) {
        if (!haveFolder) Recordings->FolderRefresh.SetRunMode(platform::Timer::Mode::Off);
        ApplySingleFileLayout();
        return;
    }
    ApplyListLayout();
    Recordings->Rescan(File);
}

void UIMoviePlayer::ApplySingleFileLayout() {
    MovieList->hide();
    SetFrameX(Playback, 2, std::max(0, width() - 4));
    SetFrameX(Controller, Playback->x(), Playback->width());
    SetFrameX(FileNote, Playback->x(), Playback->width());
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
    SetFrameX(FileNote, Playback->x(), Playback->width());
}

void UIMoviePlayer::RefreshList() { Recordings->RefreshList(); }

void UIMoviePlayer::ReselectRow() { Recordings->ReselectRow(); }

int UIMoviePlayer::SortMovies(const std::shared_ptr<MovieFolderItem>& a,
                              const std::shared_ptr<MovieFolderItem>& b) {
    return RecordingsList::SortMovies(a, b);
}

void UIMoviePlayer::Recordings_Renamed(const std::filesystem::path& old,
                                       const std::filesystem::path& renamed) {
    if (renamed == old) return;
    FollowRename(old, renamed);
    RecordingRenamed(old, renamed);
}

void UIMoviePlayer::FollowRename(const std::filesystem::path& old,
                                 const std::filesystem::path& renamed) {
    Recordings->FollowRename(old, renamed);
    SessionsFollowRename(old, renamed);
    // A movie still opening opens the file by its new name, not the name it had.
    const platform::Movie shown = Playback->CurrentMovie();
    if (!shown.IsEmpty())
        if (auto now = platform::PathAfterRename(QFile::encodeName(shown.Path()).toStdString(), old,
                                                 renamed))
            Playback->FileRenamed(QFile::decodeName(now->c_str()));
    // The owner remembers the open movie by its path.
    if (auto now = platform::PathAfterRename(File, old, renamed); now && *now != File) {
        File = std::move(*now);
        MovieLoaded(File);
    }
}

void UIMoviePlayer::FolderButton_Pressed() {
    const auto item = Recordings->SelectedRowMovie();
    if (!item) return;
    File = item->Path();
    ShowFolderList = false;
    RefreshFiles();
}

void UIMoviePlayer::Controller_FolderButtonPressed() {
    if (!Recordings->Folder.empty() && platform::IsFolder(Recordings->Folder)) {
        ShowFolderList = !ShowFolderList;
        RefreshFiles();
        return;
    }
    if (File.empty()) return;
    const auto parent = platform::ParentFolder(File);
    if (!parent) return;
    Recordings->Folder = *parent;
    ShowFolderList = true;
    Recordings->FolderRefresh.SetRunMode(platform::Timer::Mode::Multiple);
    RefreshFiles();
}

void UIMoviePlayer::Event_DropObject(const std::filesystem::path& item) {
    if (item.empty()) return;
    HideFileNote();
    Recordings->Clear();
    if (platform::IsFolder(item)) {
        Recordings->Folder = item;
        ShowFolderList = true;
        // A take that cannot be read, as OBS leaves one when it dies mid-take, gives way to the
        // one before it; the note names it and the rows light the movie on show.
        droppedMovies_ = DroppedMovies{.rest = Recordings->NewestMoviesIn(item)};
        OpenNextDroppedMovie();
    } else {
        if (const auto parent = platform::ParentFolder(item)) Recordings->Folder = *parent;
        ShowFolderList = false;
        OpenMovieFile(item);
    }
    const std::filesystem::path& folder = Recordings->Folder;
    const bool haveFolder = !folder.empty() && platform::IsFolder(folder);
    Recordings->FolderRefresh.SetRunMode(haveFolder ? platform::Timer::Mode::Multiple
                                                    : platform::Timer::Mode::Off);
    RefreshFiles();
    // The emptied list is shown even when the rescan found nothing to add.
    RefreshList();
    SetOpacity(0);
}

void UIMoviePlayer::OpenNextDroppedMovie() {
    std::filesystem::path unreadable;
    // Each open may raise MovieLoaded, whose handler may open another movie and end the drop's.
    while (droppedMovies_) {
        DroppedMovies& dropped = *droppedMovies_;
        // The one tried last was refused.
        if (!dropped.trying.empty() && dropped.unreadable.empty())
            dropped.unreadable = dropped.trying;
        unreadable = dropped.unreadable;
        if (dropped.rest.empty()) break;
        dropped.trying = dropped.rest.front();
        dropped.rest.erase(dropped.rest.begin());
        const std::filesystem::path trying = dropped.trying;
        if (OpenAndAnnounce(trying)) {
            // Its row is lit now should the list stand already.
            Recordings->ReselectRow();
            if (!unreadable.empty()) ShowFileNote(unreadable);
            return;
        }
    }
    if (droppedMovies_) ShowFileNote(unreadable);
    droppedMovies_.reset();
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
