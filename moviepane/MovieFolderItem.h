#pragma once
// One recording in a pane's folder: its path, the names and creation time read once when it
// is found, and a watch on its length that tells a file still being written (Recording).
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
    // The watch runs from here until a check finds no growth.
    explicit MovieFolderItem(std::filesystem::path path);
    MovieFolderItem(const MovieFolderItem&) = delete;
    MovieFolderItem& operator=(const MovieFolderItem&) = delete;

    // Found by the last rescan.
    bool StillThere = false;
    // The length grew within the last kQuietTicks: a recorder writing in bursts keeps it set
    // between them. The row is drawn from it and a click is refused by it.
    bool Recording = false;
    std::uint64_t LastObservedFileSize = 0;
    // Its row was last drawn as Recording.
    bool DrawnRecording = false;
    // How long a file must stay the same length to count as finished (Clock ticks, 1/60 s).
    static constexpr double kQuietTicks = 60;
    // The list view that shows the item; an item never keeps its list alive.
    QPointer<platform::ListBox> List;

    // Growth marks the item Recording and keeps the watch running; no growth for kQuietTicks
    // clears both. A change of Recording repaints the list at once. The list is never rebuilt
    // here: growth changes neither which files are listed nor their order.
    void CheckFileSize();
    // Called when the item leaves its list.
    void StopWatch();
    // The file now goes by this path in the same folder; its creation time is its own still.
    void Renamed(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }
    const std::string& ShellPath() const { return shellPath_; }
    const QString& NameWithoutExtension() const { return rowText_; }
    const std::optional<platform::DateTime>& CreationDate() const { return created_; }
    // The growth watch, every 150 ms.
    platform::Timer& FileSizeCheckTimer() { return fileSizeCheckTimer_; }

private:
    std::filesystem::path path_;
    std::string shellPath_;
    QString rowText_;
    std::optional<platform::DateTime> created_;
    double lastGrowth_ = 0;
    platform::Timer fileSizeCheckTimer_;
};
