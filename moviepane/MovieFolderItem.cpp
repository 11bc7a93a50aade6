#include "moviepane/MovieFolderItem.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/ListBox.h"

namespace {
// Seven looks a second: a stopped recording turns white within a list repaint or two.
constexpr int kWatchPeriodMs = 150;
}  // namespace

MovieFolderItem::MovieFolderItem(std::filesystem::path path)
    : path_(std::move(path)),
      shellPath_(path_.string()),
      rowText_(QString::fromStdString(platform::NameWithoutExtension(path_))),
      created_(platform::CreationDate(path_)) {
    fileSizeCheckTimer_.SetPeriod(kWatchPeriodMs);
    fileSizeCheckTimer_.SetRunMode(platform::Timer::Mode::Multiple);
    fileSizeCheckTimer_.Action.Set([this] { CheckFileSize(); });
    LastObservedFileSize = platform::FileLength(path_);
}

void MovieFolderItem::CheckFileSize() {
    const std::uint64_t length = platform::FileLength(path_);
    const bool was = Recording;
    const double now = platform::Clock::Ticks();
    if (length > LastObservedFileSize) {
        Recording = true;
        lastGrowth_ = now;
        if (fileSizeCheckTimer_.RunMode() != platform::Timer::Mode::Multiple)
            fileSizeCheckTimer_.SetRunMode(platform::Timer::Mode::Multiple);
        if (List) List->viewport()->update();
    } else if (!Recording || now - lastGrowth_ >= kQuietTicks) {
        Recording = false;
        fileSizeCheckTimer_.SetRunMode(platform::Timer::Mode::Off);
    }
    LastObservedFileSize = length;
    // What the row shows is what a click on it meets.
    if (was != Recording && List) List->viewport()->update();
}

void MovieFolderItem::StopWatch() {
    fileSizeCheckTimer_.SetRunMode(platform::Timer::Mode::Off);
    fileSizeCheckTimer_.Action.Clear();
}

void MovieFolderItem::Renamed(std::filesystem::path path) {
    path_ = std::move(path);
    shellPath_ = path_.string();
    rowText_ = QString::fromStdString(platform::NameWithoutExtension(path_));
}
