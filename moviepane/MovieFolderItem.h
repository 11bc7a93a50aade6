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
    // The length grew at the last check.
    bool Recording = false;
    std::uint64_t LastObservedFileSize = 0;
    // The list view that shows the item; an item never keeps its list alive.
    QPointer<platform::ListBox> List;

    // Growth marks the item Recording, keeps the watch running and repaints its list;
    // no growth clears both. The list is never rebuilt here: growth changes neither which
    // files are listed nor their order.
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
    platform::Timer fileSizeCheckTimer_;
};
