#include "moviepane/MovieFolderItem.h"

#include "platform/Clock.h"
#include "platform/FileTimes.h"
#include "platform/Files.h"
#include "platform/ListBox.h"

namespace {
// Seven looks a second: a stopped recording turns white within a list repaint or two.
constexpr int kWatchPeriodMs = 150;
constexpr double kTicksPerSecond = 60;

// Seconds since the file's last write; none for a missing file or a write in the future (a
// clock that runs ahead of ours tells nothing).
std::optional<double> SecondsSinceWritten(const std::filesystem::path& file) {
    const auto written = platform::FileModificationTime(file);
    if (!written) return std::nullopt;
    const double age = platform::DateTime().SecondsFrom1970() - written->SecondsFrom1970();
    if (!(age >= 0)) return std::nullopt;
    return age;
}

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
    if (const auto age = SecondsSinceWritten(path_); age && *age * kTicksPerSecond < kQuietTicks) {
        growing_ = true;
        lastGrowth_ = platform::Clock::Ticks() - *age * kTicksPerSecond;
    }
    Recording = growing_;
}

bool MovieFolderItem::RecentlyWritten(const std::filesystem::path& file) {
    const auto age = SecondsSinceWritten(file);
    return age && *age * kTicksPerSecond < kQuietTicks;
}

void MovieFolderItem::CheckFileSize() {
    const std::uint64_t length = platform::FileLength(path_);
    const double now = platform::Clock::Ticks();
    if (stopped_ && length != stoppedLength_) stopped_ = false;
    if (!stopped_ && length > LastObservedFileSize) {
        growing_ = true;
        lastGrowth_ = now;
    } else if (growing_ && now - lastGrowth_ >= kQuietTicks) {
        growing_ = false;
    }
    LastObservedFileSize = length;
    Update();
}

void MovieFolderItem::SetNamedByRecorder(bool named) {
    if (named == named_) return;
    named_ = named;
    if (!named_) {
        // The recorder has finished with it: what it wrote up to now is the recording.
        growing_ = false;
        LastObservedFileSize = platform::FileLength(path_);
    }
    Update();
}

void MovieFolderItem::SetStoppedByRecorder() {
    stopped_ = true;
    growing_ = false;
    stoppedLength_ = LastObservedFileSize = platform::FileLength(path_);
    Update();
}

void MovieFolderItem::Update() {
    const bool was = Recording;
    Recording = named_ || growing_;
    // Only growth needs the watch; a named file stays Recording until OBS says otherwise.
    const auto mode = growing_ ? platform::Timer::Mode::Multiple : platform::Timer::Mode::Off;
    if (fileSizeCheckTimer_.RunMode() != mode && fileSizeCheckTimer_.Action.HasHandler())
        fileSizeCheckTimer_.SetRunMode(mode);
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
