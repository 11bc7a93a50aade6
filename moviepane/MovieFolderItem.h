#pragma once
// One recording in a pane's folder: its path, the names and creation time read once when it
// is found, and what tells a file still being written (Recording): the recorder naming it, or a
// watch on its length.
#include <QPointer>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/DateTime.h"
#include "platform/Timer.h"

namespace platform {
class ListBox;
}  // namespace platform

class MovieFolderItem {
public:
    // A file last written within kQuietTicks counts as growing from that write on: the list may
    // first see a recording between two of its writer's steps. The watch runs from here until a
    // check finds it quiet, or OBS says it stopped the file.
    explicit MovieFolderItem(std::filesystem::path path);
    MovieFolderItem(const MovieFolderItem&) = delete;
    MovieFolderItem& operator=(const MovieFolderItem&) = delete;

    // Found by the last rescan.
    bool StillThere = false;
    // Still being written: OBS names it as the file it records to, or its length grew within the
    // last kQuietTicks (a recorder writing in bursts keeps it set between them) and OBS has not
    // said it finished the file. The row is drawn from it and a click is refused by it.
    bool Recording = false;
    std::uint64_t LastObservedFileSize = 0;
    // Its row was last drawn as Recording.
    bool DrawnRecording = false;
    // How long a file OBS does not name must stay the same length to count as finished (Clock
    // ticks, 1/60 s): OBS's mp4 writer on a still picture adds 64 KiB steps 3 to 4 s apart, so
    // ten seconds keep a writer of about 52 kbit/s and more marked between its steps.
    static constexpr double kQuietTicks = 600;
    // The list view that shows the item; an item never keeps its list alive.
    QPointer<platform::ListBox> List;

    // Growth marks the item Recording and keeps the watch running; no growth for kQuietTicks
    // clears both, unless OBS names the file. A change of Recording repaints the list at once.
    // The list is never rebuilt here: growth changes neither which files are listed nor their
    // order.
    void CheckFileSize();
    // OBS names the file as the one it records to, or no longer does: it has stopped, and the
    // growth seen so far is forgotten, so the file opens at once.
    void SetNamedByRecorder(bool named);
    bool NamedByRecorder() const { return named_; }
    // OBS said it stopped recording to this file: it is finished as it stands, however lately it
    // was written, until its length changes (someone writes it again, or a copy of OBS's file is
    // still arriving), when its growth tells again.
    void SetStoppedByRecorder();
    // Called when the item leaves its list.
    void StopWatch();
    // The file now goes by this path in the same folder; its creation time is its own still.
    void Renamed(std::filesystem::path path);

    // The file was written within the quiet span before now, as a file that still grows is.
    static bool RecentlyWritten(const std::filesystem::path& file);

    const std::filesystem::path& Path() const { return path_; }
    const std::string& ShellPath() const { return shellPath_; }
    const QString& NameWithoutExtension() const { return rowText_; }
    const std::optional<platform::DateTime>& CreationDate() const { return created_; }
    // The growth watch, every 150 ms.
    platform::Timer& FileSizeCheckTimer() { return fileSizeCheckTimer_; }

private:
    // Recording from the recorder's naming and the growth; repaints the row on a change.
    void Update();

    std::filesystem::path path_;
    std::string shellPath_;
    QString rowText_;
    std::optional<platform::DateTime> created_;
    bool named_ = false;
    bool stopped_ = false;
    std::uint64_t stoppedLength_ = 0;
    bool growing_ = false;
    double lastGrowth_ = 0;
    platform::Timer fileSizeCheckTimer_;
};
