#pragma once
// One movie player pane: a recordings list with its toolbar, a movie view with the live camera
// over it, the playback control bar under it and the cue timeline under the bar. The owner
// marks it active and hears its playback, link and pointer events; the pane itself never knows
// its sibling. Presses reach the owner first through MouseDown (true claims them, and only a
// claimed press gets MouseDrag and MouseUp).
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "moviepane/PlayerSurface.h"
#include "moviepane/RecordingsList.h"
#include "platform/Canvas.h"
#include "platform/Event.h"
#include "platform/Timer.h"
#include "platform/WheelUnits.h"

class LogEvent;
class MovieFolderItem;
class UIIconButton;
class UIToolbar;

namespace platform {
class Label;
class ListBox;
}  // namespace platform

class UIMoviePlayer : public platform::Canvas, public PlayerSurface {
public:
    explicit UIMoviePlayer(QWidget* parent = nullptr);
    ~UIMoviePlayer() override;

    platform::Event<void()> DoubleClicked;
    platform::Event<void()> LinkDisable;
    platform::Event<void()> LinkEnable;
    // Seconds from the link anchor.
    platform::Event<void(double offset)> LinkOffset;
    platform::Event<void(const std::filesystem::path& file)> MovieLoaded;
    // A file was renamed from this pane's list, which the pane has followed; the owner has the
    // other players that may hold it follow too (FollowRename).
    platform::Event<void(const std::filesystem::path& old, const std::filesystem::path& renamed)>
        RecordingRenamed;
    platform::Event<void()> MovieStarted;
    platform::Event<void()> MovieStopped;

    bool Active() const { return activePrv_; }
    // Repaints the frame and the list only on a change.
    void SetActive(bool value);

    // Set by the main window's table; nothing reads it.
    bool AllowSelectionChange = false;
    bool ShowFolderList = false;
    std::filesystem::path File;
    // The recordings folder with its list, its rescan and the selected file.
    std::unique_ptr<RecordingsList> Recordings;

    // The control bar takes its link anchor, or clears it; neither raises an event.
    void EnableLink();
    void DisableLink();

    void EnterFullScreen() override;
    // An empty path does nothing. A file that gives no movie sounds the alert and changes
    // nothing; a movie becomes the pane's file, gets its time origin and is announced.
    void OpenMovieFile(const std::filesystem::path& file) override;
    // A file was renamed: the pane's File (announced as a load, so the owner remembers the new
    // path), its list's row and SelectedFile, and its sessions follow it when they are of it. The
    // movie on show plays on without a new load.
    void FollowRename(const std::filesystem::path& old, const std::filesystem::path& renamed);
    // Lays the pane out for list or single-file mode and, in list mode, rescans the folder.
    void RefreshFiles();
    // The recordings list's own rebuild, reselection and order.
    void RefreshList();
    void ReselectRow();
    static int SortMovies(const std::shared_ptr<MovieFolderItem>& a,
                          const std::shared_ptr<MovieFolderItem>& b);
    // A dropped file or folder: the folder is listed and its newest movie opened, a file is
    // opened alone with its folder kept for the control bar's folder button.
    void Event_DropObject(const std::filesystem::path& item);

    // Children, in creation order (later ones draw on top); the surface's Playback,
    // CaptureOverlay, Controller and Timeline come after ListDragger, MovieList before the
    // Controller.
    UIToolbar* FolderToolbar;
    UIIconButton* FolderButton;
    UIIconButton* GoToFileButton;
    platform::Canvas* ListDragger;
    // Made and handled by Recordings; the pane places it.
    platform::ListBox* MovieList;
    // A line over the top of the movie view that says, in words, which file the pane could not
    // read as a movie; hidden until one fails, and again once a movie opens, a drop comes or
    // kFileNoteMs have passed (FileNoteTimer).
    platform::Label* FileNote;
    platform::Timer FileNoteTimer;
    static constexpr int kFileNoteMs = 10000;

protected:
    void Event_Paint(QPainter& g) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool Event_MouseDown(int x, int y) override;
    // Deltas in wheel units, positive toward the end; true when it scrubbed or zoomed.
    bool Event_MouseWheel(int x, int y, int deltaX, int deltaY);
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Read by the pane itself and through the interface only.
    using PlayerSurface::SearchWindowOpen;

    void CreateControls();
    void Opening();
    void Controller_LinkButtonPressed();
    void Controller_TimelineButtonPressed();
    void Timeline_ClickedEvent(const std::shared_ptr<LogEvent>& event);
    void Playback_Failed();
    void WireFileHandlers();
    void CreateFileNote();
    // Says the file cannot be read, or says nothing more.
    void ShowFileNote(const std::filesystem::path& file);
    void HideFileNote();
    // The note takes as many lines as its words need at its width, within the movie view.
    void FitFileNote();
    // Opens the dropped folder's next movie, one open at a time: on to the next one as soon as
    // one is refused, at once or by the view.
    void OpenNextDroppedMovie();
    // True when the file opened; the note says so when it did not.
    bool OpenAndAnnounce(const std::filesystem::path& file);
    void ApplySingleFileLayout();
    void ApplyListLayout();
    void Recordings_Renamed(const std::filesystem::path& old, const std::filesystem::path& renamed);
    void WireFileCommands();
    void ListDragger_Opening();
    void ListDragger_Paint(QPainter& g);
    bool ListDragger_MouseDown(int x, int y);
    void ListDragger_MouseDrag(int x, int y);
    // The movie view and the control bar fill the width right of the list.
    void PlaceMovieBesideList();
    void GoToFileButton_Pressed();
    void FolderButton_Pressed();
    void Controller_FolderButtonPressed();

    bool activePrv_ = false;
    // Ticks of the last press counted for a double click; none before the first.
    std::optional<double> LastClickEvent;
    int MouseDownX = 0;
    // The owner claimed a press on the timeline strip and gets its drag and release.
    bool ownerHoldsTimelinePress_ = false;
    platform::WheelUnits wheelUnits_;
    int playbackFailedKey_ = 0;
    // A dropped folder's movies still to be tried should the one being tried be refused, newest
    // first; any other open or drop ends it.
    struct DroppedMovies {
        std::vector<std::filesystem::path> rest;
        std::filesystem::path trying;
        // The newest of them that could not be read: the note keeps naming it.
        std::filesystem::path unreadable;
    };
    std::optional<DroppedMovies> droppedMovies_;
};
