#pragma once
// A pane's recordings list: the list view of one folder's movies, newest first, with the
// folder's rescan and each recording's growth watch, and the list's own file commands
// (reveal, rename, trash). It owns no layout and opens no movie itself: it raises events for
// what its pane must do.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Event.h"
#include "platform/Timer.h"

class MovieFolderItem;
class QPainter;
class QWidget;

namespace platform {
class ListBox;
class MenuItem;
}  // namespace platform

class RecordingsList {
public:
    // The list view is made as a child of parent, which places it.
    explicit RecordingsList(QWidget* parent);
    ~RecordingsList();
    RecordingsList(const RecordingsList&) = delete;
    RecordingsList& operator=(const RecordingsList&) = delete;

    // A listed movie to open: pressed, or the newest when the open one left the folder.
    platform::Event<void(const std::filesystem::path& file)> MovieChosen;
    // The row of SelectedFile was pressed: the pane opens it again, where it stands, when it is
    // not the open movie as it was opened.
    platform::Event<void(const std::filesystem::path& file)> SelectedRowPressed;
    platform::Event<void()> DoublePressed;
    // The rescan period has passed.
    platform::Event<void()> RefreshDue;
    // The selected row was found again after a rebuild.
    platform::Event<void()> RowReselected;
    // A listed recording now goes by another name; old and renamed may be equal.
    platform::Event<void(const std::filesystem::path& old, const std::filesystem::path& renamed)>
        Renamed;

    platform::ListBox* MovieList;
    // Shell path of the selected or open movie; empty for none.
    std::string SelectedFile;
    std::filesystem::path Folder;
    // The recordings of Folder, in the order of the last sort with later finds at the end.
    std::vector<std::shared_ptr<MovieFolderItem>> MovieFiles;
    platform::Timer FolderRefresh;

    // The pane opened this movie: it becomes SelectedFile.
    void MovieOpened(const std::filesystem::path& file);
    // The pane went back to an earlier movie (a later file gave none), or to none (an empty
    // path): it is SelectedFile again, and its row is selected; with no row for it (another
    // folder's movie, or none), no row is.
    void MovieBack(const std::filesystem::path& file);

    // The file OBS records to, as it named it (a path on OBS's machine); empty for none. Its row
    // is drawn red and refused while it is named: the very file when the path is one on this
    // machine, else the listed file of that name. Named no longer, it opens at once.
    void SetRecordedFile(std::string file);
    const std::string& RecordedFile() const { return recordedFile_; }
    // OBS said it stopped recording to this file (a path on OBS's machine, matched as the recorded
    // file is): its row, now or in a list built later, is finished at once, not red however
    // lately it was written, and a drop may open it. Also for a recording OBS never named to the
    // list, as one the link joined late.
    void RecordingStopped(const std::string& file);

    // A file was renamed elsewhere (in another pane's list): its item, its row's text and tag and
    // SelectedFile follow the new name, so the rescan finds it again rather than taking it for
    // gone.
    void FollowRename(const std::filesystem::path& old, const std::filesystem::path& renamed);

    // The selection is painted amber while the pane is active.
    void SetActive(bool value);
    // Follows Folder: adds new recordings, checks the growth of the known ones and drops the
    // vanished ones. When the open or selected one vanished, the newest left that is not being
    // recorded is chosen.
    void Rescan(const std::filesystem::path& openFile);
    // Forgets every recording and stops their watches; the rows stay until the next rebuild.
    void Clear();
    // Rebuilds every row from MovieFiles, newest first, and reselects SelectedFile's row.
    // Waits for an open row editor to close.
    void RefreshList();
    void ReselectRow();
    // Newest creation time first; a missing item last.
    static int SortMovies(const std::shared_ptr<MovieFolderItem>& a,
                          const std::shared_ptr<MovieFolderItem>& b);
    // The movies of a folder that are not being recorded (neither named by OBS nor, unless OBS
    // said it stopped it, written within the growth watch's quiet span), newest creation time
    // first; of equal times, and among those without one, in the order the folder lists them,
    // and those without a time last.
    std::vector<std::filesystem::path> NewestMoviesIn(const std::filesystem::path& folder) const;
    // The first of NewestMoviesIn; none when the folder holds no such movie.
    std::optional<std::filesystem::path> NewestMovieIn(const std::filesystem::path& folder) const;
    // The recording of the selected row; null when no row is selected.
    std::shared_ptr<MovieFolderItem> SelectedRowMovie() const;
    void RevealSelectedRow();

private:
    void WireHandlers();
    bool IsRecordedFile(const std::filesystem::path& file) const;
    bool IsStoppedFile(const std::filesystem::path& file) const;
    // Stopped files keep naming a listed file that was renamed.
    void StoppedFilesFollowRename(const std::filesystem::path& old,
                                  const std::filesystem::path& renamed);
    // The listed recording with this shell path; null when none is listed.
    std::shared_ptr<MovieFolderItem> ListedMovie(const std::string& shellPath) const;
    // The row tagged with this shell path; -1 when none is.
    int RowOf(const std::string& shellPath) const;
    void MovieList_PaintCellBackground(QPainter& g, int row);
    void MovieList_PaintCellText(QPainter& g, int row, int x, int y);
    void MovieList_SelectionChanged();
    bool MovieList_CellPressed(int row);
    void MovieList_FocusReceived();
    void MovieList_EditEnded();
    bool MovieList_ConstructContextualMenu(const std::shared_ptr<platform::MenuItem>& base);
    bool MovieList_ContextualMenuItemSelected(const std::shared_ptr<platform::MenuItem>& item);
    void MovieList_CellAction(int row, int column);
    bool RevealFile(const std::string& shellPath);
    void TrashFile(const std::string& shellPath);
    void FolderRefresh_Action();

    std::string recordedFile_;
    // The files OBS said it stopped, newest last; a few are enough, since the growth watch's quiet
    // span tells an older one finished as well.
    std::deque<std::string> stoppedFiles_;
    bool active_ = false;
    // A rebuild asked for while a row's editor was open; it runs when the edit ends.
    bool rebuildPending_ = false;
};
